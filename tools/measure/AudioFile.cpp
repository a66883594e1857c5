#include "AudioFile.h"
#include "ChannelMap.h"
#include "LayoutChunks.h"
#include "FileDescriptors.h"
#include "FileNames.h"
#include "PromisedLength.h"
#include "WavChunks.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::measure
{

namespace
{
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;

struct CloseSndFile
{
    void operator() (SNDFILE* f) const { sf_close (f); }
};
using SndFile = std::unique_ptr<SNDFILE, CloseSndFile>;

// libsndfile reports a failed open through one error shared by the whole process,
// which a successful open on another thread clears. Files are opened (and that
// error read) one at a time; reading them runs in parallel.
std::mutex& libsndfileLock()
{
    static std::mutex lock;
    return lock;
}

struct Opened
{
    SndFile file;
    int error = 0;            // libsndfile's code when the open failed
    juce::String message;     // and its text
};

template <typename Open>
Opened openWithLibsndfile (Open&& open)
{
    const std::lock_guard<std::mutex> lock (libsndfileLock());
    Opened o;
    o.file.reset (open());
    if (o.file == nullptr)
    {
        o.error = sf_error (nullptr);
        o.message = sf_strerror (nullptr);
    }
    return o;
}

// libsndfile's own name of a major format or an encoding.
juce::String formatName (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    const std::lock_guard<std::mutex> lock (libsndfileLock());
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

// "FLAC, Signed 24 bit PCM": the container's short name (libsndfile's without its
// explanation in brackets) and the encoding.
juce::String describe (int format)
{
    return formatName (format & SF_FORMAT_TYPEMASK).upToFirstOccurrenceOf (" (", false, false) + ", "
           + formatName (format & SF_FORMAT_SUBMASK);
}

// The raw encoding libsndfile reads for a WAV format tag and sample size, or 0.
int rawEncoding (const WavChunks& w)
{
    const int bytes = w.channels > 0 ? w.blockAlign / w.channels : 0;
    switch (w.formatTag)
    {
        case 0x0001:
            return bytes == 1 ? SF_FORMAT_PCM_U8 : bytes == 2 ? SF_FORMAT_PCM_16 : bytes == 3 ? SF_FORMAT_PCM_24 : bytes == 4 ? SF_FORMAT_PCM_32 : 0;
        case 0x0003:
            return bytes == 4 ? SF_FORMAT_FLOAT : bytes == 8 ? SF_FORMAT_DOUBLE : 0;
        case 0x0006:
            return SF_FORMAT_ALAW;
        case 0x0007:
            return SF_FORMAT_ULAW;
        default:
            return 0;
    }
}

// Whether libsndfile decodes a WAV format tag at all (its other refusals are about
// a damaged file, not the encoding).
bool libsndfileDecodesWavTag (int tag)
{
    return tag == 0x0001 || tag == 0x0002 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007 || tag == 0x0011
           || tag == 0x0031 || tag == 0x0040;
}

// Checks what every source must satisfy before its samples are played.
bool measurable (int channels, double rate, juce::String& error)
{
    if (channels < 1)
    {
        error = "has no channels";
        return false;
    }
    if (channels > widestLayout())
    {
        error = "has " + juce::String (channels) + " channels; Orvane measures " + juce::String (layoutNamesInWords());
        return false;
    }
    if (! (rate >= lowestRate && rate <= highestRate))
    {
        // Header rates are whole numbers, however absurd: never "4.29497e+09".
        error = "has a sample rate of " + juce::String ((juce::int64) rate) + " Hz; Orvane measures 8000 to 384000 Hz";
        return false;
    }
    return true;
}

// The speakers an open file says its channels feed (WAVE_FORMAT_EXTENSIBLE, CAF,
// AIFF channel layouts, as libsndfile reports them, and the CAF and AIFF layouts it
// leaves unread); empty when it says nothing.
std::vector<Speaker> declaredSpeakers (SNDFILE* file, const juce::File& path, int channels)
{
    std::vector<int> map ((size_t) channels);
    // A map of nothing but "invalid" (an AIFF's empty channel layout) names no speaker.
    if (sf_command (file, SFC_GET_CHANNEL_MAP_INFO, map.data(), (int) (map.size() * sizeof (int))) != SF_TRUE
        || std::all_of (map.begin(), map.end(), [] (int m) { return m == SF_CHANNEL_MAP_INVALID; }))
        return speakersOfLayoutChunk (path);

    std::vector<Speaker> speakers;
    for (const int m : map)
    {
        switch (m)
        {
            case SF_CHANNEL_MAP_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT:     speakers.push_back (Speaker::left); break;
            case SF_CHANNEL_MAP_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT:   speakers.push_back (Speaker::right); break;
            case SF_CHANNEL_MAP_CENTER: case SF_CHANNEL_MAP_FRONT_CENTER: speakers.push_back (Speaker::centre); break;
            case SF_CHANNEL_MAP_LFE:        speakers.push_back (Speaker::lfe); break;
            case SF_CHANNEL_MAP_SIDE_LEFT:  speakers.push_back (Speaker::sideLeft); break;
            case SF_CHANNEL_MAP_SIDE_RIGHT: speakers.push_back (Speaker::sideRight); break;
            case SF_CHANNEL_MAP_REAR_LEFT:  speakers.push_back (Speaker::rearLeft); break;
            case SF_CHANNEL_MAP_REAR_RIGHT: speakers.push_back (Speaker::rearRight); break;
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:  speakers.push_back (Speaker::topFrontLeft); break;
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: speakers.push_back (Speaker::topFrontRight); break;
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:   speakers.push_back (Speaker::topRearLeft); break;
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:  speakers.push_back (Speaker::topRearRight); break;
            default:                        speakers.push_back (Speaker::other); break;
        }
    }
    return speakers;
}

// The order of a container's channels where the file names none.
ChannelOrder orderOf (int format)
{
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ? ChannelOrder::vorbis : ChannelOrder::wave;
}

// A programme that plays an open libsndfile handle front to back, stopping after
// length frames when the length is known, each channel where the map puts it.
// promised: the frames the file's header says it holds, when it says (-1 when not):
// a file whose decoding stops before that (damaged, or cut short where libsndfile
// does not shorten the length it reports) is measured as far as it goes, and the
// report says what was missing and why.
Programme programmeFrom (SndFile file, const SF_INFO& info, juce::int64 length, juce::int64 promised,
                         const juce::String& format, const ChannelMap& map)
{
    Programme p;
    p.format = format;
    p.sampleRate = info.samplerate;
    p.channels = info.channels;
    p.layout = map.layout;
    p.length = length;

    struct Reader
    {
        SndFile file;
        int channels;
        juce::int64 remaining;
        juce::int64 promised;
        double rate;
        std::vector<float> interleaved;
        juce::int64 delivered = 0;
        juce::String failure;        // the decoder's first complaint, if any
        juce::int64 failedAt = 0;    // frames read when it came
    };
    auto reader = std::make_shared<Reader> (Reader { std::move (file), info.channels, length, promised, (double) info.samplerate, {}, 0, {}, 0 });
    const auto fileChannel = map.fileChannel;

    p.read = [reader, fileChannel] (juce::AudioBuffer<float>& buffer, int n)
    {
        if (reader->remaining >= 0)
            n = (int) std::min<juce::int64> (n, reader->remaining);
        if (n <= 0)
            return 0;

        const auto channels = (size_t) reader->channels;
        reader->interleaved.resize ((size_t) n * channels);
        const int got = std::max (0, (int) sf_readf_float (reader->file.get(), reader->interleaved.data(), n));
        // A decoder that meets damage says so here, whether it stops or finds its way on.
        if (reader->failure.isEmpty() && sf_error (reader->file.get()) != SF_ERR_NO_ERROR)
        {
            reader->failure = juce::String (sf_strerror (reader->file.get())).replace ("Error : ", "");
            reader->failedAt = reader->delivered + got;
        }
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer ((int) ch);
            const auto from = (size_t) fileChannel[ch];
            for (int i = 0; i < got; ++i)
                out[i] = reader->interleaved[(size_t) i * channels + from];
        }
        if (reader->remaining >= 0)
            reader->remaining = got < n ? 0 : reader->remaining - got;
        reader->delivered += got;
        return got;
    };

    p.endWarnings = [reader]
    {
        juce::StringArray warnings;
        const auto seconds = [&] (juce::int64 frames) { return juce::String ((double) frames / reader->rate, 3) + " s"; };
        const auto why = reader->failure.isEmpty() ? juce::String() : " (" + reader->failure.trimCharactersAtEnd (".") + ")";
        if (reader->promised > reader->delivered)
            warnings.add ("the file ends early: its header promises " + seconds (reader->promised) + " of audio, "
                          + seconds (reader->delivered) + " could be read" + why);
        else if (why.isNotEmpty())
            warnings.add ("the file is damaged: its decoding failed near " + seconds (reader->failedAt) + why
                          + " and the figures may not be the audio's");
        return warnings;
    };
    return p;
}

// A WAV header that states more samples than the file holds: a copy or a transfer that
// stopped part-way. What is there is measured, and the report says what is missing.
juce::String cutShortWarning (const WavChunks& w, juce::int64 fileSize)
{
    if (! w.hasData || w.unfinished() || w.blockAlign <= 0 || w.sampleRate == 0)
        return {};
    const auto held = w.sampleBytes (fileSize);
    if ((juce::uint64) held >= w.dataSize)
        return {};
    const auto seconds = [&] (double bytes) { return juce::String (bytes / w.blockAlign / w.sampleRate, 3) + " s"; };
    return "the file is cut short: its header promises " + seconds ((double) w.dataSize) + " of audio, it holds "
           + seconds ((double) held);
}

// A WAV channel mask that names more or fewer speakers than the file has channels
// cannot say where they go: the channels are read in WAV's order instead, and the
// report says so (mono and stereo play as they are whatever the mask says).
juce::String maskMismatch (const WavChunks& w)
{
    const int named = __builtin_popcount (w.channelMask);
    if (w.channels <= 2 || w.channelMask == 0 || named == w.channels)
        return {};
    return "its channel mask names " + juce::String (named) + " speakers for " + juce::String (w.channels)
           + " channels; they are read in WAV's order";
}

// The samples of a WAV file that libsndfile will not take as they stand (sizes never
// written, or the format chunk after the samples), read as raw frames at the data
// chunk's offset.
std::optional<Programme> rescueWav (const juce::File& file, const WavChunks& w, juce::String& error)
{
    const int encoding = rawEncoding (w);
    if (encoding == 0)
    {
        error = "uses the WAV encoding " + w.encodingName() + " in a damaged file";
        return {};
    }
    if (! measurable (w.channels, w.sampleRate, error))
        return {};

    const auto frames = w.sampleBytes (file.getSize()) / w.blockAlign;
    if (frames <= 0)
    {
        error = "has an empty data chunk";
        return {};
    }

    SF_INFO info {};
    info.samplerate = (int) w.sampleRate;
    info.channels = w.channels;
    info.format = SF_FORMAT_RAW | encoding | SF_ENDIAN_LITTLE;
    auto opened = openWithLibsndfile ([&] { return sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info); });
    auto& f = opened.file;
    sf_count_t offset = w.dataStart;
    // libsndfile 1.2 moves its read position to the new start only on a seek.
    if (f == nullptr || sf_command (f.get(), SFC_SET_RAW_START_OFFSET, &offset, sizeof (offset)) != 0
        || sf_seek (f.get(), 0, SEEK_SET) != 0)
    {
        error = "cannot be read: " + (f == nullptr ? opened.message : juce::String (sf_strerror (f.get())));
        return {};
    }

    const auto mismatch = maskMismatch (w);
    const auto map = mapChannels (w.channels, mismatch.isEmpty() ? speakersOfMask (w.channelMask) : std::vector<Speaker> {},
                                  ChannelOrder::wave, error);
    if (! map)
        return {};
    auto p = programmeFrom (std::move (f), info, frames, frames, describe (SF_FORMAT_WAV | encoding), *map);
    if (mismatch.isNotEmpty())
        p.warnings.add (mismatch);
    if (const auto cut = cutShortWarning (w, file.getSize()); cut.isNotEmpty())
        p.warnings.add (cut);
    return p;
}

// Why a WAV file cannot be measured, in the file's own terms; empty when its format
// and its samples can be found, whatever libsndfile made of its header.
juce::String wavRefusal (const WavChunks& w)
{
    if (! w.hasFormat)
        return "is a WAV file without a format chunk";
    if (! libsndfileDecodesWavTag (w.formatTag))
        return "uses the WAV encoding " + w.encodingName() + ", which cannot be measured; convert it to PCM";
    if (w.channels == 0)
        return "has no channels";
    if (! w.hasData)
        return "is a WAV file without a data chunk";
    return {};
}

// Why libsndfile would not open a file or a stream that is not a WAV file.
juce::String libsndfileRefusal (const Opened& opened)
{
    return opened.error == SF_ERR_UNRECOGNISED_FORMAT ? juce::String ("is not an audio file (not a format libsndfile reads)")
                                                      : "cannot be read: " + opened.message;
}

std::optional<Programme> openStream (int input, juce::String& error);

std::optional<Programme> openNamedFile (const juce::File& file, juce::String& error)
{
    // A file in a folder the user may not enter is there, but cannot be read.
    struct stat found {};
    if (::stat (file.getFullPathName().toRawUTF8(), &found) != 0)
    {
        error = errno == ENOENT || errno == ENOTDIR ? juce::String ("no such file")
                                                    : "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }
    if (file.isDirectory())
    {
        error = "is a directory, not an audio file";
        return {};
    }
    if (::access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
    {
        error = "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }

    // A named pipe, a process substitution (<(...)) or a device is read as a stream:
    // it has no size to look at and cannot seek.
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && ! S_ISREG (st.st_mode))
    {
        const int input = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (input < 0)
        {
            error = "cannot be read: " + juce::String (std::strerror (errno));
            return {};
        }
        return openStream (input, error);
    }

    if (file.getSize() == 0)
    {
        error = "is empty";
        return {};
    }

    const auto wav = WavChunks::read (file);
    SF_INFO info {};
    auto opened = openWithLibsndfile ([&] { return sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info); });
    auto& f = opened.file;

    if (f == nullptr)
    {
        error = wav ? wavRefusal (*wav) : libsndfileRefusal (opened);
        if (error.isEmpty())
            return rescueWav (file, *wav, error);
        return {};
    }

    if (! measurable (info.channels, info.samplerate, error))
        return {};

    if (info.frames <= 0)
    {
        if (wav && wav->unfinished())
            return rescueWav (file, *wav, error);
        error = wav ? "has an empty data chunk" : "holds no samples";
        return {};
    }

    // Sizes left at 0xFFFFFFFF by a recorder that never finished its header (often
    // past 4 GiB, which a RIFF size cannot reach): libsndfile stops at 4 GiB, but the
    // samples run to the end of the file.
    if (wav && wav->unfinished() && rawEncoding (*wav) != 0 && wav->blockAlign > 0
        && wav->sampleBytes (file.getSize()) / wav->blockAlign > info.frames)
        return rescueWav (file, *wav, error);

    const auto mismatch = wav ? maskMismatch (*wav) : juce::String();
    const auto map = mapChannels (info.channels, mismatch.isEmpty() ? declaredSpeakers (f.get(), file, info.channels) : std::vector<Speaker> {},
                                  orderOf (info.format), error);
    if (! map)
        return {};
    // Past 2^62 frames libsndfile says it does not know (an Ogg file cut short, say).
    // An MP3's length is an estimate (no header holds it), never a promise.
    const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    const auto known = [] (juce::int64 frames) { return frames >= 0 && frames < ((juce::int64) 1 << 62) ? frames : (juce::int64) -1; };
    const auto promised = std::max (estimated ? (juce::int64) -1 : known (info.frames), promisedFrames (file, info.channels).value_or (-1));
    auto p = programmeFrom (std::move (f), info, info.frames, promised, describe (info.format), *map);
    if (mismatch.isNotEmpty())
        p.warnings.add (mismatch);
    if (wav)
        if (const auto cut = cutShortWarning (*wav, file.getSize()); cut.isNotEmpty())
            p.warnings.add (cut);
    return p;
}

// How much of a stream is looked at before the rest is taken: enough for the headers
// of every file a recorder writes.
constexpr size_t headBytes = 65536;

// An anonymous file in the temporary folder: it has no name, so nothing is left
// behind however the run ends, and it goes when its last descriptor closes.
int anonymousFile()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    const int fd = ::open (folder.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = (folder + "/orvane-stream-XXXXXX").toStdString();
    const int named = ::mkostemp (name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink (name.c_str());
    return named;
}

// Copies from one descriptor to another until the first ends (or limit bytes are
// copied); the number of bytes copied, or -1 when either side fails.
juce::int64 copyStream (int from, int to, juce::int64 limit)
{
    std::vector<char> buffer ((size_t) 1 << 16);
    juce::int64 copied = 0;
    while (copied < limit)
    {
        const auto got = readFully (from, buffer.data(), (size_t) std::min<juce::int64> (limit - copied, (juce::int64) buffer.size()));
        if (got == 0)
            break;
        if (! writeFully (to, buffer.data(), got))
            return -1;
        copied += (juce::int64) got;
    }
    return copied;
}

// Audio read front to back from a descriptor that cannot seek: a pipe, standard
// input, a process substitution, a device. libsndfile never sees the pipe: the
// stream is taken into an anonymous temporary file, then read from there as a
// file of that content would be read by name, with every format (FLAC and CAF,
// which need to seek, among them), every repair and every warning of a named file.
// The first bytes are looked at before the rest is taken, so a stream that is not
// audio (a device that never ends, say) is refused at once. The stream owns the
// descriptor (and closes it, unless it is standard input).
std::optional<Programme> openStream (int input, juce::String& error)
{
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0 && fd != STDIN_FILENO)
                ::close (fd);
        }
    } inputCloser { input };

    if (::isatty (input))
    {
        error = "is a terminal: pipe audio into it, or name a file";
        return {};
    }

    const int spool = anonymousFile();
    if (spool < 0)
    {
        error = "cannot be read: no temporary file to hold it (" + juce::String (std::strerror (errno)) + ")";
        return {};
    }
    const Closer spoolCloser { spool };
    const juce::File asFile ("/proc/self/fd/" + juce::String (spool));

    const auto head = copyStream (input, spool, (juce::int64) headBytes);
    if (head < 0)
    {
        error = "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }
    if (head == 0)
    {
        error = "is empty";
        return {};
    }

    // What the first bytes are: not audio is refused now, without taking the rest.
    if (! WavChunks::read (asFile))
    {
        SF_INFO info {};
        const auto probe = openWithLibsndfile ([&] { return sf_open (asFile.getFullPathName().toRawUTF8(), SFM_READ, &info); });
        if (probe.file == nullptr && probe.error == SF_ERR_UNRECOGNISED_FORMAT)
        {
            error = libsndfileRefusal (probe);
            return {};
        }
    }

    if (head == (juce::int64) headBytes && copyStream (input, spool, std::numeric_limits<juce::int64>::max()) < 0)
    {
        error = "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }

    // Opened again by its name in /proc, so that what reads it has its own position.
    return openNamedFile (asFile, error);
}

std::optional<Programme> openStandardInput (juce::String& error)
{
    struct stat st {};
    if (::fstat (STDIN_FILENO, &st) != 0)
    {
        error = "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }

    // Redirected from a file: opened again by its name, so that it reads as the file
    // itself would, every format and every repair.
    if (S_ISREG (st.st_mode))
        return openNamedFile (juce::File ("/proc/self/fd/0"), error);
    return openStream (STDIN_FILENO, error);
}

// A file whose name is not UTF-8 cannot be named through JUCE's files: it is opened
// by its own bytes and then read through the descriptor's name in /proc.
std::optional<Programme> openByBytes (const juce::String& path, juce::String& error)
{
    const int fd = ::open (bytesOfName (path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno == ENOENT ? juce::String ("no such file") : "cannot be read: " + juce::String (std::strerror (errno));
        return {};
    }
    auto p = openNamedFile (juce::File ("/proc/self/fd/" + juce::String (fd)), error);
    ::close (fd); // what was opened holds its own descriptors
    return p;
}
} // namespace

std::optional<Programme> openAudioFile (const juce::String& path, juce::String& error)
{
    auto p = path == "-"                ? openStandardInput (error)
           : hasForeignBytes (path)     ? openByBytes (path, error)
                                        : openNamedFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), error);
    if (p)
        p->name = path;
    return p;
}

} // namespace ov::measure
