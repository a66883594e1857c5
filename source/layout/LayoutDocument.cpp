#include "LayoutDocument.h"

#include "dsp/DeliveryStandards.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ov::layout
{

const juce::Identifier idRoot { "Orvane" };
const juce::Identifier idPanel { "Panel" };

namespace
{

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
double readValue (const juce::ValueTree& node, const juce::Identifier& key, double lo, double hi, double def)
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
    return (int) readValue (node, key, lo, hi, def);
}

bool readBool (const juce::ValueTree& node, const juce::Identifier& key, bool def)
{
    return readValue (node, key, 0.0, 1.0, def ? 1.0 : 0.0) > 0.5;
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

juce::ValueTree defaults()
{
    juce::ValueTree root (idRoot);
    root.setProperty (key::version, 1, nullptr);
    root.setProperty (key::palette, 0, nullptr);
    root.setProperty (key::rows, 0, nullptr);
    root.setProperty (key::glow, true, nullptr);
    root.setProperty (key::resetOnPlay, true, nullptr);
    root.setProperty (key::paused, false, nullptr);
    root.setProperty (key::width, limit::defaultWidth, nullptr);
    root.setProperty (key::height, limit::defaultHeight, nullptr);
    root.setProperty (key::zoom, limit::minZoom, nullptr);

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

juce::ValueTree makePanel (PanelType type, double weight)
{
    juce::ValueTree panel (idPanel);
    panel.setProperty (key::type, (int) type, nullptr);
    panel.setProperty (key::weight, weight, nullptr);

    for (const auto& option : optionsFor ((int) type))
        writeOption (panel, option, option.defaultIndex);

    return panel;
}

juce::ValueTree read (const juce::ValueTree& in)
{
    if (! in.isValid() || ! in.hasType (idRoot))
        return defaults();

    juce::ValueTree root (idRoot);
    root.setProperty (key::version, 1, nullptr);
    root.setProperty (key::palette, readInt (in, key::palette, 0, limit::palettes - 1, 0), nullptr);
    root.setProperty (key::rows, readInt (in, key::rows, 0, limit::maxRows, 0), nullptr);
    root.setProperty (key::glow, readBool (in, key::glow, true), nullptr);
    root.setProperty (key::resetOnPlay, readBool (in, key::resetOnPlay, true), nullptr);
    // States from before measurement could be held are running.
    root.setProperty (key::paused, readBool (in, key::paused, false), nullptr);
    root.setProperty (key::width, readInt (in, key::width, limit::minWidth, limit::maxWidth, limit::defaultWidth), nullptr);
    root.setProperty (key::height, readInt (in, key::height, limit::minHeight, limit::maxHeight, limit::defaultHeight), nullptr);
    // States from before the window had a zoom read as 100 %.
    root.setProperty (key::zoom, zoomStep (readValue (in, key::zoom, limit::minZoom, limit::maxZoom, limit::minZoom)), nullptr);

    // A type beyond the kinds this version knows reads as the nearest one.
    const int lastType = (int) panelKinds().size() - 1;
    for (const auto& child : in)
    {
        if (! child.hasType (idPanel) || root.getNumChildren() >= limit::maxPanels)
            continue;

        const int type = readInt (child, key::type, 0, lastType, 0);
        const double weight = readValue (child, key::weight, limit::minWeight, limit::maxWeight, 1.0);
        auto panel = makePanel ((PanelType) type, weight);

        for (const auto& option : optionsFor (type))
            writeOption (panel, option, readOption (child, option));

        root.appendChild (panel, nullptr);
    }

    return root;
}

juce::ValueTree fromXmlText (const char* utf8, int numBytes)
{
    if (utf8 == nullptr || numBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (utf8, numBytes))
        return {};
    const auto xml = StateXmlReader (utf8, numBytes).read();
    return xml != nullptr ? read (juce::ValueTree::fromXml (*xml)) : juce::ValueTree();
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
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

void writeState (const juce::ValueTree& document, juce::MemoryBlock& destData)
{
    if (auto xml = document.createXml())
    {
        writeExactly (document, *xml);
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }
}

int zoomStep (double percent)
{
    return limit::minZoom
           + limit::zoomStep * (int) std::round ((juce::jlimit ((double) limit::minZoom, (double) limit::maxZoom, percent) - limit::minZoom) / limit::zoomStep);
}

int readOption (const juce::ValueTree& panel, const OptionDesc& option)
{
    const int last = option.choices.size() - 1;
    if (option.ids.isEmpty())
        return readInt (panel, option.key, 0, last, option.defaultIndex);

    // Stored by id; a layout from before the option had ids kept the index.
    if (panel.hasProperty (option.key))
    {
        const int index = option.ids.indexOf (panel.getProperty (option.key).toString());
        return index >= 0 ? index : option.defaultIndex;
    }
    if (option.legacyKey != nullptr && panel.hasProperty (option.legacyKey))
        return readInt (panel, option.legacyKey, 0, last, option.defaultIndex);
    return option.defaultIndex;
}

void writeOption (juce::ValueTree& panel, const OptionDesc& option, int choice)
{
    const int index = juce::jlimit (0, option.choices.size() - 1, choice);
    if (option.ids.isEmpty())
    {
        panel.setProperty (option.key, index, nullptr);
        return;
    }
    panel.setProperty (option.key, option.ids[index], nullptr);
    if (option.legacyKey != nullptr)
        panel.removeProperty (option.legacyKey, nullptr);
}

const DeliveryStandard* standardOf (const juce::ValueTree& loudnessPanel)
{
    const auto* option = findOption (PanelType::loudness, option::loudness::standard);
    // The choices are "None", then the standards in the table's order.
    return deliveryStandardAt (readOption (loudnessPanel, *option));
}

void setStandard (juce::ValueTree& document, const DeliveryStandard* standard)
{
    const auto* option = findOption (PanelType::loudness, option::loudness::standard);
    const int choice = standard != nullptr ? option->ids.indexOf (standard->id) : 0;
    for (auto panel : document)
        if ((int) panel.getProperty (key::type, -1) == (int) PanelType::loudness)
            writeOption (panel, *option, choice);
}

const DeliveryStandard* documentStandard (const juce::ValueTree& document)
{
    const auto panel = documentLoudnessPanel (document);
    return panel.isValid() ? standardOf (panel) : nullptr;
}

juce::ValueTree documentLoudnessPanel (const juce::ValueTree& document)
{
    for (const auto& panel : document)
        if ((int) panel.getProperty (key::type, -1) == (int) PanelType::loudness)
            return panel;
    return {};
}

bool documentDualMono (const juce::ValueTree& document)
{
    const auto panel = documentLoudnessPanel (document);
    return panel.isValid() && readOption (panel, *findOption (PanelType::loudness, option::loudness::monoBus)) == 1;
}

} // namespace ov::layout
