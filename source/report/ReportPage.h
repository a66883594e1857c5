#pragma once

#include "Report.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The loudness report a delivery travels with: one self-contained HTML page per
    programme (its styles and pictures inline, nothing fetched, readable on screen and
    printed to A4), its JSON twin with everything the page shows, and the index page of
    a batch. Written the same from a file and from a session in the window. */
namespace ov::report
{

/** What a page says beside the report: what it is called, who made it, when, and
    against what. */
struct PageFacts
{
    juce::String title;   // what was measured, as a person reads it (a file's name, a track's)
    juce::String version; // Orvane's
    juce::Time made;
    /** The standard the programme is delivered against; none: every standard of the
        table, judged side by side. */
    const DeliveryStandard* standard = nullptr;
};

/** The layout of the JSON twin, "schemaVersion" in it: raised whenever a field changes
    its meaning or goes away (a field added leaves it). */
inline constexpr int schemaVersion = 1;

/** The most over-limit places a page lists in full; the rest are counted. */
inline constexpr int oversListed = 100;

/** The columns the loudness curve is reduced to, whatever the programme's length. */
inline constexpr int curveColumns = 720;

/** The true-peak limit a page lists the overs against: the standard's, or with none
    the lowest of the table's, so that every place any of them fails is listed. */
double overLimitOf (const DeliveryStandard* standard);

/** A time on the programme as the page writes it: hh:mm:ss.mmm. */
juce::String clockTime (double seconds);

/** The page, as UTF-8 HTML. */
juce::String pageHtml (const Report& report, const PageFacts& facts);

/** The page's JSON twin: one object, with what the page shows. */
juce::String pageJson (const Report& report, const PageFacts& facts);

/** The page and its twin, worked out from the report once. */
struct PageTexts
{
    juce::String html, json;
};
PageTexts pageAndTwin (const Report& report, const PageFacts& facts);

/** One programme of a batch on its index page: its report, or why it could not be
    measured. */
struct IndexRow
{
    juce::String title;
    juce::String page; // the programme's page, relative to the index; empty for none
    const Report* report = nullptr;
    juce::String error;
};

/** The index of a batch: a row per programme with its verdict and main figures,
    those that could not be measured first, then those that fail, each row linking to
    its page. facts.title is the page's heading. */
juce::String indexHtml (const std::vector<IndexRow>& rows, const PageFacts& facts);

} // namespace ov::report
