#include "Measurement.h"

#include <cmath>

namespace ov::measure
{

namespace
{
constexpr double demoRate = 48000.0;
constexpr double demoSeconds = 30.0;
constexpr double twoPi = 6.283185307179586;

// A short piece with the shape of a real mix, so that every figure of the report
// has a value: a mid-level opening, a quiet breakdown, a loud drop with peaks
// between samples, a wide middle section and a fade-out.
class DemoSynth
{
public:
    void render (juce::AudioBuffer<float>& buffer, juce::int64 start, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (start + i) / demoRate;
            float l, r;
            next (t, l, r);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }
    }

private:
    static double sectionGain (double t)
    {
        // Linear gain per passage, with short ramps between them.
        struct Point { double time, gain; };
        static const Point points[] = { { 0.0, 0.0 }, { 0.3, 0.26 }, { 6.0, 0.26 }, { 6.5, 0.045 }, { 12.0, 0.045 },
                                        { 12.2, 0.55 }, { 20.0, 0.55 }, { 20.4, 0.31 }, { 26.0, 0.31 }, { 30.0, 0.0 } };
        for (size_t k = 1; k < std::size (points); ++k)
            if (t < points[k].time)
                return points[k - 1].gain + (points[k].gain - points[k - 1].gain)
                                                * (t - points[k - 1].time) / (points[k].time - points[k - 1].time);
        return 0.0;
    }

    void next (double t, float& left, float& right)
    {
        const double gain = sectionGain (t);

        // A slowly changing chord, detuned between the channels for some width.
        const double chord[] = { 110.0, 164.81, 220.0, 277.18, 329.63 };
        double l = 0.0, r = 0.0;
        for (size_t k = 0; k < std::size (chord); ++k)
        {
            const double weight = 0.22 / (1.0 + (double) k);
            l += weight * std::sin (twoPi * chord[k] * t);
            r += weight * std::sin (twoPi * chord[k] * 1.003 * t + 0.4 * (double) k);
        }

        // Pinkish noise: white noise through a gentle one-pole low-pass per channel.
        noiseL += 0.08 * ((random.nextFloat() * 2.0 - 1.0) - noiseL);
        noiseR += 0.08 * ((random.nextFloat() * 2.0 - 1.0) - noiseR);
        l += 0.9 * noiseL;
        r += 0.9 * noiseR;

        // Drums in the loud passage: a pitched kick every half second and a bright hat
        // between, whose fast edges put peaks between the samples.
        if (t >= 12.2 && t < 20.0)
        {
            const double beat = std::fmod (t - 12.2, 0.5);
            const double kick = std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
            const double hatPhase = std::fmod (t - 12.2 + 0.25, 0.5);
            const double hat = std::exp (-hatPhase * 90.0) * (random.nextFloat() * 2.0 - 1.0);
            l += 0.75 * kick + 0.25 * hat + 0.3 * std::sin (twoPi * 11025.0 * t + 0.7);
            r += 0.75 * kick + 0.2 * hat + 0.3 * std::sin (twoPi * 11025.0 * t + 0.7);
        }

        // The wide section: the right channel partly out of phase.
        if (t >= 20.4 && t < 26.0)
            r = 0.6 * r - 0.5 * l;

        left = (float) (gain * l);
        right = (float) (gain * r);
    }

    juce::Random random { 20261216 };
    double noiseL = 0.0, noiseR = 0.0;
};
} // namespace

Programme demoProgramme()
{
    Programme p;
    p.sampleRate = demoRate;
    p.channels = 2;
    p.length = (juce::int64) (demoSeconds * demoRate);
    auto synth = std::make_shared<DemoSynth>();
    auto position = std::make_shared<juce::int64> (0);
    p.read = [synth, position, length = p.length] (juce::AudioBuffer<float>& buffer, int n)
    {
        const int count = (int) std::min<juce::int64> (n, length - *position);
        synth->render (buffer, *position, count);
        *position += count;
        return count;
    };
    return p;
}

} // namespace ov::measure
