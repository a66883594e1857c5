#pragma once

#include "ChannelLayouts.h"

#include <array>
#include <limits>
#include <string_view>

namespace ov
{

/** The programme-level meters engineers line up and mix with, each exact to its own
    definition, every channel of a bus. Like every meter they are plain classes:
    prepare, process the channels of each block (any split of the samples gives the
    same readings), reset, and read. Levels are in dB of a sine: a steady sine whose
    peak is L dBFS reads L on every meter (0 dBFS is a full-scale sine), so a scale
    (VU, K-20, ...) is only an offset from these numbers. -infinity is no level.
    One thread at a time; nothing allocates. */

/** The quasi-peak programme meter of IEC 60268-10: the rectified signal charges the
    reading through a rise of two followers (a fast one with four fifths of the
    reading, a slow one eight times longer: the shape of the standard's table of
    bursts), and the reading falls back exponentially (a straight line in dB) at the
    standard's return rate. The rise's time is the one with which a 5 kHz tone burst
    as long as the integration time reads 2 dB under the same tone held steady, and
    the reading is scaled so that a steady tone reads its level (the rise rests a
    little under a sine's crests). Both are found once per type, on a simulated
    burst, and hold at every rate.
    - Type I, DIN 45406: integration 5 ms, return 20 dB in 1.5 s;
    - Type I, Nordic: integration 5 ms, return 20 dB in 1.7 s;
    - Type II (IIa, the BBC's scale, and IIb, the EBU's): integration 10 ms, return
      24 dB in 2.8 s. */
class PeakProgrammeMeter
{
public:
    static constexpr float noLevel = -std::numeric_limits<float>::infinity();

    enum class Type
    {
        typeIDin,
        typeINordic,
        typeII
    };

    struct Ballistics
    {
        double integrationTime; // seconds
        double returnDecibels;  // the return: this many dB ...
        double returnTime;      // ... in this many seconds
    };
    static Ballistics ballisticsOf (Type type) noexcept;

    /** Reads nothing until prepared: the rise is found on the first prepare of each
        type, not wherever a meter is made (a meter bank holds some it may never use). */
    PeakProgrammeMeter() noexcept = default;

    /** Sets the rate and the type; the readings go back to rest and the maxima are cleared. */
    void prepare (double sampleRate, Type type) noexcept { prepare (sampleRate, &type, 1); }
    /** As above, for several types at once (up to maxTypes, each a lane of its own):
        they run in one pass over the samples, which costs little more than one. */
    void prepare (double sampleRate, const Type* types, int numTypes) noexcept;
    static constexpr int maxTypes = 3;
    /** The lane of a type prepared (0 for one that was not). */
    int laneOf (Type type) const noexcept;

    void process (const float* const* channels, int numChannels, int numSamples) noexcept;
    void reset() noexcept;

    /** The reading of a channel, in dB of a sine, and its highest since the reset; of
        the first type prepared, or of the given lane. */
    float level (int channel, int lane = 0) const noexcept;
    float maximum (int channel, int lane = 0) const noexcept;

private:
    template <int numLanes>
    void processLanes (const float* const* channels, int count, int numSamples) noexcept;
    template <int numLanes>
    void processLanesAvx (const float* const* channels, int count, int numSamples) noexcept;

    // Per lane and sample: each follower's share of the way up, the fall's factor.
    struct Coefficients
    {
        Type type = Type::typeII;
        double riseFast = 0.0, riseSlow = 0.0, fall = 0.0, gain = 0.0;
    };
    int lanes = 1;
    Coefficients coefficients[maxTypes] {};
    double fast[maxTypes][maxChannels] {}, slow[maxTypes][maxChannels] {}, highest[maxTypes][maxChannels] {};
};

/** The volume indicator of IEC 60268-17 (the VU meter): the full-wave rectified
    average of the signal, through the needle's movement, a second-order system
    that reaches 99 % of a step in 300 ms and overshoots it by 1.25 % (the middle of
    the standard's 1 to 1.5 %). The rectified average of a sine is 2/pi of its peak,
    so it is read times pi/2: a steady sine reads its peak level. */
class VuMeter
{
public:
    static constexpr float noLevel = -std::numeric_limits<float>::infinity();
    static constexpr double riseTime = 0.3;      // seconds to 99 % of a step
    static constexpr double overshoot = 0.0125;  // of the step

    VuMeter() noexcept { prepare (48000.0); }

    /** Sets the rate; the needles go back to rest and the maxima are cleared. */
    void prepare (double sampleRate) noexcept;

    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** The needles to rest and the maxima cleared. */
    void reset() noexcept;

    /** Where the needle of a channel points, in dB of a sine. */
    float level (int channel) const noexcept;
    /** The highest the needle has pointed since the last reset. */
    float maximum (int channel) const noexcept;
    /** The needle's position as a linear amplitude (1 for a full-scale sine's reading). */
    double deflection (int channel) const noexcept { return halfway ? between[channel] : position[channel]; }

private:
    // The needle's movement discretised exactly for input held over each sample:
    // state (position, velocity) advances as x' = phi x + gamma u. It is taken two
    // samples a step, x'' = phi2 x + phiGamma u0 + gamma u1 (half the wait on the
    // state's own feedback), with the position between them read from x beside it.
    double phi[2][2] {}, gamma[2] {};
    double phi2[2][2] {}, phiGamma[2] {};
    double position[maxChannels] {}, velocity[maxChannels] {};
    double highest[maxChannels] {};
    // A block that ends between the two samples of a step keeps the first for the
    // next block (each split of the blocks runs the same arithmetic); the needle is
    // then where that sample took it.
    bool halfway = false;
    double waiting[maxChannels] {}, between[maxChannels] {};
};

/** The K-system meter: a flat (unweighted) RMS over the last 600 ms, read as AES17
    reads a sine, 3.01 dB above its RMS, so a steady sine reads its peak level; and
    the sample peak beside it, with a bar that falls at 24 dB/s, a hold marker that
    stands 1.5 s and then falls at 12 dB/s, and the highest peak since the reset.
    K-20, K-14 and K-12 differ only in where their scale puts 0: at -20, -14 or -12
    on these numbers (a sine whose peak is there, whose RMS is 3 dB lower).

    The 600 ms are 60 steps of 10 ms (a whole number of samples each, rounded from
    the rate): the readings move once a step, whatever the blocks. */
class KMeter
{
public:
    static constexpr float noLevel = -std::numeric_limits<float>::infinity();
    static constexpr int steps = 60;                // steps in the RMS window
    static constexpr double stepSeconds = 0.01;

    KMeter() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept;
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;
    void reset() noexcept;

    /** The RMS of the last 600 ms, +3.01 dB (AES17). */
    float rms (int channel) const noexcept;
    /** The falling peak bar, the hold marker and the highest peak, in dBFS. */
    float peakBar (int channel) const noexcept { return bar[channel]; }
    float holdMarker (int channel) const noexcept { return hold[channel]; }
    float maximumPeak (int channel) const noexcept { return highestPeak[channel]; }
    /** The highest RMS reading since the reset. */
    float maximumRms (int channel) const noexcept { return highestRms[channel]; }

private:
    void endStep() noexcept;

    double rate = 48000.0;
    int stepLength = 480;    // samples in a step
    int filled = 0;          // samples of the current step so far
    int channelsFed = 0;     // the most channels fed since the reset (the rest stay empty)
    int newest = 0;          // where the next finished step goes in the ring
    double stepSquares[maxChannels][steps] {};
    double current[maxChannels][4] {}; // squares of the current step, every fourth sample in each
    float stepPeak[maxChannels] {};   // largest magnitude of the current step
    float bar[maxChannels], hold[maxChannels], holdAge[maxChannels] {};
    float highestPeak[maxChannels], highestRms[maxChannels];
    float reading[maxChannels];
};

/** One meter a levels panel or a run of orvane-measure can show, with its scale: one
    line each in programmeMeterKinds(). A reading goes onto the scale by onScale(). */
struct ProgrammeMeterKind
{
    enum class Meter
    {
        ppm,
        vu,
        k
    };

    const char* id;    // as orvane-measure --meter takes it: "ppm-iib"
    const char* name;  // "PPM IIb (EBU)"
    const char* unit;  // what the scale's numbers are: "dB", "mark", "VU"
    Meter meter;
    PeakProgrammeMeter::Type ppmType;
    /** Where the scale's 0 (for the BBC's, its mark 4) lies: decibels above the
        alignment level for a scale that moves with it, else the level itself. */
    double zero;
    bool followsAlignment;
    double scaleLow, scaleHigh; // the scale's ends, in its own numbers
    /** Where on the scale the amber zone starts and where the red one does (the
        permitted maximum; the same for a scale with no amber zone). */
    double warnFrom, overFrom;
    /** The scale's numbered marks, the most important first (a short meter shows
        those that fit, in this order). */
    const double* marks;
    int numMarks;

    /** Whether the scale is numbered in marks (the BBC's) rather than in its unit from 0. */
    bool inMarks() const noexcept { return std::string_view (unit) == "mark"; }

    /** Whether the two measure the same (and differ at most in their scales). */
    bool measuresAlike (const ProgrammeMeterKind& other) const noexcept
    {
        return meter == other.meter && (meter != Meter::ppm || ppmType == other.ppmType);
    }
};

/** How many kinds there are, for what holds one of each. */
constexpr int numProgrammeMeterKinds = 8;

/** PPM I (DIN), PPM I (Nordic), PPM IIa (BBC), PPM IIb (EBU), VU, K-20, K-14, K-12. */
const std::array<ProgrammeMeterKind, numProgrammeMeterKinds>& programmeMeterKinds() noexcept;

/** The kind of this id, or null. */
const ProgrammeMeterKind* programmeMeterKind (const char* id) noexcept;

/** The alignment level a line-up tone has unless one is chosen: -18 dBFS, as EBU R 68. */
constexpr double defaultAlignment = -18.0;

/** The alignment levels a person can choose, the default first: dBFS and whose
    practice it is (empty for none). */
struct AlignmentLevel
{
    double dbfs;
    const char* practice;
};
const std::array<AlignmentLevel, 3>& alignmentLevels() noexcept;

/** A reading (dB of a sine) on the kind's scale, with the alignment level in dBFS:
    for the BBC's scale its mark (4 at the alignment level, 4 dB a mark, 6 dB between
    marks 1 and 2), for the others decibels from the scale's 0. Not finite for no level. */
double onScale (const ProgrammeMeterKind& kind, float level, double alignment = defaultAlignment) noexcept;

/** Runs one kind of programme meter on every channel of a bus. */
class ProgrammeMeter
{
public:
    static constexpr float noLevel = -std::numeric_limits<float>::infinity();

    /** Measures one kind (and those alike) from rest. */
    void prepare (double sampleRate, const ProgrammeMeterKind& kind) noexcept;
    /** The same kinds at another rate, from rest. */
    void prepare (double sampleRate) noexcept;
    /** Also measures a kind its meter can run beside its own: one alike, or another
        type of PPM (each a lane of the same pass); false for any other. Prepare again
        after joining. */
    bool join (const ProgrammeMeterKind& kind) noexcept;
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;
    void reset() noexcept;

    const ProgrammeMeterKind* kind() const noexcept { return meterKind; }
    /** The K meter, with its peak bar and hold marker, where the kind is one. */
    const KMeter& kMeter() const noexcept { return k; }
    /** The reading a person looks at (the PPM's and the VU's needle, the K meter's
        RMS bar) and its highest since the reset, in dB of a sine: of the kind
        prepared, or of one joined. */
    float level (int channel, const ProgrammeMeterKind* kind = nullptr) const noexcept;
    float maximum (int channel, const ProgrammeMeterKind* kind = nullptr) const noexcept;

private:
    const ProgrammeMeterKind* meterKind = nullptr;
    PeakProgrammeMeter::Type ppmTypes[PeakProgrammeMeter::maxTypes] {};
    int numPpmTypes = 1;
    PeakProgrammeMeter ppm;
    VuMeter vu;
    KMeter k;
};

} // namespace ov
