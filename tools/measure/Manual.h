#pragma once

#include <juce_core/juce_core.h>

namespace ov::measure
{

/** orvane-measure's help and its manual page, rendered from one description of the
    command (its forms, options, input, channel orders and exit statuses), so that
    the two cannot disagree. The manual page adds a name line, examples and the files
    the tool reads and writes. */

/** The text of --help, filled to 86 columns. */
juce::String helpText();

/** The manual page orvane-measure(1), in troff with the man macros. */
juce::String manualPage();

/** "orvane-measure 1.0.0", the line of --version. */
juce::String versionLine();

} // namespace ov::measure
