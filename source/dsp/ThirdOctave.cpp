#include "ThirdOctave.h"
#include "FiniteSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// A band's edges a twentieth of a decade either side of its midband; the response
// outside one eighth and eight times the midband (under -90 dB) is left out.
const double edgeRatio = std::pow (10.0, 0.05);
constexpr double reach = 8.0;

// The transform's order whose bins lie at most widestBin Hz apart at the rate.
int orderForBins (double sampleRate, double widestBin, int least) noexcept
{
    int order = least;
    while (order < 19 && sampleRate / (double) (1 << order) > widestBin)
        ++order;
    return order;
}

// Adds a frame's one-sided power to power[0 ... length / 2], scaled: every bin but DC
// and Nyquist holds its mirror's power too (those two kept out of the loop, which then
// runs in vectors).
void addOneSidedPower (const float* bins, int length, double scale, double* power) noexcept
{
    const auto powerAt = [bins] (int k) { return (double) bins[2 * k] * bins[2 * k] + (double) bins[2 * k + 1] * bins[2 * k + 1]; };
    const int half = length / 2;
    power[0] += powerAt (0) * scale;
    power[half] += powerAt (half) * scale;
    for (int k = 1; k < half; ++k)
        power[k] += 2.0 * powerAt (k) * scale;
}

} // namespace

const std::array<ThirdOctaveBand, numThirdOctaveBands>& thirdOctaveBands()
{
    static const auto bands = []
    {
        static const char* const names[numThirdOctaveBands] = { "25",  "31.5", "40",   "50",  "63",  "80",   "100", "125", "160", "200",
                                                                "250", "315",  "400",  "500", "630", "800",  "1k",  "1.25k", "1.6k", "2k",
                                                                "2.5k", "3.15k", "4k", "5k",  "6.3k", "8k",  "10k", "12.5k", "16k", "20k" };
        std::array<ThirdOctaveBand, numThirdOctaveBands> b {};
        for (int i = 0; i < numThirdOctaveBands; ++i)
        {
            const int x = i - 16;
            const double midband = 1000.0 * std::pow (10.0, x / 10.0);
            b[(size_t) i] = { x, midband, midband / edgeRatio, midband * edgeRatio, names[i] };
        }
        return b;
    }();
    return bands;
}

double thirdOctaveResponse (const ThirdOctaveBand& band, double f) noexcept
{
    if (! (f > 0.0))
        return 0.0;
    // The low-pass to band-pass transformation of a third-order Butterworth filter,
    // its half-power points on the band's edges (which lie symmetric in log frequency).
    const double omega = f / band.midband;
    const double u = (omega - 1.0 / omega) / (edgeRatio - 1.0 / edgeRatio);
    const double u2 = u * u;
    return 1.0 / (1.0 + u2 * u2 * u2);
}

ThirdOctaveWeights::ThirdOctaveWeights (double binHz, int numBins, int firstBand, int endBand)
{
    const double top = (numBins - 1) * binHz;
    for (int b = std::max (firstBand, 0); b < std::min (endBand, numThirdOctaveBands); ++b)
    {
        const auto& band = thirdOctaveBands()[(size_t) b];
        auto& span = spans[(size_t) b];
        if (! thirdOctaveBandFits (band, top))
            continue;
        // Bins from the band's low reach to its high reach or the top; never DC.
        span.first = std::max (1, (int) std::ceil (band.midband / reach / binHz));
        const int last = std::min (numBins - 1, (int) std::floor (band.midband * reach / binHz));
        span.count = std::max (0, last - span.first + 1);
        span.offset = weights.size();
        for (int k = span.first; k <= last; ++k)
            weights.push_back (thirdOctaveResponse (band, k * binHz));
    }
}

void ThirdOctaveWeights::apply (const double* power, double* bandPower) const noexcept
{
    for (int b = 0; b < numThirdOctaveBands; ++b)
    {
        const auto& span = spans[(size_t) b];
        double sum = 0.0;
        const double* w = weights.data() + span.offset;
        for (int i = 0; i < span.count; ++i)
            sum += power[span.first + i] * w[i];
        bandPower[b] = sum;
    }
}

std::vector<float> thirdOctaveWindow (int length)
{
    // The power-complementary window of sine of sine squared: its square and its
    // half-shifted square add to one, as the plain sine window's do, and its sidelobes
    // fall away far faster, so a loud low tone stays out of the bands beyond its
    // neighbours (the plain sine window leaked it 10 dB over class 1's stopband).
    std::vector<float> window ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        const double s = std::sin (pi * (n + 0.5) / length);
        window[(size_t) n] = (float) std::sin (0.5 * pi * s * s);
    }
    return window;
}

LiveThirdOctave::LiveThirdOctave() = default;
LiveThirdOctave::~LiveThirdOctave() = default;

void LiveThirdOctave::prepare (double sampleRate)
{
    // Three tiers of bands, each with bins a thirtieth of its lowest midband apart (or
    // finer): as fine as the shape of its lowest band needs.
    struct Plan
    {
        int firstBand, endBand;
        double widestBin;
    };
    constexpr Plan plans[] = { { 0, 10, 0.75 }, { 10, 19, 7.5 }, { 19, numThirdOctaveBands, 60.0 } };
    int longest = 0;
    for (size_t t = 0; t < tiers.size(); ++t)
    {
        auto& tier = tiers[t];
        const int order = orderForBins (sampleRate, plans[t].widestBin, 8);
        tier.firstBand = plans[t].firstBand;
        tier.endBand = plans[t].endBand;
        if (tier.length != 1 << order)
        {
            tier.length = 1 << order;
            tier.transform = std::make_unique<Spectrum::RealTransform> (order);
            tier.window = thirdOctaveWindow (tier.length);
        }
        tier.weights = std::make_unique<ThirdOctaveWeights> (sampleRate / tier.length, tier.length / 2 + 1, tier.firstBand, tier.endBand);
        tier.power.assign ((size_t) tier.length / 2 + 1, 0.0);
        double energy = 0.0;
        for (const float w : tier.window)
            energy += (double) w * w;
        // A frame's bins add up to its length times its windowed samples' energy; over
        // the window's energy, the mean square of a steady signal; halved for the mean
        // of the two channels.
        tier.scale = 0.5 / ((double) tier.length * energy);
        longest = std::max (longest, tier.length);
    }
    ringLength = longest;
    for (auto& r : ring)
        r.assign ((size_t) ringLength, 0.0f);
    writePos = 0;
}

void LiveThirdOctave::append (const float* left, const float* right, int numSamples) noexcept
{
    if (ringLength == 0)
        return; // not prepared
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, ringLength - writePos);
        copyFiniteOrSilence (left + done, ring[0].data() + writePos, n);
        copyFiniteOrSilence (right + done, ring[1].data() + writePos, n);
        writePos = (writePos + n) % ringLength;
        done += n;
    }
}

bool LiveThirdOctave::measured (int band) const noexcept
{
    for (const auto& tier : tiers)
        if (band >= tier.firstBand && band < tier.endBand)
            return tier.weights != nullptr && tier.weights->covers (band);
    return false;
}

void LiveThirdOctave::analyse (std::array<double, numThirdOctaveBands>& bandPower) noexcept
{
    bandPower.fill (0.0);
    for (auto& tier : tiers)
    {
        if (tier.weights == nullptr)
            continue;
        const int n = tier.length;
        std::fill (tier.power.begin(), tier.power.end(), 0.0);
        for (const auto& channel : ring)
        {
            // The newest n samples, oldest first.
            float* in = tier.transform->input();
            const int start = (writePos - n + ringLength) & (ringLength - 1); // the ring is a power of two long
            for (int i = 0; i < n; ++i)
                in[i] = channel[(size_t) ((start + i) & (ringLength - 1))] * tier.window[(size_t) i];
            addOneSidedPower (tier.transform->perform(), n, tier.scale, tier.power.data());
        }
        tier.weights->apply (tier.power.data(), scratch.data());
        for (int b = tier.firstBand; b < tier.endBand; ++b)
            bandPower[(size_t) b] = scratch[(size_t) b];
    }
}

LongTermBands::LongTermBands() = default;
LongTermBands::~LongTermBands() = default;

void LongTermBands::prepare (double sampleRate, int numChannels)
{
    channels = std::max (1, numChannels);
    const int order = orderForBins (sampleRate, 0.75, 10);
    if (length != 1 << order)
    {
        length = 1 << order;
        hop = length / 2;
        transform = std::make_unique<Spectrum::RealTransform> (order);
        window = thirdOctaveWindow (length);
    }
    weights = std::make_unique<ThirdOctaveWeights> (sampleRate / length, hop + 1);
    frames.assign ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    power.assign ((size_t) hop + 1, 0.0);
    // The first frame starts half a frame before the programme, so that its first
    // samples count as fully as the rest.
    filled = hop;
    samples = 0;
    framesDone = 0;
}

void LongTermBands::process (const float* const* input, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, channels);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, length - filled);
        for (int c = 0; c < channels; ++c)
        {
            float* frame = frames[(size_t) c].data() + filled;
            if (c < count)
                copyFiniteOrSilence (input[c] + done, frame, n);
            else
                std::fill (frame, frame + n, 0.0f);
        }
        filled += n;
        done += n;
        samples += n;
        if (filled == length)
            analyseFrame();
    }
}

void LongTermBands::analyseFrame() noexcept
{
    for (auto& frame : frames)
    {
        float* in = transform->input();
        for (int n = 0; n < length; ++n)
            in[n] = frame[(size_t) n] * window[(size_t) n];
        addOneSidedPower (transform->perform(), length, 1.0, power.data());
        // The second half starts the next frame.
        std::copy (frame.begin() + hop, frame.end(), frame.begin());
    }
    filled = hop;
    ++framesDone;
}

std::array<LongTermBands::Level, numThirdOctaveBands> LongTermBands::finish() noexcept
{
    // Every sample lies in two frames (frame j spans samples (j - 1) and (j + 1) half
    // frames on): the frames go on, silence after the end, until the last sample's
    // second one.
    const std::int64_t needed = samples > 0 ? (samples - 1) / hop + 2 : 0;
    while (framesDone < needed)
    {
        for (auto& frame : frames)
            std::fill (frame.begin() + filled, frame.end(), 0.0f);
        analyseFrame();
    }

    std::array<Level, numThirdOctaveBands> levels {};
    std::array<double, numThirdOctaveBands> bandPower {};
    // Each frame's bins add up to length times its windowed samples' energy, and the
    // windows' squares add to one: the power of each bin per sample of a channel.
    const double scale = samples > 0 ? 1.0 / ((double) length * (double) samples * channels) : 0.0;
    for (auto& p : power)
        p *= scale;
    weights->apply (power.data(), bandPower.data());
    for (int b = 0; b < numThirdOctaveBands; ++b)
        if (weights->covers (b))
            levels[(size_t) b] = { true, bandPower[(size_t) b] > 0.0 ? 10.0 * std::log10 (2.0 * bandPower[(size_t) b])
                                                                       : -std::numeric_limits<double>::infinity() };
    return levels;
}

} // namespace ov
