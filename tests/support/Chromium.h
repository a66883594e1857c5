#pragma once

#include <juce_core/juce_core.h>

namespace ov::test
{

/** What headless Chromium made of a page opened from disk, as a person opening it
    from a USB stick would. */
struct PageInBrowser
{
    bool ran = false;                  // Chromium started and ended by itself
    juce::String problem;              // why it did not, for the failure's message
    juce::StringArray console;         // every message the page wrote to its console (errors among them)
    juce::StringArray pageRequests;    // every URL the page asked the network for
    double seconds = 0.0;              // the screenshot's run, start to end: for a ceiling only
};

/** Opens the page in headless Chromium (found on PATH, or where ORVANE_CHROMIUM says):
    a screenshot of the given width (its height grows with the page up to a limit)
    and, when pdf is not empty, the page printed to A4 as a PDF, both written where
    they are named. Chromium's own background traffic is told apart from the page's
    by the page's network partition (file://). */
PageInBrowser openInChromium (const juce::File& page, const juce::File& screenshot, const juce::File& pdf, int width = 1100,
                              int height = 2400);

} // namespace ov::test
