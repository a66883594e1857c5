// orvane-measure run as a separate process on files written here.
#include "Chromium.h"
#include "TestSignals.h"
#include "dsp/ChannelLayouts.h"
#include "dsp/DeliveryStandards.h"
#include "dsp/ProgrammeMeters.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>
#include <sndfile.h>

#include <cstring>
#include <map>

using namespace ov::test;

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

// The tool with nothing on standard input, whatever the test runner has there.
Run runMeasure (const juce::StringArray& args)
{
    juce::StringArray command { "/bin/sh", "-c", "exec \"$0\" \"$@\" < /dev/null", ORVANE_MEASURE_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// A command through the shell, for pipes and redirections; only standard output is
// kept (the command redirects standard error where it wants it).
Run runShell (const juce::String& command)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }, juce::ChildProcess::wantStdOut))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName() + "'";
}

juce::StringArray lines (const juce::String& text)
{
    juce::StringArray out;
    out.addLines (text.trimEnd());
    return out;
}

// Little-endian bytes for hand-made WAV files.
void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

struct WavFields
{
    int tag = 1, channels = 2, bits = 16, containerBytes = 2;
    juce::uint32 rate = 48000;
    std::optional<juce::uint32> riffSize, dataSize; // as written; default: the true sizes
    bool formatAfterData = false;
    bool withData = true;
    std::optional<juce::uint32> channelMask; // written as WAVE_FORMAT_EXTENSIBLE with this mask
};

// A WAV file written byte by byte: a 997 Hz sine at -12 dBFS for 1 s, in 16- or
// 24-bit words holding the given number of significant bits.
juce::MemoryBlock handMadeWav (const WavFields& f)
{
    juce::MemoryOutputStream samples;
    const int frames = (int) std::min<juce::uint32> (f.rate, 192000); // a second (at most 192000 frames)
    for (int k = 0; k < frames; ++k)
        for (int ch = 0; ch < f.channels; ++ch)
        {
            const double v = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * k / f.rate);
            const int full = f.containerBytes * 8;
            auto word = (int) std::lround (v * ((1 << (full - 1)) - 1));
            word &= ~((1 << (full - f.bits)) - 1); // the unused low bits are zero
            for (int b = 0; b < f.containerBytes; ++b)
                samples.writeByte ((char) ((word >> (8 * b)) & 0xff));
        }

    juce::MemoryOutputStream fmt;
    put16 (fmt, f.channelMask ? 0xFFFE : f.tag);
    put16 (fmt, f.channels);
    put32 (fmt, f.rate);
    put32 (fmt, f.rate * (juce::uint32) (f.channels * f.containerBytes));
    put16 (fmt, f.channels * f.containerBytes);
    put16 (fmt, f.channelMask ? f.containerBytes * 8 : f.bits);
    if (f.channelMask)
    {
        put16 (fmt, 22);
        put16 (fmt, f.bits);
        put32 (fmt, *f.channelMask);
        put16 (fmt, f.tag); // the subformat GUID: the tag, then KSDATAFORMAT's fixed tail
        fmt.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }

    juce::MemoryOutputStream fmtChunk, dataChunk;
    fmtChunk.write ("fmt ", 4);
    put32 (fmtChunk, (juce::uint32) fmt.getDataSize());
    fmtChunk << fmt.getMemoryBlock();
    dataChunk.write ("data", 4);
    put32 (dataChunk, f.dataSize.value_or ((juce::uint32) samples.getDataSize()));
    dataChunk << samples.getMemoryBlock();

    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    if (f.formatAfterData && f.withData)
        body << dataChunk.getMemoryBlock();
    body << fmtChunk.getMemoryBlock();
    if (! f.formatAfterData && f.withData)
        body << dataChunk.getMemoryBlock();

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    put32 (file, f.riffSize.value_or ((juce::uint32) body.getDataSize()));
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// What libebur128 reads from the audio libsndfile decodes from a file.
struct Reference
{
    double integrated = 0.0, range = 0.0, truePeakDb = 0.0;
};

Reference referenceFor (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    EXPECT_NE (sf, nullptr) << file.getFullPathName();
    auto* state = ebur128_init ((unsigned) info.channels, (unsigned long) info.samplerate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> block (4096 * (size_t) info.channels);
    for (sf_count_t n; (n = sf_readf_float (sf, block.data(), 4096)) > 0;)
        ebur128_add_frames_float (state, block.data(), (size_t) n);
    sf_close (sf);

    Reference r;
    ebur128_loudness_global (state, &r.integrated);
    ebur128_loudness_range (state, &r.range);
    double peak = 0.0;
    for (unsigned ch = 0; ch < (unsigned) info.channels; ++ch)
    {
        double p = 0.0;
        ebur128_true_peak (state, ch, &p);
        peak = std::max (peak, p);
    }
    r.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return r;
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

    juce::File writeBytes (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = dir.getFile().getChildFile (name);
        EXPECT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // A file in any format libsndfile writes.
    juce::File writeWithLibsndfile (const char* name, const Signal& signal, int rate, int format)
    {
        const auto file = dir.getFile().getChildFile (name);
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = signal.stereo() ? 2 : 1;
        info.format = format;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        EXPECT_NE (sf, nullptr) << name << ": " << sf_strerror (nullptr);
        if (sf == nullptr)
            return file;
        std::vector<float> interleaved;
        for (int k = 0; k < signal.size(); ++k)
        {
            interleaved.push_back (signal.left[(size_t) k]);
            if (signal.stereo())
                interleaved.push_back (signal.right[(size_t) k]);
        }
        sf_writef_float (sf, interleaved.data(), signal.size());
        sf_close (sf);
        return file;
    }

    // A file of any number of channels, with libsndfile's channel map (SF_CHANNEL_MAP_*
    // per channel) when one is given.
    juce::File writeChannels (const char* name, const Channels& channels, int rate, int format, const std::vector<int>& map = {})
    {
        const auto file = dir.getFile().getChildFile (name);
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = (int) channels.size();
        info.format = format;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        EXPECT_NE (sf, nullptr) << name << ": " << sf_strerror (nullptr);
        if (sf == nullptr)
            return file;
        if (! map.empty())
            EXPECT_EQ (sf_command (sf, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*> (map.data()), (int) (map.size() * sizeof (int))), SF_TRUE) << name;
        std::vector<float> interleaved;
        for (size_t k = 0; k < channels[0].size(); ++k)
            for (const auto& c : channels)
                interleaved.push_back (c[k]);
        sf_writef_float (sf, interleaved.data(), (sf_count_t) channels[0].size());
        sf_close (sf);
        return file;
    }

    // Puts a channel layout chunk (Core Audio's: a tag, a bitmap, and a description per
    // label) before the samples of a CAF or AIFF file libsndfile wrote without one.
    static void addLayoutChunk (const juce::File& file, juce::uint32 tag, juce::uint32 bitmap, const std::vector<juce::uint32>& labels)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto* data = static_cast<const char*> (bytes.getData());
        const bool caf = std::memcmp (data, "caff", 4) == 0;

        juce::MemoryOutputStream layout;
        layout.writeIntBigEndian ((int) tag);
        layout.writeIntBigEndian ((int) bitmap);
        layout.writeIntBigEndian ((int) labels.size());
        for (const auto label : labels)
        {
            layout.writeIntBigEndian ((int) label);
            for (int field = 0; field < 4; ++field) // flags and three coordinates
                layout.writeIntBigEndian (0);
        }

        juce::MemoryOutputStream chunk;
        chunk.write (caf ? "chan" : "CHAN", 4);
        if (caf)
            chunk.writeInt64BigEndian ((juce::int64) layout.getDataSize());
        else
            chunk.writeIntBigEndian ((int) layout.getDataSize());
        chunk << layout.getMemoryBlock();

        // CAF: the header's 8 bytes, then chunks of a 64-bit size; AIFF: FORM, a 32-bit
        // size and the form type, then chunks of a 32-bit size, padded to even.
        size_t at = caf ? 8 : 12;
        const char* samples = caf ? "data" : "SSND";
        while (at + 12 <= bytes.getSize() && std::memcmp (data + at, samples, 4) != 0)
        {
            juce::MemoryInputStream size (data + at + 4, 8, false);
            const auto length = caf ? (size_t) size.readInt64BigEndian() : (size_t) (juce::uint32) size.readIntBigEndian();
            at += (caf ? 12 : 8) + length + (caf ? 0 : (length & 1));
        }
        ASSERT_LT (at, bytes.getSize()) << file.getFileName() << ": no samples found";
        bytes.insert (chunk.getData(), chunk.getDataSize(), at);
        if (! caf)
        {
            const auto formSize = (juce::uint32) (bytes.getSize() - 8);
            juce::MemoryOutputStream size;
            size.writeIntBigEndian ((int) formSize);
            bytes.copyFrom (size.getData(), 4, 4);
        }
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
};


// A programme with loud and quiet passages, so that every figure has something to read.
Signal programmeWithDynamics (double rate)
{
    auto s = noise (0.05, (int) rate * 4, 11);
    s.append (sine (440.0, 0.5, rate, (int) rate * 3));
    s.append (noise (0.3, (int) rate * 3, 12));
    return s;
}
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
    const auto run = runMeasure ({ "--json", "--demo" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_TRUE (json["file"].isVoid());
    EXPECT_EQ ((double) json["seconds"], 30.0);
    for (const char* key : { "integrated", "momentaryMax", "shortTermMax", "truePeakMax", "momentary", "shortTerm" })
        EXPECT_TRUE (json[key].isDouble() || json[key].isInt()) << key << ": " << run.output;
    EXPECT_GT ((double) json["loudnessRange"], 3.0);

    const auto table = runMeasure ({ "--demo" });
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

TEST_F (MeasureTool, BadInputIsReportedInOneLineWithItsOwnReason)
{
    const auto text = dir.getFile().getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples");
    const Channels four (4, std::vector<float> (100, 0.1f)), six (6, std::vector<float> (100, 0.1f));
    const auto wavex = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    const auto quad = writeChannels ("quad.wav", four, 48000, wavex,
                                     { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT });
    const auto withHeight = writeChannels ("height.wav", six, 48000, wavex,
                                           { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                                             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_TOP_CENTER });
    const auto emptyData = writeWav ("empty.wav", { {}, {} }, 48000.0, 16);
    const auto slow = writeWav ("slow.wav", { std::vector<float> (100, 0.1f) }, 4000.0, 16);
    const auto missing = dir.getFile().getChildFile ("missing.wav");
    const auto zeroBytes = writeBytes ("zero.flac", {});
    WavFields mp3InWav;
    mp3InWav.tag = 0x55;
    WavFields noChannels;
    noChannels.channels = 0;
    WavFields noData;
    noData.withData = false;
    WavFields absurdRate;
    absurdRate.rate = 0xFFFFFFFFu;

    const juce::String layouts (ov::layoutNamesInWords());
    const struct { juce::File file; juce::String reason; } cases[] = {
        { missing, "no such file" },
        { dir.getFile(), "is a directory" },
        { text, "is not an audio file" },
        { zeroBytes, "is empty" },
        { writeChannels ("four.flac", four, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "has 4 channels and does not say which speakers they feed" },
        { quad, "has channels L R Lrs Rrs; Orvane measures " + layouts },
        { withHeight, "feeds a speaker with channel 6 of 6 that none of " + layouts + " has" },
        { writeChannels ("seventeen.wav", Channels (17, std::vector<float> (100, 0.1f)), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT),
          "has 17 channels; Orvane measures " + layouts },
        { emptyData, "has an empty data chunk" },
        { writeBytes ("nodata.wav", handMadeWav (noData)), "is a WAV file without a data chunk" },
        { slow, "has a sample rate of 4000 Hz" },
        { writeBytes ("absurd-rate.wav", handMadeWav (absurdRate)), "has a sample rate of 4294967295 Hz" },
        { writeBytes ("mp3.wav", handMadeWav (mp3InWav)), "uses the WAV encoding MPEG Layer III (format tag 0x0055)" },
        { writeBytes ("nochannels.wav", handMadeWav (noChannels)), "has no channels" },
    };

    for (const auto& c : cases)
    {
        const auto run = runMeasure ({ c.file.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.reason;
        EXPECT_TRUE (run.output.contains (c.file.getFullPathName() + ": " + c.reason)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
    }
}

TEST_F (MeasureTool, SurroundFilesPlayInTheOrderTheyDeclare)
{
    // Tech 3341 case 6 (L and R -28, C -24, surrounds -30 dBFS: -23.0 LUFS) with the LFE
    // at full scale, which counts only if a channel lands in the wrong place.
    using M = std::vector<int>;
    const double rate = 48000.0;
    // 7.x: the sides (1.41) at -33.01 and the rears (1.0) at -31.52 carry what two
    // surrounds at -30 do, and read 0.5 LU off if sides and rears change places.
    const double side = -30.0 - 10.0 * std::log10 (2.0);
    const double rear = -30.0 + 10.0 * std::log10 (1.41 / 2.0);
    const auto wavex = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    const struct { const char* name; std::vector<double> dbfs; int format; M map; const char* layout; } cases[] = {
        { "51.wav", { -28, -28, -24, 0, -30, -30 }, wavex,
          M { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT }, "5.1" },
        { "51-sides.wav", { -28, -28, -24, 0, -30, -30 }, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
          M { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT }, "5.1" },
        { "50.wav", { -28, -28, -24, -30, -30 }, wavex,
          M { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT }, "5.0" },
        { "71.wav", { -28, -28, -24, 0, rear, rear, side, side }, wavex,
          M { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
              SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT }, "7.1" },
    };

    for (const auto& c : cases)
    {
        const auto file = writeChannels (c.name, tonesDb (c.dbfs, 12.0, rate), (int) rate, c.format, c.map);
        const auto run = runMeasure ({ "--json", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.output;
        const auto json = juce::JSON::parse (run.output);
        EXPECT_EQ ((int) json["channels"], (int) c.dbfs.size()) << c.name;
        EXPECT_NEAR ((double) json["integrated"], -23.0, 0.1) << c.name;
        // The LFE's full-scale sine sets the true peak: every channel is looked at.
        const bool loudLfe = std::find (c.dbfs.begin(), c.dbfs.end(), 0.0) != c.dbfs.end();
        EXPECT_NEAR ((double) json["truePeakMax"], loudLfe ? 0.0 : -24.0, 0.1) << c.name;

        const auto table = runMeasure ({ file.getFullPathName() });
        EXPECT_TRUE (table.output.contains ("48000 Hz, " + juce::String (c.layout) + ",")) << table.output;
    }
}

// Each channel a tone at its own level, the file's channels in its own order: the JSON
// names every channel's true peak, so a channel read in another's place shows, and
// the loudness is libebur128's with the channels set by position. names: each file
// channel's loudspeaker as Orvane names it.
void expectPlacedBySpeaker (const juce::File& file, const std::string& layout, const std::vector<const char*>& names,
                            const Channels& tones, const std::vector<double>& dbfs)
{
    const std::map<std::string, int> byPosition {
        { "L", EBUR128_LEFT }, { "R", EBUR128_RIGHT }, { "C", EBUR128_CENTER }, { "LFE", EBUR128_UNUSED },
        { "Ls", EBUR128_Mp110 }, { "Rs", EBUR128_Mm110 }, { "Lss", EBUR128_Mp090 }, { "Rss", EBUR128_Mm090 },
        { "Lrs", EBUR128_Mp135 }, { "Rrs", EBUR128_Mm135 }, { "Lw", EBUR128_Mp060 }, { "Rw", EBUR128_Mm060 },
        { "Ltf", EBUR128_Up045 }, { "Rtf", EBUR128_Um045 }, { "Lts", EBUR128_Up090 }, { "Rts", EBUR128_Um090 },
        { "Ltr", EBUR128_Up135 }, { "Rtr", EBUR128_Um135 } };
    const auto name = file.getFileName();
    const auto run = runMeasure ({ "--json", file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << name << ": " << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_EQ (json["layout"].toString(), juce::String (layout)) << name;

    auto* state = ebur128_init ((unsigned) tones.size(), 48000, EBUR128_MODE_I);
    for (size_t ch = 0; ch < tones.size(); ++ch)
        ebur128_set_channel (state, (unsigned) ch, byPosition.at (names[ch]));
    std::vector<float> frames;
    for (size_t n = 0; n < tones[0].size(); ++n)
        for (const auto& channel : tones)
            frames.push_back (channel[n]);
    ebur128_add_frames_float (state, frames.data(), tones[0].size());
    double integrated = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_destroy (&state);
    EXPECT_NEAR ((double) json["integrated"], integrated, 0.06) << name;

    const auto* channels = json["truePeakMaxByChannel"].getArray();
    ASSERT_NE (channels, nullptr) << name;
    ASSERT_EQ (channels->size(), (int) names.size()) << name;
    for (const auto& channel : *channels)
    {
        const auto at = std::find_if (names.begin(), names.end(), [&] (const char* n) { return channel["channel"].toString() == n; });
        ASSERT_NE (at, names.end()) << name << " " << channel["channel"].toString();
        EXPECT_NEAR ((double) channel["truePeakMax"], dbfs[(size_t) (at - names.begin())], 0.1) << name << " " << *at;
    }
}

// A tone per channel, each 2 dB below the one before.
std::vector<double> levelPerChannel (size_t channels)
{
    std::vector<double> dbfs;
    for (size_t i = 0; i < channels; ++i)
        dbfs.push_back (-6.0 - 2.0 * (double) i);
    return dbfs;
}

TEST_F (MeasureTool, ImmersiveFilesPlaceEveryChannelByItsSpeaker)
{
    // A lone height pair (top front or top rear) is the pair above the listener.
    using M = std::vector<int>;
    const int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER, LFE = SF_CHANNEL_MAP_LFE,
              BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT, SL = SF_CHANNEL_MAP_SIDE_LEFT,
              SR = SF_CHANNEL_MAP_SIDE_RIGHT, TFL = SF_CHANNEL_MAP_TOP_FRONT_LEFT, TFR = SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
              TBL = SF_CHANNEL_MAP_TOP_REAR_LEFT, TBR = SF_CHANNEL_MAP_TOP_REAR_RIGHT;
    const struct { const char* layout; M map; std::vector<const char*> names; } cases[] = {
        { "5.1.2", M { L, R, C, LFE, BL, BR, TFL, TFR }, { "L", "R", "C", "LFE", "Ls", "Rs", "Lts", "Rts" } },
        { "5.1.4", M { L, R, C, LFE, BL, BR, TFL, TFR, TBL, TBR }, { "L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
        { "7.1.2", M { L, R, C, LFE, BL, BR, SL, SR, TBL, TBR }, { "L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss", "Lts", "Rts" } },
        { "7.0.4", M { L, R, C, BL, BR, SL, SR, TFL, TFR, TBL, TBR }, { "L", "R", "C", "Lrs", "Rrs", "Lss", "Rss", "Ltf", "Rtf", "Ltr", "Rtr" } },
        { "7.1.4", M { L, R, C, LFE, BL, BR, SL, SR, TFL, TFR, TBL, TBR }, { "L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss", "Ltf", "Rtf", "Ltr", "Rtr" } },
    };
    // WAVE_FORMAT_EXTENSIBLE's mask, and RF64's; the mask's order allows no other.
    const struct { const char* extension; int format; } containers[] = {
        { "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24 },
        { "rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT },
    };

    for (const auto& container : containers)
        for (const auto& c : cases)
        {
            const auto dbfs = levelPerChannel (c.map.size());
            const auto tones = tonesDb (dbfs, 2.0, 48000.0);
            const auto name = juce::String (c.layout) + "." + container.extension;
            expectPlacedBySpeaker (writeChannels (name.toRawUTF8(), tones, 48000, container.format, c.map), c.layout, c.names, tones, dbfs);
        }
}

TEST_F (MeasureTool, CafAndAiffLayoutsPlaceEveryChannelByItsSpeaker)
{
    // The channel layout chunk of CAF ('chan') and AIFF ('CHAN'), in each of its three
    // forms: a layout tag, a bitmap (its channels in the order of its bits) and a
    // description per channel (any order, and the only way to name 7.1.6, which has no
    // tag). Labels: 1 L, 2 R, 3 C, 4 LFE, 5/6 surround, 33/34 rear surround, 35/36 wide,
    // 13/15 top front, 49/51 top middle, 52/54 top rear.
    using Labels = std::vector<juce::uint32>;
    constexpr juce::uint32 descriptions = 0, bitmap = 1u << 16;
    const struct { const char* layout; const char* container; juce::uint32 tag, bits; Labels labels; std::vector<const char*> names; } cases[] = {
        { "5.1.2", "caf", (194u << 16) | 8, 0, {}, { "L", "R", "C", "LFE", "Ls", "Rs", "Lts", "Rts" } },
        { "7.1.4", "caf", (192u << 16) | 12, 0, {}, { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
        { "9.1.6", "aiff", (193u << 16) | 16, 0, {},
          { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Lts", "Rts", "Ltr", "Rtr" } },
        { "5.1.4", "aiff", bitmap, 0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u | (1u << 12) | (1u << 14) | (1u << 24) | (1u << 26), {},
          { "L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
        { "7.1.6", "caf", descriptions, 0, { 1, 2, 3, 4, 13, 15, 49, 51, 52, 54, 5, 6, 33, 34 },
          { "L", "R", "C", "LFE", "Ltf", "Rtf", "Lts", "Rts", "Ltr", "Rtr", "Lss", "Rss", "Lrs", "Rrs" } },
        { "7.0.2", "aiff", descriptions, 0, { 2, 1, 3, 51, 49, 34, 33, 6, 5 }, { "R", "L", "C", "Rts", "Lts", "Rrs", "Lrs", "Rss", "Lss" } },
    };

    for (const auto& c : cases)
    {
        const auto dbfs = levelPerChannel (c.names.size());
        const auto tones = tonesDb (dbfs, 2.0, 48000.0);
        const auto name = juce::String (c.layout) + "." + c.container;
        const bool caf = juce::String (c.container) == "caf";
        const auto file = writeChannels (name.toRawUTF8(), tones, 48000, (caf ? SF_FORMAT_CAF : SF_FORMAT_AIFF) | SF_FORMAT_PCM_24);
        addLayoutChunk (file, c.tag, c.bits, c.labels);
        expectPlacedBySpeaker (file, c.layout, c.names, tones, dbfs);
    }

    // A speaker no layout has (label 9, the centre surround) is named, as in a WAV mask.
    const auto tones = tonesDb (levelPerChannel (10), 1.0, 48000.0);
    const auto file = writeChannels ("centre-surround.caf", tones, 48000, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    addLayoutChunk (file, descriptions, 0, { 1, 2, 3, 4, 5, 6, 9, 13, 15, 49 });
    const auto run = runMeasure ({ file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("channel 7 of 10")) << run.output;
}

TEST_F (MeasureTool, FilesWithoutAChannelMapPlayInTheirContainersOrder)
{
    // Each layout with one channel loud (-10 dBFS) and the others quiet (-30), written
    // in the order the container's format defines; a channel read in the wrong place
    // moves the loudness by the weight between them (the LFE by 20 dB, a side against
    // a rear by 1.5 dB). The reference is libebur128 with the channels set by position
    // on the audio libsndfile decodes from the same file.
    enum Sp { L, R, C, LFE, Ls, Rs, Lss, Rss, Lrs, Rrs };
    const std::map<Sp, int> byPosition { { L, EBUR128_LEFT }, { R, EBUR128_RIGHT }, { C, EBUR128_CENTER }, { LFE, EBUR128_UNUSED },
                                         { Ls, EBUR128_LEFT_SURROUND }, { Rs, EBUR128_RIGHT_SURROUND }, { Lss, EBUR128_Mp090 },
                                         { Rss, EBUR128_Mm090 }, { Lrs, EBUR128_Mp135 }, { Rrs, EBUR128_Mm135 } };
    const std::map<Sp, int> maskBit { { L, SF_CHANNEL_MAP_LEFT }, { R, SF_CHANNEL_MAP_RIGHT }, { C, SF_CHANNEL_MAP_CENTER },
                                      { LFE, SF_CHANNEL_MAP_LFE }, { Ls, SF_CHANNEL_MAP_REAR_LEFT }, { Rs, SF_CHANNEL_MAP_REAR_RIGHT },
                                      { Lss, SF_CHANNEL_MAP_SIDE_LEFT }, { Rss, SF_CHANNEL_MAP_SIDE_RIGHT },
                                      { Lrs, SF_CHANNEL_MAP_REAR_LEFT }, { Rrs, SF_CHANNEL_MAP_REAR_RIGHT } };
    using Order = std::vector<Sp>;
    struct Layout { const char* name; Order wave, vorbis; std::vector<Sp> loud; };
    const Layout layouts[] = {
        { "5.0", { L, R, C, Ls, Rs }, { L, C, R, Ls, Rs }, { Ls, C } },
        { "5.1", { L, R, C, LFE, Ls, Rs }, { L, C, R, Ls, Rs, LFE }, { LFE, Ls } },
        { "7.1", { L, R, C, LFE, Lrs, Rrs, Lss, Rss }, { L, C, R, Lss, Rss, Lrs, Rrs, LFE }, { LFE, Lss, Lrs } },
    };
    enum Map { none, mask };
    const struct { const char* extension; int format; bool vorbisOrder; Map map; } containers[] = {
        { "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, false, none },
        { "mask.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, false, mask },
        { "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, none },
        { "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false, none },
        { "caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, false, none },
        { "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true, none },
        { "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true, none },
    };

    juce::StringArray args { "--json" };
    std::vector<double> expected;
    for (const auto& container : containers)
        for (const auto& layout : layouts)
            for (const auto loud : layout.loud)
            {
                const auto& order = container.vorbisOrder ? layout.vorbis : layout.wave;
                std::vector<double> dbfs;
                std::vector<int> map;
                for (const auto sp : order)
                {
                    dbfs.push_back (sp == loud ? -10.0 : -30.0);
                    map.push_back (maskBit.at (sp));
                }
                const auto name = juce::String (layout.name) + "-" + juce::String ((int) loud) + "." + container.extension;
                const auto file = writeChannels (name.toRawUTF8(), tonesDb (dbfs, 3.0, 48000.0), 48000, container.format,
                                                 container.map == mask ? map : std::vector<int> {});
                args.add (file.getFullPathName());

                SF_INFO info {};
                SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
                EXPECT_NE (sf, nullptr) << name;
                if (sf == nullptr)
                {
                    expected.push_back (0.0);
                    continue;
                }
                auto* state = ebur128_init ((unsigned) info.channels, 48000, EBUR128_MODE_I);
                for (size_t c = 0; c < order.size(); ++c)
                    ebur128_set_channel (state, (unsigned) c, byPosition.at (order[c]));
                std::vector<float> block (4096 * (size_t) info.channels);
                for (sf_count_t n; (n = sf_readf_float (sf, block.data(), 4096)) > 0;)
                    ebur128_add_frames_float (state, block.data(), (size_t) n);
                sf_close (sf);
                double integrated = 0.0;
                ebur128_loudness_global (state, &integrated);
                ebur128_destroy (&state);
                expected.push_back (integrated);
            }

    const auto run = runMeasure (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto objects = lines (run.output);
    ASSERT_EQ (objects.size(), (int) expected.size()) << run.output;
    for (int i = 0; i < objects.size(); ++i)
    {
        const auto json = juce::JSON::parse (objects[i]);
        EXPECT_NEAR ((double) json["integrated"], expected[(size_t) i], 0.1) << objects[i];
        EXPECT_EQ (json["warnings"].size(), 0) << objects[i];
    }

    // A mask that names more or fewer speakers than the file has channels cannot say
    // where they go: read in WAV's order, with a warning, whichever way it is wrong.
    for (const juce::uint32 wrongMask : { 0xFFFFFFFFu, 0x3u, 0x3Fu })
    {
        WavFields f;
        f.channels = 6;
        f.channelMask = wrongMask;
        const auto file = writeBytes ("mask.wav", handMadeWav (f));
        const auto masked = runMeasure ({ "--json", file.getFullPathName() });
        const auto json = juce::JSON::parse (masked.output);
        EXPECT_EQ (masked.exitCode, 0) << masked.output;
        // A 997 Hz sine of amplitude 0.25 in L R C (1.0 each) and the surrounds (1.41 each).
        EXPECT_NEAR ((double) json["integrated"], 10.0 * std::log10 (0.5 * 0.25 * 0.25 * (3.0 + 2.0 * 1.41)), 0.1) << masked.output;
        EXPECT_EQ (json["warnings"].size(), wrongMask == 0x3Fu ? 0 : 1) << masked.output;
        if (wrongMask != 0x3Fu)
            EXPECT_TRUE (json["warnings"][0].toString().contains ("channel mask names " + juce::String (juce::countNumberOfBits (wrongMask))
                                                                  + " speakers for 6 channels")) << masked.output;
    }
}

TEST_F (MeasureTool, DamagedFilesAreMeasuredAsFarAsTheyGoAndNeverPass)
{
    // Five seconds at -23 LUFS, then fifteen at -12: the whole programme fails EBU R 128,
    // its first part alone would pass. A copy damaged or cut short in the first part
    // is measured as far as it can be read, and says so, and so fails.
    auto programme = toneDb (-23.0, 5.0, 48000.0);
    programme.append (toneDb (-12.0, 15.0, 48000.0));
    const auto tool = juce::String (ORVANE_MEASURE_PATH) + " --json --standard ebu-r128";

    const auto damaged = [&] (const char* name, int format, bool corrupt)
    {
        const auto file = writeWithLibsndfile (name, programme, 48000, format);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        if (corrupt)
        {
            SeededRandom random (7);
            for (size_t k = bytes.getSize() / 10; k < bytes.getSize() / 10 + 2048; ++k)
                bytes[k] = (char) (unsigned char) (random.nextDouble() * 256.0);
        }
        else
        {
            bytes.setSize (bytes.getSize() / 8);
        }
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    // An ADPCM WAV whose data chunk claims far more than the file holds.
    auto adpcm = damaged ("adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false);
    juce::MemoryBlock adpcmBytes;
    ASSERT_TRUE (adpcm.loadFileAsData (adpcmBytes));
    for (size_t k = 12; k + 8 < adpcmBytes.getSize(); ++k)
        if (std::memcmp (static_cast<const char*> (adpcmBytes.getData()) + k, "data", 4) == 0)
        {
            adpcmBytes.copyFrom ("\xff\xff\xff\x7f", (int) k + 4, 4);
            break;
        }
    ASSERT_TRUE (adpcm.replaceWithData (adpcmBytes.getData(), adpcmBytes.getSize()));

    const struct { juce::File file; bool piped; const char* says; } cases[] = {
        { damaged ("corrupt.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true), false, "damaged" },
        { damaged ("cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false), false, "ends early" },
        { damaged ("cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false), false, "ends early" },
        { damaged ("cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false), false, "ends early" },
        { damaged ("cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, false), false, "ends early" },
        { damaged ("cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false), true, "cut short" },
        { adpcm, true, "cut short" },
    };

    const auto intact = runShell (tool + " " + quoted (writeWithLibsndfile ("intact.wav", programme, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
    EXPECT_EQ (intact.exitCode, 3) << intact.output;

    for (const auto& c : cases)
    {
        const auto run = runShell (c.piped ? "cat " + quoted (c.file) + " | " + tool + " -" : tool + " " + quoted (c.file));
        EXPECT_EQ (run.exitCode, 3) << c.file.getFileName() << ": " << run.output;
        const auto json = juce::JSON::parse (run.output);
        // What is there is measured, and nothing that is not (a damaged FLAC's decoder
        // may find its way on to the end).
        EXPECT_GT ((double) json["seconds"], 1.0) << run.output;
        if (! c.file.getFileName().startsWith ("corrupt"))
            EXPECT_LT ((double) json["seconds"], 5.0) << run.output;
        EXPECT_TRUE (json["warnings"][0].toString().contains (c.says)) << run.output;
    }
}

TEST_F (MeasureTool, WrongOptionsGiveTheUsage)
{
    const juce::StringArray cases[] = { { "--bogus" }, { "--block" }, { "--block", "0" }, { "--block", "65537" },
                                        { "--block", "12x" }, { "--hops" }, { "--hops", "h.csv", "a.wav", "b.wav" }, { "--png" },
                                        { "--png", "-", "a.wav" }, { "-j", "0" }, { "--jobs", "257" }, { "-", "-" },
                                        { "--standard", "r128" }, { "--standard" },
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

    const auto version = runMeasure ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, "orvane-measure " ORVANE_VERSION "\n");
}

TEST_F (MeasureTool, TheManualPageSaysWhatTheHelpSays)
{
    // man renders the page without a warning, its NAME line is one the manual's index
    // reads, and every option and exit status of --help is in it.
    const auto page = quoted (juce::File (ORVANE_MANUAL_PAGE));
    const auto warnings = runShell ("MANWIDTH=100 man --warnings -E UTF-8 -l " + page + " 2>&1 >/dev/null");
    EXPECT_EQ (warnings.exitCode, 0);
    EXPECT_TRUE (warnings.output.isEmpty()) << warnings.output;
    const auto index = runShell ("lexgrog " + page);
    EXPECT_EQ (index.exitCode, 0) << index.output;
    EXPECT_TRUE (index.output.contains ("orvane-measure - measure the loudness")) << index.output;

    const auto rendered = runShell ("MANWIDTH=100 man -E UTF-8 -l " + page + " 2>/dev/null | col -b");
    ASSERT_EQ (rendered.exitCode, 0);
    const auto help = runMeasure ({ "--help" }).output;
    int options = 0;
    for (const auto& line : lines (help))
        if (line.startsWith ("  -"))
        {
            const auto flags = line.trim().upToFirstOccurrenceOf ("  ", false, false);
            EXPECT_TRUE (rendered.output.contains ("\n       " + flags)) << flags;
            ++options;
        }
    EXPECT_GE (options, 10);
    for (const auto* status : { "0      measured", "1      a file could not be measured", "2      wrong options", "3      measured but" })
        EXPECT_TRUE (rendered.output.contains (status)) << status;
}

TEST_F (MeasureTool, ProgrammeMetersReportTheirHighestReadingOnTheirScales)
{
    // The line-up tone (5 kHz at -18 dBFS, the alignment level) on every meter: PPM 4
    // on the BBC's marks, 0 on the EBU's and the Nordic scale, -9 on DIN's, 0 VU (+0.1:
    // the needle's overshoot as the tone starts), and K-20 +2 (a sine's level, 2 dB
    // over -20 dBFS). Each in the table, the JSON (per channel too) and, at every hop,
    // in the hop list.
    const auto tone = sine (5000.0, std::pow (10.0, -18.0 / 20.0), 48000.0, 3 * 48000);
    const auto file = writeWav ("lineup.wav", { tone.left, tone.right }, 48000.0, 32);
    const struct { const char* id; double maximum; } expected[] = {
        { "ppm-iia", 4.0 }, { "ppm-iib", 0.0 }, { "ppm-i-nordic", 0.0 }, { "ppm-i-din", -9.0 }, { "vu", 0.1 }, { "k20", 2.0 } };

    juce::StringArray args { "--json" };
    for (const auto& e : expected)
        args.addArray ({ "--meter", e.id });
    args.add (file.getFullPathName());
    const auto run = runMeasure (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    const auto* meters = json["meters"].getArray();
    ASSERT_NE (meters, nullptr) << run.output;
    ASSERT_EQ (meters->size(), (int) std::size (expected));
    for (int m = 0; m < meters->size(); ++m)
    {
        const auto& meter = (*meters)[m];
        EXPECT_EQ (meter["meter"].toString(), expected[m].id);
        EXPECT_NEAR ((double) meter["maximum"], expected[m].maximum, 0.05) << expected[m].id;
        for (const auto& channel : *meter["byChannel"].getArray())
            EXPECT_NEAR ((double) channel["maximum"], expected[m].maximum, 0.05) << expected[m].id;
    }

    const auto table = runMeasure ({ "--meter", "ppm-iia", "--meter", "k20", file.getFullPathName() });
    EXPECT_TRUE (table.output.contains ("PPM IIa (BBC)     max mark 4.0 (L 4.0, R 4.0)")) << table.output;
    EXPECT_TRUE (table.output.contains ("K-20              max +2.0 dB")) << table.output;

    // The hop list: the meters' columns after the loudness, read where each hop ends.
    const auto hops = runShell (quoted (juce::File (ORVANE_MEASURE_PATH)) + " --hops - --meter ppm-iib --meter vu "
                                + quoted (file) + " 2>/dev/null");
    const auto rows = lines (hops.output);
    ASSERT_EQ (rows[0], "time,momentary,shortTerm,ppm-iib,vu");
    ASSERT_EQ (rows.size(), 31);
    for (int row = 10; row <= 30; ++row) // the needles at rest from 1 s on
    {
        const auto cells = juce::StringArray::fromTokens (rows[row], ",", "");
        EXPECT_NEAR (cells[3].getDoubleValue(), 0.0, 0.05) << rows[row];
        EXPECT_NEAR (cells[4].getDoubleValue(), 0.0, 0.05) << rows[row];
    }

    // Many files: a column each; --meter alone lists them; an unknown one is refused.
    const auto many = runMeasure ({ "--meter", "k14", file.getFullPathName(), file.getFullPathName() });
    EXPECT_TRUE (lines (many.output)[0].endsWith ("k14")) << many.output;
    EXPECT_EQ (lines (runMeasure ({ "--meter" }).output).size(), (int) ov::programmeMeterKinds().size());
    const auto unknown = runMeasure ({ "--meter", "ppm-iii", file.getFullPathName() });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("--meter wants one of ppm-i-din, ppm-i-nordic")) << unknown.output;

    // Lined up 2 dB lower (SMPTE RP 155's -20 dBFS) the same tone reads half a mark and
    // 2 dB higher on the scales that follow the alignment, the same on K-20's; the
    // JSON says which alignment. A level no practice uses is refused.
    const auto lower = runMeasure ({ "--json", "--alignment", "-20", "--meter", "ppm-iia", "--meter", "ppm-iib", "--meter", "k20",
                                     file.getFullPathName() });
    ASSERT_EQ (lower.exitCode, 0) << lower.output;
    const auto lowerJson = juce::JSON::parse (lower.output);
    const auto* lowered = lowerJson["meters"].getArray();
    ASSERT_NE (lowered, nullptr) << lower.output;
    EXPECT_NEAR ((double) (*lowered)[0]["maximum"], 4.5, 0.02);
    EXPECT_NEAR ((double) (*lowered)[1]["maximum"], 2.0, 0.05);
    EXPECT_EQ ((double) (*lowered)[1]["alignment"], -20.0);
    EXPECT_NEAR ((double) (*lowered)[2]["maximum"], 2.0, 0.05);
    const auto odd = runMeasure ({ "--alignment", "-19", file.getFullPathName() });
    EXPECT_EQ (odd.exitCode, 2);
    EXPECT_TRUE (odd.output.contains ("--alignment wants one of -18, -20, -14")) << odd.output;
}

TEST_F (MeasureTool, DualMonoCountsAMonoFilesChannelTwice)
{
    // A mono file measured as dual mono reads as the stereo file with that channel on
    // both sides, 3.01 dB over the mono reading; the report says so. A stereo file
    // reads as it always does.
    const auto tone = toneDb (-20.0, 5.0, 48000.0);
    const auto mono = writeWav ("mono.wav", { tone.left }, 48000.0, 32);
    const auto stereo = writeWav ("stereo.wav", { tone.left, tone.left }, 48000.0, 32);
    const auto integrated = [] (const auto& run) { return (double) juce::JSON::parse (run.output)["integrated"]; };

    const auto single = runMeasure ({ "--json", mono.getFullPathName() });
    const auto dual = runMeasure ({ "--json", "--dual-mono", mono.getFullPathName() });
    const auto pair = runMeasure ({ "--json", stereo.getFullPathName() });
    EXPECT_EQ (integrated (dual), integrated (pair));
    EXPECT_NEAR (integrated (dual) - integrated (single), 3.0, 0.11);
    EXPECT_TRUE ((bool) juce::JSON::parse (dual.output)["dualMono"]) << dual.output;
    EXPECT_TRUE (runMeasure ({ "--dual-mono", mono.getFullPathName() }).output.contains ("mono measured as dual mono"));

    const auto stereoDual = runMeasure ({ "--json", "--dual-mono", stereo.getFullPathName() });
    EXPECT_EQ (integrated (stereoDual), integrated (pair));
    EXPECT_FALSE (juce::JSON::parse (stereoDual.output).hasProperty ("dualMono")) << stereoDual.output;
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
    EXPECT_TRUE (run.output.contains ("not an Orvane layout")) << run.output;
}

TEST_F (MeasureTool, WavFilesLibrariesStumbleOverAreMeasuredInFull)
{
    // Each holds one second of a -12 dBFS sine: 12-bit and 20-bit samples in 16- and
    // 24-bit words; recordings interrupted before their sizes were written (0, or
    // 0xFFFFFFFF); a format chunk after the samples.
    const auto fields = [] (auto change) { WavFields f; change (f); return f; };
    const struct { const char* name; WavFields wav; } cases[] = {
        { "12bit.wav", fields ([] (WavFields& f) { f.bits = 12; }) },
        { "20bit.wav", fields ([] (WavFields& f) { f.bits = 20; f.containerBytes = 3; }) },
        { "zerosizes.wav", fields ([] (WavFields& f) { f.riffSize = 0; f.dataSize = 0; }) },
        { "unknownsizes.wav", fields ([] (WavFields& f) { f.riffSize = 0xFFFFFFFF; f.dataSize = 0xFFFFFFFF; }) },
        { "formatlast.wav", fields ([] (WavFields& f) { f.formatAfterData = true; }) },
    };

    for (const auto& c : cases)
    {
        const auto file = writeBytes (c.name, handMadeWav (c.wav));
        const auto run = runMeasure ({ "--json", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.output;
        const auto json = juce::JSON::parse (run.output);
        EXPECT_EQ ((double) json["seconds"], 1.0) << c.name;
        EXPECT_EQ ((double) json["momentary"], -12.0) << c.name;
        EXPECT_EQ ((double) json["truePeakMax"], -12.0) << c.name;
    }
}

TEST_F (MeasureTool, EveryFormatReadsAsLibebur128ReadsTheDecodedAudio)
{
    const auto stereo48 = programmeWithDynamics (48000.0);
    const auto stereo44 = programmeWithDynamics (44100.0);
    Signal mono32;
    mono32.left = programmeWithDynamics (32000.0).left;

    const struct { const char* name; const Signal& signal; int rate; int format; } cases[] = {
        { "pcm8.wav", stereo48, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8 },
        { "pcm24.wav", stereo48, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "double.wav", stereo48, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE },
        { "ulaw.wav", stereo48, 48000, SF_FORMAT_WAV | SF_FORMAT_ULAW },
        { "alaw.wav", stereo44, 44100, SF_FORMAT_WAV | SF_FORMAT_ALAW },
        { "ima.wav", stereo44, 44100, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM },
        { "msadpcm.wav", mono32, 32000, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM },
        { "float.rf64", stereo48, 48000, SF_FORMAT_RF64 | SF_FORMAT_FLOAT },
        { "pcm16.w64", stereo44, 44100, SF_FORMAT_W64 | SF_FORMAT_PCM_16 },
        { "pcm16.aiff", stereo48, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
        { "float.aifc", stereo48, 48000, SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
        { "pcm24.caf", mono32, 32000, SF_FORMAT_CAF | SF_FORMAT_PCM_24 },
        { "pcm16.au", stereo44, 44100, SF_FORMAT_AU | SF_FORMAT_PCM_16 },
        { "pcm16.flac", stereo44, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
        { "pcm24.flac", mono32, 32000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "vorbis.ogg", stereo48, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "opus.opus", stereo48, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "layer3.mp3", stereo44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };

    juce::StringArray args { "--json" };
    std::vector<Reference> references;
    for (const auto& c : cases)
    {
        const auto file = writeWithLibsndfile (c.name, c.signal, c.rate, c.format);
        args.add (file.getFullPathName());
        references.push_back (referenceFor (file));
    }

    const auto run = runMeasure (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto objects = lines (run.output);
    ASSERT_EQ (objects.size(), (int) std::size (cases)) << run.output;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto json = juce::JSON::parse (objects[(int) i]);
        const auto& ref = references[i];
        EXPECT_TRUE (json["file"].toString().endsWith (cases[i].name)) << "files report in the order given";
        EXPECT_EQ ((int) json["sampleRate"], cases[i].rate) << cases[i].name;
        // The report rounds to 0.1; for the range libebur128 takes a short-term block
        // every second, Orvane every 100 ms. Below 44.1 kHz libebur128's true peak
        // reads low near Nyquist, where Orvane's does not: compared from 44.1 kHz up.
        EXPECT_NEAR ((double) json["integrated"], ref.integrated, 0.1) << cases[i].name;
        EXPECT_NEAR ((double) json["loudnessRange"], ref.range, 0.3) << cases[i].name;
        if (cases[i].rate >= 44100)
            expectTruePeakAtOrAboveFourTimes ((double) json["truePeakMax"], ref.truePeakDb, 0.1, cases[i].name);
    }
}

TEST_F (MeasureTool, StandardInputReadsWhatCanStream)
{
    const auto programme = programmeWithDynamics (48000.0);
    const auto wav = writeWithLibsndfile ("in.wav", programme, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const auto ogg = writeWithLibsndfile ("in.ogg", programme, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto flac = writeWithLibsndfile ("in.flac", programme, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const auto tool = juce::String (ORVANE_MEASURE_PATH) + " --json";

    const auto fromFile = juce::JSON::parse (runMeasure ({ "--json", wav.getFullPathName() }).output);
    const auto piped = runShell ("cat " + quoted (wav) + " | " + tool + " -");
    ASSERT_EQ (piped.exitCode, 0) << piped.output;
    const auto json = juce::JSON::parse (piped.output);
    EXPECT_EQ (json["file"].toString(), "-");
    for (const char* key : { "seconds", "integrated", "loudnessRange", "truePeakMax", "shortTermMax" })
        EXPECT_EQ ((double) json[key], (double) fromFile[key]) << key;

    EXPECT_EQ (runShell ("cat " + quoted (ogg) + " | " + tool + " -").exitCode, 0);

    // FLAC and CAF, which need seeking, read from a pipe as by name.
    const auto caf = writeWithLibsndfile ("in.caf", programme, 48000, SF_FORMAT_CAF | SF_FORMAT_PCM_24);
    for (const auto& f : { flac, caf })
    {
        const auto byName = juce::JSON::parse (runMeasure ({ "--json", f.getFullPathName() }).output);
        const auto fromPipe = runShell ("cat " + quoted (f) + " | " + tool + " -");
        ASSERT_EQ (fromPipe.exitCode, 0) << fromPipe.output;
        const auto piped = juce::JSON::parse (fromPipe.output);
        for (const char* key : { "format", "seconds", "integrated", "loudnessRange", "truePeakMax", "warnings" })
            EXPECT_EQ (juce::JSON::toString (piped[key]), juce::JSON::toString (byName[key])) << f.getFileName() << " " << key;
    }

    // A damaged header that sends the decoding library astray when it probes a pipe
    // (read out of bounds, as AddressSanitizer sees) is refused as it is by name.
    const juce::File probe (juce::String (ORVANE_FIXTURES_DIR) + "/piped-mp3-probe-overflow.wav");
    const auto probeByName = runShell (tool + " " + quoted (probe) + " 2>/dev/null");
    const auto probePiped = runShell ("cat " + quoted (probe) + " | " + tool + " - 2>/dev/null");
    EXPECT_EQ (probePiped.exitCode, 1);
    EXPECT_EQ (juce::JSON::parse (probePiped.output)["error"].toString(), juce::JSON::parse (probeByName.output)["error"].toString())
        << probePiped.output;

    // A recording stopped before its sizes were written, from a pipe and redirected.
    WavFields unfinished;
    unfinished.riffSize = unfinished.dataSize = 0;
    const auto interrupted = writeBytes ("interrupted.wav", handMadeWav (unfinished));
    for (const auto& command : { "cat " + quoted (interrupted) + " | " + tool + " -", tool + " - < " + quoted (interrupted) })
    {
        const auto run = runShell (command);
        ASSERT_EQ (run.exitCode, 0) << command;
        EXPECT_EQ ((double) juce::JSON::parse (run.output)["seconds"], 1.0) << command;
    }

    const auto nothing = runShell (tool + " - < /dev/null 2>&1");
    EXPECT_EQ (nothing.exitCode, 1);
    EXPECT_EQ (nothing.output.trim(), "{\"file\": \"-\", \"error\": \"is empty\"}");
}

TEST_F (MeasureTool, ManyFilesInParallelOneRowEachAndASummary)
{
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
    {
        const auto tone = toneDb (-30.0 + 4.0 * i, 4.0, 48000.0);
        files.push_back (writeWav (juce::String ("tone" + juce::String (i) + ".wav").toRawUTF8(), { tone.left, tone.right }, 48000.0, 24));
    }
    const auto broken = dir.getFile().getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");

    juce::StringArray args;
    for (const auto& f : { files[0], files[1], broken, files[2], files[3] })
        args.add (f.getFullPathName());

    // The same report whatever the number of jobs; rows in the order given.
    juce::String first;
    for (const auto* jobs : { "1", "3" })
    {
        auto withJobs = args;
        withJobs.insert (0, "-j");
        withJobs.insert (1, jobs);
        const auto run = runMeasure (withJobs);
        EXPECT_EQ (run.exitCode, 1) << "one file could not be measured";
        const auto rows = lines (run.output);
        ASSERT_EQ (rows.size(), 8) << run.output;
        EXPECT_TRUE (rows[0].startsWith ("File")) << run.output;
        EXPECT_TRUE (rows[2].contains ("tone0.wav") && rows[2].contains ("-30.0")) << rows[2];
        EXPECT_TRUE (rows[4].contains ("broken.wav") && rows[4].contains ("not measured: is not an audio file")) << rows[4];
        EXPECT_TRUE (rows[6].contains ("tone3.wav") && rows[6].contains ("-18.0")) << rows[6];
        EXPECT_EQ (rows[7], "5 files: 4 measured, 1 not measured");
        if (first.isEmpty())
            first = run.output;
        EXPECT_EQ (run.output, first) << "no progress line when not on a terminal";
    }

    // Opening files at once on many threads: every refusal keeps its own reason
    // (libsndfile keeps a failed open's error in one place for the whole process).
    juce::StringArray mixed { "-j", "4" };
    const auto shortTone = writeWav ("short.wav", { std::vector<float> (4800, 0.1f) }, 48000.0, 16);
    for (int i = 0; i < 12; ++i)
        mixed.add ((i % 2 == 0 ? broken : shortTone).getFullPathName());
    for (const auto& row : lines (runMeasure (mixed).output))
        if (row.contains ("broken.wav"))
            EXPECT_TRUE (row.contains ("not measured: is not an audio file")) << row;

    // One file alone is decoded ahead on a core of its own (with two cores or more);
    // with one core it is decoded in turn. The same samples, the same report.
    const auto flac = writeWithLibsndfile ("ahead.flac", programmeWithDynamics (48000.0), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ (runMeasure ({ "--json", flac.getFullPathName() }).output, runMeasure ({ "--json", "-j", "1", flac.getFullPathName() }).output);

    args.insert (0, "--json");
    const auto json = runMeasure (args);
    const auto objects = lines (json.output);
    ASSERT_EQ (objects.size(), 5) << json.output;
    EXPECT_EQ ((double) juce::JSON::parse (objects[1])["integrated"], -26.0);
    EXPECT_EQ (juce::JSON::parse (objects[2])["error"].toString(), "is not an audio file (not a format libsndfile reads)");
}

TEST_F (MeasureTool, DeliveryStandardVerdictsAndExitStatus)
{
    const auto onTarget = toneDb (-23.0, 4.0, 48000.0);
    const auto loud = toneDb (-20.0, 4.0, 48000.0);
    const auto good = writeWav ("good.wav", { onTarget.left, onTarget.right }, 48000.0, 24);
    const auto bad = writeWav ("loud.wav", { loud.left, loud.right }, 48000.0, 24);

    auto run = runMeasure ({ "--standard", "ebu-r128", good.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Verdict           pass")) << run.output;

    run = runMeasure ({ "--standard", "ebu-r128", "--json", bad.getFullPathName() });
    EXPECT_EQ (run.exitCode, 3) << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_EQ (json["standard"].toString(), "ebu-r128");
    EXPECT_FALSE ((bool) json["pass"]);
    EXPECT_EQ ((double) json["gainToTarget"], -3.0);
    EXPECT_TRUE (json["reasons"][0].toString().contains ("integrated -20.0 LUFS is outside -23.5 to -22.5")) << run.output;

    run = runMeasure ({ "--standard", "EBU-R128", good.getFullPathName(), bad.getFullPathName() });
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.output.contains ("2 files against EBU R 128: 1 pass, 1 fail")) << run.output;

    // A file that cannot be measured outranks a failed verdict.
    run = runMeasure ({ "--standard", "ebu-r128", bad.getFullPathName(), dir.getFile().getChildFile ("gone.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);

    const auto list = runMeasure ({ "--standards" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_EQ (lines (list.output).size(), (int) ov::deliveryStandards().size()) << list.output;
}

// A page a person opens: no console message, nothing fetched, and its picture and
// print left in the build folder to look at.
void expectOpensCleanly (const juce::File& page, const juce::String& pictureName)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto opened = openInChromium (page, here.getChildFile (pictureName + ".png"), here.getChildFile (pictureName + ".pdf"));
    ASSERT_TRUE (opened.ran) << opened.problem.toStdString();
    EXPECT_TRUE (opened.console.isEmpty()) << opened.console.joinIntoString ("\n").toStdString();
    EXPECT_TRUE (opened.pageRequests.isEmpty()) << opened.pageRequests.joinIntoString ("\n").toStdString();
}

TEST_F (MeasureTool, AReportPageAndItsTwinHoldTheVerdictTheFileAndTheOvers)
{
    // A -20 dBFS tone with full-scale bursts at known times: the right channel from
    // 2.05 to 2.25 s, the left from 4.42 to 4.46 s. Their 100 ms hops are the places
    // over EBU R 128's -1 dBTP; the tone alone is far from its -23 LUFS.
    const double rate = 48000.0;
    const auto programme = toneWithBursts (rate);
    const auto file = writeWav ("bursts.wav", { programme.left, programme.right }, rate, 32);
    const auto page = dir.getFile().getChildFile ("bursts report.html");

    const auto run = runMeasure ({ "--standard", "ebu-r128", "--report", page.getFullPathName(), file.getFullPathName() });
    EXPECT_EQ (run.exitCode, 3) << run.output;
    const auto twin = juce::JSON::parse (page.withFileExtension (".json"));
    ASSERT_TRUE (twin.isObject()) << run.output;
    const auto html = page.loadFileAsString();

    // The file: its bytes and their SHA-256 as sha256sum reads them.
    const auto sum = runShell ("sha256sum " + quoted (file)).output.upToFirstOccurrenceOf (" ", false, false);
    ASSERT_EQ (sum.length(), 64);
    EXPECT_EQ (twin["programme"]["sha256"].toString(), sum);
    EXPECT_EQ ((juce::int64) twin["programme"]["bytes"], file.getSize());
    EXPECT_EQ (twin["programme"]["title"].toString(), file.getFullPathName());
    EXPECT_EQ ((double) twin["programme"]["seconds"], 6.0);
    EXPECT_TRUE (html.contains (sum));

    // The same figures as the tool's own JSON, and the verdict's rows.
    const auto json = juce::JSON::parse (runMeasure ({ "--json", file.getFullPathName() }).output);
    for (const auto* figure : { "integrated", "loudnessRange", "momentaryMax", "shortTermMax", "truePeakMax", "plr", "psrMax" })
        EXPECT_EQ (twin["figures"][figure].toString(), json[figure].toString()) << figure;
    const auto& verdict = twin["verdicts"][0];
    EXPECT_EQ (twin["standard"].toString(), "ebu-r128");
    EXPECT_FALSE ((bool) verdict["pass"]);
    ASSERT_EQ (verdict["criteria"].size(), 2);
    EXPECT_EQ (verdict["criteria"][0]["criterion"].toString(), "integrated");
    EXPECT_EQ (verdict["criteria"][0]["result"].toString(), "fail");
    EXPECT_EQ (verdict["criteria"][1]["criterion"].toString(), "truePeak");
    EXPECT_EQ (verdict["criteria"][1]["result"].toString(), "fail");
    EXPECT_TRUE (html.contains ("<span class=\"badge fail\">FAIL</span>"));

    // The overs, to the hop, with their channel and highest value.
    const auto& overs = twin["truePeakOvers"];
    EXPECT_EQ ((int) overs["count"], 2);
    ASSERT_EQ (overs["listed"].size(), 2);
    const struct { const char* channel; const char* from; const char* to; } expected[] = {
        { "R", "00:00:02.000", "00:00:02.300" },
        { "L", "00:00:04.400", "00:00:04.500" },
    };
    for (int i = 0; i < 2; ++i)
    {
        const auto& over = overs["listed"][i];
        EXPECT_EQ (over["channel"].toString(), expected[i].channel);
        EXPECT_EQ (over["from"].toString(), expected[i].from);
        EXPECT_EQ (over["to"].toString(), expected[i].to);
        EXPECT_NEAR ((double) over["highest"], 0.0, 0.15);
        EXPECT_TRUE (html.contains (juce::String (expected[i].from) + "</td><td class=\"num\">" + expected[i].to)) << expected[i].from;
    }
    EXPECT_EQ (twin["curve"]["columns"].size(), 60) << "a column per hop for a short programme";
    EXPECT_GT (twin["histogram"]["blocks"].size(), 0);
    expectOpensCleanly (page, "report-failing");

    // A programme on the target passes, and its page says so.
    const auto onTarget = toneDb (-23.0, 8.0, rate);
    const auto good = writeWav ("on target.wav", { onTarget.left, onTarget.right }, rate, 24);
    const auto goodPage = dir.getFile().getChildFile ("good.html");
    EXPECT_EQ (runMeasure ({ "--standard", "ebu-r128", "--report", goodPage.getFullPathName(), good.getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (goodPage.loadFileAsString().contains ("<span class=\"badge pass\">PASS</span>"));
    EXPECT_EQ ((int) juce::JSON::parse (goodPage.withFileExtension (".json"))["truePeakOvers"]["count"], 0);
    expectOpensCleanly (goodPage, "report-passing");

    // Where it cannot go is said before anything is measured.
    const auto twinNamed = runMeasure ({ "--report", dir.getFile().getChildFile ("x.json").getFullPathName(), good.getFullPathName() });
    EXPECT_EQ (twinNamed.exitCode, 1);
    EXPECT_TRUE (twinNamed.output.contains ("names the page's JSON twin")) << twinNamed.output;
    const auto nowhere = runMeasure ({ "--report", dir.getFile().getChildFile ("no/such/x.html").getFullPathName(), good.getFullPathName() });
    EXPECT_EQ (nowhere.exitCode, 1);
    EXPECT_TRUE (nowhere.output.contains ("no folder")) << nowhere.output;
    EXPECT_EQ (runMeasure ({ "--report", "-", good.getFullPathName() }).exitCode, 2);
    const auto onePageForTwo = runMeasure ({ "--report", goodPage.getFullPathName(), good.getFullPathName(), file.getFullPathName() });
    EXPECT_EQ (onePageForTwo.exitCode, 2);
    EXPECT_TRUE (onePageForTwo.output.contains ("names one page: for 2 files name a folder (DIR/)")) << onePageForTwo.output;
}

TEST_F (MeasureTool, AReportFolderHasAPagePerFileAndAnIndexWithFailuresFirst)
{
    const auto onTarget = toneDb (-23.0, 4.0, 48000.0);
    const auto loud = toneDb (-20.0, 4.0, 48000.0);
    const auto good = writeWav ("good.wav", { onTarget.left, onTarget.right }, 48000.0, 24);
    const auto bad = writeWav ("loud.wav", { loud.left, loud.right }, 48000.0, 24);
    const auto broken = dir.getFile().getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const auto other = dir.getFile().getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (good.copyFileTo (other.getChildFile ("good.wav")));
    // A header that promises ten minutes over one second of samples: measured, never passed.
    WavFields cutFields;
    cutFields.dataSize = 48000u * 4u * 600u;
    const auto cut = writeBytes ("cut.wav", handMadeWav (cutFields));
    const auto out = dir.getFile().getChildFile ("reports");

    const auto run = runMeasure ({ "--standard", "ebu-r128", "--report", out.getFullPathName() + "/", good.getFullPathName(),
                                   bad.getFullPathName(), broken.getFullPathName(), other.getChildFile ("good.wav").getFullPathName(),
                                   cut.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << "one file could not be measured";
    for (const auto* name : { "good.html", "good.json", "good-2.html", "good-2.json", "loud.html", "loud.json", "index.html" })
        EXPECT_TRUE (out.getChildFile (name).existsAsFile()) << name;
    EXPECT_FALSE (out.getChildFile ("broken.html").exists());
    EXPECT_EQ (juce::JSON::parse (out.getChildFile ("good-2.json"))["programme"]["title"].toString(), other.getChildFile ("good.wav").getFullPathName());

    // Not measured, then failing, then passing, each group in the order given.
    const auto index = out.getChildFile ("index.html").loadFileAsString();
    const int brokenAt = index.indexOf ("not measured: is not an audio file");
    const int loudAt = index.indexOf ("href=\"loud.html\"");
    const int goodAt = index.indexOf ("href=\"good.html\"");
    const int otherAt = index.indexOf ("href=\"good-2.html\"");
    EXPECT_TRUE (brokenAt > 0 && brokenAt < loudAt && loudAt < goodAt && goodAt < otherAt) << brokenAt << " " << loudAt << " " << goodAt << " " << otherAt;
    EXPECT_TRUE (index.contains ("FAIL: integrated -20.0 LUFS is outside -23.5 to -22.5 LUFS"));
    EXPECT_TRUE (index.contains ("3 to look at"));
    EXPECT_LT (index.indexOf ("href=\"cut.html\""), goodAt) << "a file cut short fails with the failures";
    const auto cutTwin = juce::JSON::parse (out.getChildFile ("cut.json"));
    EXPECT_TRUE (cutTwin["warnings"][0].toString().contains ("cut short")) << juce::JSON::toString (cutTwin["warnings"]);
    EXPECT_FALSE ((bool) cutTwin["verdicts"][0]["pass"]);
    EXPECT_TRUE (out.getChildFile ("cut.html").loadFileAsString().contains ("cut short: its header promises 600.000 s"));
    expectOpensCleanly (out.getChildFile ("index.html"), "report-index");
}

TEST_F (MeasureTool, OutputsAreCheckedBeforeMeasuringAndTheCsvAloneGoesToStandardOutput)
{
    const auto tone = toneDb (-23.0, 2.0, 48000.0);
    const auto file = writeWav ("tone.wav", { tone.left, tone.right }, 48000.0, 24);
    const auto tool = juce::String (ORVANE_MEASURE_PATH);

    for (const auto* option : { "--hops", "--png" })
    {
        const auto nowhere = quoted (dir.getFile().getChildFile ("no/such/folder/out"));
        const auto run = runShell (tool + " " + option + " " + nowhere + " " + quoted (file) + " 2>/dev/null");
        EXPECT_EQ (run.exitCode, 1) << option;
        EXPECT_EQ (run.output, "") << option << ": nothing is measured or printed";
    }

    const auto csv = runShell (tool + " --hops - " + quoted (file) + " 2>/dev/null");
    ASSERT_EQ (csv.exitCode, 0);
    const auto rows = lines (csv.output);
    EXPECT_EQ (rows[0], "time,momentary,shortTerm");
    EXPECT_EQ (rows.size(), 21) << csv.output;

    // What an output names is written, never removed: a link's target is replaced and
    // the link stays; a FIFO (standing in for a device) is written into and stays.
    const auto in = [&] (const juce::String& command) { return runShell ("cd " + quoted (dir.getFile()) + " && " + command); };
    for (const auto* option : { "--hops", "--png" })
    {
        const juce::String o (option);
        auto run = in ("rm -f target link fifo got && echo old > target && ln -s target link && " + tool + " " + o + " link "
                       + quoted (file) + " > /dev/null && test -L link && test -s target && ! grep -q old target && echo ok");
        EXPECT_EQ (run.output.trim(), "ok") << option << " through a link";
        run = in ("mkfifo fifo && { cat fifo > got & } && " + tool + " " + o + " fifo " + quoted (file)
                  + " > /dev/null && wait $! && test -p fifo && wc -c < got");
        EXPECT_GT (run.output.trim().getIntValue(), 100) << option << " into a FIFO: " << run.output;
    }

    // An output that cannot be written ends the run with status 1: standard output
    // full, or a reader that went away after the first line.
    EXPECT_EQ (in (tool + " --json " + quoted (file) + " > /dev/full 2>/dev/null").exitCode, 1);
    juce::String many;
    for (int i = 0; i < 20; ++i)
        many << " " << quoted (file);
    const auto closed = in ("(" + tool + " --json -j 1" + many + " 2>/dev/null; echo $? > status) | head -n 1 > /dev/null; cat status");
    EXPECT_EQ (closed.output.trim(), "1");
}

TEST_F (MeasureTool, BandsGiveTheLongTermSpectrumInTheJsonACsvAndTheReport)
{
    // A 1 kHz tone at -23 dBFS in both channels: its band reads -23.0 dB, its
    // neighbours are class 1's attenuation down, and the JSON, the CSV and the
    // report's twin give the same bands.
    const auto tone = toneDb (-23.0, 5.0, 48000.0);
    const auto file = writeWav ("tone.wav", { tone.left, tone.right }, 48000.0, 24);
    const auto csvFile = dir.getFile().getChildFile ("tone-bands.csv");
    const auto page = dir.getFile().getChildFile ("tone.html");
    const auto run = runMeasure ({ "--json", "--bands", csvFile.getFullPathName(), "--report", page.getFullPathName(), file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    const auto* bands = json["bands"].getArray();
    ASSERT_NE (bands, nullptr) << run.output;
    ASSERT_EQ (bands->size(), 30) << "25 Hz to 20 kHz at 48 kHz";
    std::map<juce::String, double> level;
    for (const auto& b : *bands)
        level[b["band"].toString()] = (double) b["level"];
    EXPECT_EQ (level["1k"], -23.0);
    EXPECT_LT (level["800"], -23.0 - 14.0);
    EXPECT_LT (level["1.25k"], -23.0 - 14.0);
    EXPECT_LT (level["2k"], -23.0 - 42.0);

    const auto rows = lines (csvFile.loadFileAsString());
    ASSERT_EQ (rows.size(), 31);
    EXPECT_EQ (rows[0], "band,midband,lower,upper,level");
    EXPECT_EQ (rows[17], "1k,1000.0,891.3,1122.0,-23.0");
    const auto twin = juce::JSON::parse (page.withFileExtension (".json"));
    EXPECT_EQ (juce::JSON::toString (twin["spectrum"]["bands"], true), juce::JSON::toString (json["bands"], true));
    EXPECT_TRUE (page.loadFileAsString().contains ("<h2>Long-term spectrum</h2>"));

    // A folder: a CSV per file, named after it; one file's CSV on standard output.
    const auto low = toneDb (-30.0, 3.0, 44100.0);
    const auto other = writeWav ("low.wav", { low.left }, 44100.0, 16);
    const auto folder = dir.getFile().getChildFile ("bands");
    EXPECT_EQ (runMeasure ({ "--bands", folder.getFullPathName() + "/", file.getFullPathName(), other.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (lines (folder.getChildFile ("tone.csv").loadFileAsString()).size(), 31);
    EXPECT_TRUE (folder.getChildFile ("low.csv").loadFileAsString().contains ("\n1k,1000.0,891.3,1122.0,-30.0\n"));
    const auto piped = runShell (juce::String (ORVANE_MEASURE_PATH) + " --bands - " + quoted (other) + " 2>/dev/null");
    EXPECT_EQ (lines (piped.output)[0], "band,midband,lower,upper,level");
    EXPECT_EQ (lines (piped.output).size(), 31) << "20 kHz's midband is under half of 44.1 kHz";

    // One CSV named for several files, or two outputs on standard output: usage.
    EXPECT_EQ (runMeasure ({ "--bands", csvFile.getFullPathName(), file.getFullPathName(), other.getFullPathName() }).exitCode, 2);
    EXPECT_EQ (runMeasure ({ "--bands", "-", "--hops", "-", file.getFullPathName() }).exitCode, 2);
    EXPECT_EQ (runMeasure ({ "--bands", "", file.getFullPathName() }).exitCode, 2);
}

TEST_F (MeasureTool, TheLastSamplesOfAFileReachTheTruePeakMeter)
{
    // The true-peak filters hold the newest samples back; at the end of a file they
    // must still be measured, so the true peak is never below the sample peak. A
    // mono sine at -23 LUFS whose last samples reach +0.5 dBFS must fail R 128.
    const auto onTargetEndingHot = [] (double rate)
    {
        auto s = sine (997.0, 0.1, rate, (int) rate * 10, 0.0, false);
        for (size_t k = s.left.size() - 3; k < s.left.size(); ++k)
            s.left[k] = 1.0593f * (k % 2 == 0 ? 1.0f : -1.0f);
        return s.left;
    };
    const struct { const char* name; std::vector<float> samples; double rate; double samplePeak; } cases[] = {
        { "ends-hot-48k.wav", onTargetEndingHot (48000.0), 48000.0, 0.5 },
        { "ends-hot-22k.wav", onTargetEndingHot (22050.0), 22050.0, 0.5 },
        { "one-sample-48k.wav", { 0.5f }, 48000.0, -6.0 },
        { "one-sample-16k.wav", { 0.5f }, 16000.0, -6.0 },
    };

    for (const auto& c : cases)
    {
        const auto file = writeWav (c.name, { c.samples }, c.rate, 32);
        const auto run = runMeasure ({ "--json", "--standard", "ebu-r128", file.getFullPathName() });
        const auto json = juce::JSON::parse (run.output);
        EXPECT_GE ((double) json["truePeakMax"], c.samplePeak) << c.name << ": " << run.output;
        EXPECT_EQ (run.exitCode, 3) << c.name << ": a true peak over -1 dBTP fails";
    }
}

TEST_F (MeasureTool, SamplesThatAreNotNumbersAreCountedAndNeverPass)
{
    // A programme on target with four bad samples, and one that is nothing but NaN:
    // the meters take them as silence, every report says so, and no standard passes.
    auto onTarget = toneDb (-23.0, 5.0, 48000.0);
    onTarget.left[1000] = std::numeric_limits<float>::quiet_NaN();
    onTarget.right[2000] = std::numeric_limits<float>::infinity();
    onTarget.left[3000] = -std::numeric_limits<float>::infinity();
    onTarget.right[4000] = std::numeric_limits<float>::quiet_NaN();
    const auto spoilt = writeWav ("spoilt.wav", { onTarget.left, onTarget.right }, 48000.0, 32);
    const std::vector<float> nans (48000, std::numeric_limits<float>::quiet_NaN());
    const auto allNan = writeWav ("all-nan.wav", { nans }, 48000.0, 32);

    auto run = runMeasure ({ "--json", "--standard", "ebu-r128", spoilt.getFullPathName() });
    EXPECT_EQ (run.exitCode, 3) << run.output;
    auto json = juce::JSON::parse (run.output);
    EXPECT_EQ ((int) json["nonFiniteSamples"], 4);
    EXPECT_EQ ((double) json["integrated"], -23.0) << "the good samples still measure";
    EXPECT_FALSE ((bool) json["pass"]);
    EXPECT_TRUE (json["reasons"][0].toString().contains ("4 samples are not finite (NaN or infinity)")) << run.output;

    run = runMeasure ({ allNan.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << "measured, with a warning: " << run.output;
    EXPECT_TRUE (run.output.contains ("48000 samples are not finite")) << run.output;

    run = runMeasure ({ spoilt.getFullPathName(), allNan.getFullPathName() });
    EXPECT_EQ (lines (run.output).size(), 5) << run.output;
    EXPECT_TRUE (lines (run.output)[2].contains ("warning: 4 samples are not finite")) << run.output;
    EXPECT_TRUE (lines (run.output)[3].contains ("warning: 48000 samples")) << run.output;

    const auto clean = toneDb (-23.0, 1.0, 48000.0);
    run = runMeasure ({ "--json", writeWav ("clean.wav", { clean.left, clean.right }, 48000.0, 32).getFullPathName() });
    EXPECT_EQ ((int) juce::JSON::parse (run.output)["nonFiniteSamples"], 0) << run.output;
    EXPECT_EQ (juce::JSON::parse (run.output)["warnings"].size(), 0) << run.output;

    // Finite samples that no audio holds (1e30, +577 LUFS) are numbers of another kind.
    auto absurd = toneDb (-23.0, 1.0, 48000.0);
    for (auto* channel : { &absurd.left, &absurd.right })
        for (auto& x : *channel)
            x *= 1e30f;
    run = runMeasure ({ "--json", "--standard", "ebu-r128", writeWav ("absurd.wav", { absurd.left, absurd.right }, 48000.0, 32).getFullPathName() });
    EXPECT_EQ (run.exitCode, 3) << run.output;
    EXPECT_TRUE (juce::JSON::parse (run.output)["warnings"][0].toString().contains ("over a thousand times full scale")) << run.output;
}

TEST_F (MeasureTool, NamesStreamsAndHeadersAtTheEdges)
{
    const auto tone = toneDb (-23.0, 4.0, 48000.0);
    writeWav ("tone.wav", { tone.left, tone.right }, 48000.0, 24);
    const auto tool = juce::String (ORVANE_MEASURE_PATH);
    const auto in = [&] (const juce::String& command) { return runShell ("cd " + quoted (dir.getFile()) + " && " + command); };

    // Files named like options, as a glob brings them; -- ends the options.
    in ("cp tone.wav ./-dash.wav");
    for (const auto* args : { "-dash.wav tone.wav", "-- -dash.wav", "--json -- -dash.wav" })
    {
        const auto run = in (tool + " " + args + " 2>&1 < /dev/null");
        EXPECT_EQ (run.exitCode, 0) << args << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("-23.0")) << args << ": " << run.output;
    }
    EXPECT_EQ (in (tool + " --no-such-option tone.wav 2>/dev/null < /dev/null").exitCode, 2);

    // A name that is not UTF-8 reads as its bytes and is reported as them; a newline in
    // a name does not break the table.
    in ("cp tone.wav \"$(printf 'caf\\351.wav')\" && cp tone.wav \"$(printf 'two\\nlines.wav')\"");
    auto run = in (tool + " --json \"$(printf 'caf\\351.wav')\" < /dev/null");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.startsWith ("{\"file\": \"caf\\udce9.wav\"")) << run.output;
    run = in (tool + " \"$(printf 'caf\\351.wav')\" \"$(printf 'two\\nlines.wav')\" < /dev/null");
    EXPECT_EQ (lines (run.output).size(), 5) << run.output;
    EXPECT_TRUE (run.output.contains ("caf\\xE9.wav") && run.output.contains ("two\\nlines.wav")) << run.output;

    // Pipes and devices are streams, not empty files.
    run = in ("mkfifo fifo && (cat tone.wav > fifo &) && " + tool + " --json fifo < /dev/null");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ ((double) juce::JSON::parse (run.output)["integrated"], -23.0) << run.output;
    run = in (tool + " /dev/zero 2>&1 < /dev/null");
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("is not an audio file")) << run.output;
    EXPECT_EQ (lines (run.output).size(), 1) << "the decoders' own notes stay off the terminal: " << run.output;

    // Audio piped in with no file named is not taken for the demo programme.
    run = in ("cat tone.wav | " + tool + " 2>&1");
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("name - to measure it")) << run.output;

    // Nor is a script that names no file (xargs with nothing to pass on): the demo
    // plays only when asked for, or for a person at a terminal.
    run = in ("mkdir -p empty && find empty -name '*.wav' -print0 | xargs -0 -r true; " + tool + " --json < /dev/null 2>&1");
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("no file named (--demo plays the built-in demo programme)")) << run.output;
    EXPECT_EQ (in (tool + " --demo tone.wav < /dev/null 2>&1").exitCode, 2);

    // One file that cannot be measured gives, with --json, its object as a batch does.
    run = in (tool + " --json missing.wav < /dev/null 2>/dev/null");
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(), "{\"file\": \"missing.wav\", \"error\": \"no such file\"}");

    // A true peak of -0.04 dBTP reads 0.0, not -0.0.
    const auto nearFull = sine (997.0, std::pow (10.0, -0.04 / 20.0), 48000.0, 48000);
    writeWav ("nearfull.wav", { nearFull.left, nearFull.right }, 48000.0, 32);
    run = in (tool + " --json nearfull.wav < /dev/null");
    EXPECT_TRUE (run.output.contains ("\"truePeakMax\": 0.0,")) << run.output;

    // A header that promises ten minutes over one second of samples.
    WavFields cut;
    cut.dataSize = 48000u * 4u * 600u;
    writeBytes ("cut.wav", handMadeWav (cut));
    run = in (tool + " --json cut.wav < /dev/null");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    EXPECT_EQ ((double) json["seconds"], 1.0);
    EXPECT_TRUE (json["warnings"][0].toString().contains ("cut short: its header promises 600.000 s of audio, it holds 1.000 s"))
        << run.output;
    EXPECT_TRUE (json["loudnessRange"].isVoid()) << "no short-term block, no range: " << run.output;
    EXPECT_EQ (in (tool + " --standard ebu-r128 cut.wav < /dev/null").exitCode, 3);

    // The table writes levels with their sign, as the reasons do.
    const auto hot = sine (997.0, 1.2, 48000.0, 48000 * 4);
    writeWav ("hot.wav", { hot.left, hot.right }, 48000.0, 32);
    run = in (tool + " --standard ebu-r128 hot.wav < /dev/null");
    EXPECT_TRUE (run.output.contains ("True peak max     +1.6 dBTP")) << run.output;
    EXPECT_TRUE (run.output.contains ("true peak +1.6 dBTP is over -1.0 dBTP")) << run.output;

    // The standards as JSON, one object a line.
    const auto standards = lines (runMeasure ({ "--json", "--standards" }).output);
    ASSERT_EQ (standards.size(), (int) ov::deliveryStandards().size());
    EXPECT_EQ (juce::JSON::parse (standards[0])["id"].toString(), "ebu-r128");
    EXPECT_EQ ((double) juce::JSON::parse (standards[1])["shortTermLimit"], -18.0);
}

TEST_F (MeasureTool, GoldenOutputsStayTheSame)
{
    // The figures and the 100 ms history orvane-measure gives for the demo programme and
    // for programmes made here (mono, stereo, 5.1 and 7.1 at four rates, 5.1.4 and 7.1.4
    // at 48 kHz), byte for byte
    // as stored in tests/golden. A change of structure must leave them as they are; a
    // change of measurement updates them in a commit of its own and says by how much:
    // ORVANE_UPDATE_GOLDEN=1 writes them anew.
    const juce::File golden (ORVANE_GOLDEN_DIR);
    const bool update = juce::SystemStats::getEnvironmentVariable ("ORVANE_UPDATE_GOLDEN", "0") == "1";
    const auto tool = juce::String (ORVANE_MEASURE_PATH);

    // Every channel its own level, tone and noise: loud noise, a tone, quiet noise.
    const auto programme = [] (int numChannels, double rate)
    {
        Channels c;
        const int section = (int) (4.0 * rate);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto loud = noise (0.3 - 0.02 * ch, section, 100 + ch);
            const auto tone = sine (250.0 * (ch + 1), 0.5 - 0.03 * ch, rate, section, 0.3 * ch, false);
            const auto quiet = noise (0.02, section, 200 + ch);
            std::vector<float> x (loud.left);
            x.insert (x.end(), tone.left.begin(), tone.left.end());
            x.insert (x.end(), quiet.left.begin(), quiet.left.end());
            c.push_back (std::move (x));
        }
        return c;
    };

    struct Output
    {
        juce::String name;
        juce::String args;
    };
    std::vector<Output> outputs { { "demo", "--demo" } };
    for (const int rate : { 22050, 44100, 48000, 96000 })
        for (const int channels : { 1, 2, 6, 8 })
        {
            const auto name = juce::String (channels) + "ch-" + juce::String (rate);
            writeChannels ((name + ".wav").toRawUTF8(), programme (channels, rate), rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            outputs.push_back ({ name, name + ".wav" });
        }
    // Immersive beds, as their WAVE_FORMAT_EXTENSIBLE masks declare them (the heights
    // after the bed): 5.1.4 and 7.1.4.
    const struct { const char* name; std::vector<int> map; } beds[] = {
        { "5.1.4", { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
                     SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
                     SF_CHANNEL_MAP_TOP_REAR_LEFT, SF_CHANNEL_MAP_TOP_REAR_RIGHT } },
        { "7.1.4", { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
                     SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
                     SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT, SF_CHANNEL_MAP_TOP_REAR_RIGHT } },
    };
    for (const auto& bed : beds)
    {
        const auto name = juce::String (bed.name) + "-48000";
        writeChannels ((name + ".wav").toRawUTF8(), programme ((int) bed.map.size(), 48000), 48000, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, bed.map);
        outputs.push_back ({ name, name + ".wav" });
    }

    for (const auto& o : outputs)
    {
        // Run in the folder, so that the JSON names the file as given.
        const auto run = runShell ("cd " + quoted (dir.getFile()) + " && " + tool + " --json --hops " + o.name + ".csv " + o.args
                                   + " < /dev/null");
        ASSERT_EQ (run.exitCode, 0) << o.name << ": " << run.output;
        const auto csv = dir.getFile().getChildFile (o.name + ".csv").loadFileAsString();

        for (const auto& [suffix, text] : { std::pair<juce::String, juce::String> { ".json", run.output }, { ".csv", csv } })
        {
            const auto stored = golden.getChildFile (o.name + suffix);
            if (update)
            {
                ASSERT_TRUE (stored.replaceWithText (text, false, false, "\n")) << stored.getFullPathName();
                continue;
            }
            const auto expected = stored.loadFileAsString();
            if (expected == text)
                continue;
            const auto was = lines (expected), now = lines (text);
            int line = 0;
            while (line < std::min (was.size(), now.size()) && was[line] == now[line])
                ++line;
            ADD_FAILURE() << o.name << suffix << " differs from " << stored.getFullPathName() << " at line " << line + 1
                          << ":\n  stored: " << was[line] << "\n  now:    " << now[line];
        }
    }
}
