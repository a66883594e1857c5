#include "Batch.h"
#include "AudioFile.h"
#include "FileDigest.h"
#include "OutputFile.h"
#include "Picture.h"
#include "ReadAhead.h"
#include "ReportFiles.h"
#include "Reports.h"

#include "plugin/Processor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace ov::measure
{

namespace
{
// The cores -j lets the run put to work: all of them unless it says fewer.
int coresAllowed (const Options& options)
{
    return options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
}

// Files the measurement played: a stream that ended at once has nothing to report.
void conclude (FileResult& result, Report report, const DeliveryStandard* standard)
{
    if (report.samples == 0)
    {
        result.error = "holds no samples";
        return;
    }
    if (standard != nullptr)
        result.verdict = judgeReport (*standard, report);
    result.report = std::move (report);
}

// What the run measures besides the meters every run has.
MeasureSettings settingsOf (const Options& options)
{
    // A report lists every place over the lowest limit of the table or the standard's.
    std::optional<float> exactFrom;
    if (options.report.isNotEmpty())
        exactFrom = (float) lowestTruePeakLimit();
    return { options.meters, options.dualMono, options.alignment, exactFrom, options.bands.isNotEmpty() };
}

// A file's size and the SHA-256 of its bytes, hashed while it was measured, for its report.
void takeDigest (FileResult& result, FileDigest& digest)
{
    const auto d = digest.result();
    if (result.report)
    {
        result.report->fileBytes = d.bytes;
        result.report->sha256 = d.sha256;
    }
}

// Opens and measures one file; never throws, whatever the file holds. With a core
// to spare, the file is decoded on it while the measurement runs. With --report the
// file's bytes are hashed meanwhile, and its page is written as soon as it is
// measured; then the loudness curve, which grows with the programme, is let go.
FileResult measureFile (int index, const Options& options, const ReportFiles* reports, const BandsFiles* bands, bool decodeAhead,
                        std::atomic<juce::int64>& played, std::atomic<juce::int64>& length)
{
    FileResult result;
    const auto& name = options.files[index];
    result.name = name;

    auto programme = openAudioFile (name, result.error);
    if (! programme)
        return result;
    if (decodeAhead)
        programme = readAhead (std::move (*programme));

    std::optional<FileDigest> digest;
    if (reports != nullptr)
        digest.emplace (name);
    length.store (programme->length);
    conclude (result, measure (*programme, options.block, reports != nullptr, nullptr, &played, settingsOf (options)), options.standard);
    if (bands != nullptr)
        result.bandsProblem = bands->write (index, result);
    if (reports != nullptr)
    {
        takeDigest (result, *digest);
        result.reportProblem = reports->write (index, result);
        if (result.report)
        {
            result.report->hops = {};
            result.report->hopTruePeaks = {};
        }
    }
    return result;
}

int exitStatus (const std::vector<FileResult>& results)
{
    bool failsStandard = false;
    for (const auto& r : results)
    {
        if (! r.report || r.reportProblem.isNotEmpty() || r.bandsProblem.isNotEmpty())
            return exitNotMeasured;
        failsStandard = failsStandard || (r.verdict && ! r.verdict->pass);
    }
    return failsStandard ? exitFailsStandard : exitMeasured;
}

// A file that could not be measured, when it is the only one: its reason on standard
// error, or with --json its {"file", "error"} object where the report would have
// gone, as a batch gives it.
void printError (const FileResult& result, const Options& options)
{
    if (options.json)
        (options.hops == "-" || options.bands == "-" ? std::cerr : std::cout) << formatJson (result, options.standard) << std::flush;
    else
        std::cerr << "orvane-measure: " << displayName (result.name) << ": " << result.error << "\n";
}

// An output the run could not write (standard output full, or a reader that went away,
// as under | head) ends the run at once with exit status 1: measuring on would only
// make figures no one receives, and a status of 0 would say they were delivered.
void endIfNotWritten (std::ostream& out, const char* what)
{
    out.flush();
    if (out)
        return;
    const int why = errno;
    std::cerr << "orvane-measure: " << what << " cannot be written" << (why != 0 ? ": " + std::string (std::strerror (why)) : "")
              << "\n" << std::flush;
    std::_Exit (exitNotMeasured);
}

// Where an option's files go (--report's pages, --bands' CSVs), checked before anything
// is measured (a folder is made); false, with the reason said, when they cannot be
// written. Nothing to check where the option is not given.
template <typename Files>
bool outputsReady (const Options& options, const char* option, const juce::String& path, std::optional<Files>& files)
{
    if (path.isEmpty())
        return true;
    files.emplace (options);
    const auto problem = files->problem();
    if (problem.isNotEmpty())
        std::cerr << "orvane-measure: " << option << " " << path << ": " << problem << "\n";
    return problem.isEmpty();
}

bool reportsReady (const Options& options, std::optional<ReportFiles>& reports)
{
    return outputsReady (options, "--report", options.report, reports);
}

bool bandsReady (const Options& options, std::optional<BandsFiles>& bands)
{
    return outputsReady (options, "--bands", options.bands, bands);
}

// Every spectrum that could not be written, said on standard error.
void sayBandsProblems (const std::vector<FileResult>& results)
{
    for (const auto& r : results)
        if (r.bandsProblem.isNotEmpty())
            std::cerr << "orvane-measure: --bands: the spectrum of " << displayName (r.name) << " " << r.bandsProblem << "\n";
}

// The index of a batch's pages, and every page that could not be written said on
// standard error; false when any could not be.
bool reportsWritten (const ReportFiles& reports, const std::vector<FileResult>& results)
{
    bool written = true;
    for (const auto& r : results)
        if (r.reportProblem.isNotEmpty())
        {
            std::cerr << "orvane-measure: --report: the page of " << displayName (r.name) << " " << r.reportProblem << "\n";
            written = false;
        }
    if (const auto problem = reports.writeIndex (results); problem.isNotEmpty())
    {
        std::cerr << "orvane-measure: --report: the index " << problem << "\n";
        written = false;
    }
    return written;
}

// What one worker is measuring, for the progress line.
struct WorkerProgress
{
    std::atomic<juce::int64> played { 0 };
    std::atomic<juce::int64> length { 0 };
    std::atomic<bool> busy { false };
};

// The progress line on standard error: shown after the first second, redrawn at most
// ten times a second, and taken away before any report is printed under it.
class ProgressLine
{
public:
    explicit ProgressLine (bool onTerminal) : enabled (onTerminal) {}

    void show (double fraction, int done, int total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (! enabled || now - started < std::chrono::seconds (1))
            return;
        std::cerr << "\r\033[K" << "orvane-measure: " << juce::roundToInt (100.0 * fraction) << " %, " << done << " of "
                  << total << (total == 1 ? " file" : " files") << std::flush;
        visible = true;
    }

    void hide()
    {
        if (visible)
            std::cerr << "\r\033[K" << std::flush;
        visible = false;
    }

private:
    const bool enabled;
    bool visible = false;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
} // namespace

int measureFiles (const Options& options)
{
    const auto& names = options.files;
    const int count = names.size();
    // -j N puts at most N cores to work: N files at once, or when there are too few
    // files to keep them busy, a core to decode each file besides the one measuring it.
    const int allowed = coresAllowed (options);
    const int jobs = std::min (allowed, count);
    const bool decodeAhead = allowed >= 2 * jobs;
    const bool single = count == 1;

    std::optional<ReportFiles> reports;
    std::optional<BandsFiles> bands;
    if (! reportsReady (options, reports) || ! bandsReady (options, bands))
        return exitNotMeasured;

    std::vector<FileResult> results ((size_t) count);
    std::vector<bool> ready ((size_t) count, false);
    std::vector<WorkerProgress> progress ((size_t) jobs);
    std::atomic<int> next { 0 };
    std::mutex mutex;
    std::condition_variable finished;

    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
    {
        workers.emplace_back ([&, w]
        {
            auto& mine = progress[(size_t) w];
            for (int i; (i = next.fetch_add (1)) < count;)
            {
                mine.played.store (0);
                mine.length.store (0);
                mine.busy.store (true);
                auto result = measureFile (i, options, reports ? &*reports : nullptr, bands ? &*bands : nullptr, decodeAhead, mine.played, mine.length);
                mine.busy.store (false);

                const std::lock_guard<std::mutex> lock (mutex);
                results[(size_t) i] = std::move (result);
                ready[(size_t) i] = true;
                finished.notify_one();
            }
        });
    }

    const FileTable table (names, options.standard, options.meters);
    ProgressLine line (! options.json && ::isatty (STDERR_FILENO));

    if (! single && ! options.json)
        std::cout << table.heading();
    endIfNotWritten (std::cout, "standard output");

    int printed = 0, done = 0;
    while (printed < count)
    {
        std::vector<FileResult*> toPrint;
        {
            std::unique_lock<std::mutex> lock (mutex);
            finished.wait_for (lock, std::chrono::milliseconds (100), [&] { return ready[(size_t) printed]; });
            done = (int) std::count (ready.begin(), ready.end(), true);
            for (; printed < count && ready[(size_t) printed]; ++printed)
                toPrint.push_back (&results[(size_t) printed]);
        }

        if (! toPrint.empty())
        {
            line.hide();
            for (const auto* r : toPrint)
            {
                if (single && ! r->report)
                    printError (*r, options);
                else if (options.json)
                    std::cout << formatJson (*r, options.standard);
                else
                    std::cout << (single ? formatTable (*r, options.standard) : table.row (*r));
            }
            endIfNotWritten (std::cout, "standard output");
        }

        // Files done, plus the part played of those being measured.
        double fraction = done;
        for (const auto& p : progress)
        {
            const auto length = p.length.load();
            if (p.busy.load() && length > 0)
                fraction += std::min (1.0, (double) p.played.load() / (double) length);
        }
        if (printed < count)
            line.show (fraction / count, done, count);
    }

    for (auto& worker : workers)
        worker.join();
    line.hide();

    if (! single && ! options.json)
        std::cout << table.summary (results);
    endIfNotWritten (std::cout, "standard output");

    sayBandsProblems (results);
    if (reports && ! reportsWritten (*reports, results))
        return exitNotMeasured;
    return exitStatus (results);
}

int measureOne (const Options& options)
{
    const juce::String name = options.demo ? juce::String() : options.files[0];

    for (const auto& [option, path] : { std::pair<const char*, juce::String> { "--hops", options.hops }, { "--png", options.png } })
    {
        if (path.isEmpty())
            continue;
        if (const auto problem = outputProblem (path); problem.isNotEmpty())
        {
            std::cerr << "orvane-measure: " << option << " " << path << ": " << problem << "\n";
            return exitNotMeasured;
        }
    }

    std::optional<ReportFiles> reports;
    std::optional<BandsFiles> bands;
    if (! reportsReady (options, reports) || ! bandsReady (options, bands))
        return exitNotMeasured;

    std::optional<juce::ValueTree> layout;
    if (options.layout.isNotEmpty())
    {
        // Read as a host's state is: the same hardened reader, the same repairs.
        const auto file = fileFromArgument (options.layout);
        juce::MemoryBlock text;
        const bool exists = file.existsAsFile() && file.loadFileAsData (text);
        auto document = exists ? ov::layout::fromXmlText (static_cast<const char*> (text.getData()), (int) text.getSize())
                               : juce::ValueTree();
        if (! document.isValid())
        {
            std::cerr << "orvane-measure: " << options.layout << ": " << (exists ? "not an Orvane layout (XML)" : "no such file") << "\n";
            return exitNotMeasured;
        }
        layout = document;
    }

    FileResult result;
    result.name = name;
    std::optional<Programme> programme = name.isEmpty() ? demoProgramme() : openAudioFile (name, result.error);
    if (! programme)
    {
        printError (result, options);
        return exitNotMeasured;
    }
    if (name.isNotEmpty() && coresAllowed (options) > 1)
        programme = readAhead (std::move (*programme));

    // Only drawing needs the GUI side of JUCE; plain measuring stays without it.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<EditorPicture> picture;
    if (options.png.isNotEmpty())
    {
        // The window's loudness panels judge against the standard the file is judged by.
        if (options.standard != nullptr)
        {
            if (! layout)
                layout = ov::layout::defaults();
            ov::layout::setStandard (*layout, options.standard);
        }
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        picture = std::make_unique<EditorPicture> (options.png, layout, options.size, options.zoom);
    }

    std::optional<FileDigest> digest;
    if (reports)
        digest.emplace (name);
    conclude (result, measure (*programme, options.block, options.hops.isNotEmpty() || reports, picture.get(), nullptr, settingsOf (options)),
              options.standard);
    if (digest)
        takeDigest (result, *digest);
    if (! result.report)
    {
        printError (result, options);
        return exitNotMeasured;
    }

    // With the history or the spectrum on standard output, the report goes to standard error.
    const bool csvOut = options.hops == "-" || options.bands == "-";
    const auto text = options.json ? formatJson (result, options.standard) : formatTable (result, options.standard);
    (csvOut ? std::cerr : std::cout) << text;
    endIfNotWritten (std::cout, "standard output");

    if (options.bands == "-")
    {
        std::cout << formatBandsCsv (*result.report);
        endIfNotWritten (std::cout, "standard output");
    }
    else if (bands)
    {
        result.bandsProblem = bands->write (0, result);
        sayBandsProblems ({ result });
    }

    if (options.hops.isNotEmpty())
    {
        const auto csv = formatHopsCsv (*result.report);
        if (options.hops == "-")
        {
            std::cout << csv;
            endIfNotWritten (std::cout, "standard output");
        }
        else if (const auto problem = writeOutput (options.hops, csv.toRawUTF8(), csv.getNumBytesAsUTF8()); problem.isNotEmpty())
        {
            std::cerr << "orvane-measure: " << options.hops << ": the hop list " << problem << "\n";
            return exitNotMeasured;
        }
    }

    if (picture != nullptr && picture->problem().isNotEmpty())
    {
        std::cerr << "orvane-measure: " << options.png << ": the picture " << picture->problem() << "\n";
        return exitNotMeasured;
    }

    if (reports)
    {
        result.reportProblem = reports->write (0, result);
        if (! reportsWritten (*reports, { result }))
            return exitNotMeasured;
    }

    return exitStatus ({ result });
}

} // namespace ov::measure
