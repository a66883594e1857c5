#include "Signals.h"

#include <cmath>
#include <cstdint>

namespace ov::test
{

double SeededRandom::nextDouble() noexcept
{
    // A 48-bit linear congruential generator, as JUCE's Random: the tests' noise is
    // the same programme it has always been.
    state = (std::int64_t) ((((std::uint64_t) state) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
    return (double) (std::uint32_t) (int) (state >> 16) / 4294967296.0;
}

void Signal::append (const Signal& other)
{
    left.insert (left.end(), other.left.begin(), other.left.end());
    right.insert (right.end(), other.right.begin(), other.right.end());
}

Signal sine (double frequency, double amplitude, double rate, int numSamples, double phase, bool stereo)
{
    Signal s;
    s.left.resize ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        s.left[(size_t) n] = (float) (amplitude * std::sin (2.0 * pi * frequency * n / rate + phase));
    if (stereo)
        s.right = s.left;
    return s;
}

Signal toneDb (double dbfs, double seconds, double rate)
{
    return sine (1000.0, std::pow (10.0, dbfs / 20.0), rate, (int) std::lround (seconds * rate));
}

Signal toneWithBursts (double rate)
{
    auto programme = toneDb (-20.0, 6.0, rate);
    const auto loud = [&] (std::vector<float>& channel, double from, double to)
    {
        for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
            channel[i] *= 10.0f;
    };
    loud (programme.right, 2.05, 2.25);
    loud (programme.left, 4.42, 4.46);
    return programme;
}

Channels tonesDb (const std::vector<double>& dbfs, double seconds, double rate)
{
    Channels c;
    for (const double level : dbfs)
        c.push_back (sine (1000.0, std::isfinite (level) ? std::pow (10.0, level / 20.0) : 0.0, rate,
                           (int) std::lround (seconds * rate), 0.0, false).left);
    return c;
}

Signal noise (double amplitude, int numSamples, int seed)
{
    SeededRandom random (seed);
    Signal s;
    s.left.resize ((size_t) numSamples);
    s.right.resize ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        s.left[(size_t) n] = (float) (amplitude * (2.0 * random.nextDouble() - 1.0));
        s.right[(size_t) n] = (float) (amplitude * (2.0 * random.nextDouble() - 1.0));
    }
    return s;
}

} // namespace ov::test
