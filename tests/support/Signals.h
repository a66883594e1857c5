#pragma once

#include <cstdint>
#include <vector>

namespace ov::test
{

constexpr double pi = 3.141592653589793238;

/** A stereo (or mono, when right is empty) test programme. */
struct Signal
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
    bool stereo() const { return ! right.empty(); }
    void append (const Signal& other);
};

/** amplitude * sin(2 pi f n / rate + phase) on both channels (or left only when mono). */
Signal sine (double frequency, double amplitude, double rate, int numSamples, double phase = 0.0, bool stereo = true);

/** A 1 kHz stereo sine at the given level in dBFS (peak amplitude), as the EBU test signals use. */
Signal toneDb (double dbfs, double seconds, double rate);

/** A programme whose true peak goes over -1 dBTP at known places: a 6 s stereo
    -20 dBFS tone raised to full scale in the right channel from 2.05 to 2.25 s and in
    the left from 4.42 to 4.46 s (the hops [20, 23) and [44, 45)). */
Signal toneWithBursts (double rate);

/** Uniform noise in [-amplitude, amplitude], reproducible from the seed. */
Signal noise (double amplitude, int numSamples, int seed = 1);

/** A programme of any number of channels, one vector of samples each, all as long. */
using Channels = std::vector<std::vector<float>>;

/** A 1 kHz sine per channel at the given peak level in dBFS; a level that is not
    finite (-HUGE_VAL) is a silent channel. */
Channels tonesDb (const std::vector<double>& dbfs, double seconds, double rate);

/** The same sequence of doubles in [0, 1) for a seed, run after run. */
class SeededRandom
{
public:
    explicit SeededRandom (std::int64_t seed) : state (seed) {}
    double nextDouble() noexcept;

private:
    std::int64_t state;
};

} // namespace ov::test
