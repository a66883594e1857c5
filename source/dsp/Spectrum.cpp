#include "Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ov
{

namespace
{
// FFTW's planner is not thread-safe, and it keeps its tables for the life of the
// process unless told otherwise. Hosts load and unload the plug-in's library many
// times in one session, so when the last transform goes, FFTW's tables go with it.
std::mutex planning;
int liveTransforms = 0;
} // namespace

// JUCE's FFTW transform runs in place, which FFTW carries out through a scratch
// buffer that it allocates on every call. Out of place, in arrays aligned for its
// vector code, FFTW works in the arrays it is given.
Spectrum::RealTransform::RealTransform (int log2Size)
    : size (1 << log2Size),
      in (fftwf_alloc_real ((size_t) size)),
      output (fftwf_alloc_real ((size_t) size + 2))
{
    const std::lock_guard<std::mutex> lock (planning);
    plan = fftwf_plan_dft_r2c_1d (size, in, reinterpret_cast<fftwf_complex*> (output), FFTW_ESTIMATE);
    ++liveTransforms;
}

Spectrum::RealTransform::~RealTransform()
{
    {
        const std::lock_guard<std::mutex> lock (planning);
        fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
        if (--liveTransforms == 0)
            fftwf_cleanup();
    }
    fftwf_free (in);
    fftwf_free (output);
}

const float* Spectrum::RealTransform::perform (const float* samples) noexcept
{
    std::copy (samples, samples + size, in);
    return perform();
}

const float* Spectrum::RealTransform::perform() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (plan));
    return output;
}

Spectrum::Spectrum()
    : ringLeft ((size_t) ringLength, 0.0f),
      ringRight ((size_t) ringLength, 0.0f)
{
}

void Spectrum::append (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        ringLeft[(size_t) writePos] = left[i];
        ringRight[(size_t) writePos] = right[i];
        writePos = (writePos + 1) & (ringLength - 1);
        heardSinceCompute = heardSinceCompute || left[i] != 0.0f || right[i] != 0.0f;
    }
    appendedSinceCompute = appendedSinceCompute || n > 0;
}

void Spectrum::ensure (const View& view, int points)
{
    const int o = std::clamp (view.order, 10, 15);
    const int kind = view.window == blackmanHarrisWindow ? blackmanHarrisWindow : hannWindow;

    if (o != order || fft == nullptr || kind != windowKind)
    {
        const bool newSize = o != order || fft == nullptr;
        order = o;
        windowKind = kind;
        if (newSize)
            fft = std::make_unique<RealTransform> (o);
        const int n = 1 << o;

        // Periodic Hann in single precision, as the level scale below assumes; or the
        // four-term Blackman-Harris (92 dB sidelobes, for a quiet partial beside a loud
        // one). The scale divides by the window's sum either way, so a sine reads its
        // level at its bin.
        window.resize ((size_t) n);
        windowSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (kind == hannWindow)
                window[(size_t) i] = std::cos ((float) i * 6.2831855f / (float) n) * -0.5f + 0.5f;
            else
            {
                const double t = 2.0 * 3.14159265358979323846 * i / n;
                window[(size_t) i] = (float) (0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t));
            }
            windowSum += (double) window[(size_t) i];
        }

        frameLeft.assign ((size_t) n, 0.0f);
        frameRight.assign ((size_t) n, 0.0f);
        bufA.assign ((size_t) (2 * n), 0.0f);
        bufB.assign ((size_t) (2 * n), 0.0f);
        powerA.assign ((size_t) (n / 2 + 1), 0.0);
        powerB.assign ((size_t) (n / 2 + 1), 0.0);
        runningSum.assign ((size_t) (n / 2 + 2), 0.0);

        // Levels of another resolution must not be averaged into the new ones.
        for (auto& s : smooth)
            std::fill (s.begin(), s.end(), -1.0f);
    }

    for (int c = 0; c < 2; ++c)
    {
        if ((int) db[c].size() != points)
        {
            db[c].assign ((size_t) points, -200.0f);
            smooth[c].assign ((size_t) points, -1.0f);
        }
    }
}

void Spectrum::transform (const std::vector<float>& input, std::vector<double>& power, double scale) noexcept
{
    const float* bins = fft->perform (input.data());

    for (size_t k = 0; k < power.size(); ++k)
    {
        const auto re = (double) bins[2 * k];
        const auto im = (double) bins[2 * k + 1];
        power[k] = (re * re + im * im) * scale * scale;
    }
}

void Spectrum::mapPoints (const View& view, int points)
{
    if (points == mappedPoints && order == mappedOrder && view.sampleRate == mappedView.sampleRate
        && view.minHz == mappedView.minHz && view.maxHz == mappedView.maxHz
        && view.smoothOctaves == mappedView.smoothOctaves && view.slope == mappedView.slope)
        return;

    mappedView = view;
    mappedPoints = points;
    mappedOrder = order;
    pointMap.resize ((size_t) points);

    const int half = (1 << order) / 2;
    const double binHz = view.sampleRate / (1 << order);
    const double minHz = view.minHz;
    const double ratio = (double) view.maxHz / minHz;
    const double span = points - 1;
    const double bandwidth = view.smoothOctaves > 0.0f ? std::pow (2.0, view.smoothOctaves / 2.0) : 1.0;

    for (int k = 0; k < points; ++k)
    {
        const double f = minHz * std::pow (ratio, k / span);
        const double fl = minHz * std::pow (ratio, (k - 0.5) / span);
        const double fu = minHz * std::pow (ratio, (k + 0.5) / span);
        const double lo = view.smoothOctaves > 0.0f ? std::min (fl, f / bandwidth) : fl;
        const double hi = view.smoothOctaves > 0.0f ? std::max (fu, f * bandwidth) : fu;
        const double b0 = lo / binHz, b1 = hi / binHz;

        auto& p = pointMap[(size_t) k];
        p.tilt = view.slope * std::log2 (f / 1000.0);
        p.interpolate = b1 - b0 < 1.0;
        if (p.interpolate)
        {
            // Narrower than a bin: read between the two neighbouring bins.
            const double q = std::clamp (f / binHz, 0.0, (double) half);
            p.first = (int) q;
            p.last = std::min (p.first + 1, half);
            p.t = q - p.first;
        }
        else
        {
            p.first = std::max (0, (int) std::ceil (b0));
            p.last = std::min ((int) std::floor (b1), half);
            p.t = 0.0;
        }
    }
}

bool Spectrum::compute (const View& view, int points, float dt)
{
    points = std::max (points, 2);

    // The same frame through the same view gives the same levels: when the last
    // analysis changed nothing and the frame cannot have changed since (nothing new,
    // or only silence into a frame of silence), there is nothing to do.
    const auto& last = computedView;
    const bool sameView = computedPoints == points && last.order == view.order && last.midSide == view.midSide
                          && last.smoothOctaves == view.smoothOctaves && last.slope == view.slope
                          && last.sampleRate == view.sampleRate && last.minHz == view.minHz && last.maxHz == view.maxHz
                          && last.window == view.window;
    const bool frameSame = ! appendedSinceCompute || (! heardSinceCompute && frameSilent);
    appendedSinceCompute = heardSinceCompute = false;
    if (settled && sameView && frameSame)
        return false;

    ensure (view, points);
    const int n = 1 << order;

    // The newest n samples, oldest first.
    for (int i = 0; i < n; ++i)
    {
        const auto slot = (size_t) ((writePos - n + i) & (ringLength - 1));
        frameLeft[(size_t) i] = ringLeft[slot];
        frameRight[(size_t) i] = ringRight[slot];
    }

    frameSilent = true;
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const float l = frameLeft[i], r = frameRight[i];
        frameSilent = frameSilent && l == 0.0f && r == 0.0f;
        const float a = view.midSide == 1 ? (l + r) * 0.5f : l;
        const float b = view.midSide == 1 ? (l - r) * 0.5f : r;
        bufA[i] = a * window[i];
        bufB[i] = b * window[i];
    }
    std::fill (bufA.begin() + n, bufA.end(), 0.0f);
    std::fill (bufB.begin() + n, bufB.end(), 0.0f);

    // A full-scale sine puts power 1 into its bin.
    const double g0 = 2.0 / windowSum;
    transform (bufA, powerA, g0);
    transform (bufB, powerB, g0);

    const int channelsBefore = channels;
    if (view.midSide == 1)
    {
        channels = 2;
    }
    else
    {
        for (size_t k = 0; k < powerA.size(); ++k)
            powerA[k] = (powerA[k] + powerB[k]) * 0.5;
        channels = 1;
    }

    mapPoints (view, points);
    bool changed = channels != channelsBefore;
    const float alpha = view.speedMs > 0.0f ? std::exp (-1000.0f * dt / view.speedMs) : 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        const auto& power = c == 0 ? powerA : powerB;
        auto& level = db[c];
        auto& smoothed = smooth[c];

        // The means over bands of bins from running sums: a band of a thousand bins
        // (a sixth of an octave at 16 kHz and 32768 points) costs what one costs.
        // The powers are never negative, so the sums only grow.
        if (view.smoothOctaves > 0.0f)
        {
            double total = 0.0;
            runningSum[0] = 0.0;
            for (size_t i = 0; i < power.size(); ++i)
                runningSum[i + 1] = total += power[i];
        }

        for (int k = 0; k < points; ++k)
        {
            const auto& p = pointMap[(size_t) k];
            double m = 0.0;
            if (p.interpolate)
            {
                m = (1.0 - p.t) * power[(size_t) p.first] + p.t * power[(size_t) p.last];
            }
            else if (p.first <= p.last)
            {
                if (view.smoothOctaves > 0.0f)
                    m = std::max (0.0, runningSum[(size_t) p.last + 1] - runningSum[(size_t) p.first]) / (p.last - p.first + 1);
                else
                {
                    for (int i = p.first; i <= p.last; ++i)
                        m = std::max (m, power[(size_t) i]);
                }
            }

            const float old = smoothed[(size_t) k];
            const float value = old < 0.0f ? (float) m : (float) m * (1.0f - alpha) + old * alpha;
            smoothed[(size_t) k] = value;
            const auto levelNow = (float) (10.0 * std::log10 (std::max ((double) value, 1e-20)) + p.tilt);
            changed = changed || levelNow != level[(size_t) k];
            level[(size_t) k] = levelNow;
        }
    }
    settled = ! changed;
    computedView = view;
    computedPoints = points;
    return changed;
}

} // namespace ov
