/*
 * Gathers the live measurement into a report and writes it as an HTML page with a JSON twin.
 * sessionReport() copies the meters' readings and the processor's session record into one Report;
 * the title names both the page and the suggested file; writeSessionReport() renders both texts
 * before it touches the disk.
 */
#include "SessionReport.h"

#include "layout/LayoutDocument.h"
#include "plugin/Processor.h"

namespace ov
{

report::Report sessionReport (Processor& processor)
{
    auto& meters = processor.meters;
    report::Report r;
    r.readings = meters.readings();
    processor.sessionRecord.recordInto (r);
    r.hopSeconds = meters.hopSeconds();
    r.sampleRate = r.readings.sampleRate;
    r.channels = r.readings.layout->numChannels;
    // Needs the curve from recordInto() above. The length is counted in whole hops: 600 hops of
    // 0.1 s are 60 s, or 2,880,000 samples at 48 kHz.
    r.seconds = (double) r.curveHops() * r.hopSeconds;
    r.samples = (juce::int64) std::llround (r.seconds * r.sampleRate);
    // The setting counts only for a single channel.
    r.dualMono = meters.isDualMono() && r.channels == 1;
    const juce::PluginHostType host;
    r.format = host.type == juce::PluginHostType::UnknownHost ? juce::String ("measured live")
                                                              : "measured live in " + juce::String (host.getHostDescription());
    report::takeLoudnessShape (meters, r);
    if (r.readings.nonFiniteSamples > 0)
        r.warnings.add (report::nonFiniteWarning (r.readings.nonFiniteSamples));
    return r;
}

juce::String sessionReportTitle (const Processor& processor, juce::Time now)
{
    const auto track = processor.trackName().trim();
    return track.isNotEmpty() ? track : "Orvane report " + now.formatted ("%Y-%m-%d %H-%M-%S");
}

juce::File sessionReportFile (const juce::String& title)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (juce::File::createLegalFileName (title.replaceCharacters ("/\\:", "---")) + ".html");
}

juce::String writeSessionReport (const juce::File& page, const report::Report& report, const report::PageFacts& facts)
{
    const auto twin = page.withFileExtension (".json");
    // A page already named .json would be overwritten by its own twin.
    if (page == twin)
        return "the page's name is its JSON twin's: name it .html";
    const auto texts = report::pageAndTwin (report, facts);
    // The page goes first, so it stays on disk if the twin fails.
    for (const auto& [file, text] : { std::pair { page, texts.html }, std::pair { twin, texts.json } })
        if (! file.replaceWithText (text, false, false, "\n"))
            return file.getFullPathName() + " cannot be written";
    return {};
}

} // namespace ov
