/*
 * Checks that a stored layout, however old, odd or damaged, ends up as a complete document with
 * its values in range. The early tests build small trees by hand, pass them through
 * ov::layout::read and inspect the repaired result. The later ones go through a Processor: a state
 * blob enters by setStateInformation, the layout comes back from copyLayout, and layoutGeneration
 * tells whether editors were told to reload. An ignored blob must leave both the layout and that
 * counter as they were. Two tests take their blobs from folders whose paths the build supplies as
 * macros.
 */
#include "TestSignals.h"

#include "dsp/DeliveryStandards.h"

#include <gtest/gtest.h>

using namespace ov;

namespace
{
juce::ValueTree root()
{
    return juce::ValueTree (ov::layout::idRoot);
}

// Sets the type and nothing else, so the weight and options seen after a read are the ones the
// read filled in. The type is a var so that tests can store it as text, a fraction or NaN.
juce::ValueTree panelNode (const juce::var& type)
{
    juce::ValueTree p (ov::layout::idPanel);
    p.setProperty ("type", type, nullptr);
    return p;
}

// Wraps the panel in a root because read works on whole documents. The temporary root is gone on
// return, which leaves the panel without a parent, so a test may change the same node and pass it
// in again.
juce::ValueTree onePanel (const juce::ValueTree& panel)
{
    auto r = root();
    r.appendChild (panel, nullptr);
    return ov::layout::read (r).getChild (0);
}

// The root holds this one property, so the rest of the result comes from the defaults.
juce::ValueTree withRootProperty (const char* key, const juce::var& value)
{
    auto r = root();
    r.setProperty (key, value, nullptr);
    return ov::layout::read (r);
}
} // namespace

TEST (PanelCatalogue, KindsNamesAndKeys)
{
    EXPECT_EQ (panelName (PanelType::loudnessHistory), "Loudness history");
    // Valid kinds run from 0 to 8. The casts to 9 and -1 step just past either end and must give
    // an empty name, not an out-of-range lookup.
    EXPECT_EQ (panelName ((PanelType) 9), "");
    EXPECT_EQ (panelName (PanelType::loudnessHistogram), "Loudness histogram");
    EXPECT_EQ (panelName ((PanelType) -1), "");
    EXPECT_TRUE (optionsFor (9).empty());
    EXPECT_TRUE (optionsFor (-1).empty());
    // Both calls must return the same object, not a table rebuilt for each call, so references to
    // it can be held.
    EXPECT_EQ (&optionsFor (4), &optionsFor (4));

    // Indexed by panel type. The loop below runs to panelKinds().size(), so a new kind needs its
    // option count added here.
    const size_t counts[] = { 6, 5, 3, 10, 6, 3, 3, 3, 1 };
    for (int type = 0; type < (int) panelKinds().size(); ++type)
    {
        const auto& options = optionsFor (type);
        ASSERT_EQ (options.size(), counts[type]) << type;
        // The options stored by index keep the letters they always had, in order; the
        // ones stored by id have keys that say what they are, and an id per choice.
        char letter = 'a';
        for (const auto& option : options)
        {
            const juce::String key (option.key);
            if (option.ids.isEmpty())
                EXPECT_EQ (key, juce::String::charToString ((juce::juce_wchar) letter++)) << type;
            else
            {
                EXPECT_GT (key.length(), 1) << type;
                EXPECT_EQ (option.ids.size(), option.choices.size()) << key;
            }
            EXPECT_GE (option.defaultIndex, 0);
            EXPECT_LT (option.defaultIndex, option.choices.size());
        }
    }

    // The two speed options run in opposite orders (the spectrum's averaging, the
    // spectrogram's scroll).
    EXPECT_EQ (optionsFor (3)[2].choices[0], "Fast (80 ms)");
    EXPECT_EQ (optionsFor (4)[1].choices[0], "Slow");
    EXPECT_EQ (optionsFor (0)[1].choices[optionsFor (0)[1].defaultIndex], "-14 LUFS (Spotify, YouTube)");

    // The loudness panel's standards: "None" (a stored panel without one), then the table.
    const auto& standards = optionsFor (0)[2];
    EXPECT_EQ (juce::String (standards.label), "Standard");
    EXPECT_EQ (standards.defaultIndex, 0);
    // "None" takes place 0, so a standard's place in the choices is its table index plus one:
    // choices[1] is deliveryStandards()[0]. This has to be an ASSERT because the next line indexes
    // the list.
    ASSERT_EQ (standards.choices.size(), (int) deliveryStandards().size() + 1);
    EXPECT_EQ (standards.choices[1], deliveryStandards()[0].name);
}

TEST (Layout, DefaultDocument)
{
    const auto d = ov::layout::defaults();
    EXPECT_TRUE (d.hasType (ov::layout::idRoot));
    // The order counts here: each name is checked at its own position, which isEquivalentTo would
    // not do, as it accepts properties in a different order.
    const char* keys[] = { "version", "palette", "rows", "glow", "resetOnPlay", "paused", "w", "h", "zoom" };
    ASSERT_EQ (d.getNumProperties(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (d.getPropertyName (i).toString(), keys[i]);
    EXPECT_EQ ((int) d["w"], 1280);
    EXPECT_EQ ((int) d["h"], 260);

    const std::pair<int, double> panels[] = { { 1, 0.55 }, { 0, 1.15 }, { 6, 2.0 }, { 3, 2.3 }, { 5, 1.0 } };
    ASSERT_EQ (d.getNumChildren(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ ((int) d.getChild (i)["type"], panels[i].first);
        EXPECT_EQ ((double) d.getChild (i)["weight"], panels[i].second);
        // Type and weight make the 2. Each option is written out even when it stands at its
        // default.
        EXPECT_EQ (d.getChild (i).getNumProperties(), 2 + (int) optionsFor (panels[i].first).size());
    }

    // The defaults must already be in repaired form, so reading them changes nothing.
    EXPECT_TRUE (ov::layout::read (d).isEquivalentTo (d));
}

TEST (Layout, SanitiseRebuildsWhatItDoesNotKnow)
{
    const auto d = ov::layout::defaults();
    // An invalid tree or one of the wrong type gives the default document, but a proper root
    // without panels stays empty: a layout with no panels is a valid one.
    EXPECT_TRUE (ov::layout::read ({}).isEquivalentTo (d));
    EXPECT_TRUE (ov::layout::read (juce::ValueTree (ov::layout::idPanel)).isEquivalentTo (d));
    EXPECT_EQ (ov::layout::read (root()).getNumChildren(), 0);

    auto many = root();
    // Thirteen panels with types 0 to 7, then 0 to 4. The limit is 12, so the last one (type 4) is
    // dropped and child 11 is i = 11, type 11 % 8 = 3. The foreign child put in front is skipped
    // without using up one of the 12 places.
    for (int i = 0; i < 13; ++i)
        many.appendChild (panelNode (i % 8), nullptr);
    many.addChild (juce::ValueTree ("Other"), 0, nullptr);
    const auto kept = ov::layout::read (many);
    ASSERT_EQ (kept.getNumChildren(), 12);
    EXPECT_EQ ((int) kept.getChild (0)["type"], 0);
    EXPECT_EQ ((int) kept.getChild (11)["type"], 3);

    // This kind has no option stored as "c", so the value is dropped like the unknown "colour".
    auto extra = panelNode (2);
    extra.setProperty ("c", 1, nullptr);
    extra.setProperty ("colour", "red", nullptr);
    const auto clean = onePanel (extra);
    EXPECT_FALSE (clean.hasProperty ("c"));
    EXPECT_FALSE (clean.hasProperty ("colour"));
    EXPECT_EQ (clean.getNumProperties(), 2 + (int) optionsFor (2).size()) << "type, weight and each option";

    // A loudness panel stored before it had a standard gets none; one stored with the
    // standard's place in the list (as "c") keeps that standard, stored by its id.
    EXPECT_EQ (onePanel (panelNode (0))[option::loudness::standard].toString(), "none");
    // A place past the end, 99, is held to the last entry of the list and does not fall back to
    // "none".
    for (const auto& [place, id] : { std::pair { 1, "ebu-r128" }, { 3, "atsc-a85" }, { 0, "none" }, { 99, "streaming-16" } })
    {
        auto old = panelNode (0);
        old.setProperty ("c", place, nullptr);
        const auto read = onePanel (old);
        EXPECT_EQ (read[option::loudness::standard].toString(), id) << place;
        EXPECT_FALSE (read.hasProperty ("c"));
    }
    // An id has no nearest neighbour to clamp to, so an unknown one becomes "none".
    auto unknown = panelNode (0);
    unknown.setProperty (option::loudness::standard, "ebu-r999", nullptr);
    EXPECT_EQ (onePanel (unknown)[option::loudness::standard].toString(), "none");
}

TEST (Layout, SanitiseClampsPanelValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* key; juce::var stored; juce::var expected; };
    // Finite numbers are clamped and types lose their fraction: 7.9 gives 7, weight 12 gives 8.
    // Infinity is not clamped to the upper bound but replaced by the default weight, 1. Text is
    // read as a number, and text without one counts as 0, so the weight "abc" is raised to the
    // minimum, 0.2.
    const Case cases[] = {
        { "type", 12, (int) PanelType::loudnessHistogram }, // the last kind
        { "type", -1, 0 },
        { "type", 7.9, 7 },
        { "type", "2", 2 },
        { "type", nan, 0 },
        { "weight", 0.1, 0.2 },
        { "weight", 12, 8.0 },
        { "weight", inf, 1.0 },
        { "weight", "abc", 0.2 },
        { "weight", "1.5", 1.5 },
    };

    for (const auto& c : cases)
    {
        auto p = panelNode (3);
        p.setProperty (c.key, c.stored, nullptr);
        const auto clean = onePanel (p);
        EXPECT_EQ (clean[c.key], c.expected) << c.key << " = " << c.stored.toString();
        // The options must match the repaired type, not the stored one: type 12 becomes 8, which
        // has one option, so that panel ends with 3 properties.
        EXPECT_EQ (clean.getNumProperties(), 2 + (int) optionsFor (clean["type"]).size());
    }

    const auto bare = onePanel (juce::ValueTree (ov::layout::idPanel));
    EXPECT_EQ ((int) bare["type"], 0);
    EXPECT_EQ ((double) bare["weight"], 1.0);
    EXPECT_EQ ((int) bare["b"], 1);

    auto option = panelNode (0);
    option.setProperty ("a", 5, nullptr);
    // Text without a number reads as 0 and selects the first choice. Only a missing "b" gets the
    // default, 1, as the last check shows once the property is removed.
    option.setProperty ("b", "x", nullptr);
    EXPECT_EQ ((int) onePanel (option)["a"], 2);
    EXPECT_EQ ((int) onePanel (option)["b"], 0);
    option.removeProperty ("b", nullptr);
    EXPECT_EQ ((int) onePanel (option)["b"], 1);
}

TEST (Layout, SanitiseClampsRootValues)
{
    struct Case { const char* key; juce::var stored; juce::var expected; };
    // Three outcomes to keep apart, shown by "w" (420 to 3200, default 1280): a finite value out
    // of range goes to the nearest bound, 99999 to 3200; text without a number counts as 0 and so
    // gives 420; a value that is not finite gives the default. Parsing stops at the first
    // character that does not belong to a decimal number, so "0x10" is 0 and " +1500.7px" is 1500.
    // Zoom is rounded as well: 163 is 13 from 150 and 12 from 175, so it becomes 175.
    const Case cases[] = {
        { "glow", "0.5", false },
        { "glow", "0.6", true },
        { "glow", "yes", false },
        { "glow", false, false },
        { "resetOnPlay", 0, false },
        { "w", "abc", 420 },
        { "w", 99999, 3200 },
        { "h", 100, 130 },
        { "h", std::numeric_limits<double>::infinity(), 260 },
        { "w", " +1500.7px", 1500 },
        { "w", "0x10", 420 },
        { "w", "nan", 1280 },
        { "w", "1e3091111111111111111", 1280 }, // an exponent of many digits is out of range, not an overflow
        { "h", "-1e-3091111111111111111", 130 },
        { "palette", -2, 0 },
        { "palette", 9.99, 9 },
        { "rows", 4, 3 },
        { "version", 7, 1 },
        { "zoom", 300, 200 },
        { "zoom", 50, 100 },
        { "zoom", 160, 150 },   // the nearest step of 25
        { "zoom", 163, 175 },
        { "zoom", "nan", 100 },
    };

    for (const auto& c : cases)
    {
        const auto clean = withRootProperty (c.key, c.stored);
        EXPECT_EQ (clean[c.key], c.expected) << c.key << " = " << c.stored.toString();
        // Comparing vars is loose about type, and true equals 1, so the line above would accept an
        // int where a bool belongs.
        EXPECT_EQ (clean[c.key].isBool(), c.expected.isBool()) << c.key;
    }
}

TEST (Layout, StateRoundTripReproducesTheDocument)
{
    Processor a;
    auto doc = ov::layout::defaults();
    doc.setProperty ("palette", 4, nullptr);
    doc.setProperty ("glow", false, nullptr);
    doc.getChild (2).setProperty ("weight", 3.25, nullptr);
    doc.getChild (3).setProperty ("c", 2, nullptr);
    doc.appendChild (ov::layout::makePanel (PanelType::oscilloscope, 0.75), nullptr);
    // Weights as a divider drag leaves them, which need all seventeen digits.
    doc.getChild (0).setProperty ("weight", 0.1 + 0.2, nullptr);
    doc.getChild (1).setProperty ("weight", 8.0 * 391.0 / 982.0, nullptr);
    a.setLayout (doc, false);

    juce::MemoryBlock blob;
    a.getStateInformation (blob);

    Processor b;
    // Taken before the restore, to show that one restore raises the counter by exactly one.
    const int generation = b.layoutGeneration.load();
    b.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto restored = b.copyLayout();
    EXPECT_TRUE (restored.isEquivalentTo (ov::layout::read (doc)));
    EXPECT_EQ (b.layoutGeneration.load(), generation + 1);
    // The state is XML, where every attribute is text. Reading must turn each value back into its
    // own type, or later code would find strings in the document.
    EXPECT_TRUE (restored["glow"].isBool());
    EXPECT_TRUE (restored["palette"].isInt());
    EXPECT_TRUE (restored.getChild (2)["weight"].isDouble());
    EXPECT_TRUE (restored.getChild (3)["c"].isInt());
}

TEST (Layout, StateRestoreEdgeCases)
{
    Processor p;
    auto custom = ov::layout::defaults();
    // Rows is 2 because it differs both from the default, 0, and from the 3 in the damaged blobs
    // below. The final check can then tell a kept layout from one that was reset or loaded.
    custom.setProperty ("rows", 2, nullptr);
    p.setLayout (custom, false);
    const int generation = p.layoutGeneration.load();

    // Not JUCE's XML wrapper, or broken XML inside it: ignored.
    const char garbage[] = "not a state";
    p.setStateInformation (garbage, sizeof (garbage));
    juce::MemoryBlock broken;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Orvane"), broken);
    // The wrapper is 8 bytes, a marker and a length, so byte 8 is the first character of the XML.
    // A zero there ends the text before it begins.
    static_cast<char*> (broken.getData())[8] = '\0';
    p.setStateInformation (broken.getData(), (int) broken.getSize());
    p.setStateInformation (nullptr, 0);
    // Text that is not UTF-8 (a damaged blob; JUCE's parser would read past its end).
    const char text[] = "<Orvane rows=\"3\"><![CDATA[\xff\xff\xff]]></Orvane>";
    // Built by hand because copyXmlToBinary could not produce such text. Both words are
    // little-endian on every platform, and the length leaves out the terminating zero, which is
    // still appended after the text.
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) sizeof (text) - 1) };
    juce::MemoryBlock damaged (header, sizeof (header));
    damaged.append (text, sizeof (text));
    p.setStateInformation (damaged.getData(), (int) damaged.getSize());
    // Elements nested far deeper than a layout's two levels (JUCE's parser recurses
    // once per level: enough of them overflow the stack).
    juce::String deep ("<Orvane rows=\"3\">");
    for (int i = 0; i < 100; ++i)
        deep << "<Panel>";
    for (int i = 0; i < 100; ++i)
        deep << "</Panel>";
    juce::MemoryBlock nested;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (deep + "</Orvane>"), nested);
    p.setStateInformation (nested.getData(), (int) nested.getSize());
    // One check covers all the inputs above: had any of them been accepted, the counter would have
    // moved.
    EXPECT_EQ ((int) p.copyLayout()["rows"], 2);
    EXPECT_EQ (p.layoutGeneration.load(), generation);

    // XML of another kind: the default document, and open editors reload.
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Something"), other);
    p.setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_TRUE (p.copyLayout().isEquivalentTo (ov::layout::defaults()));
    EXPECT_EQ (p.layoutGeneration.load(), generation + 1);
}

TEST (Layout, StoredTextIsReadStrictly)
{
    // What the plug-in writes, and the variations of it a host may hand back, are read;
    // anything else in the text marks a damaged state, which is ignored.
    const struct { const char* text; int rows; } cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Orvane rows=\"2\"><Panel type=\"1\"/></Orvane>", 2 },
        { "  <Orvane rows='3' >\n\t<Panel type = \"4\" ></Panel>\r\n</Orvane >\n", 3 },
        { "<Orvane rows=\"&#51;\" w=\"&amp;&lt;&gt;&quot;&apos;&#x41;\"/>", 3 },
        { "<Orvane rows=\"3\">text</Orvane>", -1 },
        { "<Orvane rows=\"3\"><!-- note --></Orvane>", -1 },
        { "<!DOCTYPE x [<!ENTITY e \"3\">]><Orvane rows=\"&e;\"/>", -1 },
        { "<Orvane rows=\"3\"><Panel\"0x10\" c=\"2\"/></Orvane>", -1 },
        { "<Orvane rows=\"3\" rows=\"1\"/>", -1 },
        { "<Orvane rows=\"3\"rows2=\"1\"/>", -1 },
        { "<Orvane rows=\"3\"><Panel></Orvane>", -1 },
        { "<Orvane rows=\"3\"/><Orvane/>", -1 },
        { "<Orvane rows=\"3\" w=\"&#0;\"/>", -1 },
        { "<Orvane rows=\"3\" w=\"&#xD800;\"/>", -1 },
        { "<Orvane rows=\"3", -1 },
    };

    for (const auto& c : cases)
    {
        // A new Processor for each case starts with the default layout and a counter of 0, so no
        // case can hide the result of the one before.
        Processor p;
        const juce::String text (c.text);
        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                        juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8()) };
        juce::MemoryBlock blob (header, sizeof (header));
        blob.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ ((int) p.copyLayout()["rows"], c.rows < 0 ? 0 : c.rows) << c.text;
        EXPECT_EQ (p.layoutGeneration.load(), c.rows < 0 ? 0 : 1) << c.text;
    }
}

TEST (Layout, OwnEditsDoNotNotifyButStillSetResetOnPlay)
{
    Processor p;
    auto doc = p.copyLayout();
    doc.setProperty ("resetOnPlay", false, nullptr);
    // With false the counter stays put, so an editor storing its own edit is not told to reload.
    // The resetOnPlay flag must still follow the document.
    p.setLayout (doc, false);
    EXPECT_EQ (p.layoutGeneration.load(), 0);
    EXPECT_FALSE (p.resetOnPlay.load());

    // Copies of a ValueTree share one node. If setLayout kept the tree it was given, this later
    // edit would reach the processor's layout too.
    doc.setProperty ("w", 900, nullptr);
    EXPECT_EQ ((int) p.copyLayout()["w"], 1280); // the processor holds its own copy
}

TEST (Layout, EveryStoredFuzzInputRestoresToARepairedDocument)
{
    // The state fuzzer's corpus: its seeds and every input that ever crashed or hung
    // it. Each must restore without harm, here in the ordinary build as well.
    const juce::File corpus (ORVANE_FUZZ_CORPUS);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    // An empty or misplaced folder would otherwise let the loop pass without testing anything.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        Processor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        const auto document = p.copyLayout();
        // Reading a repaired document again must change nothing. This also holds for inputs that
        // were ignored, since the default document is left in place.
        EXPECT_TRUE (document.isEquivalentTo (ov::layout::read (document))) << file.getFileName();

        // Saves what was restored and loads it into a second processor, so that a layout recovered
        // from a damaged state also survives the next save.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        Processor copy;
        copy.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (copy.copyLayout().isEquivalentTo (document)) << file.getFileName();
    }
}

TEST (Layout, StatesStoredBeforeStandardsHadIdsReadAsTheyWereWritten)
{
    // States the previous version wrote (tests/layout/fixtures): every kind with
    // options off their defaults, and loudness panels that stored their standard by
    // its place in the list ("c": 3 was ATSC A/85, 1 EBU R 128, 6 the -16 LUFS target).
    struct Case
    {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        { "default.state",
          R"(<Orvane version="1" palette="0" rows="0" glow="1" resetOnPlay="1" paused="0" w="1280" h="260" zoom="100">
               <Panel type="1" weight="0.55" a="0" b="0" c="0"/>
               <Panel type="0" weight="1.15" a="0" b="1" standard="none"/>
               <Panel type="6" weight="2" a="0" b="0" c="1"/>
               <Panel type="3" weight="2.3" a="1" b="0" c="1" d="0" e="0"/>
               <Panel type="5" weight="1" a="0" b="0" c="0"/></Orvane>)" },
        { "every-option.state",
          R"(<Orvane version="1" palette="4" rows="2" glow="0" resetOnPlay="0" paused="1" w="1700" h="540" zoom="150">
               <Panel type="0" weight="0.3" a="2" b="3" standard="atsc-a85"/>
               <Panel type="1" weight="0.30000000000000004" a="1" b="1" c="2"/>
               <Panel type="2" weight="1.7" a="3" b="2"/>
               <Panel type="3" weight="2.3999999999999995" a="3" b="2" c="2" d="1" e="2"/>
               <Panel type="4" weight="3.0999999999999996" a="1" b="2" c="1" d="1"/>
               <Panel type="5" weight="3.8" a="2" b="1" c="1"/>
               <Panel type="6" weight="4.499999999999999" a="1" b="2" c="3"/>
               <Panel type="7" weight="5.199999999999999" a="3" b="1" c="1"/>
               <Panel type="0" weight="1.15" a="0" b="1" standard="ebu-r128"/>
               <Panel type="0" weight="2" a="0" b="1" standard="streaming-16"/></Orvane>)" },
    };

    // Both documents written as the plug-in writes them: the same text means the same layout.
    const auto stored = [] (const juce::ValueTree& document)
    {
        juce::MemoryBlock blob;
        ov::layout::writeState (document, blob);
        return blob;
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock old;
        ASSERT_TRUE (juce::File (ORVANE_LAYOUT_FIXTURES).getChildFile (c.file).loadFileAsData (old)) << c.file;
        Processor p;
        p.setStateInformation (old.getData(), (int) old.getSize());
        // The XML above leaves out options that the old states did not store. Reading it fills
        // them with their defaults, just as it does for the old state, so the two can be compared
        // in full.
        const auto expected = ov::layout::read (juce::ValueTree::fromXml (c.expected));
        EXPECT_EQ (stored (p.copyLayout()), stored (expected)) << c.file << "\n"
                                                              << p.copyLayout().toXmlString() << "\n" << expected.toXmlString();
    }
}
