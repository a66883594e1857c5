// orvane-measure run as a separate process on files written here.
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using namespace ov::test;

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

Run runMeasure (const juce::StringArray& args)
{
    juce::StringArray command { ORVANE_MEASURE_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

class MeasureTool : public testing::Test
{
protected:
    juce::TemporaryFile dir { "orvane-measure" };

    void SetUp() override { ASSERT_TRUE (dir.getFile().createDirectory()); }
    void TearDown() override { dir.getFile().deleteRecursively(); }

    juce::File writeWav (const char* name, const std::vector<std::vector<float>>& channels, double rate, int bits)
    {
        const auto file = dir.getFile().getChildFile (name);
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();

        const int length = channels.empty() ? 0 : (int) channels[0].size();
        juce::AudioBuffer<float> buffer ((int) channels.size(), length);
        for (size_t ch = 0; ch < channels.size(); ++ch)
            buffer.copyFrom ((int) ch, 0, channels[ch].data(), length);
        if (length > 0)
            writer->writeFromAudioSampleBuffer (buffer, 0, length);
        return file;
    }
};
} // namespace

TEST_F (MeasureTool, JsonOfAKnownFile)
{
    const auto tone = toneDb (-23.0, 20.0, 48000.0);
    const auto file = writeWav ("tone.wav", { tone.left, tone.right }, 48000.0, 32);

    const auto run = runMeasure ({ "--json", file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto json = juce::JSON::parse (run.output);
    ASSERT_TRUE (json.isObject()) << run.output;
    EXPECT_EQ (json["file"].toString(), file.getFullPathName());
    EXPECT_EQ ((int) json["sampleRate"], 48000);
    EXPECT_EQ ((int) json["channels"], 2);
    EXPECT_EQ ((double) json["seconds"], 20.0);
    EXPECT_EQ ((double) json["integrated"], -23.0);
    EXPECT_EQ ((double) json["loudnessRange"], 0.0);
    EXPECT_EQ ((double) json["momentaryMax"], -23.0);
    EXPECT_EQ ((double) json["shortTermMax"], -23.0);
    EXPECT_EQ ((double) json["truePeakMax"], -23.0);
    EXPECT_EQ ((double) json["momentary"], -23.0);
    EXPECT_EQ ((double) json["shortTerm"], -23.0);
}

TEST_F (MeasureTool, ShortMonoFileHasNullsWhereMetersHaveNoValue)
{
    // 16-bit mono at 44.1 kHz, one second: momentary but no short-term loudness yet.
    const auto tone = sine (1000.0, 0.5, 44100.0, 44100, 0.0, false);
    const auto file = writeWav ("short.wav", { tone.left }, 44100.0, 16);
    const auto hops = dir.getFile().getChildFile ("hops.csv");

    const auto run = runMeasure ({ file.getFullPathName(), "--json", "--hops", hops.getFullPathName(), "--block", "1000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_EQ ((int) json["channels"], 1);
    EXPECT_TRUE (json["shortTerm"].isVoid()) << run.output;
    EXPECT_TRUE (json["shortTermMax"].isVoid());
    EXPECT_FALSE (json["momentary"].isVoid());

    juce::StringArray lines;
    lines.addLines (hops.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 11);
    EXPECT_EQ (lines[0], "time,momentary,shortTerm");
    EXPECT_EQ (lines[1], "0.100,,");
    EXPECT_TRUE (lines[4].startsWith ("0.400,-")) << lines[4];
    EXPECT_TRUE (lines[10].startsWith ("1.000,-") && lines[10].endsWith (",")) << lines[10];
}

TEST_F (MeasureTool, DemoProgrammeHasEveryFigure)
{
    const auto run = runMeasure ({ "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_TRUE (json["file"].isVoid());
    EXPECT_EQ ((double) json["seconds"], 30.0);
    for (const char* key : { "integrated", "momentaryMax", "shortTermMax", "truePeakMax", "momentary", "shortTerm" })
        EXPECT_TRUE (json[key].isDouble() || json[key].isInt()) << key << ": " << run.output;
    EXPECT_GT ((double) json["loudnessRange"], 3.0);

    const auto table = runMeasure ({});
    EXPECT_EQ (table.exitCode, 0);
    EXPECT_TRUE (table.output.contains ("Integrated")) << table.output;
}

TEST_F (MeasureTool, InterruptedRecordingsAreMeasuredAsFarAsTheyGo)
{
    // Two seconds written, but the file cut after one second, or its header left
    // claiming the largest possible data chunk as streaming recorders do.
    const auto tone = toneDb (-20.0, 2.0, 48000.0);
    const struct { const char* name; bool truncate; } cases[] = { { "cut.wav", true }, { "streamed.wav", false } };

    for (const auto& c : cases)
    {
        const auto file = writeWav (c.name, { tone.left, tone.right }, 48000.0, 16);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto dataSize = (size_t) 2 * 48000 * 2 * 2; // 2 s, 2 channels, 2 bytes
        const auto dataStart = bytes.getSize() - dataSize;
        ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + dataStart - 8, 4), "data");

        if (c.truncate)
            bytes.setSize (dataStart + dataSize / 2);
        else
            bytes.copyFrom ("\xff\xff\xff\xff", (int) dataStart - 4, 4);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto run = runMeasure ({ "--json", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto json = juce::JSON::parse (run.output);
        EXPECT_EQ ((double) json["seconds"], c.truncate ? 1.0 : 2.0) << c.name;
        EXPECT_EQ ((double) json["momentary"], -20.0) << c.name;
    }
}

TEST_F (MeasureTool, BadInputIsReportedInOneLine)
{
    const auto text = dir.getFile().getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples");
    const auto surround = writeWav ("surround.wav", std::vector<std::vector<float>> (6, std::vector<float> (100, 0.1f)), 48000.0, 24);
    const auto empty = writeWav ("empty.wav", { {}, {} }, 48000.0, 16);
    const auto slow = writeWav ("slow.wav", { std::vector<float> (100, 0.1f) }, 4000.0, 16);
    const auto missing = dir.getFile().getChildFile ("missing.wav");

    const struct { juce::File file; const char* reason; } cases[] = {
        { missing, "no such file" },
        { dir.getFile(), "directory" },
        { text, "not a WAV file" },
        { surround, "6 channels" },
        { empty, "no audio samples" },
        { slow, "sample rate" },
    };

    for (const auto& c : cases)
    {
        const auto run = runMeasure ({ c.file.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.reason;
        EXPECT_TRUE (run.output.contains (c.file.getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
    }
}

TEST_F (MeasureTool, WrongOptionsGiveTheUsage)
{
    const juce::StringArray cases[] = { { "--bogus" }, { "--block" }, { "--block", "0" }, { "--block", "65537" },
                                        { "--block", "12x" }, { "--hops" }, { "a.wav", "b.wav" }, { "--png" },
                                        { "--png", "a.png", "--size", "400x300" }, { "--png", "a.png", "--size", "800" },
                                        { "--png", "a.png", "--size", "800x1601" }, { "--layout", "l.xml" },
                                        { "--size", "800x300" }, { "--zoom", "150" }, { "--png", "a.png", "--zoom", "120" },
                                        { "--png", "a.png", "--zoom", "250" } };
    for (const auto& args : cases)
    {
        const auto run = runMeasure (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("usage: orvane-measure")) << args.joinIntoString (" ");
    }

    const auto help = runMeasure ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("usage: orvane-measure"));
}

TEST_F (MeasureTool, DrawsTheWindowAsItLooksAtTheEnd)
{
    const auto tone = toneDb (-18.0, 2.0, 48000.0);
    const auto file = writeWav ("tone.wav", { tone.left, tone.right }, 48000.0, 24);
    const auto png = dir.getFile().getChildFile ("window.png");

    const auto readPng = [&png]
    {
        juce::FileInputStream in (png);
        return juce::PNGImageFormat().decodeImage (in);
    };

    // The stored default layout at its own size.
    auto run = runMeasure ({ "--png", png.getFullPathName(), file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Integrated")) << "the report is still printed";
    auto image = readPng();
    EXPECT_EQ (image.getWidth(), 1280);
    EXPECT_EQ (image.getHeight(), 260);

    // A saved layout, repaired like a restored state, at a given size.
    const auto layout = dir.getFile().getChildFile ("layout.xml");
    layout.replaceWithText ("<Orvane palette=\"42\" rows=\"1\" w=\"900\" h=\"300\">"
                            "<Panel type=\"0\" weight=\"1\" a=\"2\"/><Panel type=\"1\" weight=\"99\"/></Orvane>");
    run = runMeasure ({ "--png", png.getFullPathName(), "--layout", layout.getFullPathName(), file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    image = readPng();
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 300);

    run = runMeasure ({ "--png", png.getFullPathName(), "--layout", layout.getFullPathName(), "--size", "640x480", file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    image = readPng();
    EXPECT_EQ (image.getWidth(), 640);
    EXPECT_EQ (image.getHeight(), 480);

    // At a zoom, from the option or stored in the layout: the window's size times the zoom.
    run = runMeasure ({ "--png", png.getFullPathName(), "--layout", layout.getFullPathName(), "--zoom", "200", file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    image = readPng();
    EXPECT_EQ (image.getWidth(), 1800);
    EXPECT_EQ (image.getHeight(), 600);

    layout.replaceWithText ("<Orvane w=\"800\" h=\"300\" zoom=\"150\"><Panel type=\"0\" weight=\"1\"/></Orvane>");
    run = runMeasure ({ "--png", png.getFullPathName(), "--layout", layout.getFullPathName(), file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    image = readPng();
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 450);

    // A layout file that is not a document stops the run before any audio plays.
    const auto junk = dir.getFile().getChildFile ("junk.xml");
    junk.replaceWithText ("panels: levels, loudness");
    run = runMeasure ({ "--png", png.getFullPathName(), "--layout", junk.getFullPathName(), file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("not an XML document")) << run.output;

    run = runMeasure ({ "--png", dir.getFile().getChildFile ("no/such/folder/x.png").getFullPathName(), file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("cannot write the picture")) << run.output;
}
