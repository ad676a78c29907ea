#pragma once

#include <atomic>
#include <mutex>

// Hands whole records from writer threads to one real-time reader without ever tearing one.
//
// Three slots: the reader owns one, one holds the latest published record, and the writer fills the third.
// Publishing swaps the writer's slot with the latest one; acquiring swaps the reader's slot with the latest
// one when something new was published. The reader never waits and never allocates. Writers (the message
// thread, and on Linux whatever thread a host uses for state and programs) are serialised by a mutex that
// the reader never touches.
template <typename Record>
class ExtrasExchange {
public:
    explicit ExtrasExchange(const Record& initial = Record{})
    {
        for (auto& s : slots)
            s = initial;
        lastPublished = initial;
    }

    // Writer side: makes `record` the latest value.
    void publish(const Record& record)
    {
        const std::lock_guard<std::mutex> lock(writerMutex);
        slots[writerSlot] = record;
        lastPublished = record;
        const int previous = latest.exchange(writerSlot | kFreshBit, std::memory_order_acq_rel);
        writerSlot = previous & kIndexMask;
    }

    // Writer side: a copy of the latest published record (for read-edit-publish on non-audio threads).
    Record read() const
    {
        const std::lock_guard<std::mutex> lock(writerMutex);
        return lastPublished;
    }

    // Reader side (one thread only): the newest whole record. The reference stays valid until the next call.
    const Record& acquire() noexcept
    {
        if ((latest.load(std::memory_order_acquire) & kFreshBit) != 0) {
            const int previous = latest.exchange(readerSlot, std::memory_order_acq_rel);
            readerSlot = previous & kIndexMask;
        }
        return slots[readerSlot];
    }

private:
    static constexpr int kFreshBit = 4;
    static constexpr int kIndexMask = 3;

    Record slots[3];
    std::atomic<int> latest{1};
    int readerSlot = 0;
    int writerSlot = 2;
    mutable std::mutex writerMutex;
    Record lastPublished;
};
