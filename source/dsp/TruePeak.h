#pragma once

namespace ov
{

class Loudness;

/** Inter-sample (true) peak by four-times polyphase oversampling, after ITU-R BS.1770.

    A 49-tap raised-cosine windowed sinc evaluated at the sample itself and the three
    quarter-sample points after it, with a fixed latency of six samples that carries
    over between blocks. Audio thread only; no allocation. */
class TruePeak
{
public:
    static constexpr int phases = 4;
    static constexpr int taps = 13;

    /** Builds the coefficient table; history starts at zero. */
    TruePeak() noexcept;

    /** Audio thread: the largest absolute interpolated value of the block over all
        samples, phases and channels, as a linear amplitude; 0 for an empty block.
        right may be null (mono: only the left history advances). Samples that are
        not finite are measured as silence. */
    float process (const float* left, const float* right, int numSamples) noexcept;

    /** Audio thread: as process(), and measures the same samples with the loudness
        meter, exactly as Loudness::process would, from inside the same loop. The
        loudness filters wait on their own feedback and this meter on arithmetic;
        in one loop the processor does both at once. */
    float process (const float* left, const float* right, int numSamples, Loudness& loudness) noexcept;

    /** Clears the history and position; the coefficient table stays. */
    void clear() noexcept;

    /** coef[p][t]: weight of the sample t steps back for phase p. */
    float coef[phases][taps];

    /** Per channel the last 13 samples, each stored twice (at pos and pos + 13), so
        that the newest 13 always lie contiguous at pos + 1 ... pos + 13, oldest first. */
    float history[2][2 * taps];

    /** Ring position of the newest sample, 0 ... 12. */
    int pos = 0;

    /** The instruction sets the inner loop can use. All give the same results. */
    enum class Kernel
    {
        portable, // plain C++, for processors without SSE2
        sse2,     // the four phases of one channel together
        avx       // the four phases of both channels, or of two neighbouring samples, together
    };

    /** The kernel that runs: the widest this processor supports, chosen at construction. */
    Kernel kernel;

private:
    // The vector kernels work on a linear run of samples: the twelve before the
    // block, then up to chunk samples of it, each repeated across the lanes of its
    // phases. Outputs of neighbouring samples are then independent sums that the
    // processor can overlap; each still adds its taps from the newest up, in
    // single precision, so the results are those of the plain loop.
    static constexpr int chunk = 64;
    static constexpr int runLength = taps - 1 + chunk;

    // Each kernel makes its own Alongside from the loudness meter (a local object,
    // so that its state can live in registers) and hands it every sample, in order:
    // add (left, right), or addFinite once the samples are silenced where they were
    // not finite. measure() picks the kernel and what runs alongside it: Stereo or
    // Mono, or AvxStereo in the stereo AVX kernel (it may use AVX itself).
    template <typename Stereo, typename Mono, typename AvxStereo>
    float measure (const float* left, const float* right, int numSamples, Loudness* loudness) noexcept;
    template <int numChannels, typename Alongside>
    float processPortable (const float* const* channels, int numSamples, Loudness* loudness) noexcept;
    template <typename Alongside>
    float processSse2 (int channel, const float* const* channels, int numSamples, Loudness* loudness) noexcept;
    template <typename Alongside>
    float processAvxStereo (const float* left, const float* right, int numSamples, Loudness* loudness) noexcept;
    template <typename Alongside>
    float processAvxMono (const float* samples, int numSamples, Loudness* loudness) noexcept;

    /** Appends a block's last samples to the plain history and advances pos. */
    void remember (const float* const* channels, int numChannels, int numSamples) noexcept;

    // The table with the phases innermost (four lanes), and twice over for the
    // eight lanes of the AVX kernel (left phases, then right phases).
    alignas (32) float tapMajor[taps][phases];
    alignas (32) float tapMajorPair[taps][2 * phases];

    alignas (32) float run[runLength][2 * phases];
};

} // namespace ov
