#pragma once

#include "Panel.h"
#include "dsp/DeliveryStandards.h"

namespace ov
{

/** How loudness is drawn and read: the scale of the bars and of the history, and
    whether the read-outs are in LUFS or in LU against a reference (0 LU = the
    target). "EBU +9" spans -18 to +9 LU and "EBU +18" -36 to +18 LU around the
    reference, as EBU mode has them; "LUFS" is the panels' own scale. */
struct LoudnessScale
{
    enum class Range
    {
        lufs,
        ebu9,
        ebu18
    };
    Range range = Range::lufs;
    float reference = -23.0f; // LUFS that read 0 LU: the target, else R 128's
    bool relative = false;    // read-outs in LU against the reference

    bool ebu() const noexcept { return range != Range::lufs; }
    /** The scale's ends in LUFS: an EBU scale's own, else the panel's (lufsLow, lufsHigh). */
    float low (float lufsLow) const noexcept;
    float high (float lufsHigh) const noexcept;
    /** LU between an EBU scale's numbered marks at their closest. */
    float markStep() const noexcept { return range == Range::ebu9 ? 3.0f : 6.0f; }
    /** A step between numbered marks (LU), doubled until marks a length (pixels)
        showing span LU apart have room (pixels) between them. */
    static float stepWithRoom (float step, float length, float span, float room) noexcept;
    /** The lowest mark at or above low on an EBU scale: 0 LU and its multiples of step. */
    float firstMark (float low, float step) const noexcept;
    /** A loudness as the read-outs show it (-infinity stays). */
    float shown (float lufs) const noexcept { return relative ? lufs - reference : lufs; }
    /** A mark's number on an EBU scale, in the read-outs' units: "+9", "-23". */
    juce::String markText (float lufs) const;
};

/** The loudness read-out: a large number (short-term, momentary or integrated),
    its distance from a delivery target, momentary and short-term bars, and the
    statistics momentary, short-term, integrated, LRA, maximum true peak and PLR,
    with the maximum momentary and short-term where there is room (first, on an
    EBU scale).
    With a delivery standard chosen, its accepted range is drawn on the bars and the
    integrated loudness and true peak are judged against it (the reasons show on
    hover). Measures nothing itself: it shows what the processor's meters publish. */
class LoudnessPanel final : public Panel
{
public:
    LoudnessPanel (Context& context, juce::ValueTree panelNode);

    void tick (float dt) override;
    bool showsPsr() const override { return true; }

    /** The target loudness in LUFS, NaN when no target is chosen: the standard's when
        one is chosen, else the "Target" option's. */
    float target() const;

    /** The delivery standard chosen in the "Standard" option, or null for none. */
    const DeliveryStandard* standard() const;

    /** A loudness panel's target (as target()) and scale, from its node: what the
        history follows. */
    static float targetOf (const juce::ValueTree& loudnessPanel);
    static LoudnessScale scaleOf (const juce::ValueTree& loudnessPanel);
    /** The scale of a window's first loudness panel (the panels' own with none): what
        the history and the histogram draw on. */
    static LoudnessScale scaleOfDocument (const juce::ValueTree& document);
    LoudnessScale loudnessScale() const { return scaleOf (node); }

    /** One criterion of the standard: integrated loudness ("I"), true peak ("TP") or,
        for short-form content, the short-term maximum ("ST"). */
    struct Verdict
    {
        enum State { pending, pass, fail };
        juce::String label;
        State state;
        juce::String reason; // why it passes, fails or waits, in one line
    };
    /** The standard's criteria judged on the last tick's values; empty without a standard. */
    std::vector<Verdict> verdicts() const;

    /** The text shown on hover at a point of the panel: the verdicts' reasons over the
        verdict line, else nothing. */
    juce::String tooltipAt (juce::Point<float> position) const;
    juce::String getTooltip() override;

    /** Holds or resumes the measurement, for the window and for the stored layout. */
    void togglePause();

    /** The line under the large number: distance from the target, or the target alone
        while there is no reading. Empty text when no target is chosen. */
    struct Comparison
    {
        juce::String text;
        juce::Colour colour;
    };
    Comparison comparison() const;

    /** How the six statistics fit an area at a type scale: columns by width (three in
        a wide area, two in a narrow one, six in a row when that shows more), whole rows
        of 24 pixels at scale 1 by height. */
    struct StatisticsGrid
    {
        int columns;
        int rows;
        int cells;
    };
    static StatisticsGrid statisticsGrid (float width, float height, float scale, int count = 6);

    /** The colour of the maximum true peak: red above 0 dBTP, amber within 1 dB below it. */
    static juce::Colour truePeakColour (float dbtp);

    /** Asks the audio thread to restart loudness and true-peak measurement. */
    void requestReset();

    // The values as of the last tick, LUFS (LU for the range, dBTP for the peak);
    // -infinity where there is none.
    float momentary;
    float shortTerm;
    float integrated;
    float momentaryMax;
    float shortTermMax;
    float range;
    float truePeak;
    float psr;      // dB, the window's PSR meter's newest
    // Seconds since the read figures (integrated, range, maxima) were last taken.
    static constexpr float readFiguresInterval = 0.1f;
    float sinceReadFigures = readFiguresInterval;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;
    void addExtraMenuItems (juce::PopupMenu& menu) override;
    void extraMenuResult (int id) override;
    void contentClicked (const juce::MouseEvent& e) override;

private:
    /** The value the large number shows, as chosen by "Readout". */
    float readoutValue() const;
    /** The read-out's area: what the side meters leave, if there is room for them. */
    juce::Rectangle<float> paintSideMeters (juce::Graphics& g, juce::Rectangle<float> area);
    void paintStatistics (juce::Rectangle<float> cells);

    /** verdicts(), judged again only when the values or the standard change: the
        repaint that follows every tick does not build the reasons' texts anew. */
    const std::vector<Verdict>& latestVerdicts();

    juce::Rectangle<float> verdictArea; // where the last paint put the verdict line

    struct JudgedValues
    {
        const DeliveryStandard* standard = nullptr;
        float integrated = 0.0f, truePeak = 0.0f, shortTermMax = 0.0f;
        std::vector<Verdict> verdicts;
    };
    std::optional<JudgedValues> lastJudged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessPanel)
};

} // namespace ov
