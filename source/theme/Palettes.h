#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ov::theme
{

/** One of the user's colour palettes. Colours are 32-bit ARGB values, turned
    into juce::Colour where they are drawn. */
struct Palette
{
    const char* name;          // shown in the palette menu
    juce::uint32 ramp[5];      // darkest to brightest: level and heat colouring, swatch, glow
    juce::uint32 low;          // low frequency band
    juce::uint32 mid;          // middle frequency band
    juce::uint32 high;         // high frequency band
    juce::uint32 accent;       // single-colour drawing
    juce::uint32 bg;           // base of the panel background

    /** The three band colours mixed in proportion to three non-negative weights
        (for example band energies). Silence gives the middle colour at half brightness. */
    juce::Colour bands (float lowWeight, float midWeight, float highWeight) const;
};

inline constexpr int numPalettes = 10;

inline constexpr Palette palettes[numPalettes] = {
    { "Brimwell Ember", { 0xff120b0a, 0xff5a2216, 0xffe0673f, 0xffffb36b, 0xfffff1d6 }, 0xffff5a3c, 0xffffc15e, 0xff7fd8ff, 0xffff8a55, 0xff0f0d0c },
    { "Neon Night",     { 0xff0a0620, 0xff3a0ca3, 0xfff72585, 0xff4cc9f0, 0xffe6fbff }, 0xffff2e97, 0xffb44dff, 0xff3ee8ff, 0xff4cc9f0, 0xff0b0916 },
    { "Aurora",         { 0xff03121a, 0xff0b4f4a, 0xff19c39a, 0xff8cff9e, 0xffe9d8ff }, 0xff19c39a, 0xff8cff9e, 0xffb18cff, 0xff6fffc8, 0xff07120f },
    { "Sunset Tape",    { 0xff160a26, 0xff6b1d5c, 0xffe8476a, 0xffff9e48, 0xffffe58a }, 0xffe8476a, 0xffff9e48, 0xffffe58a, 0xffff9e48, 0xff130b16 },
    { "Ocean Glass",    { 0xff020a18, 0xff0a3d6b, 0xff1d8fd6, 0xff5fe3ff, 0xfff0ffff }, 0xff2f5bff, 0xff1dc6d6, 0xffc8fbff, 0xff5fe3ff, 0xff060d15 },
    { "Phosphor",       { 0xff020c05, 0xff0b3d1a, 0xff20c05a, 0xff8dff9c, 0xffeaffef }, 0xff1f9e4a, 0xff5fe07a, 0xffc6ffd0, 0xff8dff9c, 0xff050c07 },
    { "Prism",          { 0xff1c0838, 0xff3c5bff, 0xff19d3a5, 0xffffd23f, 0xffff4f6d }, 0xffff4f6d, 0xff3cff8a, 0xff4f8cff, 0xffffd23f, 0xff0c0a12 },
    { "Vaporwave",      { 0xff120024, 0xffff71ce, 0xffb967ff, 0xff01cdfe, 0xff05ffa1 }, 0xffff71ce, 0xffb967ff, 0xff01cdfe, 0xfffffb96, 0xff0e0618 },
    { "Lava",           { 0xff080202, 0xff4a0505, 0xffd01c0c, 0xffff7a00, 0xffffe600 }, 0xffd01c0c, 0xffff7a00, 0xffffe600, 0xffff9a1f, 0xff0e0706 },
    { "Graphite",       { 0xff0d0f11, 0xff3a4046, 0xff8a939c, 0xffd5dbe0, 0xffffffff }, 0xffe0673f, 0xffb9bec4, 0xffffffff, 0xffe0673f, 0xff0e1113 },
};

/** The palette at an index read from a layout document or a context: out-of-range
    indices read as the nearest end of the table. */
constexpr const Palette& paletteAt (int index)
{
    return palettes[index < 0 ? 0 : (index >= numPalettes ? numPalettes - 1 : index)];
}

} // namespace ov::theme
