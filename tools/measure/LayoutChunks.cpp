#include "LayoutChunks.h"

#include <algorithm>

namespace ov::measure
{

namespace
{
// The channel labels of Core Audio's channel layouts, as far as Orvane's layouts use
// them. A 5.x file's "surround" pair is its only ear-height pair behind the fronts
// and a 7.x file's is its side pair (with the rear surrounds behind it): both are
// the side pair here, and ChannelMap makes a lone pair the 5.x surrounds.
constexpr juce::uint32 unknownLabel = 0xFFFFFFFFu;

Speaker speakerOfLabel (juce::uint32 label)
{
    switch (label)
    {
        case 1:  return Speaker::left;
        case 2:  return Speaker::right;
        case 3:  return Speaker::centre;
        case 4:  return Speaker::lfe;           // LFE screen
        case 5:  return Speaker::sideLeft;      // left surround
        case 6:  return Speaker::sideRight;
        case 13: return Speaker::topFrontLeft;  // vertical height left, left top front
        case 15: return Speaker::topFrontRight;
        case 16: return Speaker::topRearLeft;   // top back left
        case 18: return Speaker::topRearRight;
        case 33: return Speaker::rearLeft;      // rear surround left
        case 34: return Speaker::rearRight;
        case 35: return Speaker::wideLeft;
        case 36: return Speaker::wideRight;
        case 49: return Speaker::topSideLeft;   // left top middle
        case 51: return Speaker::topSideRight;
        case 52: return Speaker::topRearLeft;   // left top rear
        case 54: return Speaker::topRearRight;
        default: return Speaker::other;
    }
}

// The channel bitmap's bits, lowest first, by the label each stands for (0: a bit for
// a speaker the labels above leave out).
constexpr juce::uint32 bitLabels[] = { 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 13, 0, 15, 16, 0, 18, 0, 0, 0, 49, 0, 51, 52, 0, 54 };

// The immersive layout tags (tag number << 16 | channels) with their channels' labels.
struct TaggedLayout
{
    juce::uint32 tag;
    std::vector<juce::uint32> labels;
};

const std::vector<TaggedLayout>& taggedLayouts()
{
    static const std::vector<TaggedLayout> layouts {
        { (194u << 16) | 8, { 1, 2, 3, 4, 5, 6, 49, 51 } },                                    // 5.1.2
        { (195u << 16) | 10, { 1, 2, 3, 4, 5, 6, 13, 15, 52, 54 } },                           // 5.1.4
        { (196u << 16) | 10, { 1, 2, 3, 4, 5, 6, 33, 34, 49, 51 } },                           // 7.1.2
        { (192u << 16) | 12, { 1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54 } },                   // 7.1.4
        { (193u << 16) | 16, { 1, 2, 3, 4, 5, 6, 33, 34, 35, 36, 13, 15, 49, 51, 52, 54 } },   // 9.1.6
    };
    return layouts;
}

constexpr juce::uint32 useDescriptions = 0;
constexpr juce::uint32 useBitmap = 1u << 16;
constexpr int descriptionBytes = 20; // label, flags, three coordinates
constexpr int mostDescriptions = 64; // more than any layout has: a count past it is damage

std::vector<Speaker> speakersOfLayout (juce::InputStream& in, juce::int64 size)
{
    if (size < 12)
        return {};
    const auto tag = (juce::uint32) in.readIntBigEndian();
    const auto bitmap = (juce::uint32) in.readIntBigEndian();
    const auto descriptions = (juce::uint32) in.readIntBigEndian();

    std::vector<juce::uint32> labels;
    if (tag == useDescriptions)
    {
        if (descriptions == 0 || descriptions > mostDescriptions || (juce::int64) descriptions * descriptionBytes > size - 12)
            return {};
        for (juce::uint32 d = 0; d < descriptions; ++d)
        {
            labels.push_back ((juce::uint32) in.readIntBigEndian());
            in.skipNextBytes (descriptionBytes - 4);
        }
    }
    else if (tag == useBitmap)
    {
        for (int bit = 0; bit < 32; ++bit)
            if ((bitmap >> bit) & 1u)
                labels.push_back (bit < (int) std::size (bitLabels) ? bitLabels[bit] : unknownLabel);
    }
    else
    {
        const auto& tagged = taggedLayouts();
        const auto found = std::find_if (tagged.begin(), tagged.end(), [tag] (const TaggedLayout& t) { return t.tag == tag; });
        if (found == tagged.end())
            return {};
        labels = found->labels;
    }

    std::vector<Speaker> speakers;
    for (const auto label : labels)
        speakers.push_back (speakerOfLabel (label));
    return speakers;
}

bool isChunk (const char* id, const char* name)
{
    return std::equal (id, id + 4, name);
}
} // namespace

std::vector<Speaker> speakersOfLayoutChunk (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    const auto length = in.getTotalLength();

    char id[4] {};
    if (in.read (id, 4) != 4)
        return {};

    if (isChunk (id, "caff"))
    {
        // Version and flags, then chunks: a type and a 64-bit size, big-endian. The
        // audio data may be the last chunk with a size of -1 (to the end of the file).
        in.skipNextBytes (4);
        while (in.getPosition() + 12 <= length)
        {
            in.read (id, 4);
            const auto size = in.readInt64BigEndian();
            const auto start = in.getPosition();
            if (size < 0 || size > length - start)
                return {};
            if (isChunk (id, "chan"))
                return speakersOfLayout (in, size);
            in.setPosition (start + size);
        }
        return {};
    }

    if (isChunk (id, "FORM"))
    {
        // FORM, its size, AIFF or AIFC, then chunks: an id and a 32-bit size,
        // big-endian, each padded to an even length.
        in.skipNextBytes (4);
        if (in.read (id, 4) != 4 || ! (isChunk (id, "AIFF") || isChunk (id, "AIFC")))
            return {};
        while (in.getPosition() + 8 <= length)
        {
            in.read (id, 4);
            const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const auto start = in.getPosition();
            if (size > length - start)
                return {};
            if (isChunk (id, "CHAN"))
                return speakersOfLayout (in, size);
            in.setPosition (start + size + (size & 1));
        }
    }
    return {};
}

} // namespace ov::measure
