/*
 * Turns a measured Report into a self-contained HTML page and a JSON twin of it, and a list of
 * reports into an index page. contentOf first works out what both forms share: the verdicts, the
 * runs over the true-peak limit and the reduced curve. htmlOf and jsonOf then write out that one
 * Content, so their figures agree. The page is a chain of section functions that return finished
 * markup, with the pictures drawn as inline SVG. pageStart opens the document and footer closes
 * it, so they must come first and last.
 */
#include "ReportPage.h"

#include "JsonText.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov::report
{

namespace
{
using Criterion = CriterionResult::Criterion;
using State = CriterionResult::State;


// A page is made of thousands of pieces: each appended where the text ends, which a
// juce::String would find by walking the whole of it every time.
class Text
{
public:
    // Takes whatever type the JUCE stream can write, and returns itself so that appends chain.
    // Bytes go in as they are: escaping for HTML or JSON has to happen before a value gets here.
    template <typename T>
    Text& operator<< (const T& v)
    {
        stream << v;
        return *this;
    }
    // Sizes go through a 64-bit integer, a type the stream has an operator for on every platform;
    // std::size_t is a different built-in type from one platform to the next. As a non-template it
    // is preferred over the template above.
    Text& operator<< (std::size_t v)
    {
        stream << (juce::int64) v;
        return *this;
    }
    // Makes a new String from the whole buffer, so it belongs at the end of a build and not
    // between appends.
    juce::String text() const { return stream.toUTF8(); }

private:
    juce::MemoryOutputStream stream;
};

// The number without its unit. Figures on the page go through here, so they share one rounding;
// the Quantity says whether the value is a level or a ratio and is handed on to oneDecimal.
juce::String decimal (double v, Quantity q = Quantity::level)
{
    return oneDecimal (v, q).text;
}

// Built once from UTF-8 bytes, as a plain const char* given to juce::String is taken to be ASCII.
const juce::String dash { juce::CharPointer_UTF8 (noValue) };

// A value with its unit as the page writes it; a dash for none.
juce::String shown (double v, const char* unit, Quantity q = Quantity::level)
{
    // The two bytes are a UTF-8 no-break space, which keeps the number and its unit on one line.
    // The hasValue test has to come first, so that a missing reading shows as a dash and not as a
    // number.
    return hasValue (v) ? decimal (v, q) + "\xc2\xa0" + unit : dash;
}

// Seconds to three decimals, that is to the millisecond: 2.5 becomes 2.500, which is a valid JSON
// number as it stands.
juce::String jsonSeconds (double s)
{
    return juce::String (s, 3);
}

// The ampersand has to be replaced first: done last, it would turn the &lt; made from a < into
// &amp;lt;. Both kinds of quote are covered too, so the result fits inside an attribute value as
// well as between tags.
juce::String html (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;").replace ("'", "&#39;");
}

// The switch has no default, so that a compiler can warn when a new criterion is left out; the
// empty return is reached only by a value outside those listed.
juce::String criterionName (Criterion c)
{
    switch (c)
    {
        case Criterion::integrated: return "Integrated loudness";
        case Criterion::truePeak: return "True peak";
        case Criterion::shortTermMax: return "Short-term max";
    }
    return {};
}

// The names the JSON twin uses. Programs read them, so a change here changes the format, unlike
// the wording in criterionName.
const char* criterionId (Criterion c)
{
    switch (c)
    {
        case Criterion::integrated: return "integrated";
        case Criterion::truePeak: return "truePeak";
        case Criterion::shortTermMax: return "shortTermMax";
    }
    return "";
}

// Both loudness criteria share LUFS; a new criterion would fall into that branch too unless it is
// given its own.
const char* criterionUnit (Criterion c)
{
    return c == Criterion::truePeak ? "dBTP" : "LUFS";
}

// Any state other than pass and fail reads as no reading. The text goes into the JSON as the
// result of a criterion.
const char* stateId (State s)
{
    return s == State::pass ? "pass" : s == State::fail ? "fail" : "no reading";
}

// What a failed criterion would take to pass: a gain, and whether a gain alone does it.
struct Remedy
{
    // Empty when there is nothing to remedy, or when no gain alone would do. It can be set
    // together with needsProcessing: the gain is then right for the loudness, but the peaks have
    // to be limited as well.
    std::optional<double> gain; // dB
    bool needsProcessing = false; // limiting (true peak) or compression (short-term) besides
    // Plain text, not yet escaped: the page puts it through html() and the twin through
    // jsonString(). Empty for a criterion that has not failed.
    juce::String text;
};

// Takes the whole verdict as well as the one criterion, because whether a ceiling can be met by
// gain depends on what that gain does to the integrated loudness. Needs v.gain set when the
// integrated criterion has failed, and v.truePeakAfterGain set when gainNeedsLimiting is true, as
// both are read without a test.
Remedy remedyFor (const CriterionResult& c, const DeliveryStandard& standard, const DeliveryVerdict& v)
{
    Remedy r;
    if (c.state != State::fail)
        return r;
    if (c.criterion == Criterion::integrated)
    {
        r.gain = v.gain;
        // A standard without a target accepts a range alone, so the text names the edge of the
        // range as the aim.
        const auto aim = standard.target ? "the target " + decimal (*standard.target) + " LUFS" : juce::String ("the range's nearest edge");
        r.text = "gain " + decimal (*v.gain) + " dB to " + aim;
        if (v.gainNeedsLimiting)
        {
            r.needsProcessing = true;
            r.text << "; the true peak would then reach " << decimal (*v.truePeakAfterGain) << " dBTP, over "
                   << decimal (standard.truePeakLimit) << ": needs limiting";
        }
        return r;
    }

    // A ceiling: the gain that brings the maximum down to it, if the integrated
    // loudness can take it (it stays within, or reaches, the accepted range).
    const auto integrated = std::find_if (v.criteria.begin(), v.criteria.end(), [] (const auto& x) { return x.criterion == Criterion::integrated; });
    // With a ceiling of -1.0 dBTP and a measured 0.4 dBTP this is -1.4 dB.
    const double gainToLimit = asShown (c.highest - c.measured); // below zero: the maximum is over
    const bool loudnessFails = integrated != v.criteria.end() && integrated->state == State::fail;
    // The loudness has to come down anyway. If its gain cuts at least as much as the ceiling asks,
    // one gain mends both: -3.0 dB is enough where -1.4 dB is needed, while -1.0 dB is not and
    // falls through to processing.
    if (loudnessFails && v.gain && *v.gain <= gainToLimit)
    {
        r.gain = v.gain;
        r.text = "the gain to the integrated target (" + decimal (*v.gain) + " dB) meets it";
        return r;
    }
    // Turning down by 1.4 dB takes an integrated -23.0 to -24.4 LUFS, which is kept if the lowest
    // accepted is -25.0 and refused if it is -24.0. Only the lower end is tested, because a gain
    // below zero cannot push the loudness over the upper one.
    const bool gainKeepsLoudness = integrated != v.criteria.end() && integrated->state == State::pass
                                   && asShown (integrated->measured + gainToLimit) >= standard.lowest;
    if (gainKeepsLoudness)
    {
        r.gain = gainToLimit;
        r.text = "gain " + decimal (gainToLimit) + " dB meets it and keeps the integrated loudness within its range";
        return r;
    }
    // Reached when the integrated loudness is not judged, has no reading, would drop below its
    // range, or fails without a gain that cuts enough. The gain stays empty, so that readers do
    // not take one for a full remedy.
    r.needsProcessing = true;
    r.text = juce::String ("needs ") + (c.criterion == Criterion::truePeak ? "limiting" : "compression") + ": "
             + decimal (-gainToLimit, Quantity::ratio) + " dB over, more than the integrated loudness can lose";
    return r;
}

// One standard with the judgement of the report against it; kept as a pair so that the limits,
// name and target are at hand wherever the verdict is written.
struct Judged
{
    // Not owned: it points at the caller's chosen standard or at an entry of deliveryStandards(),
    // and has to outlive the Content that holds it.
    const DeliveryStandard* standard;
    DeliveryVerdict verdict;
};

// Everything the page and its twin show that is worked out from the report.
struct Content
{
    // Exactly one entry when a standard is chosen, which is why verdictBadge and verdictSection
    // may take front() in that case. Otherwise they follow the order of deliveryStandards().
    std::vector<Judged> verdicts; // the chosen standard's, or every standard's
    double overLimit;
    // The starting value only serves to construct it; contentOf puts the real runs in its place.
    OverRuns overs { 0.0 };
    std::vector<CurveColumn> curve;
    double hopSeconds;
};

// Judges, finds the overs and reduces the curve in one go, so a caller that wants both texts pays
// for it once. A null facts.standard means that none was chosen, and then every known standard is
// judged.
Content contentOf (const Report& r, const PageFacts& facts)
{
    Content c;
    if (facts.standard != nullptr)
        c.verdicts.push_back ({ facts.standard, judgeReport (*facts.standard, r) });
    else
        for (const auto& s : deliveryStandards())
            c.verdicts.push_back ({ &s, judgeReport (s, r) });
    // Has to be known before the next line, which finds the runs over this very limit.
    c.overLimit = overLimitOf (facts.standard);
    c.overs = truePeakOvers (r, c.overLimit);
    c.curve = reduceCurve (r, curveColumns);
    c.hopSeconds = r.hopSeconds;
    return c;
}

// Takes a channel index from zero. Without a layout, or beyond its channels, it counts from one as
// people do: index 2 becomes "channel 3".
juce::String channelName (const Report& r, int channel)
{
    const auto* layout = r.readings.layout;
    return layout != nullptr && channel < layout->numChannels ? juce::String (layout->channelNames[(size_t) channel])
                                                              : "channel " + juce::String (channel + 1);
}

// The layout's name is used only if its number of channels is that of the report; otherwise the
// bare count is given, such as "6 channels", so that a name is never put on a programme it does
// not fit.
juce::String layoutText (const Report& r)
{
    const auto* layout = r.readings.layout;
    auto text = layout != nullptr && layout->numChannels == r.channels ? juce::String (layout->name) : juce::String (r.channels) + " channels";
    if (r.dualMono)
        text << ", measured as dual mono";
    return text;
}

// The same duration twice, for reading and for calculating: 83.5 gives "00:01:23.500 (83.500 s)".
juce::String durationText (double seconds)
{
    return clockTime (seconds) + " (" + juce::String (seconds, 3) + " s)";
}

// The exact count comes first, and from one MiB up a rounded size follows: 1572864 gives "1572864
// bytes (1.5 MiB)".
juce::String bytesText (juce::int64 bytes)
{
    auto text = juce::String (bytes) + " bytes";
    if (bytes >= 1024 * 1024)
        text << " (" << juce::String ((double) bytes / (1024.0 * 1024.0), 1) << " MiB)";
    return text;
}

// ---------------------------------------------------------------------------------
// Pictures, as inline SVG in the page's own coordinates: the same few hundred points
// whatever the programme's length.

struct Plot
{
    // width and height are the whole picture; the other four are the edges of the plotting area
    // inside it, with the margins left for labels. As in SVG generally, y grows downwards, so top
    // is the smaller number.
    double width, height, left, right, top, bottom;
    // Maps 0 to the left edge and 1 to the right: with edges 52 and 934, one half lands on 493.
    double x (double fraction) const { return left + fraction * (right - left); }
};

// A tenth of a unit is finer than the eye can tell at this size, and the fixed length keeps paths
// of many points short.
juce::String coordinate (double v)
{
    return juce::String (v, 1);
}

// Time marks a person counts in: as many as fit, at most about ten.
double timeStep (double seconds)
{
    // In rising order, as the first step that gives at most ten intervals is taken. 3000 s makes
    // 25 intervals of 120 s, too many, and 10 of 300 s, so the step is 300; counting the mark at
    // zero that is up to eleven marks.
    static const double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600 };
    for (const auto s : steps)
        if (seconds / s <= 10.0)
            return s;
    // From 60 hours on, where even the six-hour step gives more than ten, marks are half a day
    // apart however many that makes.
    return 43200.0;
}

// Hours appear only when there are some, and the leading part is not padded: 5025 s becomes
// 1:23:45, and 90 s becomes 1:30.
juce::String timeLabel (double seconds)
{
    const auto whole = (juce::int64) std::llround (seconds);
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (s) : juce::String (m) + ":" + two (s);
}

// The loudness over the whole programme: the momentary and short-term loudness of
// every column as bands from its lowest to its highest, the standard's range, and the
// places over the true-peak limit marked along the top.
juce::String curveSvg (const Report& r, const Content& c, const DeliveryStandard* standard)
{
    const Plot p { 960, 310, 52, 934, 24, 280 };
    // At least one, as every horizontal position below is divided by it, and the curve of a report
    // may have no hops.
    const double totalHops = (double) std::max<size_t> (1, r.curveHops());
    float highest = -70.0f;
    for (const auto& col : c.curve)
        highest = std::max ({ highest, col.momentaryHigh, col.shortTermHigh });
    // The standard's upper edge counts towards the scale, so that its band is in view even over a
    // much quieter programme.
    if (standard != nullptr)
        highest = std::max (highest, (float) standard->highest);
    // The next multiple of five that leaves at least 2 LU of room above. A highest of -14.2 gives
    // -12.2 / 5 = -2.44, rounded up to -2, so the top is -10 and the bottom, always 50 LU lower,
    // is -60.
    const double topLufs = 5.0 * std::ceil ((highest + 2.0) / 5.0);
    const double bottomLufs = topLufs - 50.0;
    const auto y = [&] (double lufs)
    { return p.top + (topLufs - std::clamp (lufs, bottomLufs, topLufs)) / (topLufs - bottomLufs) * (p.bottom - p.top); };

    Text svg;
    svg << "<svg class=\"plot\" viewBox=\"0 0 " << p.width << " " << p.height << "\" role=\"img\" aria-label=\"Loudness over the programme\">";
    // The grid: every 5 LU, numbered every 10.
    for (double lufs = bottomLufs; lufs <= topLufs + 0.01; lufs += 5.0)
    {
        svg << "<line class=\"grid\" x1=\"" << p.left << "\" x2=\"" << p.right << "\" y1=\"" << coordinate (y (lufs))
            << "\" y2=\"" << coordinate (y (lufs)) << "\"/>";
        // The absolute value matters: std::fmod keeps the sign, so -15 would give -5, pass the
        // test below 0.01 and get a number of its own. The 4 units added to y bring the middle of
        // the digits down to the line.
        if (std::fmod (std::abs (lufs), 10.0) < 0.01)
            svg << "<text class=\"axis\" x=\"" << (p.left - 6) << "\" y=\"" << coordinate (y (lufs) + 4) << "\" text-anchor=\"end\">"
                << juce::String ((int) lufs) << "</text>";
    }
    svg << "<text class=\"axis\" x=\"" << (p.left - 6) << "\" y=\"" << (p.top - 10) << "\" text-anchor=\"end\">LUFS</text>";
    // The length of the curve in whole hops and not r.seconds, so that the time marks share the
    // scale of the columns, which are placed by hop.
    const double seconds = totalHops * c.hopSeconds;
    const double step = timeStep (seconds);
    // The small allowance keeps the mark at the very end when the sum of steps, or the product
    // above, is off by a rounding error.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = coordinate (p.x (t / seconds));
        svg << "<line class=\"grid\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << p.top << "\" y2=\"" << p.bottom << "\"/>"
            << "<text class=\"axis\" x=\"" << x << "\" y=\"" << (p.bottom + 18) << "\" text-anchor=\"middle\">" << timeLabel (t) << "</text>";
    }

    if (standard != nullptr)
    {
        // The upper edge of the range gives the rectangle's y, since louder is higher up and so
        // smaller. It is at least one unit high, which keeps a range whose ends coincide visible.
        svg << "<rect class=\"band\" x=\"" << p.left << "\" width=\"" << (p.right - p.left) << "\" y=\""
            << coordinate (y (standard->highest)) << "\" height=\"" << coordinate (std::max (1.0, y (standard->lowest) - y (standard->highest)))
            << "\"><title>" << html (standard->name) << ": " << decimal (standard->lowest) << " to " << decimal (standard->highest)
            << " LUFS</title></rect>";
        if (standard->target)
            svg << "<line class=\"target\" x1=\"" << p.left << "\" x2=\"" << p.right << "\" y1=\"" << coordinate (y (*standard->target))
                << "\" y2=\"" << coordinate (y (*standard->target)) << "\"/>";
    }

    // A band per run of columns that have a value: along the highest, back along the lowest.
    const auto bands = [&] (const char* cssClass, auto low, auto high)
    {
        // Draws either band, with low and high as functions that pick the column's value. All runs
        // go into one path element as separate closed shapes, so a stretch without a value stays a
        // gap instead of being bridged by a line.
        svg << "<path class=\"" << cssClass << "\" d=\"";
        for (size_t i = 0; i < c.curve.size();)
        {
            // Only the high value is tested, here and in the loop below, so a column that has a
            // highest must have a lowest too.
            if (! hasValue (high (c.curve[i])))
            {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < c.curve.size() && hasValue (high (c.curve[end])))
                ++end;
            // A column gives two points at the same height, at its first and its end hop, so that
            // it is drawn as a flat step over the time it stands for. The end hop is exclusive,
            // and is where a following column can join on.
            const auto xOf = [&] (const CurveColumn& col, bool atEnd) { return coordinate (p.x ((double) (atEnd ? col.endHop : col.firstHop) / totalHops)); };
            for (size_t k = i; k < end; ++k)
                svg << (k == i ? "M" : "L") << xOf (c.curve[k], false) << " " << coordinate (y (high (c.curve[k]))) << "L"
                    << xOf (c.curve[k], true) << " " << coordinate (y (high (c.curve[k])));
            // Walks backwards to close the shape. The test comes before the decrement, so the body
            // sees end - 1 down to i and stops correctly even when i is 0, where an unsigned k >=
            // i would never turn false.
            for (size_t k = end; k-- > i;)
                svg << "L" << xOf (c.curve[k], true) << " " << coordinate (y (low (c.curve[k]))) << "L" << xOf (c.curve[k], false)
                    << " " << coordinate (y (low (c.curve[k])));
            svg << "Z";
            i = end;
        }
        svg << "\"/>";
    };
    // SVG paints in the order of writing. The momentary band has to come first, or it would lie
    // over the short-term one.
    bands ("momentary", [] (const CurveColumn& col) { return col.momentaryLow; }, [] (const CurveColumn& col) { return col.momentaryHigh; });
    bands ("short-term", [] (const CurveColumn& col) { return col.shortTermLow; }, [] (const CurveColumn& col) { return col.shortTermHigh; });

    // The overs along the top, each at least a pixel wide, and faintly over the curve.
    for (const auto& over : c.overs.runs())
    {
        const double x0 = p.x ((double) over.firstHop / totalHops);
        // In a programme of one hour, 36000 hops of 100 ms share 882 units, so a single hop would
        // be about 0.02 wide and invisible without this minimum.
        const double w = std::max (1.0, p.x ((double) over.endHop / totalHops) - x0);
        svg << "<rect class=\"over\" x=\"" << coordinate (x0) << "\" width=\"" << coordinate (w) << "\" y=\"" << p.top
            << "\" height=\"" << (p.bottom - p.top) << "\"/><rect class=\"over-mark\" x=\"" << coordinate (x0) << "\" width=\""
            << coordinate (w) << "\" y=\"" << (p.top - 8) << "\" height=\"6\"/>";
    }
    svg << "<rect class=\"frame\" x=\"" << p.left << "\" y=\"" << p.top << "\" width=\"" << (p.right - p.left) << "\" height=\""
        << (p.bottom - p.top) << "\"/></svg>";
    return svg.text();
}

// The short-term distribution in 1 LU bars, with the loudness range and the
// integrated loudness marked.
juce::String histogramSvg (const Report& r)
{
    const auto& d = r.shortTermBlocks;
    const Plot p { 960, 220, 52, 934, 10, 190 };
    // Starts at one and not zero, as the bar heights are divided by it.
    std::uint64_t most = 1;
    for (const auto b : d.blocks)
        most = std::max (most, b);

    // At least 30 LU wide, centred on the blocks, in whole 5 LU.
    double low = d.lowest, high = d.lowest + (double) d.blocks.size() * d.binWidth;
    // Half of what is missing from 30 LU goes on either side, before both ends are rounded
    // outwards. Ten 1 LU bars from -30 to -20 get 10 more on each side, giving an axis from -40 to
    // -10; a spread of 30 LU or more is not widened.
    const double widen = std::max (0.0, 30.0 - (high - low)) / 2.0;
    low = 5.0 * std::floor ((low - widen) / 5.0);
    high = 5.0 * std::ceil ((high + widen) / 5.0);
    // Takes a loudness, not a fraction as Plot::x does. The widening above keeps high over low, so
    // the division holds.
    const auto x = [&] (double lufs) { return p.left + (lufs - low) / (high - low) * (p.right - p.left); };

    Text svg;
    svg << "<svg class=\"plot\" viewBox=\"0 0 " << p.width << " " << p.height << "\" role=\"img\" aria-label=\"Short-term loudness distribution\">";
    for (double lufs = low; lufs <= high + 0.01; lufs += 5.0)
    {
        const auto at = coordinate (x (lufs));
        svg << "<line class=\"grid\" x1=\"" << at << "\" x2=\"" << at << "\" y1=\"" << p.top << "\" y2=\"" << p.bottom << "\"/>"
            << "<text class=\"axis\" x=\"" << at << "\" y=\"" << (p.bottom + 18) << "\" text-anchor=\"middle\">" << juce::String ((int) lufs) << "</text>";
    }
    // The bars are scaled to the fullest bin, so its share of all blocks labels the top: 120
    // blocks out of 600 give 20.0 %. The total is taken as at least one for the division.
    svg << "<text class=\"axis\" x=\"4\" y=\"" << (p.bottom + 18) << "\">LUFS</text>"
        << "<text class=\"axis\" x=\"" << (p.left - 6) << "\" y=\"" << (p.top + 10) << "\" text-anchor=\"end\">"
        << juce::String (100.0 * (double) most / (double) std::max<std::uint64_t> (1, d.total()), 1) << " %</text>"
        << "<text class=\"axis\" x=\"" << (p.left - 6) << "\" y=\"" << p.bottom << "\" text-anchor=\"end\">0 %</text>";
    // Written before the bars, so that the shading lies behind them.
    if (r.rangeEnds)
        svg << "<rect class=\"range\" x=\"" << coordinate (x (r.rangeEnds->first)) << "\" width=\""
            << coordinate (std::max (1.0, x (r.rangeEnds->second) - x (r.rangeEnds->first))) << "\" y=\"" << p.top << "\" height=\""
            << (p.bottom - p.top) << "\"><title>Loudness range " << decimal (r.rangeEnds->second - r.rangeEnds->first, Quantity::ratio)
            << " LU</title></rect>";
    svg << "<path class=\"bars\" d=\"";
    for (size_t i = 0; i < d.blocks.size(); ++i)
    {
        // An empty bin has to be skipped here, because the minimum height further down would give
        // it a bar.
        if (d.blocks[i] == 0)
            continue;
        // Half a unit is taken off each side of the bar, which leaves one unit of space between
        // neighbours.
        const double x0 = x (d.lowest + (double) i * d.binWidth) + 0.5;
        const double w = x (d.lowest + (double) (i + 1) * d.binWidth) - 0.5 - x0;
        // At least one unit high, so that a bin with a single block among thousands can still be
        // seen.
        const double h = std::max (1.0, (double) d.blocks[i] / (double) most * (p.bottom - p.top));
        // Each bar is a closed shape of its own, drawn with relative moves from its lower left
        // corner: right, up, left and back.
        svg << "M" << coordinate (x0) << " " << p.bottom << "h" << coordinate (w) << "v" << coordinate (-h) << "h" << coordinate (-w) << "Z";
    }
    svg << "\"/>";
    if (r.rangeEnds)
        for (const auto end : { r.rangeEnds->first, r.rangeEnds->second })
            svg << "<line class=\"range-end\" x1=\"" << coordinate (x (end)) << "\" x2=\"" << coordinate (x (end)) << "\" y1=\""
                << p.top << "\" y2=\"" << p.bottom << "\"/>";
    if (r.readings.integrated)
    {
        const auto at = coordinate (x (*r.readings.integrated));
        svg << "<line class=\"integrated\" x1=\"" << at << "\" x2=\"" << at << "\" y1=\"" << p.top << "\" y2=\"" << p.bottom << "\"/>"
            << "<text class=\"mark\" x=\"" << at << "\" y=\"" << (p.top + 14) << "\" "
            // Beside the line, on the side with room for it.
            << (x (*r.readings.integrated) > p.right - 80 ? "dx=\"-4\" text-anchor=\"end\"" : "dx=\"4\"") << ">I "
            << decimal (*r.readings.integrated) << "</text>";
    }
    svg << "<rect class=\"frame\" x=\"" << p.left << "\" y=\"" << p.top << "\" width=\"" << (p.right - p.left) << "\" height=\""
        << (p.bottom - p.top) << "\"/></svg>";
    return svg.text();
}

// ---------------------------------------------------------------------------------

const char* const styles = R"css(
:root { color-scheme: light; --ink: #1d2126; --muted: #5d6670; --rule: #d5dae0; --pass: #137a3b; --fail: #c0262d; --accent: #2a5db0; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1040px; padding: 24px 28px 40px; font: 14px/1.45 "Inter", "Helvetica Neue", Arial, sans-serif; color: var(--ink); background: #fff; }
header { display: flex; justify-content: space-between; align-items: flex-start; gap: 16px; border-bottom: 2px solid var(--ink); padding-bottom: 12px; }
h1 { font-size: 22px; margin: 0 0 4px; overflow-wrap: anywhere; }
h2 { font-size: 15px; margin: 0 0 8px; text-transform: uppercase; letter-spacing: 0.06em; color: var(--muted); }
.sub { color: var(--muted); margin: 0; }
section { margin-top: 22px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 4px 10px 4px 0; border-bottom: 1px solid var(--rule); vertical-align: top; }
th { font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.facts th { width: 190px; color: var(--muted); font-weight: 500; }
.hash { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 12px; overflow-wrap: anywhere; }
.badge { display: inline-block; padding: 6px 14px; border-radius: 4px; font-weight: 700; font-size: 18px; color: #fff; white-space: nowrap; }
.pass { color: var(--pass); font-weight: 600; } .fail { color: var(--fail); font-weight: 600; } .noreading { color: var(--muted); }
.badge.pass { background: var(--pass); color: #fff; } .badge.fail { background: var(--fail); color: #fff; } .badge.none { background: var(--muted); }
.warning { color: var(--fail); }
.grid-standards td, .grid-standards th { white-space: nowrap; }
.legend { color: var(--muted); font-size: 12px; margin: 4px 0 0; }
.legend span { display: inline-block; width: 12px; height: 10px; margin: 0 4px 0 12px; vertical-align: baseline; }
svg.plot { width: 100%; height: auto; display: block; }
svg .grid { stroke: #e4e8ec; stroke-width: 1; }
svg .frame { fill: none; stroke: #9aa3ad; stroke-width: 1; }
svg .axis { fill: var(--muted); font-size: 12px; }
svg .band { fill: rgba(19, 122, 59, 0.2); }
svg .target { stroke: var(--pass); stroke-width: 1; stroke-dasharray: 4 3; }
svg .momentary { fill: rgba(42, 93, 176, 0.28); stroke: rgba(42, 93, 176, 0.55); stroke-width: 1; stroke-linejoin: round; }
svg .short-term { fill: #1d3f7a; stroke: #1d3f7a; stroke-width: 1; stroke-linejoin: round; }
svg .over { fill: rgba(192, 38, 45, 0.10); }
svg .over-mark { fill: var(--fail); }
svg .bars { fill: #2a5db0; }
svg .range { fill: rgba(42, 93, 176, 0.10); }
svg .range-end { stroke: #1d3f7a; stroke-width: 1; stroke-dasharray: 3 3; }
svg .integrated { stroke: var(--ink); stroke-width: 1.5; }
svg .mark { fill: var(--ink); font-size: 12px; font-weight: 600; }
footer { margin-top: 28px; color: var(--muted); font-size: 12px; border-top: 1px solid var(--rule); padding-top: 8px; }
a { color: var(--accent); }
td.programme { min-width: 13em; overflow-wrap: anywhere; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 11px; }
  section { break-inside: avoid; }
  section.long { break-inside: auto; }
  tr { break-inside: avoid; }
  h2 { break-after: avoid; }
  .badge, svg, .pass, .fail { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

// Leaves the body and html elements open for footer to close. The title is escaped here, so
// callers pass it as plain text. The style sheet is written into the page, which is what the
// unsafe-inline of the policy is there to permit.
juce::String pageStart (const juce::String& title)
{
    juce::String out;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Nothing is fetched: no script, no picture, no font from anywhere.
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">\n"
        << "<title>" << html (title) << "</title>\n<style>" << styles << "</style>\n</head>\n<body>\n";
    return out;
}

// Closes the elements that pageStart opened, so nothing may be written after it.
juce::String footer (const PageFacts& facts)
{
    return "<footer>Made by Orvane " + html (facts.version) + " on " + html (facts.made.toISO8601 (true))
           + ". Loudness after ITU-R BS.1770 and EBU R 128; loudness range after EBU Tech 3342; true peak from the band-limited reconstruction of the samples.</footer>\n</body>\n</html>\n";
}

// For a chosen standard a plain PASS or FAIL. With none chosen there is no single answer, so it
// counts the standards met, in the neutral colour. The conditional pieces begin inside the class
// attribute and also close it.
juce::String verdictBadge (const Content& c, const PageFacts& facts)
{
    if (facts.standard != nullptr)
    {
        const bool pass = c.verdicts.front().verdict.pass;
        return juce::String ("<span class=\"badge ") + (pass ? "pass\">PASS" : "fail\">FAIL") + "</span>";
    }
    int passed = 0;
    for (const auto& j : c.verdicts)
        passed += j.verdict.pass ? 1 : 0;
    return "<span class=\"badge none\">" + juce::String (passed) + " of " + juce::String ((int) c.verdicts.size()) + " standards met</span>";
}

juce::String factsSection (const Report& r, const PageFacts& facts)
{
    // The second of each pair is finished HTML, as a value may hold markup of its own, and the
    // loop below writes it unchanged. Free text therefore has to go through html() when its row is
    // added.
    std::vector<std::pair<juce::String, juce::String>> rows { { "Programme", html (facts.title) } };
    // Size, format and hash are optional in a report; a missing one leaves out its row instead of
    // showing a dash.
    if (r.fileBytes)
        rows.push_back ({ "Size", bytesText (*r.fileBytes) });
    if (r.format.isNotEmpty())
        rows.push_back ({ "Format", html (r.format) });
    rows.push_back ({ "Sample rate", juce::String ((juce::int64) std::llround (r.sampleRate)) + " Hz" });
    rows.push_back ({ "Channels", juce::String (r.channels) + " (" + html (layoutText (r)) + ")" });
    rows.push_back ({ "Duration", durationText (r.seconds) });
    if (r.sha256.isNotEmpty())
        rows.push_back ({ "SHA-256", "<span class=\"hash\">" + r.sha256 + "</span>" });
    rows.push_back ({ "Measured", html (facts.made.toISO8601 (true)) + " by Orvane " + html (facts.version) });

    Text out;
    out << "<section><h2>Programme</h2><table class=\"facts\">";
    for (const auto& [label, value] : rows)
        out << "<tr><th>" << label << "</th><td>" << value << "</td></tr>";
    return out.text() + "</table></section>\n";
}

// The class and the visible word come from the same choice, so the colour and the text cannot
// disagree.
juce::String stateCell (State s)
{
    return juce::String ("<td class=\"") + (s == State::pass ? "pass\">pass" : s == State::fail ? "fail\">FAIL" : "noreading\">no reading") + "</td>";
}

juce::String limitText (const CriterionResult& c)
{
    const auto* unit = criterionUnit (c.criterion);
    // A lowest that is not finite marks a criterion with a ceiling alone. So the text is either
    // "-24.0 to -22.0 LUFS" or "at most -1.0 dBTP".
    return std::isfinite (c.lowest) ? decimal (c.lowest) + " to " + decimal (c.highest) + "\xc2\xa0" + unit : "at most " + shown (c.highest, unit);
}

juce::String verdictSection (const Report& r, const Content& c, const PageFacts& facts)
{
    Text out;
    out << "<section><h2>Verdict</h2>";
    if (facts.standard != nullptr)
    {
        // Binds names to the single entry that contentOf made for the chosen standard; standard is
        // a pointer here, and v refers to the verdict inside c.
        const auto& [standard, v] = c.verdicts.front();
        out << "<p class=\"sub\">Against " << html (standard->name) << " (" << html (standard->document) << ")</p>"
            << "<table class=\"criteria\"><tr><th>Criterion</th><th class=\"num\">Measured</th><th class=\"num\">Limit</th><th>Result</th><th>To pass</th></tr>";
        for (const auto& criterion : v.criteria)
        {
            // Worked out by the same function as in criterionJson, so the page and its twin give
            // the same advice. Its text is empty unless the criterion failed, and the cell then
            // stays blank.
            const auto remedy = remedyFor (criterion, *standard, v);
            out << "<tr><td>" << criterionName (criterion.criterion) << "</td><td class=\"num\">"
                << shown (criterion.measured, criterionUnit (criterion.criterion)) << "</td><td class=\"num\">" << limitText (criterion)
                << "</td>" << stateCell (criterion.state) << "<td>" << html (remedy.text) << "</td></tr>";
        }
        out << "</table>";
        if (! r.warnings.isEmpty())
            out << "<p class=\"warning\">No pass with warnings: what the file holds cannot be trusted (see Warnings).</p>";
        // On a pass only: when the integrated criterion fails, its own row already names the gain
        // in the last column.
        if (v.gain && v.pass)
            out << "<p class=\"sub\">Gain to the target: " << decimal (*v.gain) << " dB.</p>";
        return out.text() + "</section>\n";
    }

    // No standard chosen: every standard of the table side by side.
    out << "<p class=\"sub\">No standard chosen: the programme against each of Orvane's delivery standards.</p>"
        << "<table class=\"grid-standards\"><tr><th>Standard</th><th class=\"num\">Integrated</th><th class=\"num\">True peak</th>"
        << "<th class=\"num\">Short-term max</th><th>Verdict</th><th class=\"num\">Gain to target</th></tr>";
    for (const auto& [standard, v] : c.verdicts)
    {
        out << "<tr><td>" << html (standard->name) << "</td>";
        for (const auto which : { Criterion::integrated, Criterion::truePeak, Criterion::shortTermMax })
        {
            // The columns are fixed but a standard need not set all three criteria, so each one is
            // looked up by its kind and not by position. One that is not set shows a dash.
            const auto found = std::find_if (v.criteria.begin(), v.criteria.end(), [&] (const auto& x) { return x.criterion == which; });
            if (found == v.criteria.end())
                out << "<td class=\"num noreading\">" << dash << "</td>";
            else
                out << "<td class=\"num " << (found->state == State::fail ? "fail" : "") << "\">" << limitText (*found) << "</td>";
        }
        // The literal is split before dB on purpose. A hex escape takes in every hex digit that
        // follows, so the d would otherwise be read as part of the second byte of the no-break
        // space.
        out << (v.pass ? "<td class=\"pass\">pass</td>" : "<td class=\"fail\">FAIL</td>") << "<td class=\"num\">"
            << (v.gain ? decimal (*v.gain) + "\xc2\xa0" "dB" + (v.gainNeedsLimiting ? ", needs limiting" : "") : dash) << "</td></tr>";
    }
    return out.text() + "</table><p class=\"legend\">The limits each standard sets; a limit in red is not met.</p></section>\n";
}

juce::String figuresSection (const Report& r)
{
    const auto& m = r.readings;
    // As in factsSection, the values are written without further escaping. A figure that is absent
    // still has its row and shows a dash, so the table keeps its shape from one report to the
    // next.
    std::vector<std::pair<juce::String, juce::String>> rows {
        { "Integrated loudness", shown (valueOf (m.integrated), "LUFS") },
        { "Loudness range", shown (valueOf (m.loudnessRange), "LU", Quantity::ratio)
                                + (r.rangeEnds ? " (" + decimal (r.rangeEnds->first) + " to " + decimal (r.rangeEnds->second) + " LUFS)" : juce::String()) },
        { "Momentary max", shown (valueOf (m.momentaryMax), "LUFS") },
        { "Short-term max", shown (valueOf (m.shortTermMax), "LUFS") },
        { "True peak max", shown (valueOf (m.truePeakMax), "dBTP") },
        { "PLR", shown (valueOf (m.plr()), "dB", Quantity::ratio) },
        { "PSR max", shown (valueOf (r.psrMax), "dB", Quantity::ratio) },
    };
    Text out;
    out << "<section><h2>Figures</h2><table class=\"facts\">";
    for (const auto& [label, value] : rows)
        out << "<tr><th>" << label << "</th><td class=\"num\" style=\"text-align:left\">" << value << "</td></tr>";
    out << "</table>";

    // The channel table needs a layout, which gives both the number of rows and the names. The two
    // arrays read below are indexed by the same channel number.
    if (m.layout != nullptr)
    {
        out << "<table class=\"channels\" style=\"margin-top:10px\"><tr><th>Channel</th><th class=\"num\">True peak max</th><th class=\"num\">At</th></tr>";
        for (int ch = 0; ch < m.layout->numChannels; ++ch)
        {
            const auto peak = m.truePeakMaxByChannel[(size_t) ch];
            // The stored place is a sample index, so dividing by the sample rate gives seconds:
            // sample 96000 at 48000 Hz is 00:00:02.000. It is read only when the channel has a
            // peak.
            out << "<tr><td>" << html (channelName (r, ch)) << "</td><td class=\"num\">" << shown (valueOf (peak), "dBTP") << "</td><td class=\"num\">"
                << (peak ? clockTime ((double) m.truePeakMaxAt[(size_t) ch] / r.sampleRate) : dash) << "</td></tr>";
        }
        out << "</table>";
    }
    if (! r.warnings.isEmpty())
    {
        out << "<h2 style=\"margin-top:14px\">Warnings</h2><ul>";
        for (const auto& w : r.warnings)
            out << "<li class=\"warning\">" << html (w) << "</li>";
        out << "</ul>";
    }
    return out.text() + "</section>\n";
}

// Has to name the same choice that overLimitOf makes, since the two stand side by side in the
// text.
juce::String limitName (const PageFacts& facts)
{
    return facts.standard != nullptr ? juce::String (facts.standard->name) + "'s limit" : juce::String ("the lowest limit of the standards");
}

juce::String curveSection (const Report& r, const Content& c, const PageFacts& facts)
{
    Text out;
    out << "<section><h2>Loudness over the programme</h2>";
    out << curveSvg (r, c, facts.standard)
        << "<p class=\"legend\"><span style=\"background:rgba(42,93,176,0.28)\"></span>momentary<span style=\"background:#1d3f7a\"></span>short-term";
    if (facts.standard != nullptr)
        out << "<span style=\"background:rgba(19,122,59,0.25)\"></span>" << html (facts.standard->name) << " range";
    out << "<span style=\"background:#c0262d\"></span>true peak over " << decimal (c.overLimit) << " dBTP</p>";
    // Needed only when hops were gathered into fewer columns. The span is an average: 36000 hops
    // of 0.1 s in 900 columns would give 4.0 s each.
    if (c.curve.size() < r.curveHops())
        out << "<p class=\"legend\">Each of the " << (int) c.curve.size() << " columns spans " << juce::String ((double) r.curveHops() * c.hopSeconds / (double) c.curve.size(), 1)
            << " s and shows its lowest and highest loudness.</p>";
    return out.text() + "</section>\n";
}

// Has three outcomes, each returning a closed section: only a maximum per channel is known,
// nothing went over, or there is a table of places. The first test has to come first, because
// without peaks for each hop an empty list of runs does not mean that nothing went over.
juce::String oversSection (const Report& r, const Content& c, const PageFacts& facts)
{
    Text out;
    out << "<section class=\"long\"><h2>True peak over the limit</h2>";
    out << "<p class=\"sub\">Places where a channel's true peak goes over " << decimal (c.overLimit) << " dBTP (" << limitName (facts)
        << "), to the 100 ms.</p>";
    if (! r.peaksHopByHop())
    {
        // A measurement that kept each channel's maximum alone (the window's): the
        // channels whose maximum is over, each at its highest.
        out << "<p>This measurement kept each channel's true-peak maximum, not the peak of every 100 ms hop. ";
        juce::StringArray over;
        // A channel is listed only if its maximum, taken through asShown, is strictly over the
        // limit; -1.0 against a limit of -1.0 is not. Without a layout there are no channels to go
        // through, and the list stays empty.
        if (const auto* layout = r.readings.layout)
            for (int ch = 0; ch < layout->numChannels; ++ch)
                if (const auto peak = r.readings.truePeakMaxByChannel[(size_t) ch]; peak && asShown (*peak) > c.overLimit)
                    over.add ("<tr><td class=\"num\">" + clockTime ((double) r.readings.truePeakMaxAt[(size_t) ch] / r.sampleRate) + "</td><td>"
                              + html (channelName (r, ch)) + "</td><td class=\"num fail\">" + shown (*peak, "dBTP") + "</td></tr>");
        if (over.isEmpty())
            return out.text() + "No channel's goes over the limit.</p></section>\n";
        out << "The channels whose maximum is over the limit, where it lies:</p><table><tr><th class=\"num\">At</th><th>Channel</th>"
            << "<th class=\"num\">Highest</th></tr>" << over.joinIntoString ("") << "</table>";
        return out.text() + "</section>\n";
    }
    // Being a single hop short of the curve is tolerated without a remark. Anything shorter is
    // said before the result, so that a "None" below is read as covering that stretch alone.
    if (c.overs.hopsCovered() + 1 < r.curveHops())
        out << "<p class=\"sub\">Known hop by hop up to " << clockTime ((double) c.overs.hopsCovered() * c.hopSeconds)
            << ", where the measurement was held; after it, only each channel's maximum was kept.</p>";
    if (c.overs.count() == 0)
        return out.text() + "<p class=\"pass\">None.</p></section>\n";
    out << "<table><tr><th class=\"num\">From</th><th class=\"num\">To</th><th>Channel</th><th class=\"num\">Highest</th></tr>";
    // The table has a maximum length, so that a programme that goes over again and again does not
    // fill the page.
    const auto listed = std::min<size_t> (c.overs.runs().size(), oversListed);
    for (size_t i = 0; i < listed; ++i)
    {
        const auto& o = c.overs.runs()[i];
        out << "<tr><td class=\"num\">" << clockTime ((double) o.firstHop * c.hopSeconds) << "</td><td class=\"num\">"
            << clockTime ((double) o.endHop * c.hopSeconds) << "</td><td>" << html (channelName (r, o.channel)) << "</td><td class=\"num fail\">"
            << shown (o.highest, "dBTP") << "</td></tr>";
    }
    out << "</table>";
    // Compares the full count, not the number of runs kept, so nothing is left unsaid: with 250
    // counted and 200 listed it tells of 50 more.
    if (c.overs.count() > listed)
        out << "<p class=\"fail\">and " << (int) (c.overs.count() - listed) << " more places over the limit.</p>";
    else
        out << "<p class=\"sub\">" << (int) c.overs.count() << (c.overs.count() == 1 ? " place" : " places") << " in all.</p>";
    return out.text() + "</section>\n";
}

juce::String histogramSection (const Report& r)
{
    Text out;
    out << "<section><h2>Short-term loudness distribution</h2>";
    // Has to return before histogramSvg is called, which scales its axis by the bins.
    if (r.shortTermBlocks.blocks.empty())
        return out.text() + "<p>No short-term loudness above the absolute gate (a programme shorter than 3 s, or silence).</p></section>\n";
    out << histogramSvg (r) << "<p class=\"legend\">" << juce::String ((juce::int64) r.shortTermBlocks.total())
        << " short-term blocks (3 s, every 100 ms) in 1 LU bars";
    if (r.rangeEnds)
        out << "; shaded: the loudness range, " << decimal (r.rangeEnds->first) << " to " << decimal (r.rangeEnds->second) << " LUFS";
    return out.text() + ".</p></section>\n";
}

// The long-term third-octave spectrum as bars, a band each, on a scale of whole 10 dB
// from 60 dB under the loudest band.
juce::String spectrumSvg (const Report& r)
{
    const Plot p { 960, 240, 52, 934, 10, 204 };
    // Read without a test: spectrumSection calls this only when the report has bands.
    const auto& levels = *r.bands;
    // Holds the numbers of the measured bands, so a position in it is a place in the picture and
    // its content an index into levels. Bands that were not measured take up no room. Inside this
    // function the name hides the shown() used elsewhere.
    std::vector<int> shown;
    double loudest = -HUGE_VAL;
    for (int b = 0; b < numThirdOctaveBands; ++b)
        if (levels[(size_t) b].measured)
        {
            shown.push_back (b);
            loudest = std::max (loudest, levels[(size_t) b].db);
        }
    // At least 1 dB of room above the loudest band, up to a whole ten: -23.4 gives -22.4 / 10 =
    // -2.24, rounded up to -2, so the scale runs from -20 down to -80. When no band has a finite
    // level the top is 0.
    const double top = std::isfinite (loudest) ? 10.0 * std::ceil ((loudest + 1.0) / 10.0) : 0.0;
    const double bottom = top - 60.0;
    const auto y = [&] (double db) { return p.top + (top - std::clamp (db, bottom, top)) / (top - bottom) * (p.bottom - p.top); };
    // The bands share the width equally: 30 of them get 29.4 units each. At least one is assumed,
    // so that an empty list does not divide by zero.
    const double slot = (p.right - p.left) / (double) std::max<size_t> (1, shown.size());

    Text svg;
    svg << "<svg class=\"plot\" viewBox=\"0 0 " << p.width << " " << p.height << "\" role=\"img\" aria-label=\"Long-term third-octave spectrum\">";
    for (double db = bottom; db <= top + 0.01; db += 10.0)
        svg << "<line class=\"grid\" x1=\"" << p.left << "\" x2=\"" << p.right << "\" y1=\"" << coordinate (y (db)) << "\" y2=\""
            << coordinate (y (db)) << "\"/><text class=\"axis\" x=\"" << (p.left - 6) << "\" y=\"" << coordinate (y (db) + 4)
            << "\" text-anchor=\"end\">" << juce::String ((int) db) << (db > top - 0.01 ? " dB" : "") << "</text>";
    svg << "<path class=\"bars\" d=\"";
    // A band that is silent, or at or under the bottom of the scale, gets no bar but keeps its
    // slot and its name, so the others do not move.
    for (size_t i = 0; i < shown.size(); ++i)
        if (const double db = levels[(size_t) shown[i]].db; std::isfinite (db) && db > bottom)
        {
            // Two units clear on each side make a gap of four between bars; the width below is the
            // slot less those four.
            const double x0 = p.left + (double) i * slot + 2.0;
            svg << "M" << coordinate (x0) << " " << p.bottom << "h" << coordinate (slot - 4.0) << "V" << coordinate (y (db)) << "h"
                << coordinate (4.0 - slot) << "Z";
        }
    svg << "\"/>";
    // Every other band's name under it (all of them do not fit at print size).
    for (size_t i = 0; i < shown.size(); i += 2)
        svg << "<text class=\"axis\" x=\"" << coordinate (p.left + ((double) i + 0.5) * slot) << "\" y=\"" << (p.bottom + 18)
            << "\" text-anchor=\"middle\">" << thirdOctaveBands()[(size_t) shown[i]].nominal << "</text>";
    svg << "<text class=\"axis\" x=\"4\" y=\"" << (p.bottom + 18) << "\">Hz</text><rect class=\"frame\" x=\"" << p.left << "\" y=\""
        << p.top << "\" width=\"" << (p.right - p.left) << "\" height=\"" << (p.bottom - p.top) << "\"/></svg>";
    return svg.text();
}

juce::String spectrumSection (const Report& r)
{
    // A report without bands adds nothing to the page, not even a heading. The twin writes null in
    // the same case.
    if (! r.bands)
        return {};
    Text out;
    out << "<section><h2>Long-term spectrum</h2>" << spectrumSvg (r)
        << "<p class=\"legend\">The energy of each third-octave band over the whole programme (the mean of the channels), in dB of a "
           "full-scale sine; class 1 band shapes, base-ten midbands.</p></section>\n";
    return out.text();
}

// One criterion as a JSON object. Text and gain of the remedy become null when absent, so the keys
// are the same for every criterion and a reader need not test whether they exist.
juce::String criterionJson (const CriterionResult& c, const DeliveryStandard& standard, const DeliveryVerdict& v)
{
    const auto remedy = remedyFor (c, standard, v);
    return "{\"criterion\": \"" + juce::String (criterionId (c.criterion)) + "\", \"unit\": \"" + criterionUnit (c.criterion)
           + "\", \"measured\": " + jsonNumber (c.measured) + ", \"lowest\": " + jsonNumber (c.lowest) + ", \"highest\": " + jsonNumber (c.highest)
           + ", \"result\": \"" + stateId (c.state) + "\", \"reason\": " + jsonString (c.reason)
           + ", \"remedy\": " + (remedy.text.isEmpty() ? juce::String ("null") : jsonString (remedy.text))
           + ", \"remedyGain\": " + (remedy.gain ? jsonNumber (*remedy.gain) : juce::String ("null"))
           + ", \"needsProcessing\": " + (remedy.needsProcessing ? "true" : "false") + "}";
}
} // namespace

// With no standard chosen the lowest limit of them all applies, so that a place over any one
// standard's limit is marked.
double overLimitOf (const DeliveryStandard* standard)
{
    return standard != nullptr ? standard->truePeakLimit : lowestTruePeakLimit();
}

juce::String clockTime (double seconds)
{
    // Rounds to whole milliseconds before splitting, so that a carry goes all the way up: 59.9996
    // s becomes 60000 ms and reads 00:01:00.000, where rounding the seconds alone could give 60.
    // Negative input counts as zero.
    const auto ms = (juce::int64) std::llround (std::max (0.0, seconds) * 1000.0);
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    // The hours are not wrapped at a day and simply grow past two digits when they have to: 100
    // hours reads 100:00:00.000.
    return two (ms / 3600000) + ":" + two ((ms / 60000) % 60) + ":" + two ((ms / 1000) % 60) + "." + juce::String (ms % 1000).paddedLeft ('0', 3);
}

namespace
{
juce::String htmlOf (const Report& r, const Content& c, const PageFacts& facts)
{
    Text out;
    // The title goes in unescaped because pageStart escapes it; escaping it here as well would
    // show entities in the browser's title bar.
    out << pageStart ("Loudness report: " + facts.title);
    out << "<header><div><h1>" << html (facts.title) << "</h1><p class=\"sub\">Loudness report &middot; "
        << (facts.standard != nullptr ? html (facts.standard->name) : juce::String ("every delivery standard")) << " &middot; "
        << html (layoutText (r)) << " &middot; " << clockTime (r.seconds) << "</p></div>" << verdictBadge (c, facts) << "</header>\n";
    // The verdict comes first and the details of the file last. Each call returns a complete block
    // or nothing, so the order can change without touching the sections, except that footer ends
    // the document.
    out << verdictSection (r, c, facts) << figuresSection (r) << curveSection (r, c, facts) << oversSection (r, c, facts)
        << histogramSection (r) << spectrumSection (r) << factsSection (r, facts) << footer (facts);
    return out.text();
}

// Writes the object by hand, piece by piece. Each part after the first begins with its own comma,
// and the brace opened here is closed by the last append. What is absent is written as null, and
// free text goes through jsonString for its quotes and escapes.
juce::String jsonOf (const Report& r, const Content& c, const PageFacts& facts)
{
    const auto& m = r.readings;
    Text out;
    out << "{\"schema\": \"orvane-report\", \"schemaVersion\": " << schemaVersion << ", \"orvane\": " << jsonString (facts.version)
        << ", \"made\": " << jsonString (facts.made.toISO8601 (true));

    out << ", \"programme\": {\"title\": " << jsonString (facts.title)
        << ", \"bytes\": " << (r.fileBytes ? juce::String (*r.fileBytes) : juce::String ("null"))
        << ", \"sha256\": " << (r.sha256.isEmpty() ? juce::String ("null") : jsonString (r.sha256))
        << ", \"format\": " << (r.format.isEmpty() ? juce::String ("null") : jsonString (r.format))
        << ", \"sampleRate\": " << juce::String ((juce::int64) std::llround (r.sampleRate)) << ", \"channels\": " << r.channels
        << ", \"layout\": " << (m.layout != nullptr ? jsonString (m.layout->name) : juce::String ("null"))
        << ", \"dualMono\": " << (r.dualMono ? "true" : "false") << ", \"samples\": " << juce::String (r.samples)
        << ", \"seconds\": " << jsonSeconds (r.seconds) << "}";

    // One entry per channel of the layout, and an empty list without one. The time is null for a
    // channel that has no peak, as its stored place then means nothing.
    juce::StringArray channels;
    if (m.layout != nullptr)
        for (int ch = 0; ch < m.layout->numChannels; ++ch)
        {
            const auto peak = m.truePeakMaxByChannel[(size_t) ch];
            channels.add ("{\"channel\": " + jsonString (channelName (r, ch)) + ", \"truePeakMax\": " + jsonNumber (valueOf (peak))
                          + ", \"seconds\": " + (peak ? jsonSeconds ((double) m.truePeakMaxAt[(size_t) ch] / r.sampleRate) : juce::String ("null")) + "}");
        }
    out << ", \"figures\": {\"integrated\": " << jsonNumber (valueOf (m.integrated))
        << ", \"loudnessRange\": " << jsonNumber (valueOf (m.loudnessRange))
        << ", \"rangeLow\": " << (r.rangeEnds ? jsonNumber (r.rangeEnds->first) : juce::String ("null"))
        << ", \"rangeHigh\": " << (r.rangeEnds ? jsonNumber (r.rangeEnds->second) : juce::String ("null"))
        << ", \"momentaryMax\": " << jsonNumber (valueOf (m.momentaryMax)) << ", \"shortTermMax\": " << jsonNumber (valueOf (m.shortTermMax))
        << ", \"truePeakMax\": " << jsonNumber (valueOf (m.truePeakMax)) << ", \"plr\": " << jsonNumber (valueOf (m.plr()))
        << ", \"psrMax\": " << jsonNumber (valueOf (r.psrMax)) << ", \"nonFiniteSamples\": " << juce::String (m.nonFiniteSamples)
        << ", \"truePeakByChannel\": [" << channels.joinIntoString (", ") << "]}";

    juce::StringArray warnings;
    for (const auto& w : r.warnings)
        warnings.add (jsonString (w));
    out << ", \"warnings\": [" << warnings.joinIntoString (", ") << "]";

    out << ", \"standard\": " << (facts.standard != nullptr ? jsonString (facts.standard->id) : juce::String ("null"));
    // Holds one verdict when a standard is chosen and all of them otherwise, so a reader should go
    // by the standard's id and not by the position.
    juce::StringArray verdicts;
    for (const auto& [standard, v] : c.verdicts)
    {
        juce::StringArray criteria;
        for (const auto& criterion : v.criteria)
            criteria.add (criterionJson (criterion, *standard, v));
        verdicts.add ("{\"standard\": " + jsonString (standard->id) + ", \"name\": " + jsonString (standard->name)
                      + ", \"document\": " + jsonString (standard->document) + ", \"pass\": " + (v.pass ? "true" : "false")
                      + ", \"gainToTarget\": " + (v.gain ? jsonNumber (*v.gain) : juce::String ("null"))
                      + ", \"truePeakAfterGain\": " + (v.truePeakAfterGain ? jsonNumber (*v.truePeakAfterGain) : juce::String ("null"))
                      + ", \"gainNeedsLimiting\": " + (v.gainNeedsLimiting ? "true" : "false")
                      + ", \"criteria\": [" + criteria.joinIntoString (", ") + "]}");
    }
    out << ", \"verdicts\": [" << verdicts.joinIntoString (", ") << "]";

    juce::StringArray overs;
    // Cut at the same length as the table on the page; the count written further down is the full
    // one, which lets a reader see that the list was shortened.
    for (size_t i = 0; i < std::min<size_t> (c.overs.runs().size(), oversListed); ++i)
    {
        const auto& o = c.overs.runs()[i];
        overs.add ("{\"channel\": " + jsonString (channelName (r, o.channel)) + ", \"from\": \"" + clockTime ((double) o.firstHop * c.hopSeconds)
                   + "\", \"to\": \"" + clockTime ((double) o.endHop * c.hopSeconds) + "\", \"fromSeconds\": " + jsonSeconds ((double) o.firstHop * c.hopSeconds)
                   + ", \"toSeconds\": " + jsonSeconds ((double) o.endHop * c.hopSeconds) + ", \"highest\": " + jsonNumber (o.highest) + "}");
    }
    // When measured is false, a count of zero means that the peaks of the hops are not known, not
    // that there were none over the limit.
    out << ", \"truePeakOvers\": {\"limit\": " << jsonNumber (c.overLimit) << ", \"measured\": " << (r.peaksHopByHop() ? "true" : "false");
    // Taken as the smaller of the two, so that the time never lies beyond the end of the curve.
    if (r.peaksHopByHop())
        out << ", \"upToSeconds\": " << jsonSeconds ((double) std::min (c.overs.hopsCovered(), r.curveHops()) * c.hopSeconds);
    out << ", \"count\": " << (int) c.overs.count() << ", \"listed\": [" << overs.joinIntoString (", ") << "]}";

    Text columns;
    // The first column is told by its address, which spares a counter; this needs the loop to go
    // by reference. The six values have to stay in the order of the fields list written after
    // them, as the columns carry no names.
    for (const auto& col : c.curve)
        columns << (&col == c.curve.data() ? "[" : ", [") << jsonSeconds ((double) col.firstHop * c.hopSeconds) << ", "
                << jsonSeconds ((double) col.endHop * c.hopSeconds) << ", " << jsonNumber (col.momentaryLow) << ", " << jsonNumber (col.momentaryHigh)
                << ", " << jsonNumber (col.shortTermLow) << ", " << jsonNumber (col.shortTermHigh) << "]";
    out << ", \"curve\": {\"hops\": " << (int) r.curveHops() << ", \"hopSeconds\": " << jsonSeconds (c.hopSeconds)
        << ", \"fields\": [\"from\", \"to\", \"momentaryLow\", \"momentaryHigh\", \"shortTermLow\", \"shortTermHigh\"], \"columns\": [" << columns.text() << "]}";

    // Counts alone: bin i starts at lowest + i * binWidth, both written beside them. Empty bins
    // are kept as zeros, as leaving one out would shift all that follow.
    juce::StringArray bins;
    for (const auto b : r.shortTermBlocks.blocks)
        bins.add (juce::String ((juce::int64) b));
    out << ", \"histogram\": {\"of\": \"shortTerm\", \"lowest\": " << jsonNumber (r.shortTermBlocks.lowest) << ", \"binWidth\": "
        << jsonNumber (r.shortTermBlocks.binWidth) << ", \"blocks\": [" << bins.joinIntoString (", ") << "]}";
    out << ", \"spectrum\": " << (r.bands ? "{\"of\": \"thirdOctaveBands\", \"bands\": " + bandsJson (r) + "}" : juce::String ("null")) << "}\n";
    return out.text();
}

} // namespace

// Works out the content for this one text. A caller that needs both forms should use pageAndTwin,
// which does that work once.
juce::String pageHtml (const Report& r, const PageFacts& facts)
{
    return htmlOf (r, contentOf (r, facts), facts);
}

juce::String pageJson (const Report& r, const PageFacts& facts)
{
    return jsonOf (r, contentOf (r, facts), facts);
}

PageTexts pageAndTwin (const Report& r, const PageFacts& facts)
{
    // Both texts are made from this one object, which has to stay alive until the second is done.
    const auto c = contentOf (r, facts);
    return { htmlOf (r, c, facts), jsonOf (r, c, facts) };
}

juce::String indexHtml (const std::vector<IndexRow>& rows, const PageFacts& facts)
{
    // Those that could not be measured, then those that fail, then the rest; each group
    // in the order given.
    const auto rankOf = [&] (const IndexRow& row)
    {
        // No report means that the measurement failed. This has to be tested first, as the tests
        // below read the report.
        if (row.report == nullptr)
            return 0;
        if (facts.standard != nullptr)
            return judgeReport (*facts.standard, *row.report).pass ? 2 : 1;
        // With no standard to fail, only a warning moves a programme up; meeting none of the
        // standards does not.
        return row.report->warnings.isEmpty() ? 2 : 1;
    };
    // The ranks are worked out once per row, so that sorting does not judge a report again at
    // every comparison. The pointers lead into rows, which is neither changed nor copied here.
    std::vector<std::pair<int, const IndexRow*>> ranked;
    for (const auto& row : rows)
        ranked.push_back ({ rankOf (row), &row });
    // Compares the rank alone and has to be stable, as that is what keeps the given order within a
    // group.
    std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    int fails = 0;
    // Counts unmeasured and failing rows together: ranks 0, 1, 2 and 2 give "2 to look at". An
    // empty list counts none, and the badge then reads "all pass".
    for (const auto& [rank, row] : ranked)
        fails += rank < 2 ? 1 : 0;

    Text out;
    out << pageStart (facts.title);
    out << "<header><div><h1>" << html (facts.title) << "</h1><p class=\"sub\">" << (int) rows.size()
        << (rows.size() == 1 ? " programme" : " programmes") << " &middot; "
        << (facts.standard != nullptr ? "against " + html (facts.standard->name) : juce::String ("no standard chosen")) << "</p></div>"
        << "<span class=\"badge " << (fails > 0 ? "fail\">" + juce::String (fails) + " to look at" : juce::String ("pass\">all pass")) << "</span></header>\n";
    out << "<section class=\"long\"><table><tr><th>Programme</th><th>Verdict</th><th class=\"num\">Integrated</th><th class=\"num\">Range</th>"
        << "<th class=\"num\">True peak</th><th class=\"num\">Short-term max</th><th class=\"num\">PLR</th><th class=\"num\">Duration</th></tr>";
    for (const auto& entry : ranked)
    {
        const auto* row = entry.second;
        // The page name is escaped twice, for two readers: first as a URL, so that a space or a
        // percent sign in a file name survives, then as HTML for the attribute. A row without a
        // page shows its title with no link.
        const auto name = row->page.isNotEmpty() ? "<a href=\"" + html (juce::URL::addEscapeChars (row->page, false)) + "\">" + html (row->title) + "</a>"
                                                 : html (row->title);
        out << "<tr><td class=\"programme\">" << name << "</td>";
        if (row->report == nullptr)
        {
            // One cell across the seven columns after the programme's name; it has to follow if a
            // column is added to the header above.
            out << "<td class=\"fail\" colspan=\"7\">not measured: " << html (row->error) << "</td></tr>";
            continue;
        }
        const auto& r = *row->report;
        const auto& m = r.readings;
        juce::String verdict;
        // With a standard the cell gives the reasons for a failure. Without one it names the
        // standards that are met, after any warnings, so that a row has something to say in either
        // case.
        if (facts.standard != nullptr)
        {
            const auto v = judgeReport (*facts.standard, r);
            juce::StringArray reasons;
            for (const auto& reason : v.reasons)
                reasons.add (reason);
            verdict = v.pass ? "<td class=\"pass\">pass</td>" : "<td class=\"fail\">FAIL: " + html (reasons.joinIntoString ("; ")) + "</td>";
        }
        else
        {
            juce::StringArray met;
            for (const auto& s : deliveryStandards())
                if (judgeReport (s, r).pass)
                    met.add (s.name);
            verdict = (r.warnings.isEmpty() ? "<td>" : "<td class=\"fail\">warning: " + html (r.warnings.joinIntoString ("; ")) + "; ")
                      + (met.isEmpty() ? juce::String ("meets no standard") : "meets " + html (met.joinIntoString (", "))) + "</td>";
        }
        out << verdict << "<td class=\"num\">" << shown (valueOf (m.integrated), "LUFS") << "</td><td class=\"num\">"
            << shown (valueOf (m.loudnessRange), "LU", Quantity::ratio) << "</td><td class=\"num\">" << shown (valueOf (m.truePeakMax), "dBTP")
            << "</td><td class=\"num\">" << shown (valueOf (m.shortTermMax), "LUFS") << "</td><td class=\"num\">"
            << shown (valueOf (m.plr()), "dB", Quantity::ratio) << "</td><td class=\"num\">" << clockTime (r.seconds) << "</td></tr>";
    }
    // The index shares pageStart and footer with the single page, so it has the same styles and
    // the same policy against fetching anything.
    return out.text() + "</table></section>\n" + footer (facts);
}

} // namespace ov::report
