#pragma once

#include <cstdint>

namespace ov
{

class Loudness;

/** True (inter-sample) peak: how far the band-limited reconstruction of the samples
    goes, the level a converter's output reaches.

    Two stages. The four-times polyphase interpolator of ITU-R BS.1770 (a 49-tap
    raised-cosine windowed sinc, at the sample itself and the three quarter-sample
    points after it, six samples late) runs on every sample and only marks where a
    peak may be: the quarter-sample points that stand above the gate, a fixed ratio
    below the largest peak found so far. On its own it reads a peak up to 0.7 dB low
    where its points miss the crest, and more above 0.4 of the rate, where its short
    filter rolls off. Around each point it marks that is a local maximum, a fine
    interpolator (a 256-tap Kaiser-windowed sinc evaluated at 1/32-sample steps,
    within 0.006 dB of the exact reconstruction up to 0.49 of the rate) climbs to
    the crest, and a 2048-tap one reads it there where it could raise the maximum
    (the last hundredth of the band below Nyquist, which noise fills, needs the
    long one). The reading is always a value an interpolator takes, never one
    extrapolated past it.

    The gate leaves the four-times stage 3 dB, the most it reads low on any peak
    below 0.43 of the rate (18.9 kHz at 44.1 kHz); below 44.1 kHz, where the top of
    the band is audible, it leaves 5.5 dB, enough to 0.45 of the rate. Any peak that
    could raise the maximum is marked, so the maximum does not depend on how the
    blocks are split.

    Audio thread only; fixed storage, no allocation. */
class TruePeak
{
public:
    static constexpr int phases = 4;
    static constexpr int taps = 13;

    static constexpr int fineSteps = 32;   // fine grid points per sample
    static constexpr int fineTaps = 256;   // samples the climb's interpolator reads: 128 either side
    static constexpr int exactTaps = 2048; // samples the reading at a crest reads: 1024 either side
    static constexpr int span = 512;       // samples marked between two rounds of the fine stage
    static constexpr int lookahead = exactTaps / 2 - 4;  // samples a marked point waits for the fine stage

    /** Samples of silence after a programme that bring every peak of its last
        samples out: the four-times window, then the fine stage's wait. */
    static constexpr int latency = taps - 1 + lookahead;

    /** Builds the four-times table (the fine table is built once for all meters);
        prepared for 48 kHz; every sample before the first is silence. */
    TruePeak() noexcept;

    /** Sets the gate for a sample rate; the measurement carries on. */
    void prepare (double sampleRate) noexcept;

    /** A channel's largest true peak read in a block: its linear amplitude, and the
        sample the crest lies in (after it, by less than a sample), counted from the
        first sample since clear(). An empty block's is 0 at 0. */
    struct Peak
    {
        float magnitude = 0.0f;
        std::int64_t at = 0;
    };

    /** Audio thread: the largest true peak of each channel (found[0] left, found[1]
        right; right stays empty for mono), each channel with its own floor (floors[0],
        floors[1]): every peak of a channel above its floor is read, so each channel's
        maximum is exact however loud the other is. Otherwise as below. */
    void process (const float* left, const float* right, int numSamples, const float* floors, Peak* found) noexcept;

    /** Audio thread: as above, and measures the same samples with the loudness
        meter, exactly as Loudness::process would, from inside the same loop. The
        loudness filters wait on their own feedback and this meter on arithmetic;
        in one loop the processor does both at once. */
    void process (const float* left, const float* right, int numSamples, Loudness& loudness, const float* floors, Peak* found) noexcept;

    /** Audio thread: the largest true peak found in the block, as a linear amplitude;
        0 for an empty block. Every peak that stands above floor is read; a peak that
        stays below floor may be left unread (floor is the maximum the caller already
        holds; with 0, every peak that may be the block's largest is read). A peak is
        read once the fine stage has the samples around it, up to latency samples
        later, so it may count in a later block. right may be null (mono: only the
        left channel is measured and advances). Samples that are not finite are
        measured as silence. */
    float process (const float* left, const float* right, int numSamples, float floor = 0.0f) noexcept;

    /** Audio thread: as above, measuring the loudness alongside. */
    float process (const float* left, const float* right, int numSamples, Loudness& loudness, float floor = 0.0f) noexcept;

    /** Back to silence: clears the samples and every pending peak; the tables and gate stay. */
    void clear() noexcept;

    /** Keeps each channel's largest true peak of every hop of hopLength samples
        (counted from clear(), a peak in the hop its crest lies in), for the largest
        peak of the last few seconds: the gate then follows each hop's own largest
        peak rather than the caller's floor, so every peak that could raise its hop's
        largest is read exactly, whatever came before. 0 keeps none (the default).
        Set before the samples it applies to. */
    void keepHopPeaks (int hopLength) noexcept;
    /** Keeps the hops' largest peaks (as above) where they reach floor (a linear
        amplitude above 0), for the places a programme goes over a limit: every crest
        that could reach floor is read, and read with the long interpolator, so a hop's
        largest peak is exact wherever it reaches floor, whatever the channel's maximum.
        With everyHop, every hop's largest is read as keepHopPeaks reads it too; without,
        a hop that stays under floor may keep less than its largest, or nothing, and
        programme under floor costs no more than the maximum alone does. With a floor of 0
        and everyHop, the same as keepHopPeaks. */
    void keepHopPeaksFrom (int hopLength, float floor, bool everyHop) noexcept;
    static constexpr int hopsKept = 64;
    /** The largest true peak of a channel's hop read so far, as a linear amplitude:
        0 for none, or for a hop no longer kept. */
    float hopPeak (int channel, std::int64_t hop) const noexcept;

    /** How many peaks the fine stage has read since construction (for measuring its cost). */
    std::uint64_t fineSearches = 0;

    /** coef[p][t]: weight of the sample t steps back for phase p. Phase 0 is the
        sample six back itself (its other taps fall on the sinc's zeros), and no
        phase weighs the sample twelve back: the vector kernels leave out what is
        zero, and still add every other tap in the plain loop's order. */
    float coef[phases][taps];

    /** The instruction sets the inner loop can use. All give the same results. */
    enum class Kernel
    {
        portable, // plain C++, for processors without SSE2
        sse2,     // eight neighbouring samples of one phase together, in two SSE2 vectors
        avx       // the same in one AVX vector
    };

    /** The kernel that runs: the widest this processor supports, chosen at construction. */
    Kernel kernel;

private:
    // The vector kernels go through a span in chunks, each in groups of eight
    // neighbouring samples, reading the plain samples straight from the ring: a lane
    // is one sample's sum for one phase, and adds its taps from the newest up in
    // single precision, as the plain loop does, so every kernel marks the same points
    // with the same values.
    static constexpr int chunk = 64;
    static constexpr int group = 8;

    static constexpr int ringSize = 4096;                  // samples the fine stage can reach back
    static_assert (ringSize >= span + lookahead + exactTaps + 8, "the oldest point waiting must still have its samples");
    static_assert (fineTaps >= taps - 1 + chunk + group, "a chunk, the samples before it and a group past it lie contiguous in the ring");
    // Local maxima come at most at every other point: of a span and of the points still
    // waiting from before it.
    static constexpr int queueCapacity = 2 * (span + lookahead) + 64;

    /** A sample of the span where at least one of its four points stands above the
        gate, with the magnitudes of all four. */
    struct Mark
    {
        int index;
        float magnitude[phases];
    };

    /** A quarter-sample point, counted from the start (time / 4 samples, six late). */
    struct Point
    {
        std::int64_t time;
        float magnitude;
    };

    template <typename Stereo, typename Mono, typename AvxStereo>
    void measure (const float* left, const float* right, int numSamples, Loudness* loudness, const float* floors, Peak* found) noexcept;
    template <typename Stereo, typename Mono, typename AvxStereo>
    void mark (int numChannels, int numSamples, Loudness* loudness) noexcept;

    // Each kernel makes its own Alongside from the loudness meter (a local object,
    // so that its state can live in registers) and hands it every sample of the span,
    // in order, already silenced where it was not finite (addFinite). mark() picks the
    // kernel and what runs alongside it: Stereo or Mono, or AvxStereo in the AVX
    // kernel (it may use AVX itself).
    template <int numChannels, typename Alongside>
    void markPortable (int numSamples, Loudness* loudness) noexcept;
    template <int numChannels>
    void chunkAt (const float** x, int numSamples, int done) const noexcept;
    template <typename Lanes>
    bool chunkMayReach (int channel, const float* x, int n) const noexcept;
    template <typename Lanes>
    void markGroup (int channel, const float* samples, int done, int i, int n) noexcept;
    template <int numChannels, typename Alongside>
    void markSse2 (int numSamples, Loudness* loudness) noexcept;
    template <int numChannels, typename Alongside>
    void markAvx (int numSamples, Loudness* loudness) noexcept;

    /** Where a sample of a channel lies in the ring (index as counted in received),
        with the twelve before it and at least a chunk and a group after it contiguous. */
    const float* samplesFrom (int channel, std::int64_t index) const noexcept;

    /** Records a marked sample of the span with the magnitudes of its four points. */
    void record (int channel, int index, const float* magnitudes) noexcept;

    /** Appends a span's samples of one channel to the ring. */
    void append (int channel, const float* samples, int numSamples) noexcept;

    /** The fine stage for one channel after a span of numSamples has been appended
        and marked: turns the marks into local maxima and reads every peak whose samples
        have come. Returns the largest peak read. */
    Peak refine (int channel, int numSamples) noexcept;
    void visit (int channel, std::int64_t time, float magnitude) noexcept;
    void enqueue (int channel, std::int64_t time, float magnitude) noexcept;

    /** The fine stage's climb from a quarter-sample point to the crest near it; the
        crest is read with the long interpolator where it could pass floor. */
    Peak search (int channel, std::int64_t time, float floor) noexcept;

    /** With hops kept: the lower of the largest peaks read so far of the hops either
        side of a sample (a crest may lie in the next), below which no peak there
        matters; and the largest of every hop from one sample to another. */
    float hopFloor (int channel, std::int64_t sample) const noexcept;
    /** With hops kept: the gate for points whose hops' largest so far is hopPeak,
        levelGate being the gate of the channel's maximum. */
    float hopGate (float levelGate, float hopPeak) const noexcept;
    /** The level above which a crest is read with the long interpolator. */
    float exactLevel (int channel, std::int64_t sample) const noexcept;
    float lowestHopPeak (int channel, std::int64_t firstSample, std::int64_t lastSample) const noexcept;
    void raiseHopPeak (int channel, std::int64_t at, float magnitude) noexcept;
    /** A span's samples (the first at sample first) raise their hops' floors: a hop's
        true peak is at least its largest sample, which the reconstruction passes
        through, so no point well under it need be read. */
    void raiseHopFloors (int channel, const float* samples, int numSamples, std::int64_t first) noexcept;

    /** |reconstruction| at step u of the fine grid (u / fineSteps samples, six late),
        by the interpolator of the given table. */
    template <std::size_t length>
    float interpolated (const float (*table)[length], int channel, std::int64_t u) const noexcept;
    /** The same by the climb's 256-tap interpolator. */
    float fineValue (int channel, std::int64_t u) const noexcept;

    // The taps of phases 1 to 3 that are not zero, each across the eight lanes of a group.
    alignas (32) float groupCoef[phases - 1][taps - 1][group];

    // fineCoef[j][m]: weight of the m-th of the 256 samples around the point j / 32 of
    // the way from one sample to the next (oldest first, the point after the 128th);
    // one table shared by every meter.
    const float (*fineCoef)[fineTaps];
    // exactCoef: the same for the 2048 samples the reading at a crest takes.
    const float (*exactCoef)[exactTaps];

    float coarseGain = 0.0f;  // the most a four-times sum can be, as a ratio of the samples it reads
    float gateRatio = 0.0f;   // the gate as a ratio of the largest peak found
    // Per channel, so that a quiet channel's peaks are read beside a loud one's.
    float gate[2] = {};       // the gate of the span being marked
    float level[2] = {};      // the largest peak found, or the caller's floor if higher

    // Per channel: the plain samples, silenced where they were not finite (the first
    // exactTaps of the ring repeated after its end, so that any exactTaps in a row lie
    // contiguous), how many have come, counted from ringSize so that every index read
    // is positive, and what the marks and climbs need. The four-times stage reads its
    // thirteen samples from the ring too.
    float ring[2][ringSize + exactTaps];
    std::int64_t received[2];
    Mark marks[2][span + 1];
    int numMarks[2];
    Point queue[2][queueCapacity];
    int queueLength[2];
    Point last[2];          // the latest marked point
    bool lastRising[2];     // whether it may still be a local maximum

    int hopLength = 0;                         // samples a hop; 0: no hops kept
    bool everyHop = true;                      // every hop's largest read, not only those reaching exactFrom
    float exactFrom = 0.0f;                    // hops reaching it are read exactly; 0: none
    float hopMax[2][hopsKept] {};              // each kept hop's largest peak, by hop % hopsKept
    std::int64_t hopOfSlot[2][hopsKept] {};    // which hop a slot holds

public:
    TruePeak (const TruePeak&) = delete;
    TruePeak& operator= (const TruePeak&) = delete;
};

} // namespace ov
