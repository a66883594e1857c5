#pragma once

#include "Spectrum.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ov
{

/** One third-octave band of the base-ten series: its exact midband frequency
    1000 · 10^(x/10) Hz, its edges a twentieth of a decade either side, and the
    nominal name the band is known by. */
struct ThirdOctaveBand
{
    int x;              // the band number: 0 is 1 kHz
    double midband;     // Hz, exact
    double lower, upper; // Hz, the band's edges
    const char* nominal; // "25", "31.5", ... "1k", ... "20k"
};

/** The bands from 25 Hz to 20 kHz, low to high. */
inline constexpr int numThirdOctaveBands = 30;
const std::array<ThirdOctaveBand, numThirdOctaveBands>& thirdOctaveBands();

/** Whether an analysis whose spectrum reaches topHz (half its rate) measures a band:
    its midband lies below the top. */
inline bool thirdOctaveBandFits (const ThirdOctaveBand& band, double topHz) noexcept { return band.midband < topHz; }

/** The band's response to a tone of frequency f as a power ratio (1 at the
    midband): a sixth-order Butterworth band-pass with its half-power points on the
    band's edges, the shape that keeps within class 1's acceptance limits from the
    passband's ±0.3 dB to the stopband's 70 dB. */
double thirdOctaveResponse (const ThirdOctaveBand& band, double f) noexcept;

/** The power of each band from a one-sided power spectrum: bins binHz apart from
    0 Hz, each bin the power it holds (a sine of amplitude A puts A²/2 over the bins
    around it), weighted by the band's response. Bands at or above half the rate
    that the spectrum reaches hold none. Made once per bin spacing; no allocation
    after it. */
class ThirdOctaveWeights
{
public:
    /** Weights for the bands [firstBand, endBand) only (the others hold none). */
    ThirdOctaveWeights (double binHz, int numBins, int firstBand = 0, int endBand = numThirdOctaveBands);

    /** power has numBins entries; bandPower one per band of thirdOctaveBands(). */
    void apply (const double* power, double* bandPower) const noexcept;

    /** Whether a band lies within the spectrum (its midband below the top bin). */
    bool covers (int band) const noexcept { return spans[(size_t) band].count > 0; }

private:
    struct Span
    {
        int first = 0, count = 0;
        std::size_t offset = 0; // into weights
    };
    std::array<Span, numThirdOctaveBands> spans;
    std::vector<double> weights;
};

/** The window the third-octave analyses frame their samples with: sine of sine
    squared, whose square and half-shifted square add to one, with sidelobes that fall
    far faster than the plain sine window's. */
std::vector<float> thirdOctaveWindow (int length);

/** The third-octave spectrum as it is now, for a live analyser: each band from the
    newest samples, in frames as long as its band needs and no longer (2^16 samples at
    48 kHz for the bands up to 200 Hz, 2^13 up to 1.6 kHz, 2^10 above), so the high
    bands follow the music as quickly as a filter of their width would. The mean of the
    two channels' powers, in dB of a full-scale sine. Message thread (or any one
    thread); nothing allocates after prepare(). */
class LiveThirdOctave
{
public:
    LiveThirdOctave();
    ~LiveThirdOctave();

    /** Makes the frames for the rate, from silence. */
    void prepare (double sampleRate);
    /** The newest samples (nothing before prepare()). */
    void append (const float* left, const float* right, int numSamples) noexcept;

    /** Each band's power now (linear, a full-scale sine's is 0.5), from the newest
        frames; 0 for a band the rate does not reach (measured() says which). */
    void analyse (std::array<double, numThirdOctaveBands>& bandPower) noexcept;
    bool measured (int band) const noexcept;

private:
    struct Tier
    {
        int firstBand = 0, endBand = 0, length = 0;
        std::unique_ptr<Spectrum::RealTransform> transform;
        std::unique_ptr<ThirdOctaveWeights> weights;
        std::vector<float> window;
        std::vector<double> power;
        double scale = 0.0;
    };
    std::array<Tier, 3> tiers;
    std::vector<float> ring[2];
    int ringLength = 0, writePos = 0;
    std::array<double, numThirdOctaveBands> scratch {};
};

/** The long-term third-octave spectrum of a programme: the energy of each band over
    every sample, the mean of the channels, in dB of a full-scale sine (a sine of
    amplitude 1 at a band's midband reads 0 dB in it).

    The programme goes through frames of 2^16 samples at 44.1 and 48 kHz (2^17 at 88.2
    and 96 kHz: bins under 0.75 Hz apart, fine enough for the 25 Hz band's shape),
    windowed at half-frame hops by a window whose square adds to one across the hops,
    so every sample counts once whatever its place in a frame. One thread at a time; the frames
    are made by prepare(), and process() allocates nothing. */
class LongTermBands
{
public:
    LongTermBands();
    ~LongTermBands();

    /** Starts a programme of numChannels channels at the rate. */
    void prepare (double sampleRate, int numChannels);

    /** The next samples of each channel (numChannels as prepared, or fewer: the
        rest as silence). */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** The programme's bands after its last sample: one level per band of
        thirdOctaveBands() in dB, none (empty) for a band the rate does not reach
        or for silence. Ends the programme; prepare() starts another. */
    struct Level
    {
        bool measured = false; // a band the rate reaches
        double db = 0.0;       // -infinity for silence
    };
    std::array<Level, numThirdOctaveBands> finish() noexcept;

private:
    void analyseFrame() noexcept;

    int length = 0, hop = 0, channels = 0;
    std::unique_ptr<Spectrum::RealTransform> transform;
    std::unique_ptr<ThirdOctaveWeights> weights;
    std::vector<float> window;
    std::vector<std::vector<float>> frames; // per channel: the frame being filled
    int filled = 0;                          // samples of the frame filled so far
    std::vector<double> power;               // per bin, summed over frames and channels
    std::int64_t samples = 0;                // per channel, since prepare
    std::int64_t framesDone = 0;
};

} // namespace ov
