#pragma once

#include "report/ReportPage.h"

namespace ov
{

class Processor;

/** The report of the measurement since the last reset, as the window's "Export
    report…" writes it: the readings now, the whole measurement's loudness curve from
    the processor's session record, the loudness range's ends and the short-term
    distribution. The bank keeps no true peak hop by hop in the plug-in, so the page
    lists no over-limit places (it says so), only each channel's maximum and where
    it lies. Message thread. */
report::Report sessionReport (Processor& processor);

/** What the page is called: the host's track where the host names it, else
    "Orvane report" and the date and time. */
juce::String sessionReportTitle (const Processor& processor, juce::Time now);

/** The file the export offers: the title as a file name (.html) in the user's
    documents folder. */
juce::File sessionReportFile (const juce::String& title);

/** Writes the page and its JSON twin beside it (FILE.json), each replacing any file
    of its name whole; returns why they could not be written, or an empty string. */
juce::String writeSessionReport (const juce::File& page, const report::Report& report, const report::PageFacts& facts);

} // namespace ov
