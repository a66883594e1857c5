/*
 * Runs an installed Chromium headless on a local page, once for a screenshot and, when a PDF file
 * is given, again to print it. openInChromium builds both commands on the same base and temporary
 * profile. The first run also yields the console lines, the requests and the time. ran is set to
 * true only at the very end, so an early return carries a problem text along with whatever was
 * gathered by then.
 */
#include "Chromium.h"

#include <unistd.h>

namespace ov::test
{

namespace
{
juce::String chromiumPath()
{
    // Set but empty counts as not set. A path given here is not looked up on disk, so a wrong one
    // shows as a screenshot not taken.
    if (const auto* set = std::getenv ("ORVANE_CHROMIUM"); set != nullptr && *set != 0)
        return set;
    // Folder order beats name order: chromium-browser in the first folder wins over chromium in
    // the second.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
        for (const auto* name : { "chromium", "chromium-browser" })
            if (const auto candidate = juce::File (folder).getChildFile (name); candidate.existsAsFile())
                return candidate.getFullPathName();
    return {};
}

// Chromium as the page's reader would run it, without the traffic of a browser of its
// own (updates, sync, accounts), in a profile of its own that goes with the run.
juce::StringArray chromiumCommand (const juce::String& executable, const juce::File& profile)
{
    juce::StringArray command { executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                "--hide-scrollbars", "--user-data-dir=" + profile.getFullPathName() };
    // Chromium will not start as root inside its own sandbox; CI runs as root.
    if (::geteuid() == 0)
        command.add ("--no-sandbox");
    return command;
}

// A folder for one run's profile, gone with it.
struct Profile
{
    // createTempFile only picks an unused name, so the constructor has to make the folder.
    juce::File folder = juce::File::createTempFile ("orvane-chromium");
    Profile() { folder.createDirectory(); }
    ~Profile() { folder.deleteRecursively(); }
};

bool run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // Read before waiting, so that a talkative process cannot stall on a full pipe.
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (180000) && process.getExitCode() == 0;
}
} // namespace

PageInBrowser openInChromium (const juce::File& page, const juce::File& screenshot, const juce::File& pdf, int width, int height)
{
    PageInBrowser result;
    const auto executable = chromiumPath();
    if (executable.isEmpty())
    {
        result.problem = "no chromium on PATH (scripts/test installs Debian's)";
        return result;
    }
    const Profile profile;
    // Kept inside the profile, so it has to be parsed before this function returns and the folder
    // goes.
    const auto netLog = profile.folder.getChildFile ("net-log.json");
    const auto url = juce::URL (page).toString (false);

    auto command = chromiumCommand (executable, profile.folder);
    command.addArray ({ "--enable-logging=stderr", "--v=0", "--log-net-log=" + netLog.getFullPathName(),
                        "--window-size=" + juce::String (width) + "," + juce::String (height),
                        "--screenshot=" + screenshot.getFullPathName(), url });
    juce::String output;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool shot = run (command, output);
    // Covers Chromium's start and exit as well as the drawing, and is filled in for a failed run
    // too.
    result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (! shot || ! screenshot.existsAsFile())
    {
        result.problem = "the screenshot was not taken: " + output.getLastCharacters (2000);
        return result;
    }
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.contains (":CONSOLE"))
            result.console.add (line);

    // The page's own requests are those in its file:// network partition.
    const auto log = juce::JSON::parse (netLog);
    if (const auto* events = log["events"].getArray())
        for (const auto& event : *events)
        {
            const auto params = event["params"];
            // An event without these fields reads as empty strings and is passed over.
            if (params["network_isolation_key"].toString().contains ("file://") && params["url"].toString().isNotEmpty())
                result.pageRequests.addIfNotAlreadyThere (params["url"].toString());
        }

    if (pdf != juce::File())
    {
        auto print = chromiumCommand (executable, profile.folder);
        print.addArray ({ "--no-pdf-header-footer", "--print-to-pdf=" + pdf.getFullPathName(), url });
        // This overwrites output, so the console lines must already have been taken from it.
        if (! run (print, output) || ! pdf.existsAsFile())
        {
            result.problem = "the page was not printed: " + output.getLastCharacters (2000);
            return result;
        }
    }
    result.ran = true;
    return result;
}

} // namespace ov::test
