#include "CommandLine.h"
#include "Manual.h"
#include "Reports.h"

#include <functional>
#include <iostream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ov::measure
{

namespace
{
// A whole number of at most six digits, or -1.
int wholeNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 6 && text.containsOnly ("0123456789") ? text.getIntValue() : -1;
}

std::optional<juce::Point<int>> parseSize (const juce::String& text)
{
    const int w = wholeNumber (text.upToFirstOccurrenceOf ("x", false, false));
    const int h = wholeNumber (text.fromFirstOccurrenceOf ("x", false, false));
    if (! text.containsChar ('x') || w < 420 || w > 3200 || h < 130 || h > 1600)
        return {};
    return juce::Point<int> (w, h);
}

int usageError (const juce::String& why)
{
    std::cerr << "orvane-measure: " << why << "\n\n" << helpText();
    return exitUsage;
}

// The options that take a value, each with what it does with it (an exit status on a
// bad value): one table, so an option cannot be listed without its handling.
struct ValuedOption
{
    juce::StringArray names;
    std::function<std::optional<int> (const juce::String& name, const juce::String& value, Options&)> take;
};

const std::vector<ValuedOption>& valuedOptions()
{
    static const std::vector<ValuedOption> table {
        { { "--hops" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int> { o.hops = value; return {}; } },
        { { "--png" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int> { o.png = value; return {}; } },
        { { "--report" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              if (value.isEmpty())
                  return usageError ("--report wants a page (FILE.html) or a folder (DIR/), not an empty name");
              o.report = value;
              return {};
          } },
        { { "--bands" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              if (value.isEmpty())
                  return usageError ("--bands wants a CSV file (FILE.csv, - for standard output) or a folder (DIR/), not an empty name");
              o.bands = value;
              return {};
          } },
        { { "--layout" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int> { o.layout = value; return {}; } },
        { { "--zoom" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              const int zoom = wholeNumber (value);
              if (zoom < 100 || zoom > 200 || zoom % 25 != 0)
                  return usageError ("--zoom wants 100, 125, 150, 175 or 200, not '" + value + "'");
              o.zoom = zoom;
              return {};
          } },
        { { "--size" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              o.size = parseSize (value);
              if (! o.size)
                  return usageError ("--size wants WIDTHxHEIGHT within 420x130 to 3200x1600, not '" + value + "'");
              return {};
          } },
        { { "--standard" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              o.standard = findDeliveryStandard (value.toStdString());
              if (o.standard != nullptr)
                  return {};
              juce::StringArray ids;
              for (const auto& standard : deliveryStandards())
                  ids.add (standard.id);
              return usageError ("--standard wants one of " + ids.joinIntoString (", ") + ", not '" + value + "'");
          } },
        { { "-j", "--jobs" }, [] (const juce::String& name, const juce::String& value, Options& o) -> std::optional<int>
          {
              o.jobs = wholeNumber (value);
              if (o.jobs < 1 || o.jobs > 256)
                  return usageError (name + " wants a whole number of files from 1 to 256, not '" + value + "'");
              return {};
          } },
        { { "--meter" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              const auto* kind = programmeMeterKind (value.toRawUTF8());
              if (kind == nullptr)
              {
                  juce::StringArray ids;
                  for (const auto& k : programmeMeterKinds())
                      ids.add (k.id);
                  return usageError ("--meter wants one of " + ids.joinIntoString (", ") + ", not '" + value + "'");
              }
              if (std::find (o.meters.begin(), o.meters.end(), kind) == o.meters.end())
                  o.meters.push_back (kind);
              return {};
          } },
        { { "--alignment" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              juce::StringArray levels;
              for (const auto& level : alignmentLevels())
              {
                  levels.add (juce::String ((int) level.dbfs));
                  if (value.trim() == levels[levels.size() - 1])
                  {
                      o.alignment = level.dbfs;
                      return {};
                  }
              }
              return usageError ("--alignment wants one of " + levels.joinIntoString (", ") + " (dBFS), not '" + value + "'");
          } },
        { { "--block" }, [] (const juce::String&, const juce::String& value, Options& o) -> std::optional<int>
          {
              o.block = wholeNumber (value);
              if (o.block < 1 || o.block > 65536)
                  return usageError ("--block wants a whole number of samples from 1 to 65536, not '" + value + "'");
              return {};
          } },
    };
    return table;
}

const ValuedOption* valuedOption (const juce::String& name)
{
    for (const auto& option : valuedOptions())
        if (option.names.contains (name))
            return &option;
    return nullptr;
}
} // namespace

std::optional<int> parseCommandLine (const juce::StringArray& args, Options& options)
{
    bool listStandards = false, onlyFiles = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (onlyFiles)
        {
            // After --, every argument is a file, whatever it starts with.
            if (arg == "-" && options.files.contains ("-"))
                return usageError ("standard input (-) can be read only once");
            options.files.add (arg);
            continue;
        }

        if (arg == "--")
        {
            onlyFiles = true;
            continue;
        }

        if (arg == "-h" || arg == "--help")
        {
            std::cout << helpText();
            return exitMeasured;
        }

        if (arg == "--version")
        {
            std::cout << versionLine() << "\n";
            return exitMeasured;
        }

        if (arg == "--meter" && i + 1 == args.size())
        {
            std::cout << formatMeterList();
            return exitMeasured;
        }

        if (arg == "--standards")
        {
            listStandards = true;
        }
        else if (arg == "--json")
        {
            options.json = true;
        }
        else if (arg == "--demo")
        {
            options.demo = true;
        }
        else if (arg == "--dual-mono")
        {
            options.dualMono = true;
        }
        else if (const auto* valued = valuedOption (arg))
        {
            if (i + 1 >= args.size())
                return usageError (arg + " needs a value");
            if (const auto code = valued->take (arg, args[++i], options))
                return code;
        }
        else if (arg.startsWith ("-") && arg != "-" && ! fileFromArgument (arg).exists())
        {
            // A file whose name starts with - (from a glob, say) is still a file.
            return usageError ("unknown option '" + arg + "' (a file of that name: put -- before it)");
        }
        else if (arg == "-" && options.files.contains ("-"))
        {
            return usageError ("standard input (-) can be read only once");
        }
        else
        {
            options.files.add (arg);
        }
    }

    if (listStandards)
    {
        std::cout << (options.json ? formatStandardsJson() : formatStandardsList());
        return exitMeasured;
    }

    if (options.demo && ! options.files.isEmpty())
        return usageError ("--demo plays the built-in demo programme, not files");

    // With no file named, the demo programme plays only when asked for or when a person
    // typed the command at a terminal. Run by a script (xargs with nothing to pass on,
    // say) or with audio piped in, measuring something else without a word would pass
    // it off as the files' figures.
    if (options.files.isEmpty() && ! options.demo)
    {
        struct stat input {};
        const bool piped = ::fstat (STDIN_FILENO, &input) == 0 && (S_ISFIFO (input.st_mode) || S_ISREG (input.st_mode));
        if (piped)
            return usageError ("no file named, and standard input is a pipe or a file: name - to measure it");
        if (! ::isatty (STDIN_FILENO))
            return usageError ("no file named (--demo plays the built-in demo programme)");
        options.demo = true;
    }

    if (options.png.isEmpty() && (options.layout.isNotEmpty() || options.size || options.zoom))
        return usageError ("--layout, --size and --zoom describe the picture: they need --png");

    if ((options.png.isNotEmpty() || options.hops.isNotEmpty()) && options.files.size() > 1)
        return usageError ("--hops and --png describe one file, not " + juce::String (options.files.size()));

    if (options.report == "-")
        return usageError ("--report wants a page (FILE.html) or a folder (DIR/): a report is two files, the page and its JSON twin");

    if (options.report.isNotEmpty() && options.files.size() > 1 && ! options.report.endsWithChar ('/')
        && ! fileFromArgument (options.report).isDirectory())
        return usageError ("--report " + options.report + " names one page: for " + juce::String (options.files.size())
                           + " files name a folder (DIR/), which gets a page per file and an index");

    if (options.bands == "-" && options.hops == "-")
        return usageError ("--hops and --bands cannot both go to standard output");

    if (options.bands.isNotEmpty() && options.files.size() > 1
        && (options.bands == "-" || (! options.bands.endsWithChar ('/') && ! fileFromArgument (options.bands).isDirectory())))
        return usageError ("--bands " + options.bands + " names one file's spectrum: for " + juce::String (options.files.size())
                           + " files name a folder (DIR/), which gets a CSV per file");

    if (options.png == "-")
        return usageError ("--png wants a file name: the picture cannot go to standard output");

    return {};
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String outputProblem (const juce::String& path)
{
    if (path == "-")
        return {};

    const auto file = fileFromArgument (path);
    if (file.isDirectory())
        return "is a directory";

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot be written: no folder " + folder.getFullPathName();

    const auto& probe = file.exists() ? file : folder;
    if (::access (probe.getFullPathName().toRawUTF8(), W_OK) != 0)
        return "cannot be written: permission denied";

    return {};
}

} // namespace ov::measure
