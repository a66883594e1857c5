// The report page and its JSON twin from a report made here: what a failed criterion
// needs, a page that holds nothing it would fetch, and a programme of hours that still
// makes a page a browser opens at once.
#include "Chromium.h"
#include "report/ReportPage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::test;

namespace
{
// A report with the given figures and no hops.
report::Report reportWith (std::optional<float> integrated, std::optional<float> truePeak, std::optional<float> shortTermMax = {})
{
    report::Report r;
    r.sampleRate = 48000.0;
    r.channels = 2;
    r.seconds = 60.0;
    r.readings.layout = &layoutOrStereo (2);
    r.readings.integrated = integrated;
    r.readings.truePeakMax = truePeak;
    r.readings.truePeakMaxByChannel[0] = truePeak;
    r.readings.shortTermMax = shortTermMax;
    return r;
}

report::PageFacts factsFor (const char* standard)
{
    return { "programme", "1.0.0", juce::Time (2027, 0, 4, 12, 0), standard != nullptr ? findDeliveryStandard (standard) : nullptr };
}

juce::var criterion (const juce::var& twin, const char* which)
{
    for (const auto& c : *twin["verdicts"][0]["criteria"].getArray())
        if (c["criterion"].toString() == which)
            return c;
    return {};
}
} // namespace

TEST (ReportPage, AFailedCriterionSaysWhatWouldMeetIt)
{
    // EBU R 128: -23 LUFS target within -23.5 to -22.5, true peak at most -1 dBTP.
    // A ceiling met by a gain the loudness can take is a gain; one it cannot is
    // limiting; a loudness gain that takes the peak over needs limiting besides.
    struct Case
    {
        const char* what;
        float integrated, truePeak;
        const char* criterion;
        std::optional<double> gain;
        bool needsProcessing;
        const char* says;
    } cases[] = {
        { "peak 0.3 dB over, loudness has 0.5 LU to spare", -23.0f, -0.7f, "truePeak", -0.3, false, "gain -0.3 dB meets it" },
        { "peak 1 dB over, loudness has 0.5 LU", -23.0f, 0.0f, "truePeak", {}, true, "needs limiting: 1.0 dB over" },
        { "too loud: its gain brings the peak down too", -20.0f, -0.5f, "truePeak", -3.0, false, "gain to the integrated target" },
        { "too quiet: its gain takes the peak over", -26.0f, -2.0f, "integrated", 3.0, true, "needs limiting" },
        { "too loud, peak fine", -21.0f, -6.0f, "integrated", -2.0, false, "gain -2.0 dB to the target -23.0 LUFS" },
    };
    for (const auto& c : cases)
    {
        const auto r = reportWith (c.integrated, c.truePeak);
        const auto twin = juce::JSON::parse (report::pageJson (r, factsFor ("ebu-r128")));
        const auto row = criterion (twin, c.criterion);
        ASSERT_EQ (row["result"].toString(), "fail") << c.what;
        EXPECT_TRUE (row["remedy"].toString().contains (c.says)) << c.what << ": " << row["remedy"].toString();
        EXPECT_EQ ((bool) row["needsProcessing"], c.needsProcessing) << c.what;
        if (c.gain)
            EXPECT_NEAR ((double) row["remedyGain"], *c.gain, 1e-9) << c.what;
        else
            EXPECT_TRUE (row["remedyGain"].isVoid()) << c.what;
        EXPECT_FALSE ((bool) twin["verdicts"][0]["pass"]) << c.what;
        // The page shows the same words in its row.
        EXPECT_TRUE (report::pageHtml (r, factsFor ("ebu-r128")).contains (row["remedy"].toString().replace ("&", "&amp;"))) << c.what;
    }
}

TEST (ReportPage, WithoutAStandardEveryStandardIsJudgedAndTheTitleIsText)
{
    auto r = reportWith (-14.0f, -1.5f, -10.0f);
    auto facts = factsFor (nullptr);
    facts.title = "<script>alert(1)</script> & \"mix\".wav";
    const auto page = report::pageHtml (r, facts);
    const auto twin = juce::JSON::parse (report::pageJson (r, facts));

    ASSERT_EQ (twin["verdicts"].size(), (int) deliveryStandards().size());
    for (int i = 0; i < twin["verdicts"].size(); ++i)
    {
        const auto& standard = deliveryStandards()[(size_t) i];
        EXPECT_EQ (twin["verdicts"][i]["standard"].toString(), standard.id);
        EXPECT_EQ ((bool) twin["verdicts"][i]["pass"], std::string (standard.id) == "streaming-14") << standard.id;
        EXPECT_TRUE (page.contains (standard.name));
    }
    EXPECT_TRUE (twin["standard"].isVoid());
    EXPECT_EQ (twin["programme"]["title"].toString(), facts.title);
    EXPECT_EQ ((int) twin["schemaVersion"], report::schemaVersion);
    EXPECT_EQ ((double) twin["truePeakOvers"]["limit"], report::overLimitOf (nullptr));
    EXPECT_FALSE (page.contains ("<script")) << "a title is text, never markup";
    EXPECT_TRUE (page.contains ("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;mix&quot;.wav"));
}

TEST (ReportPage, ThreeHoursMakeASmallPageThatABrowserOpensAtOnceWithNothingFetched)
{
    // Three hours of programme, hop by hop: a slow swell with a one-hop dip and spike
    // in every minute, and a true peak over -1 dBTP at the start of every minute on
    // the right channel (180 places: 100 listed, the rest counted).
    const std::size_t hops = 3 * 60 * 60 * 10;
    auto r = reportWith (-23.0f, 0.5f, -14.0f);
    r.seconds = (double) hops / 10.0;
    r.samples = (juce::int64) (r.seconds * r.sampleRate);
    r.readings.truePeakMaxByChannel[1] = 0.5f;
    r.readings.truePeakMaxAt[1] = (std::int64_t) (r.sampleRate * 60.0);
    r.readings.loudnessRange = 8.0;
    r.readings.momentaryMax = -12.0f;
    r.rangeEnds = std::pair<double, double> (-28.0, -20.0);
    r.peakChannels = 2;
    for (std::size_t h = 0; h < hops; ++h)
    {
        const auto swell = (float) (-24.0 + 4.0 * std::sin ((double) h / 3000.0));
        const auto minute = h % 600;
        const float momentary = minute == 300 ? -60.0f : minute == 301 ? -12.0f : swell + 1.0f;
        r.hops.push_back ({ (double) (h + 1) / 10.0, momentary, h < 30 ? -INFINITY : swell, {} });
        r.hopTruePeaks.push_back (swell + 10.0f);
        r.hopTruePeaks.push_back (minute < 3 ? 0.5f : swell + 9.0f);
    }
    r.shortTermBlocks = { -30.0, 1.0, { 100, 900, 4000, 20000, 40000, 30000, 10000, 2000, 500, 100 } };

    const auto facts = factsFor ("ebu-r128");
    const auto page = report::pageHtml (r, facts);
    const auto json = report::pageJson (r, facts);
    EXPECT_LT (page.getNumBytesAsUTF8(), 1000000u);
    EXPECT_LT (json.getNumBytesAsUTF8(), 1000000u);

    const auto twin = juce::JSON::parse (json);
    const auto& overs = twin["truePeakOvers"];
    EXPECT_EQ ((int) overs["count"], 180);
    ASSERT_EQ (overs["listed"].size(), report::oversListed);
    EXPECT_EQ (overs["listed"][1]["from"].toString(), "00:01:00.000");
    EXPECT_EQ (overs["listed"][1]["to"].toString(), "00:01:00.300");
    EXPECT_EQ (overs["listed"][1]["channel"].toString(), "R");
    EXPECT_TRUE (page.contains ("and 80 more places over the limit"));
    EXPECT_EQ (twin["curve"]["columns"].size(), report::curveColumns);
    EXPECT_EQ ((int) twin["curve"]["hops"], (int) hops);
    // Every minute's one-hop dip and spike survive the reduction (15 s a column).
    double lowest = 0.0, highest = -100.0;
    for (const auto& column : *twin["curve"]["columns"].getArray())
    {
        lowest = std::min (lowest, (double) column[2]);
        highest = std::max (highest, (double) column[3]);
    }
    EXPECT_EQ (lowest, -60.0);
    EXPECT_EQ (highest, -12.0);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("report-three-hours.html");
    ASSERT_TRUE (file.replaceWithText (page, false, false, nullptr));
    const auto opened = openInChromium (file, file.withFileExtension (".png"), file.withFileExtension (".pdf"));
    ASSERT_TRUE (opened.ran) << opened.problem.toStdString();
    EXPECT_TRUE (opened.console.isEmpty()) << opened.console.joinIntoString ("\n").toStdString();
    EXPECT_TRUE (opened.pageRequests.isEmpty()) << opened.pageRequests.joinIntoString ("\n").toStdString();
    // Only a generous ceiling for a busy machine (Chromium's own start is most of it),
    // naming what it was given when it fails.
    EXPECT_LT (opened.seconds, 60.0) << "a page of " << page.getNumBytesAsUTF8() << " bytes, " << hops << " hops and "
                                     << (int) twin["truePeakOvers"]["count"] << " overs took " << opened.seconds << " s to draw";
    std::cout << "three-hour page: " << page.getNumBytesAsUTF8() << " bytes, twin " << json.getNumBytesAsUTF8()
              << " bytes, screenshot in " << opened.seconds << " s\n";
}
