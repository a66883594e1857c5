#include "HostReadings.h"

#include "Processor.h"

#include <algorithm>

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
    float lowest, highest; // the scale
    bool bottomMeansNone;  // a loudness or peak at the bottom is none (shown "—"); a range of 0 is a reading
};

const Description descriptions[] = {
    { "momentary", "Momentary loudness", "LUFS", -70.0f, 10.0f, true },
    { "shortTerm", "Short-term loudness", "LUFS", -70.0f, 10.0f, true },
    { "integrated", "Integrated loudness", "LUFS", -70.0f, 10.0f, true },
    { "range", "Loudness range", "LU", 0.0f, 40.0f, false },
    { "truePeakMax", "True-peak maximum", "dBTP", -70.0f, 20.0f, true },
};
} // namespace

/** One thread for every Orvane in the process; it lives while any does. */
struct HostReadings::Thread : juce::TimeSliceThread
{
    Thread() : juce::TimeSliceThread ("Orvane host readings") { startThread (juce::Thread::Priority::low); }
    ~Thread() override { stopThread (2000); }
};

// Orvane's own interface id ("OrvaneReadings!!" in ASCII): no VST3 interface has it.
const char HostReadings::Vst3Publishing::iid[16] = { 'O', 'r', 'v', 'a', 'n', 'e', 'R', 'e',
                                                     'a', 'd', 'i', 'n', 'g', 's', '!', '!' };

std::int32_t HostReadings::Publishing::queryInterface (const char* interfaceId, void** object)
{
    // Answers only for itself; VST3's "no such interface" is -1 on this platform.
    const bool same = std::equal (iid, iid + 16, interfaceId);
    *object = same ? static_cast<Vst3Publishing*> (this) : nullptr;
    return same ? 0 : -1;
}

HostReadings::Parameter::Parameter (const char* id, const char* displayName, const char* unitName, float low, float high,
                                    bool bottomIsNone)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { id, 1 }, displayName), lowest (low), highest (high),
      unit (unitName), noneAtBottom (bottomIsNone)
{
}

float HostReadings::Parameter::valueOf (float v) const noexcept
{
    // No value, or one below the scale, sits at the bottom.
    return std::isfinite (v) ? (juce::jlimit (lowest, highest, v) - lowest) / (highest - lowest) : 0.0f;
}

juce::String HostReadings::Parameter::getText (float normalised, int maximumLength) const
{
    const float v = lowest + juce::jlimit (0.0f, 1.0f, normalised) * (highest - lowest);
    const auto text = normalised <= 0.0f && noneAtBottom ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) : juce::String (v, 1);
    return text.substring (0, maximumLength);
}

float HostReadings::Parameter::getValueForText (const juce::String& text) const
{
    return valueOf (text.retainCharacters ("+-.0123456789").getFloatValue());
}

HostReadings::HostReadings (Processor& owner)
    : processor (owner)
{
    for (size_t r = 0; r < parameters.size(); ++r)
    {
        const auto& d = descriptions[r];
        auto p = std::make_unique<Parameter> (d.id, d.name, d.unit, d.lowest, d.highest, d.bottomMeansNone);
        parameters[r] = p.get();
        processor.addParameter (p.release());
    }

    thread->addTimeSliceClient (this);
}

HostReadings::~HostReadings()
{
    thread->removeTimeSliceClient (this);
}

int HostReadings::useTimeSlice()
{
    publish();
    return intervalMs;
}

void HostReadings::publish()
{
    // valueOf() shows a value that is not finite as no reading; the range reads 0 LU
    // until there is one.
    const auto now = processor.meters.readings();
    constexpr float none = Loudness::noValue;
    const float values[] = {
        now.momentary.value_or (none),
        now.shortTerm.value_or (none),
        now.integrated.value_or (none),
        (float) now.loudnessRange.value_or (0.0),
        now.truePeakMax.value_or (none),
    };

    for (size_t r = 0; r < parameters.size(); ++r)
    {
        // Compared with the parameter itself, so that a value a host wrote into a
        // reading (LV2 offers them as writable) is put right at the next update.
        auto& p = *parameters[r];
        const float v = p.valueOf (values[r]);
        if (v != p.getValue())
            p.setValueNotifyingHost (v);
    }
}

} // namespace ov
