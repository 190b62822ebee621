// The LV2 instrument's audio thread: run() and the worker's responses make
// no allocation, free, mutex lock or condition wait, over notes, light port
// changes in every block and wave-port changes rebuilt on a worker thread.
// The host side here is lock-free itself (fixed slots, one ring each way), so
// whatever is counted is the plug-in's.
#include <gtest/gtest.h>

#include <lv2/worker/worker.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/hygiene/interposer.h"
#include "tools/lv2host/lv2_host.h"

namespace {

// One producer, one consumer, messages of up to 64 bytes.
struct Ring {
    static constexpr uint32_t kSlots = 64;
    struct Slot {
        uint32_t size = 0;
        uint8_t bytes[64] = {};
    };
    Slot slots[kSlots];
    std::atomic<uint32_t> head{0}, tail{0};

    bool push(uint32_t size, const void* data) {
        const uint32_t h = head.load(std::memory_order_relaxed);
        if (size > sizeof(Slot::bytes) || h - tail.load(std::memory_order_acquire) == kSlots)
            return false;
        slots[h % kSlots].size = size;
        std::memcpy(slots[h % kSlots].bytes, data, size);
        head.store(h + 1, std::memory_order_release);
        return true;
    }
    bool pop(Slot& out) {
        const uint32_t t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire)) return false;
        out = slots[t % kSlots];
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
};

struct RingWorker {
    Ring jobs, responses;
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle plugin = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int> done{0};
    std::thread thread;

    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, uint32_t size,
                                      const void* data) {
        return static_cast<RingWorker*>(h)->jobs.push(size, data) ? LV2_WORKER_SUCCESS
                                                                  : LV2_WORKER_ERR_NO_SPACE;
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size,
                                     const void* data) {
        return static_cast<RingWorker*>(h)->responses.push(size, data) ? LV2_WORKER_SUCCESS
                                                                       : LV2_WORKER_ERR_NO_SPACE;
    }
    void start() {
        thread = std::thread([this] {
            Ring::Slot job;
            while (!stopping.load()) {
                if (!jobs.pop(job)) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    continue;
                }
                iface->work(plugin, respond, this, job.size, job.bytes);
                ++done;
            }
        });
    }
    // Audio thread, before run(), as hosts deliver responses.
    void deliver() {
        Ring::Slot r;
        while (responses.pop(r)) iface->work_response(plugin, r.size, r.bytes);
    }
    void stop() {
        stopping.store(true);
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

TEST(Lv2AudioThreadHygiene, RunAndResponsesNeitherAllocateNorLock) {
    constexpr uint32_t kFrames = 64;
    RingWorker worker;
    LV2_Worker_Schedule schedule{&worker, RingWorker::schedule};
    lv2host::Instance lv2(48000.0, kFrames, &schedule);
    ASSERT_TRUE(lv2.ok());
    worker.plugin = lilv_instance_get_handle(lv2.instance);
    worker.iface = lv2.worker;
    ASSERT_NE(worker.iface, nullptr);
    lv2.activate();
    worker.start();

    std::vector<float> left(kFrames), right(kFrames);
    const std::vector<lv2host::Midi> none;
    bool sounded = false;
    for (int b = 0; b < 4000; ++b) {
        // Host side, uncounted: ports and the event sequence for this block.
        if (b % 50 == 10) lv2.setPort("wave_param0", static_cast<float>((b / 50) % 50));
        if (b % 50 == 30) lv2.setPort("wave_type", static_cast<float>((b / 50) % 3));
        lv2.setPort("db3_8", static_cast<float>(b % 9));
        lv2.setPort("lp_filter", 1000.0f + static_cast<float>(b % 90) * 100.0f);
        if (b % 5 == 0) lv2.setPort("chorus_freq", static_cast<float>(b % 20));
        std::vector<lv2host::Midi> events;
        if (b % 16 == 0) events.push_back({5, {0x90, static_cast<uint8_t>(40 + b % 50), 100}});
        if (b % 16 == 9) events.push_back({30, {0x80, static_cast<uint8_t>(40 + (b - 9) % 50), 0}});
        lv2.prepareEvents(events.empty() ? none : events);
        countedInside([&] {
            worker.deliver();
            lv2.runPrepared(left.data(), right.data(), kFrames);
        });
        for (uint32_t i = 0; i < kFrames; ++i) sounded = sounded || left[i] != 0.0f;
        // Paced somewhat like a host, so the worker keeps up with the changes.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    worker.stop();

    EXPECT_TRUE(sounded);
    EXPECT_GE(worker.done.load(), 40);  // the wave ports went through the worker (160 changes)
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(frees.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_EQ(waits.load(), 0);
}
