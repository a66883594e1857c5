#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ov
{

class Processor;

/** The loudness readings as read-only meter parameters, so that a host can show,
    record or act on them: momentary, short-term and integrated loudness, loudness
    range and the true-peak maximum. VST3 hosts see read-only parameters; the LV2
    wrapper of JUCE 7.0.5 offers them as plain parameters. They are not automatable
    and never part of the stored state.

    The audio thread publishes the readings through the meters' atomics as it always
    does. Handing a parameter's value to the host goes through JUCE's listener list,
    which takes a lock, so it happens on one shared background thread, ten times a
    second, and only for readings that changed. */
class HostReadings final : private juce::TimeSliceClient
{
public:
    /** Adds the parameters to the processor and starts publishing. */
    explicit HostReadings (Processor& owner);
    ~HostReadings() override;

    enum Reading { momentary, shortTerm, integrated, range, truePeak, numReadings };

    /** The parameter of a reading (owned by the processor). */
    juce::AudioParameterFloat& parameter (Reading r) const { return *parameters[(size_t) r]; }

    /** Any thread: sends the readings that changed since the last call to the host. */
    void publish();

private:
    int useTimeSlice() override;

    Processor& processor;
    std::array<juce::AudioParameterFloat*, numReadings> parameters {};
    std::array<float, numReadings> sent {};

    struct Thread;
    juce::SharedResourcePointer<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE (HostReadings)
};

} // namespace ov
