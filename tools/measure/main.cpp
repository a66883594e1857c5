// orvane-measure: plays a WAV file through Orvane's processor exactly as a host
// would and reports what the meters publish at the end, with the plug-in's numbers.

#include "Measurement.h"

#include <iostream>

namespace
{
constexpr int exitBadInput = 1;
constexpr int exitUsage = 2;

const char* const usageText =
    "usage: orvane-measure [--json] [--hops FILE|-] [--block N] [FILE.wav]\n"
    "\n"
    "Plays FILE.wav (or, without FILE, a built-in demo programme) through Orvane's\n"
    "meters as a host would and reports integrated loudness, loudness range,\n"
    "maximum momentary and short-term loudness, maximum true peak and the final\n"
    "momentary and short-term values (EBU R128, ITU-R BS.1770).\n"
    "\n"
    "  --json        print one JSON object instead of the table\n"
    "  --hops FILE   write the 100 ms loudness history as CSV to FILE (- for standard output)\n"
    "  --block N     samples per processing block, 1 to 65536 (default 512)\n"
    "  -h, --help    show this text\n"
    "\n"
    "Input: WAV, 16/24/32-bit PCM or 32-bit float, mono or stereo, 8 kHz to 384 kHz.\n"
    "Exit status: 0 measured, 1 the file cannot be measured, 2 wrong options.\n";

struct Options
{
    juce::String file;
    juce::String hops;
    bool json = false;
    int block = 512;
};

int usageError (const juce::String& why)
{
    std::cerr << "orvane-measure: " << why << "\n\n" << usageText;
    return exitUsage;
}

// Parses the arguments; returns an exit code when the run ends here.
std::optional<int> parse (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "-h" || arg == "--help")
        {
            std::cout << usageText;
            return 0;
        }

        if (arg == "--json")
        {
            options.json = true;
        }
        else if (arg == "--hops" || arg == "--block")
        {
            if (i + 1 >= args.size())
                return usageError (arg + " needs a value");

            const auto value = args[++i];
            if (arg == "--hops")
            {
                options.hops = value;
            }
            else
            {
                const bool digits = value.isNotEmpty() && value.length() <= 6 && value.containsOnly ("0123456789");
                options.block = digits ? value.getIntValue() : 0;
                if (options.block < 1 || options.block > 65536)
                    return usageError ("--block wants a whole number of samples from 1 to 65536, not '" + value + "'");
            }
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            return usageError ("unknown option '" + arg + "'");
        }
        else if (options.file.isNotEmpty())
        {
            return usageError ("one file at a time ('" + options.file + "' and '" + arg + "')");
        }
        else
        {
            options.file = arg;
        }
    }

    return {};
}

bool writeText (const juce::String& where, const juce::String& text)
{
    if (where == "-")
    {
        std::cout << text;
        return true;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (where);
    return file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    if (const auto code = parse (args, options))
        return *code;

    std::optional<ov::measure::Programme> programme;
    if (options.file.isEmpty())
    {
        programme = ov::measure::demoProgramme();
    }
    else
    {
        juce::String error;
        programme = ov::measure::openWav (juce::File::getCurrentWorkingDirectory().getChildFile (options.file), error);
        if (! programme)
        {
            std::cerr << "orvane-measure: " << options.file << ": " << error << "\n";
            return exitBadInput;
        }
        programme->name = options.file;
    }

    const auto report = ov::measure::measure (*programme, options.block, options.hops.isNotEmpty());

    std::cout << (options.json ? ov::measure::formatJson (report) : ov::measure::formatTable (report));

    if (options.hops.isNotEmpty() && ! writeText (options.hops, ov::measure::formatHopsCsv (report)))
    {
        std::cerr << "orvane-measure: " << options.hops << ": cannot write the hop list\n";
        return exitBadInput;
    }

    return 0;
}
