#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace ov
{

class Processor;

/** The loudness readings as read-only meter parameters, so that a host can show,
    record or act on them: momentary, short-term and integrated loudness, loudness
    range and the true-peak maximum. VST3 hosts see read-only parameters. They are
    not automatable and never part of the stored state.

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

    /** One reading as a parameter: its value runs from 0 at the bottom of its scale
        (or no reading) to 1 at the top; the host shows the text in the reading's unit.
        Its range is its own rather than a JUCE ranged parameter's: hosts see the
        normalised value and the text, as VST3 has it. */
    class Parameter final : public juce::AudioProcessorParameterWithID
    {
    public:
        /** bottomIsNone: the bottom of the scale stands for no reading, shown as "—". */
        Parameter (const char* id, const char* displayName, const char* unitName, float low, float high, bool bottomIsNone);

        /** The reading in its unit (lowest for none). */
        float reading() const noexcept { return lowest + getValue() * (highest - lowest); }
        /** Any thread: the value for a reading in its unit. */
        float valueOf (float value) const noexcept;

        float getValue() const override { return value.load (std::memory_order_relaxed); }
        void setValue (float newValue) override { value.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed); }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getText (float normalised, int maximumLength) const override;
        float getValueForText (const juce::String& text) const override;
        juce::String getLabel() const override { return unit; }
        bool isAutomatable() const override { return false; }
        Category getCategory() const override { return analysisMeter; }

        const float lowest, highest;

    private:
        const juce::String unit;
        const bool noneAtBottom;
        std::atomic<float> value { 0.0f };
    };

    /** The parameter of a reading (owned by the processor). */
    Parameter& parameter (Reading r) const { return *parameters[(size_t) r]; }

    /** Any thread: hands the host every reading that differs from its parameter's value. */
    void publish();

    /** A VST3 interface of Orvane's own that the component answers a query for: it
        hands the readings over at once. A host-side test plays audio far faster than
        real time, so it cannot wait for the next update; it asks for this instead.
        Laid out as VST3's FUnknown (query, add a reference, release), then publishNow;
        it lives as long as the processor, so references are not counted. */
    struct Vst3Publishing
    {
        /** The interface id a host asks the component for. */
        static const char iid[16];

        virtual std::int32_t queryInterface (const char* interfaceId, void** object) = 0;
        virtual std::uint32_t addRef() = 0;
        virtual std::uint32_t release() = 0;
        virtual void publishNow() = 0;

    protected:
        ~Vst3Publishing() = default;
    };

    /** The publishing interface of these readings. */
    Vst3Publishing& vst3Publishing() noexcept { return publishing; }

private:
    int useTimeSlice() override;

    Processor& processor;
    std::array<Parameter*, numReadings> parameters {};

    struct Publishing final : Vst3Publishing
    {
        explicit Publishing (HostReadings& r) : readings (r) {}
        std::int32_t queryInterface (const char*, void** object) override;
        std::uint32_t addRef() override { return 1; }
        std::uint32_t release() override { return 1; }
        void publishNow() override { readings.publish(); }
        HostReadings& readings;
    };
    Publishing publishing { *this };

    struct Thread;
    juce::SharedResourcePointer<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE (HostReadings)
};

} // namespace ov
