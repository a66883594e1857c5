#include "SessionRecorder.h"

namespace ov
{

/** One thread for every Orvane in the process; it lives while any does. */
struct SessionRecorder::Thread : juce::TimeSliceThread
{
    Thread() : juce::TimeSliceThread ("Orvane session record") { startThread (juce::Thread::Priority::low); }
    ~Thread() override { stopThread (2000); }
};

SessionRecorder::SessionRecorder (const MeterBank& bank) : meters (bank)
{
    thread->addTimeSliceClient (this);
}

SessionRecorder::~SessionRecorder()
{
    thread->removeTimeSliceClient (this);
}

void SessionRecorder::takeNow()
{
    const juce::ScopedLock taking (lock);
    record.take (meters);
}

void SessionRecorder::recordInto (report::Report& report)
{
    const juce::ScopedLock taking (lock);
    record.take (meters);
    report.recordedCurve = record.curve();
    report.recordedOvers = record.overs();
}

std::size_t SessionRecorder::bytes()
{
    const juce::ScopedLock taking (lock);
    return record.bytes();
}

int SessionRecorder::useTimeSlice()
{
    takeNow();
    return 1000; // ms: far within the minute of peaks the bank keeps
}

} // namespace ov
