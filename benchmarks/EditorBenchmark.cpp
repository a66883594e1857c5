// The window's cost per frame: one editor step (drain the FIFO, feed and tick every
// panel) plus one full repaint with the software renderer into an image the size
// of the editor, with audio flowing. The reference in the same run is a plain fill
// of the same image, the least any frame of that size costs.

#include "AllocationCounter.h"
#include "editor/Editor.h"
#include "layout/LayoutDocument.h"
#include "dsp/Spectrum.h"
#include "panels/PanelKinds.h"
#include "panels/SpectrumPanel.h"
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <iostream>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int frameSamples = 800; // 1/60 s at 48 kHz

struct Window
{
    ov::Processor processor;
    std::unique_ptr<ov::Editor> editor;
    juce::AudioBuffer<float> audio { 2, frameSamples };
    juce::Image image;
    juce::Random random { 1770 };
    juce::MidiBuffer midi;
    float zoom = 1.0f;

    // The window at a logical size and a zoom in percent: the frame has the size times the zoom.
    Window (const juce::ValueTree& layout, int width, int height, int zoomPercent = 100)
        : zoom ((float) zoomPercent / 100.0f)
    {
        processor.prepareToPlay (rate, frameSamples);
        processor.setLayout (layout, false);
        editor = std::make_unique<ov::Editor> (processor);
        editor->setSize (width, height);
        editor->setZoom (zoomPercent);
        image = juce::Image (juce::Image::RGB, juce::roundToInt (zoom * (float) width), juce::roundToInt (zoom * (float) height), true);
    }

    // A frame's worth of noise through the processor, as the host would deliver it.
    void play()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frameSamples; ++i)
                audio.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (audio, midi);
    }

    void frame()
    {
        editor->step (1.0f / 60.0f);
        repaint();
    }

    void repaint()
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        editor->paintEntireComponent (g, true);
    }
};

void run (benchmark::State& state, Window& window)
{
    for (int i = 0; i < 120; ++i) // two seconds to fill the meters and every cache
    {
        window.play();
        window.frame();
    }

    // Heap allocations of one frame in steady state: the step (analysis), and the
    // repaint (ours and the software renderer's own).
    window.play();
    std::size_t stepAllocations = 0, paintAllocations = 0;
    {
        ov::test::ScopedAllocationCounter counter;
        window.editor->step (1.0f / 60.0f);
        stepAllocations = counter.allocations();
    }
    {
        ov::test::ScopedAllocationCounter counter;
        window.repaint();
        paintAllocations = counter.allocations();
    }
    // Written when nothing is counted: the counters' own map allocates.
    state.counters["step allocs"] = (double) stepAllocations;
    state.counters["paint allocs"] = (double) paintAllocations;

    for (auto _ : state)
    {
        state.PauseTiming();
        window.play();
        state.ResumeTiming();
        window.frame();
    }
}

void defaultLayout (benchmark::State& state)
{
    Window window (ov::layout::defaults(), (int) state.range (0), (int) state.range (1), (int) state.range (2));
    run (state, window);
}

// One panel of every kind, as the add menu sizes them, in automatic rows.
void allKinds (benchmark::State& state)
{
    auto layout = ov::layout::defaults();
    layout.removeAllChildren (nullptr);
    for (const auto& kind : ov::panelKinds())
        layout.appendChild (ov::layout::makePanel (kind.type, kind.defaultWeight), nullptr);
    Window window (layout, (int) state.range (0), (int) state.range (1), (int) state.range (2));
    run (state, window);
}

// Eight levels panels side by side, each a meter of its own: sample peak and RMS, the
// four PPMs, VU, K-14 and the true peak.
void levelMeters (benchmark::State& state)
{
    auto layout = ov::layout::defaults();
    layout.removeAllChildren (nullptr);
    const auto* meter = ov::findOption (ov::PanelType::levels, ov::option::levels::meter);
    for (const char* id : { "sample-peak", "ppm-i-din", "ppm-i-nordic", "ppm-iia", "ppm-iib", "vu", "k14", "true-peak" })
    {
        auto panel = ov::layout::makePanel (ov::PanelType::levels, 1.0);
        ov::layout::writeOption (panel, *meter, meter->ids.indexOf (id));
        layout.appendChild (panel, nullptr);
    }
    Window window (layout, (int) state.range (0), (int) state.range (1), (int) state.range (2));
    run (state, window);
}

// One panel of a kind on its own at the size its kind has in the default window, as
// the window drives it: a frame's audio through the processor, the panel fed and
// ticked, and the panel drawn whole.
void panelKind (benchmark::State& state)
{
    const auto type = (ov::PanelType) state.range (0);
    const float zoom = (float) state.range (1) / 100.0f;
    ov::Processor processor;
    processor.prepareToPlay (rate, frameSamples);
    ov::Context context (processor.meters);
    auto panel = ov::createPanel (context, ov::layout::makePanel (type, 1.0));
    const auto& kind = ov::panelKind (type);
    panel->setBounds (0, 0, juce::roundToInt (kind.contentWidth) + 14, juce::roundToInt (kind.contentHeight) + 33);
    juce::Image image (juce::Image::RGB, juce::roundToInt (zoom * (float) panel->getWidth()), juce::roundToInt (zoom * (float) panel->getHeight()), true);

    juce::AudioBuffer<float> audio (2, frameSamples);
    juce::MidiBuffer midi;
    juce::Random random { 1770 };
    const auto frame = [&]
    {
        context.refresh();
        panel->feed (audio.getArrayOfReadPointers(), 2, frameSamples);
        panel->tick (1.0f / 60.0f);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        panel->paintEntireComponent (g, true);
    };
    const auto play = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frameSamples; ++i)
                audio.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (audio, midi);
    };

    for (int i = 0; i < 120; ++i)
    {
        play();
        frame();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        play();
        state.ResumeTiming();
        frame();
    }
    state.SetLabel (std::to_string (panel->getWidth()) + " x " + std::to_string (panel->getHeight()));
}

// The spectrum alone in a window of 1920 x 700 at its largest FFT (32768), with its
// hold and a frozen curve, the cursor over it: the analyser a mix engineer keeps open.
// The last argument picks the tools: 1 hold, 2 freeze, 4 the cursor, 8 the bars.
void spectrumTools (benchmark::State& state)
{
    auto layout = ov::layout::defaults();
    layout.removeAllChildren (nullptr);
    auto node = ov::layout::makePanel (ov::PanelType::spectrum, 1.0);
    const int tools = (int) state.range (3);
    for (const auto& [key, choice] : { std::pair { ov::option::spectrum::fftSize, 5 }, std::pair { ov::option::spectrum::hold, (tools & 1) != 0 ? 1 : 0 },
                                       std::pair { ov::option::spectrum::freeze, (tools & 2) != 0 ? 1 : 0 } })
        ov::layout::writeOption (node, *ov::findOption (ov::PanelType::spectrum, key), choice);
    if ((tools & 8) != 0) // the third-octave bars
        ov::layout::writeOption (node, *ov::findOption (ov::PanelType::spectrum, ov::option::spectrum::style), 2);
    layout.appendChild (node, nullptr);
    Window window (layout, (int) state.range (0), (int) state.range (1), (int) state.range (2));
    auto& panel = *window.editor->getPanels().front();
    const auto centre = panel.content().getCentre();
    if ((tools & 4) != 0)
        panel.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
                                       juce::Time(), centre, juce::Time(), 1, false));
    run (state, window);
}

void fillReference (benchmark::State& state)
{
    juce::Image image (juce::Image::RGB, (int) state.range (0), (int) state.range (1), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1b1e22));
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

// The spectrum panel's width in the default window: its analysis runs once per tick at that many points.
int defaultSpectrumPoints()
{
    Window window (ov::layout::defaults(), 1280, 260);
    for (const auto& panel : window.editor->getPanels())
        if (dynamic_cast<ov::SpectrumPanel*> (panel.get()) != nullptr)
            return panel->getWidth() - 14;
    return 400;
}

// One analysis of the spectrum panel's default view (8192 points, 1/6-octave averaging).
void spectrumCompute (benchmark::State& state)
{
    ov::Spectrum spectrum;
    juce::Random random { 3342 };
    std::vector<float> left (ov::Spectrum::ringLength), right (ov::Spectrum::ringLength);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextFloat() - 0.5f;
        right[i] = random.nextFloat() - 0.5f;
    }
    spectrum.append (left.data(), right.data(), (int) left.size());

    ov::View view;
    view.order = 13;
    view.smoothOctaves = 1.0f / 6.0f;
    view.slope = 4.5f;
    view.speedMs = 300.0f;
    const int points = defaultSpectrumPoints();
    state.SetLabel (std::to_string (points) + " points");
    // A frame's worth of new audio before each analysis: with none, the analysis has
    // nothing to do and returns at once.
    size_t offset = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        spectrum.append (left.data() + offset, right.data() + offset, frameSamples);
        offset = (offset + frameSamples) % (left.size() - frameSamples);
        state.ResumeTiming();
        spectrum.compute (view, points, 1.0f / 60.0f);
        benchmark::DoNotOptimize (spectrum.db[0].data());
    }
}

// The least that analysis can cost: its two real 8192-point transforms alone.
void fftReference (benchmark::State& state)
{
    juce::dsp::FFT fft (13);
    std::vector<float> work (2 * 8192);
    juce::Random random { 3341 };
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < 8192; ++i)
            work[i] = random.nextFloat() - 0.5f;
        state.ResumeTiming();
        fft.performRealOnlyForwardTransform (work.data(), true);
        fft.performRealOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work.data());
    }
}

// Window sizes are logical; at 200 % the frame has four times the pixels.
BENCHMARK (defaultLayout)->Args ({ 1280, 260, 100 })->Args ({ 1280, 260, 200 })->Args ({ 1920, 1080, 100 })->Unit (benchmark::kMicrosecond);
BENCHMARK (fillReference)->Args ({ 1280, 260 })->Args ({ 2560, 520 })->Args ({ 1920, 1080 })->Unit (benchmark::kMicrosecond);
BENCHMARK (allKinds)->Args ({ 1920, 700, 100 })->Args ({ 1920, 700, 200 })->Unit (benchmark::kMicrosecond);
BENCHMARK (levelMeters)->Args ({ 1920, 700, 100 })->Unit (benchmark::kMicrosecond);
BENCHMARK (fillReference)->Args ({ 1920, 700 })->Args ({ 3840, 1400 })->Unit (benchmark::kMicrosecond);
BENCHMARK (panelKind)->ArgsProduct ({ benchmark::CreateDenseRange (0, (int) ov::panelKinds().size() - 1, 1), { 100, 200 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrumTools)->Args ({ 1920, 700, 100, 7 })->Args ({ 1920, 700, 100, 0 })->Args ({ 1920, 700, 100, 1 })->Args ({ 1920, 700, 100, 2 })->Args ({ 1920, 700, 100, 4 })->Args ({ 1920, 700, 100, 15 })->Args ({ 409, 227, 100, 8 })->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrumCompute)->Unit (benchmark::kMicrosecond);
BENCHMARK (fftReference)->Unit (benchmark::kMicrosecond);

class FrameReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    void printSummary() const
    {
        const auto ms = [this] (const std::string& name) { return times.count (name) != 0 ? times.at (name) / 1000.0 : -1.0; };
        const auto line = [&] (const char* what, const std::string& name, const std::string& reference, const char* unit)
        {
            if (ms (name) > 0.0 && ms (reference) > 0.0)
                std::cout << what << ms (name) << " ms (" << ms (name) / ms (reference) << " x " << unit << ")\n";
        };

        std::cout << "\n";
        line ("Default layout at 1280 x 260, one step + full repaint: ", "defaultLayout/1280/260/100", "fillReference/1280/260", "a plain fill of the frame");
        line ("  at 200 % zoom: ", "defaultLayout/1280/260/200", "defaultLayout/1280/260/100", "the same at 100 %");
        line ("Default layout at 1920 x 1080: ", "defaultLayout/1920/1080/100", "fillReference/1920/1080", "a plain fill of the frame");
        line ("Every kind at 1920 x 700, one step + full repaint: ", "allKinds/1920/700/100", "fillReference/1920/700", "a plain fill of the frame");
        line ("Eight levels panels, a meter each, at 1920 x 700: ", "levelMeters/1920/700/100", "fillReference/1920/700", "a plain fill of the frame");
        line ("  at 200 % zoom: ", "allKinds/1920/700/200", "allKinds/1920/700/100", "the same at 100 %");
        line ("One spectrum analysis at the default width: ", "spectrumCompute", "fftReference", "its two FFTs alone");
        line ("The spectrum alone at 1920 x 700, FFT 32768, hold, freeze and cursor: ", "spectrumTools/1920/700/100/7", "fillReference/1920/700",
              "a plain fill of the frame");

        // Each kind alone at its size in the default window, at 100 and 200 %.
        for (const char* zoom : { "/100", "/200" })
            for (int type = 0; type < (int) ov::panelKinds().size(); ++type)
                if (const double kind = ms ("panelKind/" + std::to_string (type) + zoom); kind > 0.0)
                    std::cout << "  " << ov::panelName ((ov::PanelType) type) << " at " << (zoom + 1) << " %: " << kind << " ms\n";
    }

private:
    std::map<std::string, double> times;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
