/*
 * Reads the chunk structure of a WAV or RF64 file: its format fields, and where its samples lie
 * and how many bytes they take. read checks the RIFF header and then walks the chunks, filling in
 * a WavChunks; the other methods work from those fields alone. Sizes may be missing, as in a
 * recording that was never closed, so sampleBytes weighs the stated size against the file's real
 * length.
 */
#include "WavChunks.h"

namespace ov::measure
{

namespace
{
constexpr juce::uint32 unknownSize = 0xFFFFFFFFu;
constexpr int extensibleTag = 0xFFFE;

// Packs the four letters as readInt returns them, little-endian, so that ids compare as plain
// integers.
int fourCc (const char* text)
{
    return (int) juce::ByteOrder::littleEndianInt (text);
}

const char* tagName (int tag)
{
    switch (tag)
    {
        case 0x0001: return "PCM";
        case 0x0002: return "Microsoft ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG audio";
        case 0x0055: return "MPEG Layer III";
        case 0x00FF: return "AAC";
        case 0x0160:
        case 0x0161: return "Windows Media Audio";
        case 0x0162: return "Windows Media Audio Pro";
        case 0x0163: return "Windows Media Audio Lossless";
        case 0x1610: return "MPEG-4 AAC";
        case 0x2000: return "AC-3";
        case 0x2001: return "DTS";
        case 0xF1AC: return "FLAC";
        default: return nullptr;
    }
}
} // namespace

std::optional<WavChunks> WavChunks::read (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    return read (in);
}

std::optional<WavChunks> WavChunks::read (juce::InputStream& in)
{
    const int riff = in.readInt();
    WavChunks w;
    w.riffSize = (juce::uint32) in.readInt();
    if ((riff != fourCc ("RIFF") && riff != fourCc ("RF64")) || in.readInt() != fourCc ("WAVE"))
        return {};
    w.rf64 = riff == fourCc ("RF64");

    // Walk every chunk; a file may put its format after its samples.
    while (in.getNumBytesRemaining() >= 8)
    {
        const int id = in.readInt();
        // Widened to 64 bits so that adding the pad byte cannot wrap around.
        const juce::uint64 size = (juce::uint32) in.readInt();
        const auto start = in.getPosition();

        // The 64-bit sizes replace the 32-bit ones. For RF64 this chunk has to come before the
        // data, whose own size may then be only a placeholder.
        if (id == fourCc ("ds64") && size >= 16)
        {
            w.riffSize = (juce::uint64) in.readInt64();
            w.dataSize = (juce::uint64) in.readInt64();
        }
        else if (id == fourCc ("fmt ") && size >= 16)
        {
            w.hasFormat = true;
            w.formatTag = (juce::uint16) in.readShort();
            w.channels = (juce::uint16) in.readShort();
            w.sampleRate = (juce::uint32) in.readInt();
            in.readInt(); // bytes per second
            w.blockAlign = (juce::uint16) in.readShort();
            w.bitsPerSample = (juce::uint16) in.readShort();
            // The fields up to the tag need 26 bytes: the basic 16, then 2 + 2 + 4 + 2.
            if (w.formatTag == extensibleTag && size >= 26)
            {
                in.readShort(); // extension size
                in.readShort(); // valid bits
                w.channelMask = (juce::uint32) in.readInt();
                w.formatTag = (juce::uint16) in.readShort(); // the subformat GUID starts with the tag
            }
        }
        else if (id == fourCc ("data"))
        {
            w.hasData = true;
            w.dataStart = start;
            if (! (w.rf64 && size == unknownSize))
                w.dataSize = size;
            // The samples of an unfinished recording run to the end: nothing follows.
            if (w.unfinished())
                break;
        }

        // Counted from the chunk's start, so it does not matter how much of it was read. An odd
        // size is followed by a pad byte: 5 skips 6.
        if (! in.setPosition (start + (juce::int64) (size + (size & 1))))
            break;
    }

    return w;
}

bool WavChunks::unfinished() const noexcept
{
    // Two signs of a recording never closed: both sizes still 0, or outside RF64 a data size still
    // at the placeholder.
    return hasData && ((dataSize == 0 && riffSize == 0) || (! rf64 && dataSize == unknownSize));
}

juce::int64 WavChunks::sampleBytes (juce::int64 fileSize) const noexcept
{
    if (! hasData)
        return 0;
    // With data at byte 44 and a stated size of 1000, a file of 844 bytes gives 800. A file that
    // ends before its data gives 0.
    const auto present = std::max<juce::int64> (0, fileSize - dataStart);
    return unfinished() ? present : (juce::int64) std::min<juce::uint64> (dataSize, (juce::uint64) present);
}

juce::String WavChunks::encodingName() const
{
    // Padded to four digits, so tag 1 gives "PCM (format tag 0x0001)".
    const auto tag = "format tag 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4).toUpperCase();
    if (const auto* name = tagName (formatTag))
        return juce::String (name) + " (" + tag + ")";
    return "unknown (" + tag + ")";
}

} // namespace ov::measure
