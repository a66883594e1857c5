#pragma once

#include <juce_core/juce_core.h>

namespace ov::report
{

/** A name, or any text of a report, as a JSON string, quotes included: every
    character outside printable ASCII as \uXXXX (control characters too, which JSON
    allows in no other form but \n and \t here), and a file name's bytes that are not
    UTF-8 (held as U+DC80 to U+DCFF) as \udc80 to \udcff, read back with Python's
    os.fsencode, for one. */
juce::String jsonString (const juce::String& text);

} // namespace ov::report
