// The audio thread's cost against libebur128 measuring the same audio with the same
// set of results (momentary, short-term, integrated, loudness range, true peak).
// Prints the ratio at the end; the targets live in the issues, not in tests.

#include "dsp/Loudness.h"
#include "dsp/MeterBank.h"
#include "plugin/Processor.h"
#include "dsp/TruePeak.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

namespace
{
constexpr int programmeSamples = 48000 * 10;

// The material the meters measure: 0, programme; 1, clipped noise.
enum Material
{
    programmeMaterial,
    clippedNoiseMaterial
};

// Programme: ten seconds of band-limited noise with a slow level change. The filters
// do the same work whatever the signal, but silence or a constant could hit fast paths
// in either library, and the true-peak meter's fine stage runs where peaks come near
// the maximum. Clipped noise: white noise at -6 dBFS RMS clipped at -3 dBFS, dense
// with peaks near the maximum, the most work for the fine stage.
const std::vector<float>& material (int kind, int channel)
{
    static const auto signals = []
    {
        std::vector<std::vector<std::vector<float>>> s (2, std::vector<std::vector<float>> (ov::maxChannels, std::vector<float> (programmeSamples)));
        auto& programme = s[programmeMaterial];
        juce::Random random (1770);
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < programmeSamples; ++n)
        {
            const float level = 0.3f + 0.25f * std::sin ((float) n * 2.0e-5f);
            l += 0.3f * ((random.nextFloat() * 2.0f - 1.0f) - l);
            r += 0.3f * ((random.nextFloat() * 2.0f - 1.0f) - r);
            programme[0][(size_t) n] = level * l;
            programme[1][(size_t) n] = level * r;
        }
        // A surround bus's other channels: the same kind of programme, each its own.
        for (int ch = 2; ch < ov::maxChannels; ++ch)
        {
            juce::Random own (1770 + ch);
            float x = 0.0f;
            for (int n = 0; n < programmeSamples; ++n)
            {
                x += 0.3f * ((own.nextFloat() * 2.0f - 1.0f) - x);
                programme[(size_t) ch][(size_t) n] = (0.2f + 0.1f * (float) (ch % 3)) * x;
            }
        }

        for (int ch = 0; ch < ov::maxChannels; ++ch)
        {
            juce::Random own (3341 + ch);
            for (auto& x : s[clippedNoiseMaterial][(size_t) ch])
            {
                // Gaussian by the sum of twelve uniform numbers.
                float sum = -6.0f;
                for (int k = 0; k < 12; ++k)
                    sum += own.nextFloat();
                x = juce::jlimit (-0.708f, 0.708f, 0.5f * sum);
            }
        }
        return s;
    }();
    return signals[(size_t) kind][(size_t) channel];
}

/** The plug-in's processor measuring one configuration, block after block, as a host
    would call it. */
class OrvaneRun
{
public:
    OrvaneRun (int blockSize, int numChannels, double rate, int materialKind)
        : block (blockSize), channels (numChannels), kind (materialKind), buffer (numChannels, blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        const auto set = ov::channelSetOf (*ov::layoutWithChannels (channels));
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.prepareToPlay (rate, block);
    }

    void next()
    {
        if (position + block > programmeSamples)
            position = 0;
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, material (kind, ch).data() + position, block);
        position += block;

        processor.processBlock (buffer, midi);

        // The editor drains the FIFO on the message thread; its cost is not ours here.
        processor.fifo.pop (nullptr, 0, processor.fifo.size());
    }

    ~OrvaneRun() { benchmark::DoNotOptimize (processor.meters.readings()); }

private:
    const int block, channels, kind;
    ov::Processor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

/** libebur128 measuring the same configuration with the same set of results. */
class Libebur128Run
{
public:
    Libebur128Run (int blockSize, int numChannels, double rate, int materialKind)
        : block (blockSize), channels (numChannels), kind (materialKind), interleaved ((size_t) (blockSize * numChannels))
    {
        const int modes = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                          | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
        // The layout of the count, each channel with BS.1770's weight of its place
        // (the LFE unused), as Orvane weighs it.
        meter = ebur128_init ((unsigned) channels, (unsigned long) rate, modes);
        const auto& layout = *ov::layoutWithChannels (channels);
        if (channels > 2)
            for (int ch = 0; ch < channels; ++ch)
                ebur128_set_channel (meter, (unsigned) ch, layout.positions[(size_t) ch].lfe ? EBUR128_UNUSED
                                                            : layout.weights[(size_t) ch] > 1.0    ? EBUR128_Mp110
                                                                                                   : EBUR128_Mp030);
    }

    void next()
    {
        if (position + block > programmeSamples)
            position = 0;
        // Interleaving is part of feeding libebur128 from a host's channel buffers.
        for (int n = 0; n < block; ++n)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (n * channels + ch)] = material (kind, ch)[(size_t) (position + n)];
        position += block;

        ebur128_add_frames_float (meter, interleaved.data(), (size_t) block);
    }

    ~Libebur128Run()
    {
        double peak = 0.0;
        ebur128_true_peak (meter, 0, &peak);
        benchmark::DoNotOptimize (peak);
        ebur128_destroy (&meter);
    }

    Libebur128Run (const Libebur128Run&) = delete;
    Libebur128Run& operator= (const Libebur128Run&) = delete;

private:
    const int block, channels, kind;
    ebur128_state* meter = nullptr;
    std::vector<float> interleaved;
    int position = 0;
};

template <typename Run>
void measured (benchmark::State& state)
{
    Run run ((int) state.range (0), (int) state.range (1), (double) state.range (2), (int) state.range (3));
    for (auto _ : state)
        run.next();
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void orvaneProcessBlock (benchmark::State& state) { measured<OrvaneRun> (state); }
void libebur128 (benchmark::State& state) { measured<Libebur128Run> (state); }

// The two meters on their own, to show where processBlock's time goes.
template <typename Meter>
void meterOnly (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int channels = (int) state.range (1);
    const auto kind = (int) state.range (2);
    auto meter = std::make_unique<Meter>();
    float maximum = 0.0f; // the true-peak meter reads only what could raise it, as in the meters of a bus
    int position = 0;

    for (auto _ : state)
    {
        if (position + block > programmeSamples)
            position = 0;
        const float* right = channels == 2 ? material (kind, 1).data() + position : nullptr;
        if constexpr (std::is_same_v<Meter, ov::TruePeak>)
            maximum = std::max (maximum, meter->process (material (kind, 0).data() + position, right, block, maximum));
        else
            meter->process (material (kind, 0).data() + position, right, block);
        position += block;
    }
    benchmark::DoNotOptimize (maximum);
    state.SetItemsProcessed (state.iterations() * block);
}

// Block size, channels, sample rate, material. Six channels are a 5.1 bus, twelve
// 7.1.4 and sixteen 9.1.6.
void configurations (benchmark::internal::Benchmark* b)
{
    for (const int kind : { programmeMaterial, clippedNoiseMaterial })
        b->Args ({ 512, 2, 48000, kind })->Args ({ 512, 6, 48000, kind })->Args ({ 512, 12, 48000, kind });
    b->Args ({ 512, 16, 48000, programmeMaterial });
    b->Args ({ 64, 2, 48000, programmeMaterial })->Args ({ 512, 1, 48000, programmeMaterial })->Args ({ 512, 2, 22050, programmeMaterial });
}

void meterConfigurations (benchmark::internal::Benchmark* b)
{
    for (const int kind : { programmeMaterial, clippedNoiseMaterial })
        b->Args ({ 512, 2, kind });
    b->Args ({ 64, 2, programmeMaterial })->Args ({ 512, 1, programmeMaterial });
}

/** The same ratios taken in pairs: on a shared machine the speed drifts between one
    benchmark and the next, so each configuration alternates short runs of both (about
    a second of audio each) and the ratio is the median over the pairs. */
void printPairedRatios()
{
    struct Configuration { int block, channels, rate, kind; };
    const Configuration configurations[] = {
        { 512, 2, 48000, programmeMaterial }, { 512, 2, 48000, clippedNoiseMaterial },
        { 512, 6, 48000, programmeMaterial }, { 512, 6, 48000, clippedNoiseMaterial },
        { 512, 12, 48000, programmeMaterial }, { 512, 12, 48000, clippedNoiseMaterial }, { 512, 16, 48000, programmeMaterial },
        { 64, 2, 48000, programmeMaterial }, { 512, 1, 48000, programmeMaterial }, { 512, 2, 22050, programmeMaterial },
    };

    std::cout << "\nThe same, alternating runs of both, median of 31 pairs (block size / channels / rate / material):\n";
    for (const auto& c : configurations)
    {
        OrvaneRun orvane (c.block, c.channels, c.rate, c.kind);
        Libebur128Run reference (c.block, c.channels, c.rate, c.kind);
        const int blocks = c.rate / c.block;
        const auto seconds = [blocks] (auto& run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocks; ++b)
                run.next();
            return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        };

        std::vector<double> ratios;
        for (int pair = 0; pair < 31; ++pair)
            ratios.push_back (seconds (orvane) / seconds (reference));
        std::nth_element (ratios.begin(), ratios.begin() + 15, ratios.end());
        std::cout << "  /" << c.block << "/" << c.channels << "/" << c.rate << "/" << c.kind << ": " << ratios[15] << "\n";
    }
}

/** How often the true-peak meter's fine stage runs: the meters of a bus over the ten
    seconds of each material, played twice (the second time with the maximum known),
    with the maximum alone and with every hop read from the lowest delivery limit as
    the plug-in reads it (for its report's places over the limit). */
void printFineStageRates()
{
    std::cout << "\nTrue-peak fine stage, peaks read per second of audio per channel (48 kHz, 512-sample blocks):\n";
    for (const bool hops : { false, true })
        for (const int kind : { programmeMaterial, clippedNoiseMaterial })
            for (const int channels : { 2, 6, 12 })
            {
                ov::MeterBank meters;
                if (hops)
                    meters.keepHopTruePeaks ((float) ov::lowestTruePeakLimit());
                meters.prepare (48000.0, *ov::layoutWithChannels (channels), 512);
                std::uint64_t firstPass = 0;
                for (int pass = 0; pass < 2; ++pass)
                {
                    for (int position = 0; position + 512 <= programmeSamples; position += 512)
                    {
                        const float* bus[ov::maxChannels];
                        for (int ch = 0; ch < channels; ++ch)
                            bus[ch] = material (kind, ch).data() + position;
                        meters.process (bus, channels, 512);
                    }
                    if (pass == 0)
                        firstPass = meters.truePeakSearches();
                }
                const double seconds = programmeSamples / 48000.0;
                std::cout << "  " << (hops ? "every hop, " : "maximum, ") << (kind == programmeMaterial ? "programme" : "clipped noise") << ", "
                          << channels << " channels: " << (double) firstPass / seconds / channels << " from the start, "
                          << (double) (meters.truePeakSearches() - firstPass) / seconds / channels << " once the maximum is known\n";
            }
}

BENCHMARK (orvaneProcessBlock)->Apply (configurations);
BENCHMARK (libebur128)->Apply (configurations);
BENCHMARK (meterOnly<ov::Loudness>)->Apply (meterConfigurations);
BENCHMARK (meterOnly<ov::TruePeak>)->Apply (meterConfigurations);

// Keeps each run's time per item so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With repetitions, the median stands for the benchmark.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
    }

    void printRatios() const
    {
        std::cout << "\nOrvane processBlock / libebur128, CPU time (block size / channels / rate / material):\n";
        for (const auto& [name, time] : times)
        {
            if (name.rfind ("orvaneProcessBlock", 0) != 0)
                continue;
            const auto args = name.substr (std::string ("orvaneProcessBlock").size());
            // Material: 0, programme; 1, clipped noise.
            const auto reference = times.find ("libebur128" + args);
            if (reference != times.end())
                std::cout << "  " << args << ": " << time / reference->second << "\n";
        }
    }

private:
    std::map<std::string, double> times;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    printPairedRatios();
    printFineStageRates();
    benchmark::Shutdown();
    return 0;
}
