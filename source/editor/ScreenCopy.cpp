#include "ScreenCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace ov
{
namespace
{
using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The software renderer keeps its target, transform and clip in a state it does not
// hand out; a pointer to the protected member, formed in a class derived from it,
// reaches the state of any renderer.
struct StateOfRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    static RendererState* of (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return nullptr;
        constexpr auto stackOf = &StateOfRenderer::stack;
        return &*(renderer->*stackOf);
    }
};

#if defined(__SSE2__)
// With a byte shuffle (every x86-64 processor of the last fifteen years), four pixels
// are one load, one shuffle and one store. Pixels from `from` (the destination's
// address 16-byte aligned there) while sixteen bytes can be read within the row;
// returns where it stopped.
__attribute__ ((target ("ssse3"))) int streamWithShuffle (const juce::uint8* source, juce::uint8* destination, int from, int width)
{
    const auto spread = _mm_setr_epi8 (0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
    int i = from;
    for (; i + 6 <= width; i += 4)
    {
        const auto in = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 3 * i));
        _mm_stream_si128 (reinterpret_cast<__m128i*> (destination + 4 * i), _mm_or_si128 (_mm_shuffle_epi8 (in, spread), opaque));
    }
    return i;
}

const bool hasByteShuffle = __builtin_cpu_supports ("ssse3");
#endif

void copyRow (const juce::uint8* source, juce::uint8* destination, int width, bool toARGB)
{
    if (! toARGB)
    {
        std::memcpy (destination, source, (size_t) width * 3);
        return;
    }
    // Each pixel's three colour bytes under an opaque alpha.
    using In = juce::PixelRGB;
    using Out = juce::PixelARGB;
    int i = 0;
    if constexpr (In::indexB == 0 && In::indexG == 1 && In::indexR == 2 && Out::indexB == 0 && Out::indexG == 1 && Out::indexR == 2
                  && Out::indexA == 3)
    {
        // Where the colour bytes lie in the same order and the machine reads words low
        // byte first (as on every Linux audio machine), four pixels are three words read
        // and four written. The screen's buffer is read next by the display server, not
        // by us: where the processor can, the words go straight to memory (streaming
        // stores), without first fetching the lines they fill into the cache.
        constexpr juce::uint32 opaque = 0xff000000u;
        const auto fourPixels = [source, opaque] (int at, juce::uint32* out)
        {
            juce::uint32 w[3];
            std::memcpy (w, source + 3 * at, sizeof w);
            out[0] = w[0] | opaque;
            out[1] = (w[0] >> 24) | (w[1] << 8) | opaque;
            out[2] = (w[1] >> 16) | (w[2] << 16) | opaque;
            out[3] = (w[2] >> 8) | opaque;
        };
        if (! juce::ByteOrder::isBigEndian())
        {
           #if defined(__SSE2__)
            // Single pixels up to a 16-byte boundary, then four at a time.
            if ((reinterpret_cast<std::uintptr_t> (destination) & 3) == 0)
            {
                const int head = std::min (width, (int) ((16 - (reinterpret_cast<std::uintptr_t> (destination) & 15)) & 15) / 4);
                for (; i < head; ++i)
                    reinterpret_cast<Out*> (destination + 4 * i)->set (*reinterpret_cast<const In*> (source + 3 * i));
                if (hasByteShuffle)
                    i = streamWithShuffle (source, destination, i, width);
                for (; i + 4 <= width; i += 4)
                {
                    alignas (16) juce::uint32 out[4];
                    fourPixels (i, out);
                    _mm_stream_si128 (reinterpret_cast<__m128i*> (destination + 4 * i), _mm_load_si128 (reinterpret_cast<const __m128i*> (out)));
                }
            }
           #endif
            for (; i + 4 <= width; i += 4)
            {
                juce::uint32 out[4];
                fourPixels (i, out);
                std::memcpy (destination + 4 * i, out, sizeof out);
            }
        }
    }
    for (; i < width; ++i)
    {
        const auto* p = source + 3 * i;
        auto* q = destination + 4 * i;
        q[Out::indexR] = p[In::indexR];
        q[Out::indexG] = p[In::indexG];
        q[Out::indexB] = p[In::indexB];
        q[Out::indexA] = 255;
    }
}

} // namespace

bool copyPictureToScreen (juce::Graphics& g, const juce::Image& picture, float scale)
{
    auto* state = StateOfRenderer::of (g.getInternalContext());
    if (state == nullptr || state->clip == nullptr || picture.getFormat() != juce::Image::RGB)
        return false;
    const auto* clip = dynamic_cast<const RendererState::RectangleListRegionType*> (state->clip.get());
    auto& target = state->image;
    const bool toARGB = target.getFormat() == juce::Image::ARGB;
    if (clip == nullptr || ! (toARGB || target.getFormat() == juce::Image::RGB))
        return false;

    // The picture's pixel 0, 0 lands on a whole pixel of the target, one to one.
    juce::Point<int> offset;
    const auto& transform = state->transform;
    if (transform.isOnlyTranslated)
    {
        if (std::abs (scale - 1.0f) > 0.0001f)
            return false;
        offset = transform.offset;
    }
    else
    {
        const auto& t = transform.complexTransform;
        const auto whole = [] (float v) { return std::abs (v - std::round (v)) < 0.001f; };
        if (t.mat01 != 0.0f || t.mat10 != 0.0f || std::abs (t.mat00 - scale) > 0.0001f || std::abs (t.mat11 - scale) > 0.0001f
            || ! whole (t.mat02) || ! whole (t.mat12))
            return false;
        offset = { (int) std::round (t.mat02), (int) std::round (t.mat12) };
    }

    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
    const auto targetBounds = target.getBounds();
    const auto pictureInTarget = picture.getBounds() + offset;
    for (const auto& rectangle : clip->clip)
    {
        const auto area = rectangle.getIntersection (targetBounds).getIntersection (pictureInTarget);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            copyRow (from.getPixelPointer (area.getX() - offset.x, y - offset.y), to.getPixelPointer (area.getX(), y), area.getWidth(),
                     toARGB);
    }
   #if defined(__SSE2__)
    _mm_sfence(); // the streamed words are all in memory before the buffer is handed on
   #endif
    return true;
}
} // namespace ov
