#pragma once

#include "panels/PanelKinds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace ov
{
struct DeliveryStandard;
}

/** The layout document: the window's panels and settings, which the host stores with
    its project as XML. A root node idRoot with one idPanel child per panel. Every
    document the plug-in holds has been through read(), so code that reads one finds
    every key present and in range. */
namespace ov::layout
{

extern const juce::Identifier idRoot;   // "Orvane"
extern const juce::Identifier idPanel;  // "Panel"

/** The keys of the root and of a panel node. A panel's options are kept under their
    own keys (option:: in PanelKinds.h). */
namespace key
{
    inline constexpr const char* version = "version";
    inline constexpr const char* palette = "palette";
    inline constexpr const char* rows = "rows";           // 0 is automatic
    inline constexpr const char* glow = "glow";
    inline constexpr const char* resetOnPlay = "resetOnPlay";
    inline constexpr const char* paused = "paused";
    inline constexpr const char* width = "w";
    inline constexpr const char* height = "h";
    inline constexpr const char* zoom = "zoom";            // percent
    inline constexpr const char* type = "type";            // a panel's kind (PanelType)
    inline constexpr const char* weight = "weight";        // a panel's share of its row
}

/** Every limit of the document, stated once. */
namespace limit
{
    inline constexpr int maxPanels = 12;
    inline constexpr int palettes = 10;
    inline constexpr int maxRows = 3;
    inline constexpr int minWidth = 420, maxWidth = 3200, defaultWidth = 1280;
    inline constexpr int minHeight = 130, maxHeight = 1600, defaultHeight = 260;
    inline constexpr int minZoom = 100, maxZoom = 200, zoomStep = 25;
    inline constexpr double minWeight = 0.2, maxWeight = 8.0;
}

/** A new default document: five panels (levels, loudness, waveform, spectrum, stereo). */
juce::ValueTree defaults();

/** A new panel node of the given kind and width share, with every option at its default. */
juce::ValueTree makePanel (PanelType type, double weight);

/** The one reader: a new, repaired document built from the known keys of in, every
    value clamped to its range, at most maxPanels panels; a node that is not a layout
    reads as the defaults. Documents stored by every earlier version read as they
    were written. */
juce::ValueTree read (const juce::ValueTree& in);

/** A document from the XML text of a stored layout (a host's state or a layout
    file), through the hardened XML reader and read(); an invalid tree when the text
    is not such XML. */
juce::ValueTree fromXmlText (const char* utf8, int numBytes);

/** The XML of a state blob (JUCE's binary wrapper around UTF-8 text), through the
    hardened reader; null when the blob holds none or is damaged. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The one writer: the document as a state blob, every number as text that reads
    back exactly. */
void writeState (const juce::ValueTree& document, juce::MemoryBlock& destData);

/** A window zoom in percent as the document holds it: 100 to 200 in steps of 25. */
int zoomStep (double percent);

/** The choice an option holds in a panel node, within its choices (the default when
    the node holds none or one this version does not know). */
int readOption (const juce::ValueTree& panel, const OptionDesc& option);

/** Stores a choice of an option in a panel node, as the option stores it. */
void writeOption (juce::ValueTree& panel, const OptionDesc& option, int choice);

/** The delivery standard a loudness panel judges against, or null for none. */
const DeliveryStandard* standardOf (const juce::ValueTree& loudnessPanel);

/** Sets the delivery standard of every loudness panel of a document (null: none). */
void setStandard (juce::ValueTree& document, const DeliveryStandard* standard);

/** The first loudness panel of a document's standard, or null. */
const DeliveryStandard* documentStandard (const juce::ValueTree& document);

/** The first loudness panel of a document (an invalid tree for none): the one whose
    scale the history follows and whose "Mono bus" choice the measurement takes. */
juce::ValueTree documentLoudnessPanel (const juce::ValueTree& document);

/** Whether the document measures a mono bus as dual mono (its first loudness panel's choice). */
bool documentDualMono (const juce::ValueTree& document);

} // namespace ov::layout
