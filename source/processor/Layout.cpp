#include "Processor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ov
{

const juce::Identifier idRoot { "Orvane" };
const juce::Identifier idPanel { "Panel" };

namespace
{
constexpr int maxPanels = 12;

// The number at the start of stored text, read as JUCE's String::getDoubleValue
// reads it (leading spaces and a '+' skipped, the number's own text, 0 when there is
// none), but free of its integer overflow on an exponent of many digits: a number
// beyond a double's range reads as infinite, one below it as 0. The C++ reader
// ignores the locale.
double readNumber (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const char* p = utf8.c_str();
    const char* const end = p + utf8.size();
    while (p < end && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    if (p < end && *p == '+')
        ++p;

    double value = 0.0;
    const auto [next, error] = std::from_chars (p, end, value);
    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: the exponent's sign tells which.
        const auto* e = std::find_if (p, next, [] (char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e + 1 < next && e[1] == '-';
        return tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return error == std::errc() ? value : 0.0;
}

// Reads a stored value as a number in [lo, hi]. Restored states hold every value
// as text; text that is not a number reads as 0, and a value that is not finite
// falls back to the default.
double read (const juce::ValueTree& node, const juce::Identifier& key, double lo, double hi, double def)
{
    const juce::var v = node.getProperty (key, def);

    double d;
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        d = (double) v;
    else
        d = readNumber (v.toString());

    if (! std::isfinite (d))
        return def;

    return juce::jlimit (lo, hi, d);
}

int readInt (const juce::ValueTree& node, const juce::Identifier& key, int lo, int hi, int def)
{
    return (int) read (node, key, lo, hi, def);
}

bool readBool (const juce::ValueTree& node, const juce::Identifier& key, bool def)
{
    return read (node, key, 0.0, 1.0, def ? 1.0 : 0.0) > 0.5;
}

constexpr int maxNesting = 64;

/** Reads a state's XML text as the plug-in writes it: an optional XML declaration,
    then one element whose attributes hold the values and whose children are elements
    of the same kind, nested at most maxNesting deep, with white space between tags.
    Anything else (text, comments, CDATA, a DOCTYPE, malformed markup) marks a damaged
    state and reads as nothing. JUCE 7.0.5's own parser reads past the end of the text
    on some malformed markup and recurses without limit, so a host's damaged project
    must not reach it. The text must be valid UTF-8. */
class StateXmlReader
{
public:
    StateXmlReader (const char* text, int length) : p (text), end (text + length) {}

    std::unique_ptr<juce::XmlElement> read()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            while (p < end && ! startsWith ("?>"))
                ++p;
            if (p == end)
                return {};
            p += 2;
            skipSpace();
        }

        auto root = element (1);
        skipSpace();
        return root != nullptr && (p == end || *p == 0) ? std::move (root) : nullptr;
    }

private:
    const char* p;
    const char* const end;

    bool startsWith (const char* s) const
    {
        const auto n = (std::ptrdiff_t) std::strlen (s);
        return end - p >= n && std::memcmp (p, s, (size_t) n) == 0;
    }

    bool skipSpace()
    {
        const char* start = p;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        return p != start;
    }

    static bool isNameChar (char c, bool first)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'
               || (! first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
    }

    juce::String name()
    {
        const char* start = p;
        while (p < end && isNameChar (*p, p == start))
            ++p;
        // (JUCE's String reads the first character even when asked for none.)
        return p == start ? juce::String() : juce::String (start, (size_t) (p - start));
    }

    // An attribute value between quotes, its entity and character references resolved.
    bool value (juce::String& out)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;

        juce::MemoryOutputStream text;
        while (p < end && *p != quote)
        {
            if (*p == '<' || *p == 0)
                return false;
            if (*p != '&')
            {
                text.writeByte (*p++);
                continue;
            }

            const char* semicolon = p;
            while (semicolon < end && *semicolon != ';' && semicolon - p < 10)
                ++semicolon;
            if (semicolon == end || *semicolon != ';')
                return false;
            const std::string entity (p + 1, semicolon);
            p = semicolon + 1;

            juce::juce_wchar c = 0;
            if (entity == "amp") c = '&';
            else if (entity == "lt") c = '<';
            else if (entity == "gt") c = '>';
            else if (entity == "quot") c = '"';
            else if (entity == "apos") c = '\'';
            else if (entity.size() > 1 && entity[0] == '#')
            {
                const bool hex = entity[1] == 'x';
                const char* digits = entity.c_str() + (hex ? 2 : 1);
                unsigned int code = 0;
                const auto [last, error] = std::from_chars (digits, entity.c_str() + entity.size(), code, hex ? 16 : 10);
                if (error != std::errc() || last != entity.c_str() + entity.size() || code == 0 || code > 0x10ffff
                    || (code >= 0xd800 && code <= 0xdfff))
                    return false;
                c = (juce::juce_wchar) code;
            }
            else
                return false;

            text << juce::String::charToString (c);
        }
        if (p == end)
            return false;
        ++p;
        out = text.toUTF8();
        return true;
    }

    std::unique_ptr<juce::XmlElement> element (int depth)
    {
        if (depth > maxNesting || p == end || *p != '<')
            return {};
        ++p;
        const auto tag = name();
        if (tag.isEmpty())
            return {};
        auto e = std::make_unique<juce::XmlElement> (tag);

        for (;;)
        {
            const bool spaced = skipSpace();
            if (p == end)
                return {};
            if (*p == '/')
            {
                if (++p == end || *p != '>')
                    return {};
                ++p;
                return e;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }

            const auto key = name();
            juce::String text;
            if (! spaced || key.isEmpty() || e->hasAttribute (key))
                return {};
            skipSpace();
            if (p == end || *p++ != '=')
                return {};
            skipSpace();
            if (! value (text))
                return {};
            e->setAttribute (key, text);
        }

        for (;;)
        {
            skipSpace();
            if (startsWith ("</"))
            {
                p += 2;
                const bool same = name() == tag;
                skipSpace();
                if (! same || p == end || *p != '>')
                    return {};
                ++p;
                return e;
            }

            auto child = element (depth + 1);
            if (child == nullptr)
                return {};
            e->addChildElement (child.release());
        }
    }
};

// JUCE writes a double with at most fifteen significant digits, which does not
// always read back as the same number (a weight left by a divider drag needs up to
// seventeen). The stored text is the shortest that reads back exactly, written
// without regard to the host's locale.
juce::String exactText (double value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

void writeExactly (const juce::ValueTree& tree, juce::XmlElement& xml)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (const auto& value = tree[name]; value.isDouble())
            xml.setAttribute (name, exactText ((double) value));
    }

    int i = 0;
    for (auto* child : xml.getChildIterator())
        writeExactly (tree.getChild (i++), *child);
}
} // namespace

juce::ValueTree Processor::defaultLayout()
{
    juce::ValueTree root (idRoot);
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("palette", 0, nullptr);
    root.setProperty ("rows", 0, nullptr);
    root.setProperty ("glow", true, nullptr);
    root.setProperty ("resetOnPlay", true, nullptr);
    root.setProperty ("paused", false, nullptr);
    root.setProperty ("w", 1280, nullptr);
    root.setProperty ("h", 260, nullptr);
    root.setProperty ("zoom", 100, nullptr);

    const std::pair<PanelType, double> panels[] = {
        { PanelType::levels, 0.55 },
        { PanelType::loudness, 1.15 },
        { PanelType::waveform, 2.0 },
        { PanelType::spectrum, 2.3 },
        { PanelType::stereo, 1.0 },
    };

    for (const auto& [type, weight] : panels)
        root.appendChild (makePanel (type, weight), nullptr);

    return root;
}

juce::ValueTree Processor::makePanel (PanelType type, double weight)
{
    juce::ValueTree panel (idPanel);
    panel.setProperty ("type", (int) type, nullptr);
    panel.setProperty ("weight", weight, nullptr);

    for (const auto& option : optionsFor ((int) type))
        panel.setProperty (option.key, option.defaultIndex, nullptr);

    return panel;
}

juce::ValueTree Processor::sanitise (const juce::ValueTree& in)
{
    if (! in.isValid() || ! in.hasType (idRoot))
        return defaultLayout();

    juce::ValueTree root (idRoot);
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("palette", readInt (in, "palette", 0, 9, 0), nullptr);
    root.setProperty ("rows", readInt (in, "rows", 0, 3, 0), nullptr);
    root.setProperty ("glow", readBool (in, "glow", true), nullptr);
    root.setProperty ("resetOnPlay", readBool (in, "resetOnPlay", true), nullptr);
    // States from before measurement could be held are running.
    root.setProperty ("paused", readBool (in, "paused", false), nullptr);
    root.setProperty ("w", readInt (in, "w", 420, 3200, 1280), nullptr);
    root.setProperty ("h", readInt (in, "h", 130, 1600, 260), nullptr);
    // States from before the window had a zoom read as 100 %.
    root.setProperty ("zoom", zoomStep (read (in, "zoom", 100.0, 200.0, 100.0)), nullptr);

    for (const auto& child : in)
    {
        if (! child.hasType (idPanel) || root.getNumChildren() >= maxPanels)
            continue;

        const int type = readInt (child, "type", 0, numPanelTypes - 1, 0);
        const double weight = read (child, "weight", 0.2, 8.0, 1.0);
        auto panel = makePanel ((PanelType) type, weight);

        for (const auto& option : optionsFor (type))
            panel.setProperty (option.key,
                               readInt (child, option.key, 0, option.choices.size() - 1, option.defaultIndex),
                               nullptr);

        root.appendChild (panel, nullptr);
    }

    return root;
}

int Processor::zoomStep (double percent)
{
    return 100 + 25 * (int) std::round ((juce::jlimit (100.0, 200.0, percent) - 100.0) / 25.0);
}

juce::ValueTree Processor::copyLayout() const
{
    const juce::ScopedLock lock (layoutLock);
    return layout.createCopy();
}

void Processor::setLayout (const juce::ValueTree& tree, bool notify)
{
    auto clean = sanitise (tree);

    {
        // The switches are stored under the lock too, so that two threads installing
        // documents at once leave the switches of the document that stays.
        const juce::ScopedLock lock (layoutLock);
        layout = clean;
        resetOnPlay.store ((bool) clean.getProperty ("resetOnPlay"));
        setPaused ((bool) clean.getProperty ("paused"));
    }

    if (notify)
        ++layoutGeneration;
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto copy = copyLayout();

    if (auto xml = copy.createXml())
    {
        writeExactly (copy, *xml);
        copyXmlToBinary (*xml, destData);
    }
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateXml (data, sizeInBytes))
        setLayout (juce::ValueTree::fromXml (*xml), true);
}

std::unique_ptr<juce::XmlElement> Processor::readStateXml (const void* data, int sizeInBytes)
{
    // JUCE's binary wrapper: a magic number, the length of the text, the text.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const int length = juce::jmin (sizeInBytes - 8, stated);
    if (length <= 0)
        return {};

    // Orvane stores valid UTF-8 text; anything else is a damaged blob.
    const auto* text = static_cast<const char*> (data) + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    return StateXmlReader (text, length).read();
}

} // namespace ov
