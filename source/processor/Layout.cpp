#include "Processor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// The deepest nesting of elements in XML text, counted from its tags alone: "<a" opens,
// "</" and "/>" close. Markup inside comments or CDATA counts too, which can only
// overstate the depth.
int nestingDepth (const char* text, int length)
{
    int depth = 0, deepest = 0;
    for (int i = 0; i + 1 < length && text[i] != 0; ++i)
    {
        const char c = text[i], next = text[i + 1];
        if (c == '<' && next == '/')
            --depth;
        else if (c == '/' && next == '>')
            --depth;
        else if (c == '<' && next != '!' && next != '?')
            deepest = std::max (deepest, ++depth);
    }
    return deepest;
}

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
    root.setProperty ("w", 1280, nullptr);
    root.setProperty ("h", 260, nullptr);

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
    root.setProperty ("w", readInt (in, "w", 420, 3200, 1280), nullptr);
    root.setProperty ("h", readInt (in, "h", 130, 1600, 260), nullptr);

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

juce::ValueTree Processor::copyLayout() const
{
    const juce::ScopedLock lock (layoutLock);
    return layout.createCopy();
}

void Processor::setLayout (const juce::ValueTree& tree, bool notify)
{
    auto clean = sanitise (tree);

    {
        // The switch is stored under the lock too, so that two threads installing
        // documents at once leave the switch of the document that stays.
        const juce::ScopedLock lock (layoutLock);
        layout = clean;
        resetOnPlay.store ((bool) clean.getProperty ("resetOnPlay"));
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

    // JUCE 7.0.5's XML parser reads past the end of text that is not valid UTF-8,
    // and it descends into nested elements by recursion, so thousands of levels
    // overflow the host thread's stack. Orvane stores valid UTF-8 two levels deep:
    // a blob that is neither is damaged, and it is ignored.
    const auto* text = static_cast<const char*> (data) + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, length) || nestingDepth (text, length) > maxNesting)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

} // namespace ov
