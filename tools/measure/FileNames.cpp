#include "FileNames.h"

namespace ov::measure
{

namespace
{
constexpr juce::juce_wchar escapedBase = 0xdc00; // U+DC80 to U+DCFF: the bytes 0x80 to 0xFF

bool isEscapedByte (juce::juce_wchar c)
{
    return c >= escapedBase + 0x80 && c <= escapedBase + 0xff;
}

// The length of the valid UTF-8 sequence at s (of at most n bytes), or 0.
int validSequence (const unsigned char* s, size_t n)
{
    const unsigned char lead = s[0];
    int length;
    juce::juce_wchar c, lowest;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0)
        length = 2, c = lead & 0x1f, lowest = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, c = lead & 0x0f, lowest = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, c = lead & 0x07, lowest = 0x10000;
    else
        return 0;

    if ((size_t) length > n)
        return 0;
    for (int k = 1; k < length; ++k)
    {
        if ((s[k] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points beyond Unicode are not UTF-8.
    if (c < lowest || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return 0;
    return length;
}
} // namespace

juce::String nameFromArgument (const char* bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    const size_t n = std::strlen (bytes);
    juce::String name;
    for (size_t i = 0; i < n;)
    {
        if (const int length = validSequence (s + i, n - i); length > 0)
        {
            name += juce::String (juce::CharPointer_UTF8 (bytes + i), (size_t) length);
            i += (size_t) length;
        }
        else
        {
            name += juce::String::charToString (escapedBase + s[i]);
            ++i;
        }
    }
    return name;
}

std::string bytesOfName (const juce::String& name)
{
    std::string bytes;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isEscapedByte (c))
        {
            bytes += (char) (c - escapedBase);
        }
        else
        {
            char utf8[8] = {};
            juce::CharPointer_UTF8 (utf8).write (c);
            bytes += utf8;
        }
    }
    return bytes;
}

bool hasForeignBytes (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (isEscapedByte (p.getAndAdvance()))
            return true;
    return false;
}

juce::String printableName (const juce::String& name)
{
    const auto hex = [] (int byte) { return "\\x" + juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase(); };
    juce::String out;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isEscapedByte (c))
            out << hex ((int) (c - escapedBase));
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (c == '\r')
            out << "\\r";
        else if (c < 32 || c == 127)
            out << hex ((int) c);
        else
            out << juce::String::charToString (c);
    }
    return out;
}

} // namespace ov::measure
