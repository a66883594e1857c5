#include "CommandLine.h"
#include "ChannelMap.h"
#include "Reports.h"

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace ov::measure
{

namespace
{
const char* const usageTemplate =
    "usage: orvane-measure [--json] [--standard NAME] [-j N] [--block N] [FILE...]\n"
    "       orvane-measure [--json] [--hops FILE|-] [--png FILE [--layout FILE.xml]\n"
    "                      [--size WxH] [--zoom PERCENT]] [FILE]\n"
    "       orvane-measure [--json] [--hops FILE|-] [--png FILE ...] --demo\n"
    "       orvane-measure [--json] --standards\n"
    "\n"
    "Plays each FILE (- for standard input) through Orvane's meters as a host would and\n"
    "reports integrated loudness, loudness range, maximum momentary and short-term\n"
    "loudness, maximum true peak and the final momentary and short-term values (EBU R128,\n"
    "ITU-R BS.1770). Many files are measured at once, one per core; the report has a row\n"
    "per file and a summary. --demo, or no FILE typed at a terminal, plays a built-in\n"
    "demo programme instead; from a script, no FILE is an error.\n"
    "\n"
    "  --json          one JSON object per file, one per line\n"
    "  --standard NAME judge each file against a delivery standard: pass or fail, the\n"
    "                  reasons and the gain that reaches its target (--standards lists them)\n"
    "  --standards     list the delivery standards (with --json, as one JSON object each)\n"
    "  -j N, --jobs N  put at most N cores to work, 1 to 256 (default: all): N files at once,\n"
    "                  or with fewer files, a core to decode each besides the one measuring it\n"
    "  --block N       samples per processing block, 1 to 65536 (default 512)\n"
    "  --hops FILE     (one file) write the 100 ms loudness history as CSV to FILE; with -\n"
    "                  the CSV goes to standard output and the report to standard error\n"
    "  --png FILE      (one file) draw Orvane's window as it looks at the end of the audio\n"
    "  --layout FILE.xml  the panels to draw: a saved Orvane layout (<Orvane> with <Panel>\n"
    "                  children); without it the default layout\n"
    "  --size WxH      window size in pixels, 420x130 to 3200x1600 (default: the layout's)\n"
    "  --zoom PERCENT  the window's zoom: 100, 125, 150, 175 or 200 (default: the layout's);\n"
    "                  the picture is the window's size times the zoom\n"
    "  --demo          play the built-in 30-second demo programme instead of a file\n"
    "  --              every argument after it is a file, even one that starts with -\n"
    "  -h, --help      show this text\n"
    "\n"
    "%INPUT%"
    "%ORDERS%"
    "A file that ends before its header says or fails to decode is measured as far as it\n"
    "goes, with a warning. Standard input and pipes are taken into a temporary file first.\n"
    "Exit status: 0 measured (and passed), 1 a file could not be measured or an output not\n"
    "written, 2 wrong options, 3 measured but a file fails the standard.\n";

// The usage text with the layouts and the channel orders filled in from the tables.
juce::String usageText()
{
    // The paragraph that names the layouts, filled to the width of the rest.
    const auto input = "Input: every format libsndfile reads (WAV, RF64, W64, AIFF, CAF, AU, FLAC, Ogg Vorbis, Opus, MP3, ...), "
                       + juce::String (layoutNamesInWords ("or"))
                       + ", 8 kHz to 384 kHz. Surround channels go where the file's channel mask or layout puts them;"
                         " without one, in the order the file's format defines:";
    juce::String filled, line;
    for (const auto& word : juce::StringArray::fromTokens (input, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > 86)
        {
            filled << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    filled << line << "\n";

    return juce::String (usageTemplate)
        .replace ("%INPUT%", filled)
        .replace ("%ORDERS%", describeChannelOrders());
}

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
    std::cerr << "orvane-measure: " << why << "\n\n" << usageText();
    return exitUsage;
}

// Applies an option that takes a value; returns an exit status on a bad value.
std::optional<int> takeValue (const juce::String& option, const juce::String& value, Options& options)
{
    if (option == "--hops")
    {
        options.hops = value;
    }
    else if (option == "--png")
    {
        options.png = value;
    }
    else if (option == "--layout")
    {
        options.layout = value;
    }
    else if (option == "--zoom")
    {
        const int zoom = wholeNumber (value);
        if (zoom < 100 || zoom > 200 || zoom % 25 != 0)
            return usageError ("--zoom wants 100, 125, 150, 175 or 200, not '" + value + "'");
        options.zoom = zoom;
    }
    else if (option == "--size")
    {
        options.size = parseSize (value);
        if (! options.size)
            return usageError ("--size wants WIDTHxHEIGHT within 420x130 to 3200x1600, not '" + value + "'");
    }
    else if (option == "--standard")
    {
        options.standard = findDeliveryStandard (value.toStdString());
        if (options.standard == nullptr)
        {
            juce::StringArray ids;
            for (const auto& s : deliveryStandards())
                ids.add (s.id);
            return usageError ("--standard wants one of " + ids.joinIntoString (", ") + ", not '" + value + "'");
        }
    }
    else if (option == "-j" || option == "--jobs")
    {
        options.jobs = wholeNumber (value);
        if (options.jobs < 1 || options.jobs > 256)
            return usageError (option + " wants a whole number of files from 1 to 256, not '" + value + "'");
    }
    else
    {
        options.block = wholeNumber (value);
        if (options.block < 1 || options.block > 65536)
            return usageError ("--block wants a whole number of samples from 1 to 65536, not '" + value + "'");
    }
    return {};
}
} // namespace

std::optional<int> parseCommandLine (const juce::StringArray& args, Options& options)
{
    const juce::StringArray valued { "--hops", "--block", "--png", "--layout", "--size", "--zoom", "--standard", "-j", "--jobs" };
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
            std::cout << usageText();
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
        else if (valued.contains (arg))
        {
            if (i + 1 >= args.size())
                return usageError (arg + " needs a value");
            if (const auto code = takeValue (arg, args[++i], options))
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
