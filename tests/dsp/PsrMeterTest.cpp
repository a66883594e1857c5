#include "Signals.h"
#include "dsp/Loudness.h"
#include "dsp/MeterBank.h"
#include "dsp/PsrMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ov;
using namespace ov::test;

namespace
{
// A stereo programme: a 997 Hz sine at loudDb for loudSeconds, then at quietDb.
Signal steps (double loudDb, double loudSeconds, double quietDb, double seconds, double rate)
{
    const auto n = (size_t) std::lround (seconds * rate), loud = (size_t) std::lround (loudSeconds * rate);
    Signal s;
    s.left.resize (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = (float) (std::pow (10.0, (i < loud ? loudDb : quietDb) / 20.0) * std::sin (2.0 * pi * 997.0 * (double) i / rate));
    s.right = s.left;
    return s;
}

// The short-term loudness of the programme's first samples, as the loudness meter reads it.
float shortTermOf (const Signal& s, int samples, double rate)
{
    auto loudness = std::make_unique<Loudness>();
    loudness->prepare (rate);
    loudness->process (s.left.data(), s.right.data(), samples);
    return loudness->shortTerm.load();
}

void play (PsrMeter& meter, const Signal& s, int block)
{
    for (int done = 0; done < s.size(); done += block)
    {
        const int n = std::min (block, s.size() - done);
        const float* channels[] = { s.left.data() + done, s.right.data() + done };
        meter.process (channels, 2, n);
    }
}
} // namespace

TEST (PsrMeter, TheLargestTruePeakOfTheLastThreeSecondsOverTheirShortTermLoudness)
{
    // 1 s of a sine at -3 dBFS, then at -20 dBFS. While the loud second is in the 3 s
    // window its peak stands against the window's loudness; once it has left (and the
    // ringing of the step in the hop after it), the quiet sine's own peak does. Each against the loudness meter's short-term
    // reading of the same samples; the largest is held; any split of the blocks gives
    // the same numbers.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto programme = steps (-3.0, 1.0, -20.0, 6.0, rate);
        const int hop = (int) std::lround (0.1 * rate);
        auto meter = std::make_unique<PsrMeter>();
        meter->prepare (rate, layoutOrStereo (2));
        play (*meter, programme, 512);
        meter->finish();
        ASSERT_EQ (meter->hopsJudged(), 60) << rate;

        EXPECT_FALSE (std::isfinite (meter->psrAt (28))) << "under 3 s: no short-term loudness yet";
        const float lastWithLoud = -3.0f - shortTermOf (programme, 39 * hop, rate);
        const float firstWithout = -20.0f - shortTermOf (programme, 41 * hop, rate);
        EXPECT_NEAR (meter->psrAt (38), lastWithLoud, 0.01) << rate;
        EXPECT_GT (meter->psrAt (39), firstWithout) << "the step's ringing over the quiet peak";
        EXPECT_NEAR (meter->psrAt (40), firstWithout, 0.01) << rate;
        EXPECT_NEAR (meter->psrAt (59), -20.0f - shortTermOf (programme, 60 * hop, rate), 0.01) << rate;
        EXPECT_NEAR (meter->maximum(), lastWithLoud, 0.01) << "the loud peak over the quietest window holding it";
        EXPECT_EQ (meter->psr(), meter->psrAt (59));

        auto split = std::make_unique<PsrMeter>();
        split->prepare (rate, layoutOrStereo (2));
        play (*split, programme, 97);
        split->finish();
        for (std::int64_t h = 0; h < 60; h += 7)
            EXPECT_EQ (split->psrAt (h), meter->psrAt (h)) << "hop " << h << " at " << rate;
    }
}

TEST (PsrMeter, DualMonoAndTheLastHopsOfAProgramme)
{
    // A mono sine measured as dual mono reads what the stereo pair of it reads; the
    // last hops are judged only once finish() has pushed their peaks through; windows
    // of silence have none.
    const auto stereo = steps (-20.0, 0.0, -20.0, 4.0, 48000.0);
    auto pair = std::make_unique<PsrMeter>(), mono = std::make_unique<PsrMeter>();
    pair->prepare (48000.0, layoutOrStereo (2));
    mono->prepare (48000.0, layoutOrStereo (1), true);
    play (*pair, stereo, 512);
    const float* one[] = { stereo.left.data() };
    for (int done = 0; done < stereo.size(); done += 512)
    {
        one[0] = stereo.left.data() + done;
        mono->process (one, 1, std::min (512, stereo.size() - done));
    }
    EXPECT_LT (mono->hopsJudged(), 40);
    pair->finish();
    mono->finish();
    EXPECT_EQ (mono->hopsJudged(), 40);
    EXPECT_NEAR (mono->psr(), pair->psr(), 1e-4);
    EXPECT_NEAR (pair->psr(), -20.0f - shortTermOf (stereo, 40 * 4800, 48000.0), 0.01);

    // A sound starting at 4 s after 4 s under the absolute gate: the window before it
    // holds the reconstruction rising into it over next to nothing, and reads none.
    const auto onset = steps (-120.0, 4.0, -3.0, 5.0, 48000.0);
    auto judged = std::make_unique<PsrMeter>();
    play (*judged, onset, 512);
    judged->finish();
    EXPECT_EQ (judged->hopsJudged(), 50);
    for (std::int64_t h = 0; h < 40; ++h)
        EXPECT_FALSE (std::isfinite (judged->psrAt (h))) << "hop " << h;
    EXPECT_NEAR (judged->maximum(), -3.0f - shortTermOf (onset, 41 * 4800, 48000.0), 0.01) << "the first window with the sound in it";
}

TEST (PsrMeter, TheMeterBankRunsOneWhenAskedAndResetsIt)
{
    // The tool's bank, from its own true-peak and loudness meters: the largest PSR a
    // meter of its own reads on the same blocks (within the 0.006 dB its hops' peaks
    // may read under the bank's, which reads a peak that may raise its maximum
    // exactly), its last hops judged by flushTruePeak; none without it, none after a
    // reset; the same again after one, and with blocks longer than the hops it keeps.
    const auto programme = steps (-3.0, 1.0, -20.0, 5.0, 48000.0);
    auto own = std::make_unique<PsrMeter>();
    play (*own, programme, 1024);
    own->finish();

    auto bank = std::make_unique<MeterBank>();
    EXPECT_FALSE (bank->psrMaximum());
    bank->measurePsr (true);
    const auto playBank = [&] (int block) {
        for (int done = 0; done < programme.size(); done += block)
        {
            const float* channels[] = { programme.left.data() + done, programme.right.data() + done };
            bank->process (channels, 2, std::min (block, programme.size() - done));
        }
        bank->flushTruePeak();
    };
    playBank (1024);
    ASSERT_TRUE (bank->psrMaximum());
    EXPECT_NEAR (*bank->psrMaximum(), own->maximum(), 0.006);

    bank->reset();
    const float silence[64] {};
    const float* quiet[] = { silence, silence };
    bank->process (quiet, 0, 0);
    EXPECT_NEAR (*bank->psrMaximum(), own->maximum(), 0.006) << "a reset is carried out by the next block";
    bank->process (quiet, 2, 64);
    EXPECT_FALSE (bank->psrMaximum());
    bank->reset();
    playBank (1024);
    const float first = *bank->psrMaximum();
    EXPECT_NEAR (first, own->maximum(), 0.006) << "the same programme after a reset";
    bank->reset();
    playBank (programme.size());
    EXPECT_EQ (*bank->psrMaximum(), first) << "in one block of fifty hops";

    // A hold: the loudness history stands still while the peaks go on, so the PSR stops.
    bank->reset();
    bank->setPaused (true);
    playBank (1024);
    EXPECT_FALSE (bank->psrMaximum());
}
