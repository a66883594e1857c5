#pragma once

#include "report/JsonText.h"

#include <juce_core/juce_core.h>

#include <string>

namespace ov::measure
{

/** File names as the command line gives them: bytes, usually UTF-8 but not always.
    A name is held as a string in which every byte that is not part of valid UTF-8
    stands as the code point U+DC80 + (byte - 0x80), as Python's "surrogateescape"
    does, so that the name's own bytes can be recovered to open it and reports can
    show which bytes they were. */

/** The name of a command-line argument. */
juce::String nameFromArgument (const char* bytes);

/** The bytes of a name: the argument as it was given. */
std::string bytesOfName (const juce::String& name);

/** Whether a name holds bytes that are not UTF-8. */
bool hasForeignBytes (const juce::String& name);

/** A name for a line of text: bytes that are not UTF-8 as \xE9, control characters
    (a newline, say) as \n, \t or \x1B, and a backslash as itself, so that a row never
    breaks and what is printed says what the name holds. */
juce::String printableName (const juce::String& name);

/** Names and texts in JSON, as every report writes them. */
using report::jsonString;

} // namespace ov::measure
