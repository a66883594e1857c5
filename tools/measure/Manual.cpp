#include "Manual.h"
#include "ChannelMap.h"
#include "CommandLine.h"

#include "dsp/ProgrammeMeters.h"

#include <vector>

namespace ov::measure
{

namespace
{
// The alignment levels as the option takes them: "-18 (EBU R 68, the default), -20 (SMPTE RP 155) or -14 dBFS".
juce::String alignmentChoices()
{
    juce::StringArray choices;
    for (const auto& level : alignmentLevels())
    {
        juce::String practice (level.practice);
        if (level.dbfs == defaultAlignment)
            practice = practice.isEmpty() ? "the default" : practice + ", the default";
        choices.add (juce::String ((int) level.dbfs) + (practice.isEmpty() ? juce::String() : " (" + practice + ")"));
    }
    const auto last = choices[choices.size() - 1];
    choices.remove (choices.size() - 1);
    return choices.joinIntoString (", ") + " or " + last + " dBFS";
}

const char* const forms[] = {
    "[--json] [--standard NAME] [--meter ID]... [--alignment DBFS] [--dual-mono] [--report FILE.html|DIR/] [--bands FILE.csv|DIR/] [-j N] [--block N] [FILE...]",
    "[--json] [--hops FILE|-] [--bands FILE|-] [--meter ID]... [--png FILE [--layout FILE.xml] [--size WxH] [--zoom PERCENT]] [FILE]",
    "[--json] [--hops FILE|-] [--png FILE ...] --demo",
    "[--json] --standards",
    "--meter",
    "--version",
};

const char* const description[] = {
    "Plays each FILE (- for standard input) through Orvane's meters as a host would and reports integrated "
    "loudness, loudness range, maximum momentary and short-term loudness, maximum true peak and the final "
    "momentary and short-term values (EBU R128, ITU-R BS.1770). Many files are measured at once, one per core; "
    "the report has a row per file and a summary. --demo, or no FILE typed at a terminal, plays a built-in demo "
    "programme instead; from a script, no FILE is an error.",
};

struct Option
{
    const char* flags; // the option's spellings and its value, as typed
    juce::String text;
};

// The ids of the programme meters, from their table.
juce::String meterIds()
{
    juce::StringArray ids;
    for (const auto& kind : programmeMeterKinds())
        ids.add (kind.id);
    return ids.joinIntoString (", ");
}

const std::vector<Option>& optionList()
{
    static const std::vector<Option> options {
    { "--json", "one JSON object per file, one per line" },
    { "--standard NAME", "judge each file against a delivery standard: pass or fail, the reasons and the gain that "
                         "reaches its target (--standards lists them)" },
    { "--standards", "list the delivery standards (with --json, as one JSON object each)" },
    { "--meter ID", "also run a programme meter and report its highest reading on its scale, and with --hops its "
                    "reading at each hop (repeatable): " + meterIds() + ". Alone, lists them with their scales" },
    { "--alignment DBFS", "the alignment level, where PPM 4, 0 dB EBU and 0 VU sit: " + alignmentChoices() },
    { "-j N, --jobs N", "put at most N cores to work, 1 to 256 (default: all): N files at once, or with fewer files, "
                        "a core to decode each besides the one measuring it" },
    { "--dual-mono", "measure a mono file as dual mono: its channel counted twice (+3.01 dB), as a mono programme "
                     "is when it plays from two loudspeakers" },
    { "--block N", "samples per processing block, 1 to 65536 (default 512)" },
    { "--hops FILE", "(one file) write the 100 ms loudness history as CSV to FILE; with - the CSV goes to standard "
                     "output and the report to standard error" },
    { "--report FILE.html", "write the loudness report a delivery travels with: a self-contained page (no network "
                            "needed, prints to A4) with the verdict, the figures, the loudness curve, the places the "
                            "true peak goes over its limit and the short-term distribution, the file's size and "
                            "SHA-256, and FILE.json beside it with the same in JSON; with DIR/ (which several files "
                            "need) a page and its JSON per file in DIR and index.html, failures first" },
    { "--bands FILE.csv", "measure the long-term third-octave spectrum (the energy of each band from 25 Hz to 20 kHz "
                          "over the whole programme, class 1 band shapes) and write it as CSV to FILE; with - to "
                          "standard output and the report to standard error; with DIR/ (which several files need) a "
                          "CSV per file in DIR. The JSON and the report pages of the run hold it too" },
    { "--png FILE", "(one file) draw Orvane's window as it looks at the end of the audio" },
    { "--layout FILE.xml", "the panels to draw: a saved Orvane layout (<Orvane> with <Panel> children); without it "
                           "the default layout" },
    { "--size WxH", "window size in pixels, 420x130 to 3200x1600 (default: the layout's)" },
    { "--zoom PERCENT", "the window's zoom: 100, 125, 150, 175 or 200 (default: the layout's); the picture is the "
                        "window's size times the zoom" },
    { "--demo", "play the built-in 30-second demo programme instead of a file" },
    { "--", "every argument after it is a file, even one that starts with -" },
    { "-h, --help", "show this help" },
    { "--version", "show the version" },
    };
    return options;
}

const char* const afterOrders =
    "A file that ends before its header says or fails to decode is measured as far as it goes, with a warning. "
    "Standard input and pipes are taken into a temporary file first.";

struct Status
{
    ExitCode code;
    const char* meaning;
};

const Status statuses[] = {
    { exitMeasured, "measured (and passed)" },
    { exitNotMeasured, "a file could not be measured or an output not written" },
    { exitUsage, "wrong options" },
    { exitFailsStandard, "measured but a file fails the standard" },
};

// Manual page only.
const char* const summary = "measure the loudness and true peak of audio files (EBU R128, ITU-R BS.1770)";

struct Example
{
    const char* command;
    const char* text;
};

const Example examples[] = {
    { "orvane-measure programme.wav", "Measures one file and prints its figures." },
    { "orvane-measure --standard ebu-r128 --json *.wav > report.jsonl",
      "Judges every WAV file in the folder against EBU R 128, a JSON object per file; the exit status is 3 when "
      "any fails." },
    { "orvane-measure --hops loudness.csv --png window.png mix.flac",
      "Writes the loudness history every 100 ms and a picture of the window at the end of the mix." },
    { "orvane-measure --standard ebu-r128 --report reports/ episode*.wav",
      "Writes a report page per episode into reports/, each with its JSON twin, and reports/index.html." },
    { "ffmpeg -i film.mkv -f wav - | orvane-measure -",
      "Measures the sound of a video, decoded by another program into a pipe." },
};

const Option files[] = {
    { "FILE.xml", "a window layout for --layout: an <Orvane> element with <Panel> children, as Orvane's plug-in "
                  "keeps its layout in a project" },
    { "$TMPDIR", "where standard input and pipes are held while they are measured (/tmp when it is not set); "
                 "the file has no name and is gone when the tool ends" },
};

constexpr int width = 86;
constexpr int optionColumn = 18;

// Units of text filled to the width, every line after the first indented by indent.
juce::String filled (const juce::StringArray& units, int indent, int firstColumn)
{
    juce::String out, line;
    int column = firstColumn;
    for (const auto& word : units)
    {
        if (line.isNotEmpty() && column + 1 + word.length() > width)
        {
            out << line << "\n" << juce::String::repeatedString (" ", indent);
            line.clear();
            column = indent;
        }
        column += (line.isEmpty() ? 0 : 1) + word.length();
        line << (line.isEmpty() ? "" : " ") << word;
    }
    return out + line + "\n";
}

// Words filled to the width.
juce::String filled (const juce::String& text, int indent, int firstColumn = 0)
{
    return filled (juce::StringArray::fromTokens (text, " ", ""), indent, firstColumn);
}

// A form of the command in units a line may end between: an option stays with its
// value, and a line breaks inside brackets only before a bracket of its own
// ("[--png FILE" / "[--layout FILE.xml] [--size WxH]").
juce::StringArray formUnits (const juce::String& form)
{
    juce::StringArray units;
    int depth = 0;
    for (const auto& word : juce::StringArray::fromTokens (form, " ", ""))
    {
        const bool breakable = units.isEmpty() || depth == 0 || (depth == 1 && word.startsWithChar ('['));
        if (breakable)
            units.add (word);
        else
            units.getReference (units.size() - 1) << " " << word;
        depth += word.retainCharacters ("[").length() - word.retainCharacters ("]").length();
    }
    return units;
}

// The paragraph that names the layouts, from the table.
juce::String inputText()
{
    return "Every format libsndfile reads (WAV, RF64, W64, AIFF, CAF, AU, FLAC, Ogg Vorbis, Opus, MP3, ...), "
           + juce::String (layoutNamesInWords ("or"))
           + ", 8 kHz to 384 kHz. Surround channels go where the file's channel mask or layout puts them; without "
             "one, in the order the file's format defines:";
}

juce::String exitText()
{
    juce::StringArray parts;
    for (const auto& s : statuses)
        parts.add (juce::String ((int) s.code) + " " + s.meaning);
    return "Exit status: " + parts.joinIntoString (", ") + ".";
}

// troff: a backslash and a hyphen escaped, a line that would start with a control
// character made plain text.
juce::String roff (const juce::String& text)
{
    auto out = text.replace ("\\", "\\e").replace ("-", "\\-");
    return out.startsWithChar ('.') || out.startsWithChar ('\'') ? "\\&" + out : out;
}

// An option's spellings in bold, its values in italics: "-j N, --jobs N".
juce::String roffFlags (const juce::String& flags)
{
    juce::StringArray parts;
    for (const auto& token : juce::StringArray::fromTokens (flags, " ", ""))
    {
        const bool comma = token.endsWithChar (',');
        const auto word = comma ? token.dropLastCharacters (1) : token;
        const bool spelling = word.startsWithChar ('-') || word.startsWithChar ('$') || word.containsChar ('.');
        parts.add ((spelling ? "\\fB" : "\\fI") + roff (word) + "\\fR" + (comma ? "," : ""));
    }
    return parts.joinIntoString (" ");
}

juce::String roffList (const Option* list, size_t count)
{
    juce::String out;
    for (size_t i = 0; i < count; ++i)
        out << ".TP\n" << roffFlags (list[i].flags) << "\n" << roff (list[i].text) << "\n";
    return out;
}
} // namespace

juce::String versionLine()
{
    return juce::String ("orvane-measure ") + ORVANE_VERSION;
}

juce::String helpText()
{
    juce::String text;
    for (size_t i = 0; i < std::size (forms); ++i)
        text << (i == 0 ? "usage: " : "       ") << filled (formUnits (juce::String ("orvane-measure ") + forms[i]), 22, 7);
    text << "\n";
    for (const auto* paragraph : description)
        text << filled (paragraph, 0) << "\n";

    for (const auto& o : optionList())
    {
        const juce::String flags = juce::String ("  ") + o.flags;
        const auto lead = flags.length() <= optionColumn - 2 ? flags.paddedRight (' ', optionColumn) : flags + "  ";
        text << lead << filled (o.text, optionColumn, lead.length());
    }
    text << "\n" << filled ("Input: " + inputText(), 0) << describeChannelOrders() << filled (afterOrders, 0) << filled (exitText(), 0);
    return text;
}

juce::String manualPage()
{
    juce::String page;
    page << ".TH ORVANE\\-MEASURE 1 \"\" \"Orvane " << ORVANE_VERSION << "\" \"User Commands\"\n"
         << ".SH NAME\norvane\\-measure \\- " << roff (summary) << "\n"
         << ".SH SYNOPSIS\n.ad l\n.nh\n";
    // Lines break only between the units of a form, as in the help (an unpaddable
    // space within one).
    for (const auto* form : forms)
    {
        juce::StringArray units;
        for (const auto& unit : formUnits (form))
            units.add (roff (unit).replace (" ", "\\ "));
        page << ".HP\n\\fBorvane\\-measure\\fR " << units.joinIntoString (" ") << "\n";
    }

    page << ".ad\n.hy\n.SH DESCRIPTION\n";
    for (const auto* paragraph : description)
        page << ".PP\n" << roff (paragraph) << "\n";

    page << ".SH OPTIONS\n" << roffList (optionList().data(), optionList().size());

    page << ".SH INPUT\n.PP\n" << roff (inputText()) << "\n.PP\n.RS\n.nf\n";
    for (const auto& line : juce::StringArray::fromLines (describeChannelOrders().trimEnd()))
        page << roff (line) << "\n";
    page << ".fi\n.RE\n.PP\n" << roff (afterOrders) << "\n";

    page << ".SH EXIT STATUS\n";
    for (const auto& s : statuses)
        page << ".TP\n.B " << (int) s.code << "\n" << roff (s.meaning) << "\n";

    page << ".SH EXAMPLES\n";
    for (const auto& e : examples)
        page << ".PP\n.RS\n.nf\n" << roff (e.command) << "\n.fi\n.RE\n" << roff (e.text) << "\n";

    page << ".SH FILES\n" << roffList (files, std::size (files));
    page << ".SH SEE ALSO\n.BR ffmpeg (1)\n";
    return page;
}

} // namespace ov::measure
