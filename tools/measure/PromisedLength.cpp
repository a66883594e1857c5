/*
 * Finds the frame count that a sound file's header promises, without decoding any samples.
 * promisedFrames looks at the first 16 bytes to tell the container, then passes the open stream to
 * one of three parsers, each of which first moves to its own starting offset. AIFF states the
 * count directly; W64 and AU give a size in bytes, which is divided by the bytes in one frame. An
 * empty result means that no count could be derived.
 */
#include "PromisedLength.h"

namespace ov::measure
{

namespace
{
// AIFF and AIFC: the COMM chunk's numSampleFrames, big-endian, after the channel count.
std::optional<juce::int64> aiffFrames (juce::InputStream& in)
{
    // "FORM", its size and the form type take 12 bytes; the first chunk follows them.
    in.setPosition (12);
    while (! in.isExhausted())
    {
        char id[4];
        if (in.read (id, 4) != 4)
            break;
        const auto size = (juce::uint32) in.readIntBigEndian();
        if (juce::String (id, 4) == "COMM")
        {
            in.readShortBigEndian();
            return (juce::int64) (juce::uint32) in.readIntBigEndian();
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by
        // 6.
        in.setPosition (in.getPosition() + size + (size & 1));
    }
    return {};
}

// W64: the data chunk's size (its 24-byte header included) over the format's block size.
std::optional<juce::int64> w64Frames (juce::InputStream& in)
{
    static const juce::uint8 fmtGuid[16] = { 'f', 'm', 't', ' ', 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
    static const juce::uint8 dataGuid[16] = { 'd', 'a', 't', 'a', 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
    // The riff GUID (16 bytes), the file size (8) and the wave GUID (16) come before the first
    // chunk.
    in.setPosition (40);
    int blockAlign = 0;
    while (! in.isExhausted())
    {
        juce::uint8 guid[16];
        if (in.read (guid, 16) != 16)
            break;
        const auto size = (juce::uint64) in.readInt64();
        const auto start = in.getPosition();
        if (std::memcmp (guid, fmtGuid, 16) == 0)
        {
            // The block size lies behind the tag, the channel count, the sample rate and the byte
            // rate: 2 + 2 + 4 + 4 = 12.
            in.setPosition (start + 12);
            blockAlign = in.readShort();
        }
        else if (std::memcmp (guid, dataGuid, 16) == 0)
        {
            // The format has to come before the data, or blockAlign is still 0 and there is
            // nothing to divide by.
            if (blockAlign <= 0 || size < 24)
                return {};
            return (juce::int64) ((size - 24) / (juce::uint64) blockAlign);
        }
        if (size < 24)
            break;
        // The size counts the 24 header bytes already read, and chunks start on multiples of 8: a
        // size of 42 leaves 18 bytes and skips 24.
        in.setPosition (start + (juce::int64) ((size - 24 + 7) & ~(juce::uint64) 7));
    }
    return {};
}

// AU: the header's data size over the encoding's frame size; 0xFFFFFFFF means unknown.
std::optional<juce::int64> auFrames (juce::InputStream& in, int channels)
{
    in.setPosition (8);
    const auto size = (juce::uint32) in.readIntBigEndian();
    const int encoding = in.readIntBigEndian();
    const int bytes = encoding == 1 || encoding == 2 || encoding == 27 ? 1
                    : encoding == 3                                     ? 2
                    : encoding == 4                                     ? 3
                    : encoding == 5 || encoding == 6                    ? 4
                    : encoding == 7                                     ? 8
                                                                        : 0;
    if (size == 0xFFFFFFFFu || bytes == 0 || channels <= 0)
        return {};
    // For example, 48000 bytes of 24-bit stereo at 6 bytes a frame are 8000 frames.
    return (juce::int64) (size / (juce::uint32) (bytes * channels));
}
} // namespace

std::optional<juce::int64> promisedFrames (const juce::File& file, int channels)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    char magic[16] {};
    in.read (magic, 16);
    const juce::String start (magic, 4);
    if (start == "FORM" && (juce::String (magic + 8, 4) == "AIFF" || juce::String (magic + 8, 4) == "AIFC"))
        return aiffFrames (in);
    if (juce::String (magic, 4).equalsIgnoreCase ("riff") && (juce::uint8) magic[4] == 0x2e)
        return w64Frames (in);
    if (start == ".snd")
        return auFrames (in, channels);
    return {};
}

} // namespace ov::measure
