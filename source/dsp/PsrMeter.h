#pragma once

#include "Biquad.h"
#include "ChannelLayouts.h"
#include "TruePeak.h"

#include <array>
#include <cstdint>
#include <limits>

namespace ov
{

/** The PSR of 100 ms hops whose largest true peak and short-term loudness are read
    elsewhere: each hop's PSR is the largest peak of the thirty hops ending with it
    (3 s) over the hop's short-term loudness, none where that is under the loudness
    meter's absolute gate (-70 LUFS, silence as it counts it: a peak there, the
    reconstruction rising into a sound that starts just after it, over next to nothing
    would read a ratio no programme has). The meter bank feeds one from its own
    true-peak and loudness meters; PsrMeter from its own. Fixed storage. */
class PsrOfHops
{
public:
    static constexpr float noValue = -std::numeric_limits<float>::infinity();
    static constexpr int windowHops = 30;    // the short-term window, 3 s of 100 ms hops
    static constexpr int keptHops = 64;

    /** The next hop: its largest true peak over every channel (linear) and the
        short-term loudness at its end (LUFS, noValue for none). */
    void judge (float hopPeak, float shortTerm) noexcept;
    void reset() noexcept;

    float psr() const noexcept { return latest; }
    float maximum() const noexcept { return highest; }
    std::int64_t hopsJudged() const noexcept { return judged; }
    /** The PSR of one of the newest keptHops hops judged; noValue for any other. */
    float psrAt (std::int64_t hop) const noexcept;

private:
    std::array<float, windowHops> peakOfHop {};
    std::array<float, keptHops> psrOfHop {};
    std::int64_t judged = 0;
    float latest = noValue, highest = noValue;
};

/** The peak-to-short-term-loudness ratio (PSR): the largest true peak of every
    channel over the last 3 s against the short-term loudness of the same 3 s, in dB,
    taken at the end of every 100 ms hop once the true-peak stage has read all of the
    hop's peaks (TruePeak::latency samples later, about 21 ms at 48 kHz).

    Each hop's largest true peak is kept (TruePeak::keepHopPeaks), so the 3 s window's
    largest is the largest of its thirty hops', whichever peaks have left it; the
    short-term loudness is BS.1770's, its channels weighted by the layout (a mono
    programme counted twice as dual mono). It reads the peaks the way the true-peak
    maximum does, so it costs several times what the meter bank's true peak does: it
    runs where that costs the audio thread nothing (the window's samples, the tool).
    Fixed storage; nothing allocates after construction. One thread at a time. */
class PsrMeter
{
public:
    static constexpr float noValue = PsrOfHops::noValue;
    static constexpr int windowHops = PsrOfHops::windowHops;

    PsrMeter() noexcept { prepare (48000.0, layoutOrStereo (2)); }

    /** Sets the rate and the channels' weights; starts from silence. */
    void prepare (double sampleRate, const ChannelLayout& layout, bool dualMono = false) noexcept;
    /** The layout's channels in its order (more than the layout has are left out). */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;
    /** At a programme's end: silence through the true-peak stage, so the last hops
        get their PSR (the loudness takes none of it). */
    void finish() noexcept;
    void reset() noexcept;

    /** The PSR of the newest hop judged, and the largest since the reset; noValue where
        there is none (the first 3 s, a window under the loudness meter's absolute
        gate of -70 LUFS). */
    float psr() const noexcept { return hops.psr(); }
    float maximum() const noexcept { return hops.maximum(); }
    /** Hops judged since the reset, and the PSR of one of the newest keptHops of them. */
    static constexpr int keptHops = PsrOfHops::keptHops;
    std::int64_t hopsJudged() const noexcept { return hops.hopsJudged(); }
    float psrAt (std::int64_t hop) const noexcept { return hops.psrAt (hop); }

private:
    void endHop() noexcept;
    void judge (std::int64_t readTo) noexcept;

    static constexpr int pairs = (maxChannels + 1) / 2;
    std::array<TruePeak, pairs> truePeaks;
    Biquad shelf[maxChannels], highPass[maxChannels];
    double weights[maxChannels] {};
    int weighed[maxChannels] {}, weighedCount = 0; // the channels with a weight, in order
    int channels = 2;
    int hopLength = 4800;

    double hopSum = 0.0;                     // the current hop's weighted sum of squares
    int hopFilled = 0;
    std::int64_t samples = 0;                // since the reset
    std::array<double, windowHops> hopSums {};
    std::int64_t hopsEnded = 0;
    std::array<float, keptHops> shortTermOfHop {};
    PsrOfHops hops;
};

} // namespace ov
