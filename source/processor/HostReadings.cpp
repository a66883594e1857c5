/*
 * Registers one parameter per loudness reading and keeps the host's copy current. The constructor
 * builds the parameters from a table and then joins a background thread, which calls useTimeSlice
 * and through it publish. There the processor's meter values are clamped to each parameter's
 * scale, and the host is notified of those that differ from the last ones sent.
 */
#include "HostReadings.h"

#include "Processor.h"

namespace ov
{

namespace
{
constexpr int intervalMs = 100; // the meters change once per 100 ms hop

struct Description
{
    const char* id;
    const char* name;
    const char* unit;
    float lowest, highest; // a reading at or below lowest (or none) shows as "—"
};

// The order must match the Reading enum and the values array in publish, since one index is used
// for all of them.
const Description descriptions[] = {
    { "momentary", "Momentary loudness", "LUFS", -70.0f, 10.0f },
    { "shortTerm", "Short-term loudness", "LUFS", -70.0f, 10.0f },
    { "integrated", "Integrated loudness", "LUFS", -70.0f, 10.0f },
    { "range", "Loudness range", "LU", 0.0f, 40.0f },
    { "truePeakMax", "True-peak maximum", "dBTP", -70.0f, 20.0f },
};
} // namespace

/** One thread for every Orvane in the process; it lives while any does. */
struct HostReadings::Thread : juce::TimeSliceThread
{
    Thread() : juce::TimeSliceThread ("Orvane host readings") { startThread (juce::Thread::Priority::low); }
    ~Thread() override { stopThread (2000); }
};

HostReadings::HostReadings (Processor& owner)
    : processor (owner)
{
    for (size_t r = 0; r < parameters.size(); ++r)
    {
        const auto& d = descriptions[r];
        const auto lowest = d.lowest;
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel (d.unit)
                              .withCategory (juce::AudioProcessorParameter::analysisMeter)
                              .withAutomatable (false)
                              .withStringFromValueFunction ([lowest] (float v, int)
                                                            { return v <= lowest ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))
                                                                                 : juce::String (v, 1); });
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { d.id, 1 }, d.name,
                                                              juce::NormalisableRange<float> (d.lowest, d.highest), d.lowest, attributes);
        // The raw pointer is kept before release hands ownership to the processor, which must
        // therefore outlive its use here.
        parameters[r] = p.get();
        sent[r] = d.lowest;
        processor.addParameter (p.release());
    }

    // Comes last because the running thread may call publish at once, and that needs every
    // parameter pointer in place.
    thread->addTimeSliceClient (this);
}

HostReadings::~HostReadings()
{
    // Waits for a callback in progress, so publish cannot run on members that are being destroyed.
    thread->removeTimeSliceClient (this);
}

int HostReadings::useTimeSlice()
{
    publish();
    return intervalMs;
}

void HostReadings::publish()
{
    const auto& loudness = processor.loudness;
    const float peak = processor.truePeakMax.load();
    // Same order as descriptions. The peak is a linear amplitude, so 0.5 reads as about -6.0 dB;
    // the test for zero keeps it out of the logarithm.
    const float values[] = {
        loudness.momentary.load(),
        loudness.shortTerm.load(),
        loudness.integrated(),
        (float) loudness.loudnessRange(),
        peak > 0.0f ? 20.0f * std::log10 (peak) : Loudness::noValue,
    };

    for (size_t r = 0; r < parameters.size(); ++r)
    {
        const auto& d = descriptions[r];
        // No value, or one below the scale, sits at the bottom; the text there is "—".
        const float v = std::isfinite (values[r]) ? juce::jlimit (d.lowest, d.highest, values[r]) : d.lowest;
        if (v == sent[r])
            continue;
        sent[r] = v;
        auto& p = *parameters[r];
        // The host takes a 0 to 1 value: -23 LUFS on the scale -70 to 10 is 47 / 80 = 0.5875.
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }
}

} // namespace ov
