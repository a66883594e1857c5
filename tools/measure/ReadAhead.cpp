/*
 * Runs a programme's read function on a second thread and hands its samples over through a ring of
 * slots. The decoding thread fills slots in order and the measurement empties them in the same
 * order; the count in filled, guarded by the mutex, says which side owns a slot. Either side
 * sleeps on the one condition variable when the ring is full or empty. The last copy of the
 * returned programme's read function to go stops and joins the thread.
 */
#include "ReadAhead.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ov::measure
{

namespace
{
constexpr int slotFrames = 16384; // a third of a second at 48 kHz
constexpr int slotCount = 4;

/** A ring of decoded blocks between the decoding thread and the measurement. */
class Decoder
{
public:
    // The thread starts last, once every slot has its buffer, because decode uses them at once.
    explicit Decoder (Programme source)
        : programme (std::move (source))
    {
        for (auto& slot : slots)
            slot.buffer.setSize (programme.channels, slotFrames);
        thread = std::thread ([this] { decode(); });
    }

    // The flag is set under the mutex so that decode cannot miss it between testing and sleeping.
    // The join waits for a block being decoded to finish.
    ~Decoder()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    /** Measurement thread: the next samples, as Programme::read. */
    int read (juce::AudioBuffer<float>& out, int n)
    {
        int done = 0;
        while (done < n)
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Slots already filled are still handed out after the end; a count below n comes back
            // once they are used up.
            changed.wait (lock, [this] { return filled > 0 || ended; });
            if (filled == 0)
                break;

            auto& slot = slots[(size_t) readSlot];
            // Copying needs no lock: the slot stays counted in filled until it is wholly read, so
            // decode cannot write to it.
            lock.unlock();

            // A request may span slots: 20000 frames from a fresh ring take 16384 from one and
            // 3616 from the next.
            const int count = std::min (n - done, slot.frames - readOffset);
            for (int ch = 0; ch < programme.channels; ++ch)
                out.copyFrom (ch, done, slot.buffer, ch, readOffset, count);
            done += count;
            readOffset += count;

            if (readOffset == slot.frames)
            {
                readOffset = 0;
                readSlot = (readSlot + 1) % slotCount;
                lock.lock();
                --filled;
                changed.notify_all();
            }
        }
        return done;
    }

private:
    struct Slot
    {
        juce::AudioBuffer<float> buffer;
        int frames = 0;
    };

    void decode()
    {
        for (int writeSlot = 0;; writeSlot = (writeSlot + 1) % slotCount)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return filled < slotCount || stopping; });
                if (stopping)
                    return;
            }

            auto& slot = slots[(size_t) writeSlot];
            // Decoded outside the lock, so the measurement can go on reading; it leaves this slot
            // alone until filled counts it.
            slot.frames = programme.read (slot.buffer, slotFrames);

            const std::lock_guard<std::mutex> lock (mutex);
            if (slot.frames <= 0)
            {
                ended = true;
                changed.notify_all();
                return;
            }
            ++filled;
            changed.notify_all();
        }
    }

    Programme programme;
    std::array<Slot, slotCount> slots;
    // Touched by the measurement thread alone, so outside the mutex.
    int readSlot = 0, readOffset = 0;

    std::mutex mutex;
    std::condition_variable changed;
    int filled = 0;        // slots decoded and not yet wholly read
    bool ended = false;    // the decoder has reached the end of the programme
    bool stopping = false; // the measurement is over (or abandoned)
    std::thread thread;
};
} // namespace

Programme readAhead (Programme programme)
{
    // Copied before the original is moved into the decoder, so that the other fields are kept;
    // only read is replaced.
    Programme ahead = programme;
    auto decoder = std::make_shared<Decoder> (std::move (programme));
    ahead.read = [decoder] (juce::AudioBuffer<float>& buffer, int n) { return decoder->read (buffer, n); };
    return ahead;
}

} // namespace ov::measure
