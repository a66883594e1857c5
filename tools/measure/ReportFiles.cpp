/*
 * Settles where each report page, its JSON twin and each bands CSV goes, then hands the finished
 * text to writeOutput. The constructors work out all names in a folder from the options, so a
 * file's position in the options is what links it to its name in write and writeIndex. Call
 * problem() first: in folder mode it is also the step that makes the folder. An empty string means
 * no problem throughout.
 */
#include "ReportFiles.h"
#include "FileNames.h"
#include "OutputFile.h"

#include "report/ReportPage.h"

namespace ov::measure
{

namespace
{
// A page's name from the file it reports on: its name without folder or extension,
// with anything a file name should not hold (a byte that is not UTF-8, a control
// character, a slash) made plain.
juce::String pageStem (const juce::String& name)
{
    // The empty name stands for the built-in demo and "-" for standard input, so neither has a
    // file name to cut down.
    if (name.isEmpty())
        return "demo";
    if (name == "-")
        return "standard-input";
    auto stem = printableName (name.fromLastOccurrenceOf ("/", false, false)).replaceCharacter ('\\', '_');
    // Only the last extension goes: "mixes/a.b.wav" gives "a.b". A name that starts with a dot is
    // kept whole, since ".wav" would otherwise leave nothing.
    if (stem.containsChar ('.') && ! stem.startsWithChar ('.'))
        stem = stem.upToLastOccurrenceOf (".", false, false);
    // A path that ends in a slash has nothing after it, hence the fallback.
    return stem.isEmpty() ? juce::String ("programme") : stem;
}

report::PageFacts factsFor (const juce::String& title, const DeliveryStandard* standard)
{
    return { title, ORVANE_VERSION, juce::Time::getCurrentTime(), standard };
}

juce::String writeText (const juce::File& file, const juce::String& text)
{
    const auto problem = writeOutput (file.getFullPathName(), text.toRawUTF8(), text.getNumBytesAsUTF8());
    return problem.isEmpty() ? problem : file.getFullPathName() + ": " + problem;
}
} // namespace

// The trailing slash lets a folder that does not exist yet count as one.
bool namesFolder (const juce::String& path)
{
    return path.endsWithChar ('/') || fileFromArgument (path).isDirectory();
}

// Returns one name per file in the order of options.files. With no files it still returns one, for
// the demo, so names[0] exists for BandsFiles::problem.
juce::StringArray namesInFolder (const Options& options, juce::StringArray taken, const juce::String& extension)
{
    // Each file under its own name; two files of one name (from two folders) are told
    // apart by a number, and none takes a name already taken.
    juce::StringArray names;
    for (const auto& name : options.files.isEmpty() ? juce::StringArray { juce::String() } : options.files)
    {
        const auto stem = pageStem (name);
        auto chosen = stem;
        // The comparison ignores case, and every candidate is tested again: mix.wav, mix-2.wav and
        // b/Mix.wav become mix, mix-2 and Mix-3.
        for (int n = 2; taken.contains (chosen, true); ++n)
            chosen = stem + "-" + juce::String (n);
        taken.add (chosen);
        names.add (chosen + extension);
    }
    return names;
}

bool reportIsFolder (const Options& options)
{
    return namesFolder (options.report);
}

ReportFiles::ReportFiles (const Options& options)
    : standard (options.standard), folder (reportIsFolder (options)), where (fileFromArgument (options.report))
{
    // "index" is reserved for writeIndex, so index.wav gets index-2.html.
    if (folder)
        pageNames = namesInFolder (options, { "index" }, ".html");
}

BandsFiles::BandsFiles (const Options& options) : folder (namesFolder (options.bands)), path (options.bands)
{
    if (folder)
        names = namesInFolder (options, {}, ".csv");
}

juce::String BandsFiles::problem() const
{
    if (! folder)
        return outputProblem (path);
    const auto where = fileFromArgument (path);
    if (where.existsAsFile())
        return "is a file, not a folder";
    if (! where.isDirectory() && ! where.createDirectory())
        return "cannot be made: " + where.getFullPathName();
    // One probe stands for the rest, as all the files go into the same folder.
    return outputProblem (where.getChildFile (names[0]).getFullPathName());
}

juce::String BandsFiles::write (int index, const FileResult& result) const
{
    if (! result.report || path == "-")
        return {};
    const auto file = folder ? fileFromArgument (path).getChildFile (names[index]) : fileFromArgument (path);
    return writeText (file, formatBandsCsv (*result.report));
}

juce::String ReportFiles::problem() const
{
    if (! folder)
    {
        // The twin's path is the page's with .json as its extension, so a page named that way
        // would be overwritten by its own twin.
        if (where.hasFileExtension (".json"))
            return "names the page's JSON twin: name the page (FILE.html), the twin goes beside it";
        for (const auto& file : { where, where.withFileExtension (".json") })
            if (const auto why = outputProblem (file.getFullPathName()); why.isNotEmpty())
                return file.getFullPathName() + ": " + why;
        return {};
    }
    if (where.existsAsFile())
        return "is a file, not a folder";
    if (! where.isDirectory() && ! where.createDirectory())
        return "cannot be made: " + where.getFullPathName();
    if (const auto why = outputProblem (where.getChildFile ("index.html").getFullPathName()); why.isNotEmpty())
        return why;
    return {};
}

// Outside a folder the index is not used. The page goes first, and if it fails the twin is not
// attempted.
juce::String ReportFiles::write (int index, const FileResult& result) const
{
    if (! result.report)
        return {};
    const auto page = folder ? where.getChildFile (pageNames[index]) : where;
    const auto facts = factsFor (displayName (result.name), standard);
    const auto texts = report::pageAndTwin (*result.report, facts);
    if (auto why = writeText (page, texts.html); why.isNotEmpty())
        return why;
    return writeText (page.withFileExtension (".json"), texts.json);
}

// The results must be in the order of options.files, because pageNames is read by position. A file
// that was not measured still gets a row, with its error and no page.
juce::String ReportFiles::writeIndex (const std::vector<FileResult>& results) const
{
    if (! folder)
        return {};
    std::vector<report::IndexRow> rows;
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        rows.push_back ({ displayName (r.name), r.report ? pageNames[(int) i] : juce::String(),
                          r.report ? &*r.report : nullptr, r.error });
    }
    const auto title = juce::String ("Loudness reports: ") + juce::String ((int) results.size())
                       + (results.size() == 1 ? " programme" : " programmes");
    return writeText (where.getChildFile ("index.html"), report::indexHtml (rows, factsFor (title, standard)));
}

} // namespace ov::measure
