#pragma once

#include "dsp/MeterBank.h"
#include "report/SessionRecord.h"

#include <juce_core/juce_core.h>

namespace ov
{

/** The whole measurement's loudness hop by hop, for the window's "Export report…":
    one background thread, shared by every Orvane in the process, takes each one's
    new hops from its meter bank once a second (the bank keeps ten minutes of
    loudness and a minute of true peaks), so the
    record is whole whether or not the window is open, and the audio thread does
    nothing for it. */
class SessionRecorder final : private juce::TimeSliceClient
{
public:
    explicit SessionRecorder (const MeterBank& meters);
    ~SessionRecorder() override;

    /** Any thread but the audio thread: takes what the bank has measured since the
        last round (the thread does it every second). */
    void takeNow();

    /** The memory the record holds, in bytes. */
    std::size_t bytes();

    /** Any thread but the audio thread: the record up to now into a report: the
        curve as runs of hops, and the places over each limit. */
    void recordInto (report::Report& report);

private:
    int useTimeSlice() override;

    const MeterBank& meters;
    juce::CriticalSection lock; // the record, between the thread and a report being made
    report::SessionRecord record;

    struct Thread;
    juce::SharedResourcePointer<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE (SessionRecorder)
};

} // namespace ov
