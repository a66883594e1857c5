#pragma once

namespace ov
{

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

    /** Clears the history and position; the coefficient table stays. */
    void clear() noexcept;

    /** coef[p][t]: weight of the sample t steps back for phase p. */
    float coef[phases][taps];

    /** Per channel the last 13 samples, each stored twice (at pos and pos + 13), so
        that the newest 13 always lie contiguous at pos + 1 ... pos + 13, oldest first. */
    float history[2][2 * taps];

    /** Ring position of the newest sample, 0 ... 12. */
    int pos = 0;

private:
    template <int numChannels>
    float processChannels (const float* const* channels, int numSamples) noexcept;

    // The same table with the phases innermost, so that the four phases of one tap
    // are evaluated together in one vector; each phase still sums from the newest
    // tap up, in single precision, so the results are those of the plain loop.
    alignas (16) float tapMajor[taps][phases];

    // The history again, each sample repeated across four lanes (one per phase),
    // so that the inner loop needs no shuffles.
    alignas (16) float spread[2][2 * taps][phases];
};

} // namespace ov
