#include "ProgrammeMeters.h"

#include "FiniteSample.h"
#include "PeakBallistics.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <tuple>

namespace ov
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double silentAmplitude = 1e-9;
constexpr double silentMeanSquare = 1e-18;
constexpr float aes17 = 3.0103f;        // a sine's peak over its RMS, in dB

// A value too small to show, as exact zero: a reading left to decay in silence would
// otherwise reach the denormal numbers, which are slow on every processor.
inline double flushed (double x) noexcept
{
    return std::abs (x) < 1e-20 ? 0.0 : x;
}

float decibels (double amplitude) noexcept
{
    return amplitude > silentAmplitude ? (float) (20.0 * std::log10 (amplitude)) : -std::numeric_limits<float>::infinity();
}

/** The step response of a second-order system of damping zeta at time t, in units
    of its natural period (omega_n = 1). */
double stepResponse (double zeta, double t) noexcept
{
    const double root = std::sqrt (1.0 - zeta * zeta);
    return 1.0 - std::exp (-zeta * t) * (std::cos (root * t) + zeta / root * std::sin (root * t));
}
} // namespace

PeakProgrammeMeter::Ballistics PeakProgrammeMeter::ballisticsOf (Type type) noexcept
{
    switch (type)
    {
        case Type::typeIDin:    return { 0.005, 20.0, 1.5 };
        case Type::typeINordic: return { 0.005, 20.0, 1.7 };
        case Type::typeII:      break;
    }
    return { 0.010, 24.0, 2.8 };
}

namespace
{
// The rise is two followers of the rectified signal, read together: a fast one that
// carries most of the reading and a slower one eight times longer. One follower alone
// cannot meet the standard's bursts both ways: one fast enough for the short bursts
// reads the integration time's burst too high, one slow enough for that reads a
// 1.5 ms burst 2 dB too low. With these shares and the time constants set by the
// integration time, type II reads 10, 5, 1.5 and 0.5 ms bursts at -2, -3.8, -9.3 and
// -16.7 dB (the standard's -2, -4, -9 and -17.5), and type I reads 10 ms at -1 dB.
constexpr double fastShare = 0.8;
constexpr double slowOverFast = 8.0;

// One sample of a follower y with the rectified sample u: a rise by the rise's share of
// the way to u (y keep + u rise, keep = 1 - rise) where u stands above it, else the
// fall. Both are worked out and one kept, as a select rather than a branch, which the
// signal would make unpredictable.
inline double quasiPeakStep (double y, double u, double rise, double keep, double fall) noexcept
{
    const double up = y * keep + u * rise, down = y * fall;
    return u > y ? up : down;
}

inline double mixed (double fast, double slow) noexcept
{
    return fastShare * fast + (1.0 - fastShare) * slow;
}

// The fall's time constant: an exponential decay falls 20 log10 (e) dB per time constant.
double fallTimeConstant (const PeakProgrammeMeter::Ballistics& b) noexcept
{
    return b.returnTime * 20.0 * std::log10 (std::exp (1.0)) / b.returnDecibels;
}

// The highest reading of the unscaled meter (fast follower's time constant tau) on a
// 5 kHz unit sine lasting the given seconds, simulated at 48 kHz.
double toneReading (double tau, double fallTau, double seconds) noexcept
{
    // 5 kHz at 48 kHz repeats every 48 samples (five periods).
    constexpr double rate = 48000.0;
    constexpr int period = 48;
    static const auto wave = []
    {
        std::array<double, period> w {};
        for (int i = 0; i < period; ++i)
            w[(size_t) i] = std::abs (std::sin (2.0 * pi * 5.0 * i / period));
        return w;
    }();
    const double riseFast = 1.0 - std::exp (-1.0 / (tau * rate));
    const double riseSlow = 1.0 - std::exp (-1.0 / (slowOverFast * tau * rate));
    const double fall = std::exp (-1.0 / (fallTau * rate));
    double fast = 0.0, slow = 0.0, highest = 0.0;
    const auto n = (int) std::lround (seconds * rate);
    for (int i = 0; i < n; ++i)
    {
        const double u = wave[(size_t) (i % period)];
        fast = quasiPeakStep (fast, u, riseFast, 1.0 - riseFast, fall);
        slow = quasiPeakStep (slow, u, riseSlow, 1.0 - riseSlow, fall);
        highest = std::max (highest, mixed (fast, slow));
    }
    return highest;
}

struct Calibration
{
    double riseTau, gain;
};

// The rise with which a burst as long as the integration time reads 2 dB under the
// steady tone (a longer rise time constant reads a burst lower), and the gain that
// makes the steady tone read its level. The steady tone is settled well within 0.3 s.
Calibration calibrate (const PeakProgrammeMeter::Ballistics& b) noexcept
{
    const double fallTau = fallTimeConstant (b);
    const double target = std::pow (10.0, -2.0 / 20.0);
    double low = 1.0e-5, high = 0.05;
    for (int i = 0; i < 48; ++i)
    {
        const double tau = std::sqrt (low * high);
        (toneReading (tau, fallTau, b.integrationTime) / toneReading (tau, fallTau, 0.3) < target ? high : low) = tau;
    }
    const double tau = std::sqrt (low * high);
    return { tau, 1.0 / toneReading (tau, fallTau, 0.3) };
}

const Calibration& calibrationOf (PeakProgrammeMeter::Type type) noexcept
{
    using T = PeakProgrammeMeter::Type;
    // Each type's once, when a meter of it is first prepared.
    switch (type)
    {
        case T::typeIDin:
        {
            static const auto din = calibrate (PeakProgrammeMeter::ballisticsOf (T::typeIDin));
            return din;
        }
        case T::typeINordic:
        {
            static const auto nordic = calibrate (PeakProgrammeMeter::ballisticsOf (T::typeINordic));
            return nordic;
        }
        case T::typeII:
            break;
    }
    static const auto typeII = calibrate (PeakProgrammeMeter::ballisticsOf (T::typeII));
    return typeII;
}
} // namespace

void PeakProgrammeMeter::prepare (double sampleRate, const Type* types, int numTypes) noexcept
{
    lanes = std::clamp (numTypes, 1, maxTypes);
    for (int l = 0; l < lanes; ++l)
    {
        const auto& calibration = calibrationOf (types[l]);
        auto& c = coefficients[l];
        c.type = types[l];
        c.riseFast = 1.0 - std::exp (-1.0 / (calibration.riseTau * sampleRate));
        c.riseSlow = 1.0 - std::exp (-1.0 / (slowOverFast * calibration.riseTau * sampleRate));
        c.fall = std::exp (-1.0 / (fallTimeConstant (ballisticsOf (types[l])) * sampleRate));
        c.gain = calibration.gain;
    }
    reset();
}

int PeakProgrammeMeter::laneOf (Type type) const noexcept
{
    for (int l = 0; l < lanes; ++l)
        if (coefficients[l].type == type)
            return l;
    return 0;
}

void PeakProgrammeMeter::reset() noexcept
{
    for (auto* states : { &fast, &slow, &highest })
        for (auto& lane : *states)
            std::fill (std::begin (lane), std::end (lane), 0.0);
}

#if ORVANE_HAS_SSE2
template <int numLanes>
void PeakProgrammeMeter::processLanes (const float* const* channels, int count, int numSamples) noexcept
{
    // A channel's two followers side by side in one vector; two channels and every
    // type in one loop, so the processor works on all their followers at once (each
    // waits on its own last value); the rise or fall chosen by a mask: which of them
    // a sample takes follows the signal, and as a branch it would be mispredicted
    // half the time. The arithmetic is the plain loop's, in the same order, so both
    // give the same numbers.
    constexpr auto n = (std::size_t) numLanes;
    __m128d rise[n], keep[n], down[n];
    for (int l = 0; l < numLanes; ++l)
    {
        const auto& c = coefficients[l];
        rise[l] = _mm_set_pd (c.riseSlow, c.riseFast);
        keep[l] = _mm_set_pd (1.0 - c.riseSlow, 1.0 - c.riseFast);
        down[l] = _mm_set1_pd (c.fall);
    }
    const __m128d shares = _mm_set_pd (1.0 - fastShare, fastShare);
    const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd (-0.0);
    // |x| in both halves, or 0 where x is not finite (x - x is 0 only for a finite x).
    const auto rectified = [&] (float sample) noexcept
    {
        const __m128d x = _mm_set1_pd ((double) sample);
        return _mm_and_pd (_mm_cmpeq_pd (_mm_sub_pd (x, x), zero), _mm_andnot_pd (sign, x));
    };
    const auto step = [&] (__m128d y, __m128d u, int l) noexcept
    {
        const __m128d up = _mm_add_pd (_mm_mul_pd (y, keep[l]), _mm_mul_pd (u, rise[l]));
        const __m128d fallen = _mm_mul_pd (y, down[l]);
        const __m128d rising = _mm_cmpgt_pd (u, y);
        return _mm_or_pd (_mm_and_pd (rising, up), _mm_andnot_pd (rising, fallen));
    };
    const auto mix = [&] (__m128d y) noexcept
    {
        const __m128d weighted = _mm_mul_pd (y, shares);
        return _mm_add_sd (weighted, _mm_unpackhi_pd (weighted, weighted));
    };
    for (int first = 0; first < count; first += 2)
    {
        const int second = first + 1 < count ? first + 1 : first;
        const float* a = channels[first];
        const float* b = channels[second];
        __m128d ya[n], yb[n], topA[n], topB[n];
        for (int l = 0; l < numLanes; ++l)
        {
            ya[l] = _mm_set_pd (slow[l][first], fast[l][first]);
            yb[l] = _mm_set_pd (slow[l][second], fast[l][second]);
            topA[l] = _mm_set_sd (highest[l][first]);
            topB[l] = _mm_set_sd (highest[l][second]);
        }
        for (int i = 0; i < numSamples; ++i)
        {
            const __m128d ua = rectified (a[i]), ub = rectified (b[i]);
            for (int l = 0; l < numLanes; ++l)
            {
                ya[l] = step (ya[l], ua, l);
                yb[l] = step (yb[l], ub, l);
                topA[l] = _mm_max_sd (topA[l], mix (ya[l]));
                topB[l] = _mm_max_sd (topB[l], mix (yb[l]));
            }
        }
        // A reading falls from 1 to 1e-20 in a thousand return times or more: once a
        // block is enough to keep it out of the denormal numbers. A lone last channel
        // ran twice over itself: the same values, written twice.
        for (int l = 0; l < numLanes; ++l)
            for (const auto& [channel, y, top] : { std::tuple (second, yb[l], topB[l]), std::tuple (first, ya[l], topA[l]) })
            {
                double halves[2];
                _mm_storeu_pd (halves, y);
                fast[l][channel] = flushed (halves[0]);
                slow[l][channel] = flushed (halves[1]);
                highest[l][channel] = _mm_cvtsd_f64 (top);
            }
    }
}
#endif

#if ORVANE_HAS_AVX
namespace
{
const bool avxAvailable = __builtin_cpu_supports ("avx");
}

template <int numLanes>
ORVANE_AVX_FUNCTION void PeakProgrammeMeter::processLanesAvx (const float* const* channels, int count, int numSamples) noexcept
{
    // As processLanes, with both channels' followers of a type in one vector: fast
    // and slow of the first channel, then of the second.
    constexpr auto n = (std::size_t) numLanes;
    __m256d rise[n], keep[n], down[n];
    for (int l = 0; l < numLanes; ++l)
    {
        const auto& c = coefficients[l];
        rise[l] = _mm256_set_pd (c.riseSlow, c.riseFast, c.riseSlow, c.riseFast);
        keep[l] = _mm256_set_pd (1.0 - c.riseSlow, 1.0 - c.riseFast, 1.0 - c.riseSlow, 1.0 - c.riseFast);
        down[l] = _mm256_set1_pd (c.fall);
    }
    const __m256d shares = _mm256_set_pd (1.0 - fastShare, fastShare, 1.0 - fastShare, fastShare);
    const __m256d zero = _mm256_setzero_pd(), sign = _mm256_set1_pd (-0.0);
    for (int first = 0; first < count; first += 2)
    {
        const int second = first + 1 < count ? first + 1 : first;
        const float* a = channels[first];
        const float* b = channels[second];
        // The readings' highest two lanes to a vector, as one horizontal add gives
        // them: lane l (even) first channel, lane l + 1 first, l second, l + 1 second.
        constexpr auto pairs = (n + 1) / 2;
        __m256d y[n], top[pairs];
        for (int l = 0; l < numLanes; ++l)
            y[l] = _mm256_set_pd (slow[l][second], fast[l][second], slow[l][first], fast[l][first]);
        for (std::size_t q = 0; q < pairs; ++q)
        {
            const auto odd = std::min (2 * q + 1, n - 1);
            top[q] = _mm256_set_pd (highest[odd][second], highest[2 * q][second], highest[odd][first], highest[2 * q][first]);
        }
        for (int i = 0; i < numSamples; ++i)
        {
            // |x| of each channel in its half, or 0 where x is not finite.
            const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_set1_pd ((double) a[i])), _mm_set1_pd ((double) b[i]), 1);
            const __m256d u = _mm256_and_pd (_mm256_cmp_pd (_mm256_sub_pd (x, x), zero, _CMP_EQ_OQ), _mm256_andnot_pd (sign, x));
            __m256d weighted[n];
            for (std::size_t l = 0; l < n; ++l)
            {
                const __m256d up = _mm256_add_pd (_mm256_mul_pd (y[l], keep[l]), _mm256_mul_pd (u, rise[l]));
                const __m256d fallen = _mm256_mul_pd (y[l], down[l]);
                const __m256d rising = _mm256_cmp_pd (u, y[l], _CMP_GT_OQ);
                y[l] = _mm256_or_pd (_mm256_and_pd (rising, up), _mm256_andnot_pd (rising, fallen));
                weighted[l] = _mm256_mul_pd (y[l], shares);
            }
            // The readings, fast share + slow share, of two lanes at once.
            for (std::size_t q = 0; q < pairs; ++q)
                top[q] = _mm256_max_pd (top[q], _mm256_hadd_pd (weighted[2 * q], weighted[std::min (2 * q + 1, n - 1)]));
        }
        for (std::size_t l = 0; l < n; ++l)
        {
            double values[4], tops[4];
            _mm256_storeu_pd (values, y[l]);
            _mm256_storeu_pd (tops, top[l / 2]);
            const auto place = l % 2;
            // A lone last channel ran twice over itself: the same values, written twice.
            fast[l][second] = flushed (values[2]);
            slow[l][second] = flushed (values[3]);
            highest[l][second] = tops[2 + place];
            fast[l][first] = flushed (values[0]);
            slow[l][first] = flushed (values[1]);
            highest[l][first] = tops[place];
        }
    }
}
#endif

void PeakProgrammeMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, maxChannels);
#if ORVANE_HAS_AVX
    if (avxAvailable)
    {
        switch (lanes)
        {
            case 1: processLanesAvx<1> (channels, count, numSamples); break;
            case 2: processLanesAvx<2> (channels, count, numSamples); break;
            default: processLanesAvx<3> (channels, count, numSamples); break;
        }
        return;
    }
#endif
#if ORVANE_HAS_SSE2
    switch (lanes)
    {
        case 1: processLanes<1> (channels, count, numSamples); break;
        case 2: processLanes<2> (channels, count, numSamples); break;
        default: processLanes<3> (channels, count, numSamples); break;
    }
#else
    // Each type in turn, two channels in one loop: each follower waits on its own last
    // value, and the processor works on all four at once.
    for (int l = 0; l < lanes; ++l)
    {
        const auto& k = coefficients[l];
        const double keepFast = 1.0 - k.riseFast, keepSlow = 1.0 - k.riseSlow;
        for (int first = 0; first < count; first += 2)
        {
            const int second = first + 1 < count ? first + 1 : first;
            const float* a = channels[first];
            const float* b = channels[second];
            double fa = fast[l][first], sa = slow[l][first], fb = fast[l][second], sb = slow[l][second];
            double topA = highest[l][first], topB = highest[l][second];
            for (int i = 0; i < numSamples; ++i)
            {
                const double ua = std::abs ((double) finiteOrSilence (a[i]));
                const double ub = std::abs ((double) finiteOrSilence (b[i]));
                fa = quasiPeakStep (fa, ua, k.riseFast, keepFast, k.fall);
                sa = quasiPeakStep (sa, ua, k.riseSlow, keepSlow, k.fall);
                fb = quasiPeakStep (fb, ub, k.riseFast, keepFast, k.fall);
                sb = quasiPeakStep (sb, ub, k.riseSlow, keepSlow, k.fall);
                topA = std::max (topA, mixed (fa, sa));
                topB = std::max (topB, mixed (fb, sb));
            }
            fast[l][second] = flushed (fb);
            slow[l][second] = flushed (sb);
            highest[l][second] = topB;
            fast[l][first] = flushed (fa);
            slow[l][first] = flushed (sa);
            highest[l][first] = topA;
        }
    }
#endif
}

float PeakProgrammeMeter::level (int channel, int lane) const noexcept
{
    return decibels (coefficients[lane].gain * mixed (fast[lane][channel], slow[lane][channel]));
}

float PeakProgrammeMeter::maximum (int channel, int lane) const noexcept
{
    return decibels (coefficients[lane].gain * highest[lane][channel]);
}

void VuMeter::prepare (double sampleRate) noexcept
{
    // The damping that overshoots by the given fraction, then the natural frequency
    // at which the response first reaches 99 % at the rise time: it climbs without a
    // turn up to its peak at pi / sqrt (1 - zeta^2), so halving finds the crossing.
    const double logOvershoot = std::log (overshoot);
    const double zeta = -logOvershoot / std::sqrt (pi * pi + logOvershoot * logOvershoot);
    double low = 0.0, high = pi / std::sqrt (1.0 - zeta * zeta);
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (low + high);
        (stepResponse (zeta, mid) < 0.99 ? low : high) = mid;
    }
    const double omega = 0.5 * (low + high) / riseTime;

    // x' = A x + B u with A = [0 1; -w^2 -2 zeta w], B = [0; w^2], held over T:
    // phi = e^(AT), gamma = A^-1 (phi - I) B.
    const double T = 1.0 / sampleRate;
    const double damped = omega * std::sqrt (1.0 - zeta * zeta);
    const double decay = std::exp (-zeta * omega * T);
    const double c = std::cos (damped * T), s = std::sin (damped * T) / damped;
    phi[0][0] = decay * (c + zeta * omega * s);
    phi[0][1] = decay * s;
    phi[1][0] = -decay * omega * omega * s;
    phi[1][1] = decay * (c - zeta * omega * s);
    gamma[0] = 1.0 - phi[1][1] - 2.0 * zeta * omega * phi[0][1];
    gamma[1] = omega * omega * phi[0][1];
    for (int row = 0; row < 2; ++row)
    {
        for (int column = 0; column < 2; ++column)
            phi2[row][column] = phi[row][0] * phi[0][column] + phi[row][1] * phi[1][column];
        phiGamma[row] = phi[row][0] * gamma[0] + phi[row][1] * gamma[1];
    }
    reset();
}

void VuMeter::reset() noexcept
{
    std::fill (std::begin (position), std::end (position), 0.0);
    std::fill (std::begin (velocity), std::end (velocity), 0.0);
    std::fill (std::begin (highest), std::end (highest), 0.0);
    std::fill (std::begin (waiting), std::end (waiting), 0.0);
    std::fill (std::begin (between), std::end (between), 0.0);
    halfway = false;
}

void VuMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Two channels in one loop, as the programme meter does: two needles move at once.
    const int count = std::min (numChannels, maxChannels);
    if (numSamples <= 0)
        return;
    // The rectified average of a sine is 2/pi of its peak: read as the peak.
    const auto input = [] (const float* x, int i) { return 0.5 * pi * std::abs ((double) finiteOrSilence (x[i])); };
    const bool startsHalfway = halfway;
    const int firstWhole = startsHalfway ? 1 : 0;
    const int wholeEnd = firstWhole + (numSamples - firstWhole) / 2 * 2;
    // Both needles of a pair in the two lanes of a vector, each lane with the
    // arithmetic of one needle, in the same order as the half step below.
    typedef double Two __attribute__ ((vector_size (16)));
    const auto both = [] (double value) { return Two { value, value }; };
    const Two p00 = both (phi[0][0]), p01 = both (phi[0][1]), g0 = both (gamma[0]), g1 = both (gamma[1]);
    const Two a00 = both (phi2[0][0]), a01 = both (phi2[0][1]), a10 = both (phi2[1][0]), a11 = both (phi2[1][1]);
    const Two b0 = both (phiGamma[0]), b1 = both (phiGamma[1]);
    const auto larger = [] (Two a, Two b) { return Two { std::max (a[0], b[0]), std::max (a[1], b[1]) }; };
    for (int first = 0; first < count; first += 2)
    {
        const bool pair = first + 1 < count;
        const float* xs[2] = { channels[first], pair ? channels[first + 1] : channels[first] };
        const int at[2] = { first, pair ? first + 1 : first };
        Two p { position[at[0]], position[at[1]] }, v { velocity[at[0]], velocity[at[1]] };
        Two top { highest[at[0]], highest[at[1]] };
        const auto inputs = [&] (int i) { return Two { input (xs[0], i), input (xs[1], i) }; };
        // A step of two samples: the position between them beside it, for the maximum.
        const auto step = [&] (Two u0, Two u1)
        {
            const Two middle = p00 * p + p01 * v + g0 * u0;
            const Two next = a00 * p + a01 * v + (b0 * u0 + g0 * u1);
            v = a10 * p + a11 * v + (b1 * u0 + g1 * u1);
            p = next;
            top = larger (top, larger (middle, next));
        };
        if (startsHalfway)
            step (Two { waiting[at[0]], waiting[at[1]] }, inputs (0));
        for (int i = firstWhole; i < wholeEnd; i += 2)
            step (inputs (i), inputs (i + 1));
        // The needle comes to rest in silence within seconds, far from the denormals; a
        // block's end is often enough to flush what is left of its swing.
        for (int c = 0; c < (pair ? 2 : 1); ++c)
        {
            position[at[c]] = flushed (p[c]);
            velocity[at[c]] = flushed (v[c]);
            highest[at[c]] = top[c];
            if (wholeEnd < numSamples)
            {
                // Half a step: its first sample waits, and the needle is where it took it.
                waiting[at[c]] = input (xs[c], wholeEnd);
                between[at[c]] = phi[0][0] * position[at[c]] + phi[0][1] * velocity[at[c]] + gamma[0] * waiting[at[c]];
                highest[at[c]] = std::max (highest[at[c]], between[at[c]]);
            }
        }
    }
    halfway = wholeEnd < numSamples;
}

float VuMeter::level (int channel) const noexcept
{
    return decibels (deflection (channel));
}

float VuMeter::maximum (int channel) const noexcept
{
    return decibels (highest[channel]);
}

void KMeter::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    stepLength = std::max (1, (int) std::lround (sampleRate * stepSeconds));
    reset();
}

void KMeter::reset() noexcept
{
    filled = newest = channelsFed = 0;
    for (int c = 0; c < maxChannels; ++c)
    {
        std::fill (std::begin (stepSquares[c]), std::end (stepSquares[c]), 0.0);
        std::fill (std::begin (current[c]), std::end (current[c]), 0.0);
        stepPeak[c] = 0.0f;
        bar[c] = hold[c] = highestPeak[c] = highestRms[c] = reading[c] = noLevel;
        holdAge[c] = 0.0f;
    }
}

void KMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, maxChannels);
    channelsFed = std::max (channelsFed, count);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, stepLength - filled);
        for (int ch = 0; ch < count; ++ch)
        {
            // Four sums, each of every fourth sample of the step (by its place in the
            // step, so any split of the blocks adds the same numbers in the same order):
            // one running sum would wait on its own last addition at every sample.
            double* sums = current[ch];
            float peak = stepPeak[ch];
            const float* x = channels[ch] + done;
            int i = 0;
            for (; i < n && ((filled + i) & 3) != 0; ++i)
            {
                const float sample = finiteOrSilence (x[i]);
                sums[(filled + i) & 3] += (double) sample * (double) sample;
                peak = std::max (peak, std::abs (sample));
            }
            double s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
            for (; i + 4 <= n; i += 4)
            {
                const float a = finiteOrSilence (x[i]), b = finiteOrSilence (x[i + 1]);
                const float c = finiteOrSilence (x[i + 2]), d = finiteOrSilence (x[i + 3]);
                s0 += (double) a * (double) a;
                s1 += (double) b * (double) b;
                s2 += (double) c * (double) c;
                s3 += (double) d * (double) d;
                peak = std::max (peak, std::max (std::max (std::abs (a), std::abs (b)), std::max (std::abs (c), std::abs (d))));
            }
            sums[0] = s0;
            sums[1] = s1;
            sums[2] = s2;
            sums[3] = s3;
            for (; i < n; ++i)
            {
                const float sample = finiteOrSilence (x[i]);
                sums[(filled + i) & 3] += (double) sample * (double) sample;
                peak = std::max (peak, std::abs (sample));
            }
            stepPeak[ch] = peak;
        }
        filled += n;
        done += n;
        if (filled == stepLength)
            endStep();
    }
}

void KMeter::endStep() noexcept
{
    const auto dt = (float) (stepLength / rate);
    // The window counts the silence before the first sample: a meter just started
    // climbs as a tone fills its 600 ms.
    const double windowSamples = (double) steps * stepLength;

    for (int c = 0; c < channelsFed; ++c)
    {
        stepSquares[c][newest] = (current[c][0] + current[c][1]) + (current[c][2] + current[c][3]);
        double sum = 0.0;
        for (const double squares : stepSquares[c])
            sum += squares;
        const double meanSquare = sum / windowSamples;
        reading[c] = meanSquare > silentMeanSquare ? (float) (10.0 * std::log10 (meanSquare)) + aes17 : noLevel;
        highestRms[c] = std::max (highestRms[c], reading[c]);

        const float p = decibels (stepPeak[c]);
        PeakBallistics::step (p, dt, bar[c], hold[c], holdAge[c]);
        highestPeak[c] = std::max (highestPeak[c], p);
        std::fill (std::begin (current[c]), std::end (current[c]), 0.0);
        stepPeak[c] = 0.0f;
    }
    newest = (newest + 1) % steps;
    filled = 0;
}

float KMeter::rms (int channel) const noexcept
{
    return reading[channel];
}

const std::array<ProgrammeMeterKind, numProgrammeMeterKinds>& programmeMeterKinds() noexcept
{
    using M = ProgrammeMeterKind::Meter;
    using T = PeakProgrammeMeter::Type;
    // The DIN scale's 0 dB is full modulation, 9 dB above the alignment level; the
    // Nordic scale's 0 ("TEST") and the EBU's 0 are the alignment level, and so is the
    // BBC's mark 4 and 0 VU. The K meters' 0 is fixed: -20, -14 or -12 dBFS (a sine's
    // level, its RMS + 3 dB).
    // The permitted maximum is 9 dB over the alignment level (DIN's 0, the BBC's mark
    // 6 at 8 dB); a VU meter's is its 0; the K meters' zones are amber from 0 to +4.
    static constexpr double din[] = { 0, -10, -20, -30, -40, -50, 5, -5 };
    static constexpr double nordic[] = { 0, 6, -6, -12, -18, -24, -30, -36, 9 };
    static constexpr double bbc[] = { 4, 6, 2, 7, 5, 3, 1 };
    static constexpr double ebu[] = { 0, 8, -8, 12, -12, 4, -4 };
    static constexpr double vu[] = { 0, -10, -20, 3, -5, -3, -7, -2, -1, 1, 2 };
    static constexpr double k20[] = { 0, 20, -20, -40, 10, -10, -30, 4, -4 };
    static constexpr double k14[] = { 0, 14, -20, -30, 4, -10, 8, -4 };
    static constexpr double k12[] = { 0, 12, -20, -30, 4, -10, 8, -4 };
    static const std::array<ProgrammeMeterKind, numProgrammeMeterKinds> kinds { {
        { "ppm-i-din", "PPM I (DIN)", "dB", M::ppm, T::typeIDin, 9.0, true, -50.0, 5.0, 0.0, 0.0, din, (int) std::size (din) },
        { "ppm-i-nordic", "PPM I (Nordic)", "dB", M::ppm, T::typeINordic, 0.0, true, -36.0, 9.0, 9.0, 9.0, nordic, (int) std::size (nordic) },
        { "ppm-iia", "PPM IIa (BBC)", "mark", M::ppm, T::typeII, 0.0, true, 1.0, 7.0, 6.0, 6.0, bbc, (int) std::size (bbc) },
        { "ppm-iib", "PPM IIb (EBU)", "dB", M::ppm, T::typeII, 0.0, true, -12.0, 12.0, 9.0, 9.0, ebu, (int) std::size (ebu) },
        { "vu", "VU", "VU", M::vu, T::typeII, 0.0, true, -20.0, 3.0, 0.0, 0.0, vu, (int) std::size (vu) },
        { "k20", "K-20", "dB", M::k, T::typeII, -20.0, false, -40.0, 20.0, 0.0, 4.0, k20, (int) std::size (k20) },
        { "k14", "K-14", "dB", M::k, T::typeII, -14.0, false, -34.0, 14.0, 0.0, 4.0, k14, (int) std::size (k14) },
        { "k12", "K-12", "dB", M::k, T::typeII, -12.0, false, -32.0, 12.0, 0.0, 4.0, k12, (int) std::size (k12) },
    } };
    return kinds;
}

const std::array<AlignmentLevel, 3>& alignmentLevels() noexcept
{
    static const std::array<AlignmentLevel, 3> levels { {
        { defaultAlignment, "EBU R 68" },
        { -20.0, "SMPTE RP 155" },
        { -14.0, "" },
    } };
    return levels;
}

const ProgrammeMeterKind* programmeMeterKind (const char* id) noexcept
{
    for (const auto& kind : programmeMeterKinds())
        if (std::string_view (kind.id) == id)
            return &kind;
    return nullptr;
}

double onScale (const ProgrammeMeterKind& kind, float level, double alignment) noexcept
{
    const double zero = kind.followsAlignment ? alignment + kind.zero : kind.zero;
    const double above = (double) level - zero;
    if (kind.inMarks())
        return above >= -8.0 ? 4.0 + above / 4.0 : 2.0 + (above + 8.0) / 6.0;
    return above;
}

void ProgrammeMeter::prepare (double sampleRate, const ProgrammeMeterKind& kind) noexcept
{
    meterKind = &kind;
    ppmTypes[0] = kind.ppmType;
    numPpmTypes = 1;
    prepare (sampleRate);
}

void ProgrammeMeter::prepare (double sampleRate) noexcept
{
    if (meterKind == nullptr)
        return;
    switch (meterKind->meter)
    {
        case ProgrammeMeterKind::Meter::ppm: ppm.prepare (sampleRate, ppmTypes, numPpmTypes); break;
        case ProgrammeMeterKind::Meter::vu:  vu.prepare (sampleRate); break;
        case ProgrammeMeterKind::Meter::k:   k.prepare (sampleRate); break;
    }
}

bool ProgrammeMeter::join (const ProgrammeMeterKind& kind) noexcept
{
    if (meterKind == nullptr || kind.meter != meterKind->meter)
        return false;
    if (kind.meter != ProgrammeMeterKind::Meter::ppm || std::find (ppmTypes, ppmTypes + numPpmTypes, kind.ppmType) != ppmTypes + numPpmTypes)
        return true;
    if (numPpmTypes == PeakProgrammeMeter::maxTypes)
        return false;
    ppmTypes[numPpmTypes++] = kind.ppmType;
    return true;
}

void ProgrammeMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (meterKind == nullptr)
        return;
    switch (meterKind->meter)
    {
        case ProgrammeMeterKind::Meter::ppm: ppm.process (channels, numChannels, numSamples); break;
        case ProgrammeMeterKind::Meter::vu:  vu.process (channels, numChannels, numSamples); break;
        case ProgrammeMeterKind::Meter::k:   k.process (channels, numChannels, numSamples); break;
    }
}

void ProgrammeMeter::reset() noexcept
{
    ppm.reset();
    vu.reset();
    k.reset();
}

float ProgrammeMeter::level (int channel, const ProgrammeMeterKind* kind) const noexcept
{
    if (meterKind == nullptr)
        return noLevel;
    switch (meterKind->meter)
    {
        case ProgrammeMeterKind::Meter::ppm: return ppm.level (channel, ppm.laneOf ((kind != nullptr ? kind : meterKind)->ppmType));
        case ProgrammeMeterKind::Meter::vu:  return vu.level (channel);
        case ProgrammeMeterKind::Meter::k:   break;
    }
    return k.rms (channel);
}

float ProgrammeMeter::maximum (int channel, const ProgrammeMeterKind* kind) const noexcept
{
    if (meterKind == nullptr)
        return noLevel;
    switch (meterKind->meter)
    {
        case ProgrammeMeterKind::Meter::ppm: return ppm.maximum (channel, ppm.laneOf ((kind != nullptr ? kind : meterKind)->ppmType));
        case ProgrammeMeterKind::Meter::vu:  return vu.maximum (channel);
        case ProgrammeMeterKind::Meter::k:   break;
    }
    return k.maximumRms (channel);
}

} // namespace ov
