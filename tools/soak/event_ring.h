// A fixed ring of timed MIDI messages from one producer thread to one
// consumer thread: no locks, no allocation after construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TimedEvent {
    int64_t time;  // absolute sample
    uint8_t bytes[3];
};

template <size_t Capacity>
struct EventRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "a power of two");
    TimedEvent slots[Capacity];
    std::atomic<size_t> head{0};  // next to read; written by the consumer
    std::atomic<size_t> tail{0};  // next to write; written by the producer
};

template <size_t Capacity>
bool pushEvent(EventRing<Capacity>& ring, const TimedEvent& event) {
    const size_t tail = ring.tail.load(std::memory_order_relaxed);
    if (tail - ring.head.load(std::memory_order_acquire) == Capacity) return false;
    ring.slots[tail & (Capacity - 1)] = event;
    ring.tail.store(tail + 1, std::memory_order_release);
    return true;
}

// The oldest message, if there is one, without taking it.
template <size_t Capacity>
const TimedEvent* peekEvent(EventRing<Capacity>& ring) {
    const size_t head = ring.head.load(std::memory_order_relaxed);
    if (head == ring.tail.load(std::memory_order_acquire)) return nullptr;
    return &ring.slots[head & (Capacity - 1)];
}

template <size_t Capacity>
void popEvent(EventRing<Capacity>& ring) {
    ring.head.store(ring.head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
