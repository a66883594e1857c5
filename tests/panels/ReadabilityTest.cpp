// Every panel kind at every size a user can give it: the text it lays out stays
// inside its content, never overlaps, shows numbers whole, and grows with the panel.
#include "PanelTest.h"

#include "theme/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::test;

namespace
{
// From a sliver in the smallest window, through the default, to a panel filling a
// large screen (panel sizes, frame included).
const juce::Point<int> sizes[] = {
    { 30, 88 }, { 60, 218 }, { 100, 88 }, { 140, 130 }, { 210, 218 }, { 420, 260 },
    { 800, 400 }, { 1600, 800 }, { 2400, 1200 },
};

// For each kind, option sets that change what is laid out (keys and choices as stored).
struct Variant
{
    PanelType type;
    std::vector<std::pair<const char*, int>> options;
    bool stereo = true;
    int channels = 2;    // 6 or 8: a surround bus
    bool paused = false; // the measurement held
};

std::vector<Variant> variants()
{
    return {
        { PanelType::loudness, {} },
        { PanelType::loudness, { { "a", 2 }, { "b", 0 } } }, // integrated, no target
        { PanelType::loudness, { { "a", 1 }, { "b", 3 } } },
        { PanelType::loudness, { { option::loudness::standard, 1 } } },              // EBU R 128: its band and verdicts
        { PanelType::loudness, { { "a", 2 }, { option::loudness::standard, 3 } }, true, 2, true }, // ATSC A/85, paused
        { PanelType::loudness, { { option::loudness::scale, 1 }, { option::loudness::units, 1 }, { option::loudness::standard, 1 } } }, // EBU +9 in LU
        { PanelType::loudness, { { option::loudness::scale, 2 } } },                                  // EBU +18 in LUFS
        { PanelType::levels, {} },
        { PanelType::levels, { { "b", 1 }, { "c", 2 } } }, // LED bars, 24 dB
        { PanelType::levels, {}, false },                   // mono
        { PanelType::levels, {}, true, 6 },                 // 5.1, a bar and a name per channel
        { PanelType::levels, { { "c", 2 } }, true, 8 },     // 7.1
        { PanelType::levels, { { option::levels::meter, 3 } } },                        // PPM IIa: marks
        { PanelType::levels, { { option::levels::meter, 1 }, { "b", 1 } }, true, 6 },   // PPM I (DIN), 5.1
        { PanelType::levels, { { option::levels::meter, 2 } }, false },                 // PPM I (Nordic), mono
        { PanelType::levels, { { option::levels::meter, 5 }, { option::levels::alignment, 1 } } }, // VU at -20 dBFS
        { PanelType::levels, { { option::levels::meter, 7 } }, true, 8 },               // K-14, 7.1
        { PanelType::levels, { { option::levels::meter, 9 } } },                        // true peak
        { PanelType::loudnessHistory, {} },
        { PanelType::loudnessHistory, { { "a", 3 } } },
        { PanelType::spectrum, {} },
        { PanelType::spectrum, { { "a", 2 } } }, // bars
        { PanelType::spectrum, { { "a", 3 } } }, // LED bars
        { PanelType::spectrogram, {} },
        { PanelType::spectrogram, { { "a", 1 } } },
        { PanelType::stereo, {} },
        { PanelType::stereo, { { "a", 2 } } }, // flower
        { PanelType::stereo, { { "c", 1 } } }, // no correlation meter
        { PanelType::waveform, {} },
        { PanelType::oscilloscope, {} },
        { PanelType::loudnessHistogram, {} },
        { PanelType::loudnessHistogram, { { option::histogram::blocks, 1 } } },
    };
}

struct Readability : PanelTest
{
    void SetUp() override
    {
        // Real readings everywhere: loudness, range and true peak after 12 s of programme.
        prepare (processor, 48000.0, true);
        play (processor, toneDb (-19.0, 12.0, 48000.0), 512);
    }

    std::unique_ptr<Panel> panelOf (const Variant& v, juce::Point<int> size)
    {
        ctx.stereo = v.stereo;
        ctx.channels = v.channels;
        processor.setPaused (v.paused);
        ctx.readings = processor.meters.readings();
        auto node = ov::layout::makePanel (v.type, 1.0);
        for (const auto& [key, value] : v.options)
            setOption (node, key, value);
        auto panel = createPanel (ctx, node);
        panel->setBounds (0, 0, size.x, size.y);

        // A second of a tone in noise, as the editor's timer would hand it over.
        auto programme = sine (997.0, 0.3, 48000.0, 48000);
        const auto hiss = noise (0.2, 48000);
        for (size_t i = 0; i < programme.left.size(); ++i)
        {
            programme.left[i] += hiss.left[i];
            programme.right[i] += hiss.right[i];
        }
        const float* surround[maxChannels] {};
        for (int c = 0; c < v.channels - 2; ++c)
            surround[c] = c % 2 == 0 ? programme.left.data() : hiss.right.data();
        for (int i = 0; i < 60; ++i)
        {
            const float* block[maxChannels] { programme.left.data() + i * 800, programme.right.data() + i * 800 };
            for (int c = 0; c < v.channels - 2; ++c)
                block[c + 2] = surround[c] + i * 800;
            panel->feed (block, std::max (v.channels, 2), 800);
            panel->tick (1.0f / 60.0f);
        }
        return panel;
    }

    static juce::String describe (const Variant& v, juce::Point<int> size)
    {
        juce::String s = panelName (v.type) + " " + juce::String (size.x) + "x" + juce::String (size.y);
        for (const auto& [key, value] : v.options)
            s << " " << key << "=" << value;
        return s + (v.stereo ? "" : " mono") + (v.channels > 2 ? " " + juce::String (v.channels) + " channels" : "")
               + (v.paused ? " paused" : "");
    }
};

bool shows (const Panel& panel, const juce::String& part)
{
    for (const auto& item : panel.textBoxes())
        if (item.text.contains (part))
            return true;
    return false;
}
} // namespace

TEST_F (Readability, TextStaysInsideNeverOverlapsAndNumbersAreWhole)
{
    for (const auto& variant : variants())
    {
        for (const auto size : sizes)
        {
            SCOPED_TRACE (describe (variant, size).toStdString());
            auto panel = panelOf (variant, size);
            snapshot (*panel);

            const auto area = panel->content();
            const auto& boxes = panel->textBoxes();
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const auto& item = boxes[i];
                SCOPED_TRACE (item.text.toStdString());
                EXPECT_TRUE (area.expanded (0.5f).contains (item.box)) << "outside the content";
                EXPECT_LE (theme::stringWidth (item.font, item.text), item.box.getWidth() + 0.5f) << "cut";
                EXPECT_LE (item.font.getHeight(), item.box.getHeight() + 0.5f) << "cut";
                EXPECT_GE (item.font.getHeight(), 6.5f) << "too small to read";
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE (item.box.reduced (0.25f).intersects (boxes[j].box.reduced (0.25f)))
                        << "overlaps " << boxes[j].text;
            }
        }
    }
}

TEST_F (Readability, TheMainReadingsShowAtTheDefaultSizeAndGrowWithThePanel)
{
    struct Case
    {
        PanelType type;
        juce::Point<int> size;                 // the kind's panel in the default window
        std::vector<const char*> texts;        // what must be shown there
    };
    const Case cases[] = {
        { PanelType::loudness, { 204, 218 }, { "-1", "LUFS S", "MOM", "SHORT", "INT", "LRA", "TP MAX", "PLR" } },
        { PanelType::levels, { 98, 218 }, { "MAX PK", "0", "-12", "-48" } },
        { PanelType::loudnessHistory, { 284, 218 }, { "I -1", "MIN", "-12", "-36" } },
        { PanelType::spectrum, { 409, 218 }, { "100", "1k", "10k" } },
        { PanelType::spectrogram, { 355, 218 }, { "100", "1k", "10k" } },
        { PanelType::stereo, { 178, 218 }, { "L", "R", "M", "+1", "-1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (panelName (c.type).toStdString());
        auto small = panelOf ({ c.type, {} }, c.size);
        snapshot (*small);
        EXPECT_FLOAT_EQ (small->scale(), 1.0f);
        for (const auto* expected : c.texts)
            EXPECT_TRUE (shows (*small, expected)) << expected;

        // The same panel filling a large screen: the same texts, at least twice the size.
        auto large = panelOf ({ c.type, {} }, { 1600, 800 });
        snapshot (*large);
        EXPECT_GE (large->scale(), 2.0f);
        ASSERT_FALSE (large->textBoxes().empty());
        EXPECT_GE (large->textBoxes().front().font.getHeight(), 2.0f * small->textBoxes().front().font.getHeight() - 0.5f);
    }
}

TEST_F (Readability, TitlesDropTheSubtitleBeforeShorteningTheName)
{
    const auto font = theme::caption (9.5f);
    const auto full = Panel::titleText ("Levels", "Peak + RMS", font, 400.0f);
    EXPECT_TRUE (full.startsWith ("LEVELS")) << full;
    EXPECT_TRUE (full.endsWith ("PEAK + RMS")) << full;
    EXPECT_EQ (Panel::titleText ("Levels", "Peak + RMS", font, theme::stringWidth (font, full) - 1.0f), "LEVELS");
    EXPECT_EQ (Panel::titleText ("Levels", "", font, 400.0f), "LEVELS");
}

TEST_F (Readability, PictureSheetOfEveryKindAtEverySize)
{
    // One sheet per kind: the sizes side by side, up to the large-screen panel.
    for (const auto type : { PanelType::loudness, PanelType::levels, PanelType::loudnessHistory, PanelType::spectrum,
                             PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope })
    {
        int width = 0, height = 0;
        std::vector<std::unique_ptr<Panel>> panels;
        for (const auto size : sizes)
        {
            if (size.x > 1600)
                continue;
            panels.push_back (panelOf ({ type, {} }, size));
            width += size.x + 8;
            height = std::max (height, size.y);
        }

        juce::Image sheet (juce::Image::ARGB, width, height, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff0b0b0c));
        int x = 0;
        for (const auto& panel : panels)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, 0);
            panel->paintEntireComponent (g, true);
            x += panel->getWidth() + 8;
        }
        writePng (sheet, "readability-" + panelName (type).toLowerCase().replace (" ", "-") + ".png");
    }
}

TEST_F (Readability, PicturesOverTimeSurviveANewWidth)
{
    // Arranging the window (a divider, another row count, a resize) keeps what the
    // waveform and the spectrogram have drawn; the new width shows the same history.
    for (const auto type : { PanelType::waveform, PanelType::spectrogram })
    {
        SCOPED_TRACE (panelName (type).toStdString());
        auto panel = panelOf ({ type, {} }, { 420, 240 });
        const auto before = snapshot (*panel);
        const int drawn = brightPixels (before, { 7, 19, 406, 211 }, 2);
        ASSERT_GT (drawn, 100);

        for (const int width : { 300, 560 })
        {
            panel->setBounds (0, 0, width, 240);
            panel->feed (nullptr, 0, 0);
            panel->tick (1.0f / 60.0f);
            const int kept = brightPixels (snapshot (*panel), { 7, 19, width - 14, 211 }, 2);
            EXPECT_GT (kept, drawn * (width - 14) / 406 / 2) << width;
        }
    }
}
