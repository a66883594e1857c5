// orvane-measure: plays a WAV file through Orvane's processor exactly as a host
// would and reports what the meters publish at the end, with the plug-in's numbers.

#include "Measurement.h"
#include "Picture.h"

#include <iostream>

namespace
{
constexpr int exitBadInput = 1;
constexpr int exitUsage = 2;

const char* const usageText =
    "usage: orvane-measure [--json] [--hops FILE|-] [--block N]\n"
    "                      [--png FILE [--layout FILE.xml] [--size WxH] [--zoom PERCENT]] [FILE.wav]\n"
    "\n"
    "Plays FILE.wav (or, without FILE, a built-in demo programme) through Orvane's\n"
    "meters as a host would and reports integrated loudness, loudness range,\n"
    "maximum momentary and short-term loudness, maximum true peak and the final\n"
    "momentary and short-term values (EBU R128, ITU-R BS.1770).\n"
    "\n"
    "  --json        print one JSON object instead of the table\n"
    "  --hops FILE   write the 100 ms loudness history as CSV to FILE (- for standard output)\n"
    "  --block N     samples per processing block, 1 to 65536 (default 512)\n"
    "  --png FILE    draw Orvane's window as it looks at the end of the audio into FILE\n"
    "  --layout FILE.xml  the panels to draw: a saved Orvane layout (<Orvane> with <Panel>\n"
    "                children); without it the default layout\n"
    "  --size WxH    window size in pixels, 420x130 to 3200x1600 (default: the layout's)\n"
    "  --zoom PERCENT  the window's zoom: 100, 125, 150, 175 or 200 (default: the layout's);\n"
    "                the picture is the window's size times the zoom\n"
    "  -h, --help    show this text\n"
    "\n"
    "Input: WAV, 16/24/32-bit PCM or 32-bit float, mono or stereo, 8 kHz to 384 kHz.\n"
    "Exit status: 0 measured, 1 the file cannot be measured, 2 wrong options.\n";

struct Options
{
    juce::String file;
    juce::String hops;
    juce::String png;
    juce::String layout;
    std::optional<juce::Point<int>> size;
    std::optional<int> zoom;
    bool json = false;
    int block = 512;
};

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
        else if (arg == "--hops" || arg == "--block" || arg == "--png" || arg == "--layout" || arg == "--size" || arg == "--zoom")
        {
            if (i + 1 >= args.size())
                return usageError (arg + " needs a value");

            const auto value = args[++i];
            if (arg == "--hops")
            {
                options.hops = value;
            }
            else if (arg == "--png")
            {
                options.png = value;
            }
            else if (arg == "--layout")
            {
                options.layout = value;
            }
            else if (arg == "--zoom")
            {
                const int zoom = wholeNumber (value);
                if (zoom < 100 || zoom > 200 || zoom % 25 != 0)
                    return usageError ("--zoom wants 100, 125, 150, 175 or 200, not '" + value + "'");
                options.zoom = zoom;
            }
            else if (arg == "--size")
            {
                options.size = parseSize (value);
                if (! options.size)
                    return usageError ("--size wants WIDTHxHEIGHT within 420x130 to 3200x1600, not '" + value + "'");
            }
            else
            {
                options.block = wholeNumber (value);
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

    if (options.png.isEmpty() && (options.layout.isNotEmpty() || options.size || options.zoom))
        return usageError ("--layout, --size and --zoom describe the picture: they need --png");

    return {};
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A layout document as the plug-in stores it; the processor repairs whatever it holds.
std::optional<juce::ValueTree> readLayout (const juce::String& path, juce::String& error)
{
    const auto file = fileFromArgument (path);
    if (! file.existsAsFile())
    {
        error = "no such file";
        return {};
    }

    const auto xml = juce::parseXML (file);
    if (xml == nullptr)
    {
        error = "not an XML document";
        return {};
    }

    return juce::ValueTree::fromXml (*xml);
}

bool writeText (const juce::String& where, const juce::String& text)
{
    if (where == "-")
    {
        std::cout << text;
        return true;
    }

    return fileFromArgument (where).replaceWithText (text, false, false, "\n");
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
        programme = ov::measure::openWav (fileFromArgument (options.file), error);
        if (! programme)
        {
            std::cerr << "orvane-measure: " << options.file << ": " << error << "\n";
            return exitBadInput;
        }
        programme->name = options.file;
    }

    std::optional<juce::ValueTree> layout;
    if (options.layout.isNotEmpty())
    {
        juce::String error;
        layout = readLayout (options.layout, error);
        if (! layout)
        {
            std::cerr << "orvane-measure: " << options.layout << ": " << error << "\n";
            return exitBadInput;
        }
    }

    // Only drawing needs the GUI side of JUCE; plain measuring stays without it.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<ov::measure::EditorPicture> picture;
    if (options.png.isNotEmpty())
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        picture = std::make_unique<ov::measure::EditorPicture> (fileFromArgument (options.png), layout, options.size, options.zoom);
    }

    const auto report = ov::measure::measure (*programme, options.block, options.hops.isNotEmpty(), picture.get());

    std::cout << (options.json ? ov::measure::formatJson (report) : ov::measure::formatTable (report));

    if (options.hops.isNotEmpty() && ! writeText (options.hops, ov::measure::formatHopsCsv (report)))
    {
        std::cerr << "orvane-measure: " << options.hops << ": cannot write the hop list\n";
        return exitBadInput;
    }

    if (picture != nullptr && ! picture->written())
    {
        std::cerr << "orvane-measure: " << options.png << ": cannot write the picture\n";
        return exitBadInput;
    }

    return 0;
}
