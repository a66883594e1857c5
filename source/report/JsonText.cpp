/*
 * Writes text and readings as JSON values in plain ASCII.
 */
#include "JsonText.h"
#include "NumberText.h"

namespace ov::report
{

juce::String jsonString (const juce::String& text)
{
    const auto unit = [] (int u) { return "\\u" + juce::String::toHexString (u).paddedLeft ('0', 4); };
    juce::String out ("\"");
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\\')
            out << "\\" << juce::String::charToString (c);
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (c >= 32 && c < 127)
            out << juce::String::charToString (c);
        else if (c > 0xffff)
            out << unit (0xd800 + (int) ((c - 0x10000) >> 10)) << unit (0xdc00 + (int) ((c - 0x10000) & 0x3ff));
        else
            out << unit ((int) c);
    }
    return out + "\"";
}

juce::String jsonNumber (double v)
{
    // JSON numbers allow no leading plus, hence the ratio form even for levels.
    return hasValue (v) ? juce::String (oneDecimal (v, Quantity::ratio).text) : juce::String ("null");
}

} // namespace ov::report
