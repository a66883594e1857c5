#pragma once

#include "Biquad.h"
#include "ChannelLayouts.h"
#include "FiniteSample.h"
#include "Simd.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace ov
{

/** BS.1770's K-weighting at a sample rate: the high shelf, then the high pass, each
    with its memory cleared. */
void designKWeighting (double sampleRate, Biquad& shelf, Biquad& highPass) noexcept;

/** The loudness (LUFS) of a channel-weighted mean square of K-weighted samples;
    -infinity for none. */
double lufsOfMeanSquare (double meanSquare) noexcept;


/** Gating histogram of the loudness of 400 ms or 3 s blocks, from the absolute gate
    (-70 LUFS) up to +800 LUFS, in two levels.

    Coarse bins of 0.1 LU: bin b covers [-70 + b/10, -70 + (b+1)/10) LUFS. The top
    lies above the loudest programme that finite float samples can carry (about
    +785 LUFS with every channel at the largest float), so a block of any finite
    loudness has its own bin.

    Fine bins of 0.001 LU from -70 to +10 LUFS, 100 to each coarse bin there. A gate
    almost never falls on a coarse bin's edge, and a block only just above it must
    count (BS.1770 counts every block above the gate, however close): the coarse
    bins wholly above the gate count whole, and inside the gate's own coarse bin the
    fine bins whose centre lies above it. So every block more than 0.0005 LU from
    the gate is counted or left out exactly as it should be, with the energies
    summed exactly. Above +10 LUFS, where only a float programme more than 20 dB
    over full scale could put a gate, the coarse bins' centres decide.

    Storage is fixed: 104 KB of coarse bins in the object and 960 KB of fine bins
    allocated (and zeroed, so the audio thread never meets a fresh page) when the
    histogram is made; nothing grows with the programme's length.

    Written only by the audio thread; the message thread reads it without a lock
    through relaxed atomics, so a reader may see a block's count before its energy
    (display data only). */
struct Histogram
{
    static constexpr double lowestLufs = -70.0; // the absolute gate: coarse bin 0's lower edge
    static constexpr double binsPerLu = 10.0;
    static constexpr int numBins = 8700;
    static constexpr int finePerBin = 100;
    static constexpr int fineCoarseBins = 800; // the coarse bins with fine ones, -70 to +10 LUFS
    static constexpr int numFineBins = fineCoarseBins * finePerBin;

    Histogram();

    std::array<std::atomic<std::uint32_t>, numBins> count {};
    std::array<std::atomic<double>, numBins> energy {};

    struct FineBins
    {
        std::array<std::atomic<std::uint32_t>, numFineBins> count {};
        std::array<std::atomic<double>, numFineBins> energy {};
    };
    const std::unique_ptr<FineBins> fine;

    /** One past the highest coarse bin written since the last clear. */
    std::atomic<int> used { 0 };

    /** Audio thread: adds one block of the given loudness (LUFS, above the absolute
        gate) and mean-square energy. */
    void add (double lufs, double meanSquare) noexcept;

    /** Audio thread: empties every bin. */
    void clear() noexcept;

    /** The blocks counted by a gate: how many, and their summed mean-square energy. */
    struct Sums
    {
        std::uint64_t count = 0;
        double energy = 0.0;
    };

    /** Message thread: every block. */
    Sums all() const noexcept;

    /** Message thread: the blocks whose loudness lies above the gate (LUFS). */
    Sums above (double gate) const noexcept;

    /** Message thread: the loudness (LUFS) below which the given fraction of the
        blocks above the gate lie: the first block, walking up from the gate, at
        which more than fraction x (n - 1) of the n blocks above it have been passed,
        read at the centre of its fine bin (its coarse bin's above +10 LUFS). */
    double percentileAbove (double gate, std::uint64_t n, double fraction) const noexcept;
};

/** Programme loudness after ITU-R BS.1770 and EBU R128 / Tech 3342.

    K-weighting in double precision, 100 ms hops, momentary (400 ms) and
    short-term (3 s) loudness, the largest momentary value, gated integrated
    loudness and loudness range from two-level histograms (Histogram), and ten minutes of
    history. Results are in LUFS (LU for the range); -infinity means "no value".

    prepare() and process() belong to the audio side; nothing allocates after
    construction. The published results, histograms and history are read from
    the message thread without locks. */
class Loudness
{
public:
    static constexpr int ringLength = 30;       // hops in one short-term block (3 s)
    static constexpr int historyLength = 6000;  // ten minutes of 100 ms hops
    static constexpr float noValue = -std::numeric_limits<float>::infinity();

    Loudness();

    /** Audio side: designs the K-weighting for the rate, sets the hop length and clears all measurement. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: measures a block. right may be null for a mono input (only the
        left channel's energy is summed). Carries out a pending reset first. Samples
        that are not finite are measured as silence. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Audio thread: measures a block of any number of channels (up to maxChannels),
        each channel's mean square weighted by weights[c] (ChannelLayout::weights; a
        channel of weight 0, the LFE, is left out and not even filtered). With the
        weights of a stereo bus this gives the numbers of the two-channel process().
        Carries out a pending reset first; samples that are not finite are silence. */
    void process (const float* const* channels, const double* weights, int numChannels, int numSamples) noexcept;

    /** Message thread: gated integrated loudness in LUFS, -infinity with nothing to measure. */
    float integrated() const noexcept;

    /** Message thread: loudness range in LU, 0 with nothing to measure. */
    double loudnessRange() const noexcept;
    /** Message thread: the loudness range's ends, the 10th and 95th percentiles of the
        short-term loudness above the relative gate (LUFS); false with nothing to measure. */
    bool loudnessRangeEnds (double& low, double& high) const noexcept;

    /** Message thread: the distribution of the momentary (400 ms) and short-term (3 s)
        loudness since the last reset, a block every 100 ms, above the absolute gate. */
    const Histogram& momentaryHistogram() const noexcept { return momentaryHist; }
    const Histogram& shortTermHistogram() const noexcept { return shortTermHist; }
    /** Message thread: whether there is a loudness range to read: a short-term block
        (3 s) above the absolute gate since the last reset. */
    bool hasLoudnessRange() const noexcept { return shortTermHist.used.load (std::memory_order_acquire) > 0; }

    /** Message thread: history entries for hop k (k < historyCount, and within the last historyLength hops). */
    float historyMomentaryAt (std::uint32_t hop) const noexcept { return historyMomentary[hop % historyLength].load (std::memory_order_relaxed); }
    float historyShortTermAt (std::uint32_t hop) const noexcept { return historyShortTerm[hop % historyLength].load (std::memory_order_relaxed); }

    std::atomic<float> momentary { noValue };
    std::atomic<float> shortTerm { noValue };
    std::atomic<float> momentaryMax { noValue };
    /** The largest short-term value since the last reset, held while paused (the
        short-form delivery standards limit it). */
    std::atomic<float> shortTermMax { noValue };

    double sampleRate = 48000.0;
    int hopSize = 4800;
    int hopSamples = 0;
    int hopsFilled = 0;
    int ringPos = 0;
    int hopsRunning = ringLength; // hops since the last one measured while paused, at most ringLength
    double hopEnergy = 0.0;

    Biquad shelf[maxChannels];     // per channel; the two-channel passes use the first two
    Biquad highPass[maxChannels];

    double hopRing[ringLength] {};

    Histogram momentaryHist;
    Histogram shortTermHist;

    std::array<std::atomic<float>, historyLength> historyMomentary;
    std::array<std::atomic<float>, historyLength> historyShortTerm;
    std::atomic<std::uint32_t> historyCount { 0 };
    /** Twice the measurements started (each clear, at a reset or a prepare): odd while
        one is being cleared, so a reader can tell what it read came from one
        measurement, as a sequence lock does. */
    std::atomic<std::uint32_t> measurementsStarted { 0 };

    std::atomic<bool> resetRequested { false };

    /** While true, measurement holds: momentary and short-term loudness keep reading,
        but the largest momentary value, the gating histograms (integrated loudness
        and range) and the history take no new blocks. Cleared, it carries on with the
        same measurement. Any thread writes it; the audio thread reads it once per hop. */
    std::atomic<bool> paused { false };

    /** Whether the weighted (surround) process() uses its AVX kernel: true where the
        processor has AVX. Both kernels give the same numbers. */
    bool vectorKernel = false;

    template <typename KWeighting>
    class Pass;

private:
    void clearMeasurement() noexcept;
    void finishHop() noexcept;
    void appendHistory (float momentaryValue, float shortTermValue) noexcept;
};

#if ORVANE_HAS_SSE2
/** Two filter sections in the two lanes of one vector, each doing exactly the
    arithmetic of Biquad::process, so the lanes give the numbers of two scalar
    filters: the left and right filter of one stage, or two stages of one channel. */
struct BiquadPair
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    BiquadPair (const Biquad& low, const Biquad& high) noexcept
        : b0 (_mm_set_pd (high.b0, low.b0)), b1 (_mm_set_pd (high.b1, low.b1)),
          b2 (_mm_set_pd (high.b2, low.b2)), a1 (_mm_set_pd (high.a1, low.a1)),
          a2 (_mm_set_pd (high.a2, low.a2)), z1 (_mm_set_pd (high.z1, low.z1)),
          z2 (_mm_set_pd (high.z2, low.z2))
    {
    }

    inline __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    void storeState (Biquad& low, Biquad& high) const noexcept
    {
        _mm_storel_pd (&low.z1, z1);
        _mm_storeh_pd (&high.z1, z1);
        _mm_storel_pd (&low.z2, z2);
        _mm_storeh_pd (&high.z2, z2);
    }
};
#endif

/** The K-weighting of both channels with their squares summed, one sample at a time. */
class StereoKWeighting
{
public:
    StereoKWeighting (const Biquad* shelf, const Biquad* highPass) noexcept
#if ORVANE_HAS_SSE2
        : shelfPair (shelf[0], shelf[1]), highPassPair (highPass[0], highPass[1])
#else
        : shelfPair { shelf[0], shelf[1] }, highPassPair { highPass[0], highPass[1] }
#endif
    {
    }

    /** Left square plus right square of the filtered samples, which must be finite. */
    inline double squares (float left, float right) noexcept
    {
#if ORVANE_HAS_SSE2
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
        const __m128d w = highPassPair.process (shelfPair.process (x));
        const __m128d sq = _mm_mul_pd (w, w);
        return _mm_cvtsd_f64 (_mm_add_sd (sq, _mm_unpackhi_pd (sq, sq)));
#else
        const double wl = highPassPair[0].process (shelfPair[0].process ((double) left));
        const double wr = highPassPair[1].process (shelfPair[1].process ((double) right));
        return wl * wl + wr * wr;
#endif
    }

    /** Nothing is held back: every sample's squares came out of squares(). */
    static constexpr double flush() noexcept { return 0.0; }

    void storeState (Biquad* shelf, Biquad* highPass) const noexcept
    {
#if ORVANE_HAS_SSE2
        shelfPair.storeState (shelf[0], shelf[1]);
        highPassPair.storeState (highPass[0], highPass[1]);
#else
        for (int c = 0; c < 2; ++c)
        {
            shelf[c] = shelfPair[c];
            highPass[c] = highPassPair[c];
        }
#endif
    }

private:
#if ORVANE_HAS_SSE2
    // Left in the low lane, right in the high lane.
    BiquadPair shelfPair, highPassPair;
#else
    Biquad shelfPair[2], highPassPair[2];
#endif
};

/** The K-weighting of the left channel alone; the right filters are not touched. */
class MonoKWeighting
{
public:
    MonoKWeighting (const Biquad* shelf, const Biquad* highPass) noexcept
        : shelfLeft (shelf[0]), highPassLeft (highPass[0])
    {
    }

    /** The square of the filtered left sample, which must be finite. */
    inline double squares (float left, float) noexcept
    {
        const double w = highPassLeft.process (shelfLeft.process ((double) left));
        return w * w;
    }

    static constexpr double flush() noexcept { return 0.0; }

    void storeState (Biquad* shelf, Biquad* highPass) const noexcept
    {
        shelf[0] = shelfLeft;
        highPass[0] = highPassLeft;
    }

private:
    Biquad shelfLeft, highPassLeft;
};

/** The loudness meter's work on consecutive samples of one block: K-weighting,
    the running hop energy and the end of each 100 ms hop. The filter state stays
    in registers while the pass lasts, so a caller can run it inside a loop of its
    own: the true-peak meter does, so that the processor overlaps the filters'
    long feedback chain with the true-peak arithmetic. Construct it at the start
    of a block (it carries out a pending reset), add every sample in order, and
    let it go at the end of the block. Audio thread.

    KWeighting is StereoKWeighting, MonoKWeighting or a filter with the same
    interface: squares (left, right) filters one finite sample of each channel and
    returns the squares of a filtered sample (it may hand them out one sample late,
    returning 0 the first time); flush() returns the squares still held back (0 if
    none); storeState() writes the filter memory back. */
template <typename KWeighting>
class Loudness::Pass
{
public:
    explicit Pass (Loudness& meterToFeed) noexcept
        : meter (afterPendingReset (meterToFeed)),
          filters (meter.shelf, meter.highPass),
          energy (meter.hopEnergy),
          samples (meter.hopSamples),
          hopSize (meter.hopSize)
    {
    }

    ~Pass()
    {
        energy += filters.flush();
        filters.storeState (meter.shelf, meter.highPass);
        meter.hopEnergy = energy;
        meter.hopSamples = samples;
    }

    /** One sample of each channel; right is ignored by a mono pass. The squares are
        added to the hop's energy one sample at a time, in order, so the sum does not
        depend on how the host splits its blocks. */
    inline void add (float left, float right) noexcept
    {
        addFinite (finiteOrSilence (left), finiteOrSilence (right));
    }

    /** As add(), for samples already known to be finite (or already silenced). */
    inline void addFinite (float left, float right) noexcept
    {
        energy += filters.squares (left, right);

        if (++samples == hopSize)
            endHop();
    }

private:
    static Loudness& afterPendingReset (Loudness& m) noexcept
    {
        if (m.resetRequested.exchange (false))
            m.clearMeasurement();
        return m;
    }

    void endHop() noexcept
    {
        energy += filters.flush();
        meter.hopEnergy = energy;
        meter.hopSamples = samples;
        meter.finishHop();
        energy = 0.0;
        samples = 0;
    }

    Loudness& meter;
    KWeighting filters;
    double energy;
    int samples;
    const int hopSize;

public:
    Pass (const Pass&) = delete;
    Pass& operator= (const Pass&) = delete;
};

} // namespace ov
