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

/** A reading in JSON: to the tenth a person reads (never signed "+"), null for none. */
juce::String jsonNumber (double value);

} // namespace ov::report
