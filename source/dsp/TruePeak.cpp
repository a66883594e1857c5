#include "TruePeak.h"
#include "FiniteSample.h"
#include "KWeightingPipelines.h"
#include "Loudness.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ov
{

namespace
{
/** For the meter on its own: nothing runs alongside. */
struct Nothing
{
    explicit Nothing (Loudness*) noexcept {}
    void addFinite (float, float) noexcept {}
};

/** The loudness meter's pass over the same samples. */
template <typename KWeighting>
struct WithLoudness : Loudness::Pass<KWeighting>
{
    explicit WithLoudness (Loudness* loudness) noexcept : Loudness::Pass<KWeighting> (*loudness) {}
};

constexpr double pi = 3.14159265358979323846;
// The Kaiser windows' beta: the climb's short interpolator is flat to 0.49 of the
// rate; the long one's window, four times as wide, trades a little ripple for the
// steepest edge at Nyquist.
constexpr double fineWindowBeta = 6.0;
constexpr double exactWindowBeta = 4.0;
constexpr float exactReadRatio = 0.891f; // -1 dB: twice the most the short interpolator reads low
// A hop's largest peak is for the window's largest of the last seconds, a reading to
// a tenth of a decibel: a point more than 1 dB under its hop's largest so far is left
// (the four-times points read a crest at most 0.7 dB low below 0.4 of the rate), and
// a hop's peak is the climb's reading (within 0.006 dB), the long interpolator kept
// for the peaks that could raise the maximum.
constexpr float hopGateRatio = 0.891f;

// The zeroth-order modified Bessel function, by its power series (converges fast
// for the window's arguments, which stay below 7).
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The sum of the fine interpolator's products in eight running lanes (two vectors of
// four), then the lanes added together in a fixed order: every build gives the same
// numbers.
template <int length>
inline float fineDotProduct (const float* coefficients, const float* samples) noexcept
{
    static_assert (length % 8 == 0);
#if ORVANE_HAS_SSE2
    __m128 low = _mm_mul_ps (_mm_load_ps (coefficients), _mm_loadu_ps (samples));
    __m128 high = _mm_mul_ps (_mm_load_ps (coefficients + 4), _mm_loadu_ps (samples + 4));
    for (int j = 8; j < length; j += 8)
    {
        low = _mm_add_ps (low, _mm_mul_ps (_mm_load_ps (coefficients + j), _mm_loadu_ps (samples + j)));
        high = _mm_add_ps (high, _mm_mul_ps (_mm_load_ps (coefficients + j + 4), _mm_loadu_ps (samples + j + 4)));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (low, high));
#else
    float low[4], high[4], lanes[4];
    for (int l = 0; l < 4; ++l)
    {
        low[l] = coefficients[l] * samples[l];
        high[l] = coefficients[4 + l] * samples[4 + l];
    }
    for (int j = 8; j < length; j += 8)
        for (int l = 0; l < 4; ++l)
        {
            low[l] += coefficients[j + l] * samples[j + l];
            high[l] += coefficients[j + 4 + l] * samples[j + 4 + l];
        }
    for (int l = 0; l < 4; ++l)
        lanes[l] = low[l] + high[l];
#endif
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

/** The fine interpolator, one table of each length for every meter: sinc under a
    Kaiser window that ends length / 2 samples either side of the point. The
    256-tap one, which the climb to a crest uses, is within 0.006 dB of the exact
    reconstruction (in level and in phase) up to 0.49 of the rate; the 2048-tap one,
    which reads the crest it finds, comes within a tenth of a decibel even of noise
    that fills the band up to Nyquist, where the samples barely tell the
    reconstruction and only a long filter comes near it. */
template <std::size_t length>
struct FineTable
{
    alignas (32) float coef[TruePeak::fineSteps][length];

    explicit FineTable (double beta) noexcept
    {
        constexpr int half = (int) length / 2;
        const double windowNorm = besselI0 (beta); // the window at its centre
        for (int j = 0; j < TruePeak::fineSteps; ++j)
            for (int m = 0; m < (int) length; ++m)
            {
                const double d = (m - (half - 1)) - (double) j / TruePeak::fineSteps; // the sample's distance from the point
                const double s = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const double r = d / half;
                const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / windowNorm;
                coef[j][m] = (float) (s * w);
            }
    }
};

// Built by the first meter made (never on the audio thread: meters are made before
// they run), then only read.
template <std::size_t length>
const FineTable<length>& fineTable() noexcept
{
    static const FineTable<length> table (length == (std::size_t) TruePeak::fineTaps ? fineWindowBeta : exactWindowBeta);
    return table;
}

TruePeak::Kernel widestKernel() noexcept
{
#if ORVANE_HAS_AVX
    if (__builtin_cpu_supports ("avx"))
        return TruePeak::Kernel::avx;
#endif
    return ORVANE_HAS_SSE2 ? TruePeak::Kernel::sse2 : TruePeak::Kernel::portable;
}

#if ORVANE_HAS_AVX
/** As fineDotProduct, with the eight lanes in one vector: the same sums in the same
    order, so the same numbers. */
template <int length>
ORVANE_AVX_FUNCTION inline float fineDotProductAvx (const float* coefficients, const float* samples) noexcept
{
    __m256 sum = _mm256_mul_ps (_mm256_load_ps (coefficients), _mm256_loadu_ps (samples));
    for (int j = 8; j < length; j += 8)
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_load_ps (coefficients + j), _mm256_loadu_ps (samples + j)));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1)));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
#endif

#if ORVANE_HAS_SSE2
// The helpers and the kernels are always inlined where they run, so the note that a
// 32-byte vector passes differently with and without AVX concerns no call (the
// compiler gives it where the templates are made, at the end of the file, so it is
// off for the rest of the file).
 #pragma GCC diagnostic ignored "-Wpsabi"

// Eight neighbouring samples' values, in whatever vectors the function running them
// has: two SSE2 registers, or one AVX register. Each lane does the arithmetic of
// the plain loop, so every width gives the same numbers.
typedef float Eight __attribute__ ((vector_size (32)));
typedef std::int32_t EightBits __attribute__ ((vector_size (32)));

inline Eight loadEight (const float* values) noexcept
{
    Eight v;
    std::memcpy (&v, values, sizeof (v));
    return v;
}

inline Eight magnitudeOf (Eight v) noexcept
{
    return (Eight) ((EightBits) v & 0x7fffffff);
}

inline Eight larger (Eight a, Eight b) noexcept
{
    return a > b ? a : b;
}

/** A bit for each lane that is true (all bits set), in each kernel's instructions. */
struct Sse2Lanes
{
    static int bits (const EightBits& lanes) noexcept
    {
        __m128 low, high;
        std::memcpy (&low, &lanes, sizeof (low));
        std::memcpy (&high, reinterpret_cast<const char*> (&lanes) + sizeof (low), sizeof (high));
        return _mm_movemask_ps (low) | (_mm_movemask_ps (high) << 4);
    }
};

 #if ORVANE_HAS_AVX
struct AvxLanes
{
    ORVANE_AVX_FUNCTION static int bits (const EightBits& lanes) noexcept
    {
        __m256 all;
        std::memcpy (&all, &lanes, sizeof (all));
        return _mm256_movemask_ps (all);
    }
};
 #endif
#endif
} // namespace

TruePeak::TruePeak() noexcept
    : kernel (widestKernel()), fineCoef (fineTable<(std::size_t) fineTaps>().coef), exactCoef (fineTable<(std::size_t) exactTaps>().coef)
{
    for (int i = -24; i <= 27; ++i)
    {
        // The sinc is exactly zero at the other whole samples, and the window past its ends.
        const double x = i / 4.0;
        const double s = i == 0 ? 1.0 : i % 4 == 0 ? 0.0 : std::sin (pi * x) / (pi * x);
        const double w = std::abs (i) > 24 ? 0.0 : 0.5 + 0.5 * std::cos (pi * i / 25.0);
        const int n = i + 24;
        coef[n % phases][n / phases] = (float) (s * w);
    }

    for (int p = 1; p < phases; ++p)
        for (int t = 0; t < taps - 1; ++t)
            std::fill (groupCoef[p - 1][t], groupCoef[p - 1][t] + group, coef[p][t]);

    // No sum can exceed the largest sample it reads times the sum of its phase's
    // absolute taps (with room for the rounding of single precision).
    double gain = 0.0;
    for (const auto& phase : coef)
    {
        double sum = 0.0;
        for (const float c : phase)
            sum += std::abs ((double) c);
        gain = std::max (gain, sum);
    }
    coarseGain = (float) (gain * 1.0001);

    prepare (48000.0);
    clear();
}

void TruePeak::prepare (double sampleRate) noexcept
{
    gateRatio = (float) std::pow (10.0, (sampleRate < 44100.0 ? -5.5 : -3.0) / 20.0);
}

void TruePeak::clear() noexcept
{
    std::fill (&ring[0][0], &ring[0][0] + 2 * (ringSize + exactTaps), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        received[c] = ringSize;
        numMarks[c] = 0;
        queueLength[c] = 0;
        last[c] = { -2, 0.0f };
        lastRising[c] = false;
        std::fill (std::begin (hopMax[c]), std::end (hopMax[c]), 0.0f);
        std::fill (std::begin (hopOfSlot[c]), std::end (hopOfSlot[c]), -1);
    }
}

void TruePeak::keepHopPeaks (int length) noexcept
{
    keepHopPeaksFrom (length, 0.0f, true);
}

void TruePeak::keepHopPeaksFrom (int length, float floor, bool readEveryHop) noexcept
{
    hopLength = std::max (length, 0);
    everyHop = readEveryHop;
    exactFrom = std::max (floor, 0.0f);
}

float TruePeak::hopGate (float levelGate, float hopPeak) const noexcept
{
    // Every hop: a point more than the hop margin under its hop's largest so far
    // cannot raise it by a tenth. Hops that reach the floor: a crest that could reach
    // the floor, or its hop's largest, may lie 3 dB over its four-times points.
    float g = everyHop ? std::min (levelGate, hopGateRatio * hopPeak) : levelGate;
    if (exactFrom > 0.0f)
        g = std::min (g, gateRatio * std::max (exactFrom, hopPeak));
    return g;
}

float TruePeak::exactLevel (int channel, std::int64_t sample) const noexcept
{
    // A crest that could raise the maximum, or a hop that reaches the floor.
    return hopLength > 0 && exactFrom > 0.0f ? std::min (level[channel], std::max (exactFrom, hopFloor (channel, sample))) : level[channel];
}

float TruePeak::hopPeak (int channel, std::int64_t hop) const noexcept
{
    const auto slot = (size_t) (hop % hopsKept);
    return hop >= 0 && hopOfSlot[channel][slot] == hop ? hopMax[channel][slot] : 0.0f;
}

float TruePeak::hopFloor (int channel, std::int64_t sample) const noexcept
{
    return std::min (hopPeak (channel, std::max<std::int64_t> (sample - 1, 0) / hopLength), hopPeak (channel, (sample + 1) / hopLength));
}

float TruePeak::lowestHopPeak (int channel, std::int64_t firstSample, std::int64_t lastSample) const noexcept
{
    float lowest = std::numeric_limits<float>::max();
    for (auto hop = std::max<std::int64_t> (firstSample, 0) / hopLength; hop <= std::max<std::int64_t> (lastSample, 0) / hopLength; ++hop)
        lowest = std::min (lowest, hopPeak (channel, hop));
    return lowest;
}

void TruePeak::raiseHopPeak (int channel, std::int64_t at, float magnitude) noexcept
{
    const auto hop = at / hopLength;
    const auto slot = (size_t) (hop % hopsKept);
    if (hopOfSlot[channel][slot] != hop)
    {
        hopOfSlot[channel][slot] = hop;
        hopMax[channel][slot] = 0.0f;
    }
    hopMax[channel][slot] = std::max (hopMax[channel][slot], magnitude);
}

void TruePeak::raiseHopFloors (int channel, const float* samples, int numSamples, std::int64_t first) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto at = first + done;
        const int n = (int) std::min<std::int64_t> (numSamples - done, hopLength - at % hopLength);
        const float largest = largestFiniteMagnitude (samples + done, n);
        raiseHopPeak (channel, at, largest);
        done += n;
    }
}

void TruePeak::append (int channel, const float* samples, int numSamples) noexcept
{
    // At most two runs (the span wraps at most once); the ring's first exactTaps
    // samples are repeated after its end.
    float* plain = ring[channel];
    for (int done = 0; done < numSamples;)
    {
        const int start = (int) ((received[channel] + done) & (ringSize - 1));
        const int n = std::min (numSamples - done, ringSize - start);
        copyFiniteOrSilence (samples + done, plain + start, n);
        if (start < exactTaps)
            std::copy (plain + start, plain + std::min (start + n, exactTaps), plain + ringSize + start);
        done += n;
    }
    received[channel] += numSamples;
}

const float* TruePeak::samplesFrom (int channel, std::int64_t index) const noexcept
{
    // Near the ring's start the copy after its end has the twelve before in front of it.
    const auto position = (int) (index & (ringSize - 1));
    return ring[channel] + (position < taps - 1 ? ringSize + position : position);
}

void TruePeak::record (int channel, int index, const float* magnitudes) noexcept
{
    Mark& m = marks[channel][numMarks[channel]++];
    m.index = index;
    std::copy (magnitudes, magnitudes + phases, m.magnitude);
}

template <int numChannels, typename Alongside>
void TruePeak::markPortable (int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    const std::int64_t first[2] = { received[0] - numSamples, received[1] - numSamples };

    for (int k = 0; k < numSamples; ++k)
    {
        const float* newest[2] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            // Phase 0 is the sample six back itself; the other phases add every tap
            // from the newest up.
            newest[c] = samplesFrom (c, first[c] + k);
            float values[phases];
            values[0] = std::abs (newest[c][-(taps - 1) / 2]);
            for (int p = 1; p < phases; ++p)
            {
                float y = 0.0f;
                for (int t = 0; t < taps; ++t)
                    y += coef[p][t] * newest[c][-t];
                values[p] = std::abs (y);
            }
            if (std::any_of (values, values + phases, [this, c] (float v) { return v > gate[c]; }))
                record (c, k, values);
        }
        alongside.addFinite (newest[0][0], numChannels == 2 ? newest[1][0] : 0.0f);
    }
}

#if ORVANE_HAS_SSE2
template <int numChannels>
void TruePeak::chunkAt (const float** x, int numSamples, int done) const noexcept
{
    for (int c = 0; c < numChannels; ++c)
        x[c] = samplesFrom (c, received[c] - numSamples + done);
    if (numChannels == 1)
        x[1] = x[0];
}

template <typename Lanes>
__attribute__ ((always_inline)) inline bool TruePeak::chunkMayReach (int channel, const float* x, int n) const noexcept
{
    // Whether any sum of the channel over the chunk could reach its gate: the largest
    // sample the sums read, times the most a sum can gain.
    Eight largest {};
    for (int r = -(taps - 1); r + group <= n; r += group)
        largest = larger (largest, magnitudeOf (loadEight (x + r)));
    largest = larger (largest, magnitudeOf (loadEight (x + n - group)));
    return Lanes::bits (largest * coarseGain > Eight {} + gate[channel]) != 0;
}

template <typename Lanes>
__attribute__ ((always_inline)) inline void TruePeak::markGroup (int channel, const float* samples, int done, int i, int n) noexcept
{
    // Each phase's sum for eight neighbouring samples: tap t reads the eight samples
    // t steps before them.
    const float* newest = samples + i;
    Eight v = loadEight (newest);
    Eight y1 = loadEight (groupCoef[0][0]) * v;
    Eight y2 = loadEight (groupCoef[1][0]) * v;
    Eight y3 = loadEight (groupCoef[2][0]) * v;
    for (int t = 1; t < taps - 1; ++t)
    {
        v = loadEight (newest - t);
        y1 = y1 + loadEight (groupCoef[0][t]) * v;
        y2 = y2 + loadEight (groupCoef[1][t]) * v;
        y3 = y3 + loadEight (groupCoef[2][t]) * v;
    }
    const Eight m[phases] = { magnitudeOf (loadEight (newest - (taps - 1) / 2)), magnitudeOf (y1), magnitudeOf (y2), magnitudeOf (y3) };
    const int valid = n - i >= group ? 0xff : (1 << (n - i)) - 1;
    const int above = Lanes::bits (larger (larger (m[0], m[1]), larger (m[2], m[3])) > Eight {} + gate[channel]) & valid;
    if (above != 0)
    {
        // Each lane's entry is written whether marked or not and kept by counting:
        // where marks come and go at random (clipped material) this costs less than a
        // branch the processor cannot predict. The list has a spare entry for the
        // write past its last mark.
        alignas (32) float stored[phases][group];
        std::memcpy (stored, m, sizeof (stored));
        for (int j = 0; j < group; ++j)
        {
            Mark& mark = marks[channel][numMarks[channel]];
            mark.index = done + i + j;
            for (int p = 0; p < phases; ++p)
                mark.magnitude[p] = stored[p][j];
            numMarks[channel] += (above >> j) & 1;
        }
    }
}

// The two vector kernels go through the span alike, a group at a time: each
// channel's sums, then its share of the group's samples through what runs alongside
// (half each in stereo), so that the loudness filters, which wait on their own
// feedback, run while the sums are still being worked out. The loop is written out
// in each, because what runs alongside only becomes part of the AVX kernel when it
// is called from a function compiled for AVX.
template <int numChannels, typename Alongside>
void TruePeak::markSse2 (int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        const float* x[2];
        chunkAt<numChannels> (x, numSamples, done);
        bool reach[2] = {};
        for (int c = 0; c < numChannels; ++c)
            reach[c] = chunkMayReach<Sse2Lanes> (c, x[c], n);
        for (int i = 0; i < n; i += group)
            for (int c = 0; c < numChannels; ++c)
            {
                if (reach[c])
                    markGroup<Sse2Lanes> (c, x[c], done, i, n);
                for (int j = i + c * group / numChannels; j < std::min (n, i + (c + 1) * group / numChannels); ++j)
                    alongside.addFinite (x[0][j], numChannels == 2 ? x[1][j] : 0.0f);
            }
    }
}

 #if ORVANE_HAS_AVX
template <int numChannels, typename Alongside>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) void TruePeak::markAvx (int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        const float* x[2];
        chunkAt<numChannels> (x, numSamples, done);
        bool reach[2] = {};
        for (int c = 0; c < numChannels; ++c)
            reach[c] = chunkMayReach<AvxLanes> (c, x[c], n);
        for (int i = 0; i < n; i += group)
            for (int c = 0; c < numChannels; ++c)
            {
                if (reach[c])
                    markGroup<AvxLanes> (c, x[c], done, i, n);
                for (int j = i + c * group / numChannels; j < std::min (n, i + (c + 1) * group / numChannels); ++j)
                    alongside.addFinite (x[0][j], numChannels == 2 ? x[1][j] : 0.0f);
            }
    }
}
 #endif
#endif

template <typename Stereo, typename Mono, typename AvxStereo>
void TruePeak::mark (int numChannels, int numSamples, Loudness* loudness) noexcept
{
    const bool stereo = numChannels == 2;

#if ORVANE_HAS_AVX
    if (kernel == Kernel::avx)
    {
        if (stereo)
            markAvx<2, AvxStereo> (numSamples, loudness);
        else
            markAvx<1, Mono> (numSamples, loudness);
        return;
    }
#endif
#if ORVANE_HAS_SSE2
    if (kernel == Kernel::sse2)
    {
        if (stereo)
            markSse2<2, Stereo> (numSamples, loudness);
        else
            markSse2<1, Mono> (numSamples, loudness);
        return;
    }
#endif

    if (stereo)
        markPortable<2, Stereo> (numSamples, loudness);
    else
        markPortable<1, Mono> (numSamples, loudness);
}

template <typename Stereo, typename Mono, typename AvxStereo>
void TruePeak::measure (const float* left, const float* right, int numSamples, Loudness* loudness, const float* floors, Peak* found) noexcept
{
    const int numChannels = right != nullptr ? 2 : 1;
    for (int c = 0; c < 2; ++c)
    {
        level[c] = floors[c];
        found[c] = {};
    }

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (span, numSamples - done);
        // Every hop read: its largest sample is a bound its peak cannot be under, from
        // which the gate rises at once. Hops read from a floor alone need no bound: the
        // gate stays at the floor's until a crest of the hop is read, and the pass over
        // the samples is saved where most programme never reaches the floor.
        if (hopLength > 0 && everyHop)
        {
            raiseHopFloors (0, left + done, n, received[0] - ringSize);
            if (right != nullptr)
                raiseHopFloors (1, right + done, n, received[1] - ringSize);
        }
        append (0, left + done, n);
        if (right != nullptr)
            append (1, right + done, n);

        // With hops kept, the gate of the hops the span's points lie in (they are
        // marked six samples late; a crest may lie a sample on).
        for (int c = 0; c < 2; ++c)
            gate[c] = hopLength > 0 ? hopGate (gateRatio * level[c], lowestHopPeak (c, received[c] - n - ringSize - (taps - 1) / 2 - 1, received[c] - ringSize + 1))
                                    : gateRatio * level[c];
        numMarks[0] = numMarks[1] = 0;
        mark<Stereo, Mono, AvxStereo> (numChannels, n, loudness);

        for (int c = 0; c < numChannels; ++c)
            if (const Peak peak = refine (c, n); peak.magnitude > found[c].magnitude)
                found[c] = peak;
        done += n;
    }
}

void TruePeak::visit (int channel, std::int64_t time, float magnitude) noexcept
{
    // A point is a local maximum when it is at least the point before it and more
    // than the point after it; a point next to one below the gate has that side free.
    Point& previous = last[channel];
    const bool next = time == previous.time + 1;
    if (lastRising[channel] && (! next || previous.magnitude > magnitude))
        enqueue (channel, previous.time, previous.magnitude);

    lastRising[channel] = ! next || magnitude >= previous.magnitude;
    previous = { time, magnitude };
}

void TruePeak::enqueue (int channel, std::int64_t time, float magnitude) noexcept
{
    if (queueLength[channel] < queueCapacity)
        queue[channel][queueLength[channel]++] = { time, magnitude };
}

TruePeak::Peak TruePeak::refine (int channel, int numSamples) noexcept
{
    const std::int64_t first = received[channel] - numSamples;

    // The marked points, in time order; the point of sample n, phase p lies at
    // n - 6 + p / 4 samples.
    for (int m = 0; m < numMarks[channel]; ++m)
    {
        const Mark& mark = marks[channel][m];
        for (int p = 0; p < phases; ++p)
            if (mark.magnitude[p] > gate[channel])
                visit (channel, phases * (first + mark.index - (taps - 1) / 2) + p, mark.magnitude[p]);
    }

    // The span's last marked point has no next point yet: if it was still rising it
    // counts as a maximum now (and a higher point that follows is a maximum of its own).
    if (lastRising[channel])
    {
        enqueue (channel, last[channel].time, last[channel].magnitude);
        lastRising[channel] = false;
    }

    // Read every maximum whose reading has its samples: the climb reaches 5/8 of a
    // sample past the point, and the reading at the crest 1024 samples further.
    Peak found;
    int done = 0;
    for (; done < queueLength[channel]; ++done)
    {
        const Point& point = queue[channel][done];
        if ((point.time + 3) / phases + exactTaps / 2 >= received[channel])
            break;
        // A peak found since it was marked may have raised the gate above it: the
        // largest found, or with hops kept the largest of the point's own hop.
        const std::int64_t sample = point.time / phases - ringSize;
        const float gateHere = hopLength > 0 ? hopGate (gateRatio * level[channel], hopFloor (channel, sample)) : gateRatio * level[channel];
        if (point.magnitude > gateHere)
        {
            const Peak peak = search (channel, point.time, exactLevel (channel, sample));
            if (peak.magnitude > found.magnitude)
                found = peak;
            level[channel] = std::max (level[channel], peak.magnitude);
            if (hopLength > 0)
                raiseHopPeak (channel, peak.at, peak.magnitude);
        }
    }
    std::copy (queue[channel] + done, queue[channel] + queueLength[channel], queue[channel]);
    queueLength[channel] -= done;
    return found;
}

template <std::size_t length>
float TruePeak::interpolated (const float (*table)[length], int channel, std::int64_t u) const noexcept
{
    const std::int64_t sample = u / fineSteps;
    const auto step = (size_t) (u % fineSteps);
    const auto first = (size_t) ((sample - ((int) length / 2 - 1)) & (ringSize - 1));
#if ORVANE_HAS_AVX
    if (kernel == Kernel::avx)
        return std::abs (fineDotProductAvx<(int) length> (table[step], ring[channel] + first));
#endif
    return std::abs (fineDotProduct<(int) length> (table[step], ring[channel] + first));
}

float TruePeak::fineValue (int channel, std::int64_t u) const noexcept
{
    return interpolated<(std::size_t) fineTaps> (fineCoef, channel, u);
}

TruePeak::Peak TruePeak::search (int channel, std::int64_t time, float floor) noexcept
{
    // Eighth-sample steps from the marked point up the slope, at most half a sample
    // each way (a crest is within an eighth of a sample of its nearest quarter-sample
    // point, and the next point's own mark covers a crest beyond it), then a parabola
    // through the three points round the top says where between them the crest lies:
    // the reading is the fine interpolator there, on the 1/32-sample grid, or the top
    // point if that is higher.
    constexpr int step = fineSteps / 8;
    constexpr int maximumClimb = 4;

    std::int64_t u = time * (fineSteps / phases);
    float before = fineValue (channel, u - step), top = fineValue (channel, u), after = fineValue (channel, u + step);
    for (int climbed = 0; climbed < maximumClimb; ++climbed)
    {
        if (before > top && before >= after)
        {
            after = top;
            top = before;
            u -= step;
            before = fineValue (channel, u - step);
        }
        else if (after > top)
        {
            before = top;
            top = after;
            u += step;
            after = fineValue (channel, u + step);
        }
        else
        {
            break;
        }
    }

    float peak = top;
    std::int64_t at = u;
    if (before > peak)
        peak = before, at = u - step;
    if (after > peak)
        peak = after, at = u + step;
    const float curvature = before - 2.0f * top + after;
    if (top >= before && top >= after && curvature < 0.0f)
    {
        const float offset = 0.5f * (before - after) / curvature; // in steps, -0.5 ... 0.5
        const auto crest = u + (std::int64_t) std::lround (offset * step);
        if (const float value = crest != u ? fineValue (channel, crest) : 0.0f; value > peak)
            peak = value, at = crest;
    }

    // The crest's level, read with the long interpolator where it could pass floor
    // (the short one reads noise that fills the band up to half a decibel low).
    ++fineSearches;
    if (peak > exactReadRatio * floor)
        peak = interpolated<(std::size_t) exactTaps> (exactCoef, channel, at);
    // The grid point's sample, from the ring's count (which starts at ringSize); a
    // crest before the first sample (the reconstruction rising into it) is at 0.
    return { peak, std::max<std::int64_t> (0, at / fineSteps - ringSize) };
}

void TruePeak::process (const float* left, const float* right, int numSamples, const float* floors, Peak* found) noexcept
{
    if (numSamples < 1)
        found[0] = found[1] = {};
    else
        measure<Nothing, Nothing, Nothing> (left, right, numSamples, nullptr, floors, found);
}

void TruePeak::process (const float* left, const float* right, int numSamples, Loudness& loudness, const float* floors, Peak* found) noexcept
{
    if (numSamples < 1)
    {
        // Nothing to measure, but a pending loudness reset is still carried out.
        WithLoudness<MonoKWeighting> pass (&loudness);
        found[0] = found[1] = {};
        return;
    }

#if ORVANE_HAS_AVX
    measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, WithLoudness<PipelinedKWeighting>> (left, right, numSamples, &loudness, floors, found);
#elif ORVANE_HAS_SSE2
    measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, void> (left, right, numSamples, &loudness, floors, found);
#else
    measure<WithLoudness<StereoKWeighting>, WithLoudness<MonoKWeighting>, void> (left, right, numSamples, &loudness, floors, found);
#endif
}

float TruePeak::process (const float* left, const float* right, int numSamples, float floor) noexcept
{
    const float floors[2] = { floor, floor };
    Peak found[2];
    process (left, right, numSamples, floors, found);
    return std::max (found[0].magnitude, found[1].magnitude);
}

float TruePeak::process (const float* left, const float* right, int numSamples, Loudness& loudness, float floor) noexcept
{
    const float floors[2] = { floor, floor };
    Peak found[2];
    process (left, right, numSamples, loudness, floors, found);
    return std::max (found[0].magnitude, found[1].magnitude);
}

} // namespace ov
