// The LV2 wrapper with a real worker thread, as jalv and Ardour run it:
// wave ports rebuilt on the worker while run() renders on, and save()
// called from a third thread during both. Run under ThreadSanitizer in the
// linux-tsan preset; natively it checks the outcome.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/lv2host/lv2_host.h"

namespace {

// The host's side of the worker: a queue to a thread, a queue back.
struct HostWorker {
    // Guards jobs, responses and stopping, which the test's thread and the worker both touch.
    // iface and plugin go without it because they are set before start().
    std::mutex lock;
    std::condition_variable wake;
    // Each entry is one message, copied byte for byte, so it outlives the buffer it was passed in.
    std::deque<std::vector<uint8_t>> jobs, responses;
    bool stopping = false;
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle plugin = nullptr;
    std::thread thread;
    // Raised after work() returns, so a response given during work() is already queued when the
    // new count is seen. Atomic because the test polls it without the lock.
    std::atomic<int> done{0};

    // Runs on whichever thread the plugin calls it from, which is the audio thread when that is
    // inside run(). It queues a copy and returns without waiting for the job.
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, uint32_t size,
                                      const void* data) {
        auto* w = static_cast<HostWorker*>(h);
        const auto* b = static_cast<const uint8_t*>(data);
        {
            std::lock_guard<std::mutex> g(w->lock);
            w->jobs.emplace_back(b, b + size);
        }
        w->wake.notify_one();
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size,
                                     const void* data) {
        auto* w = static_cast<HostWorker*>(h);
        const auto* b = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> g(w->lock);
        w->responses.emplace_back(b, b + size);
        return LV2_WORKER_SUCCESS;
    }

    void start() {
        thread = std::thread([this] {
            std::unique_lock<std::mutex> g(lock);
            for (;;) {
                // The predicate is tested under the lock, so a job queued or a stop asked for
                // before the wait began is still noticed.
                wake.wait(g, [this] { return stopping || !jobs.empty(); });
                // Jobs left at stop are still worked off: the thread ends once stopping is set and
                // the queue is empty.
                if (jobs.empty()) return;
                std::vector<uint8_t> job = std::move(jobs.front());
                jobs.pop_front();
                // The lock must be free during work(): respond() takes the same mutex, which isn't
                // recursive, and schedule() would otherwise hold up run() for the whole job.
                g.unlock();
                iface->work(plugin, respond, this, static_cast<uint32_t>(job.size()), job.data());
                ++done;
                g.lock();
            }
        });
    }

    // Audio thread, before run(), as hosts deliver responses.
    void deliver() {
        // Swapping the queue out keeps the lock short, and the worker can add responses while
        // work_response() handles these.
        std::deque<std::vector<uint8_t>> ready;
        {
            std::lock_guard<std::mutex> g(lock);
            ready.swap(responses);
        }
        for (auto& r : ready)
            iface->work_response(plugin, static_cast<uint32_t>(r.size()), r.data());
    }

    void stop() {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
    }
};

struct Saved {
    std::map<LV2_URID, std::vector<uint8_t>> values;
};

LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                       uint32_t, uint32_t) {
    auto* s = static_cast<Saved*>(h);
    const auto* b = static_cast<const uint8_t*>(value);
    // A key stored twice keeps the later value. The type and flags are ignored, as the test looks
    // at the bytes alone.
    s->values[key].assign(b, b + size);
    return LV2_STATE_SUCCESS;
}

TEST(Lv2Threads, WorkerAndSaveBesideRun) {
    HostWorker worker;
    // The worker is declared before the instance, so it is destroyed after it and the schedule
    // handle stays valid for the plugin's whole life.
    LV2_Worker_Schedule schedule{&worker, HostWorker::schedule};
    lv2host::Instance lv2(48000.0, 256, &schedule);
    ASSERT_TRUE(lv2.ok());
    // Both pointers must be set before start(), since the worker thread reads them unlocked.
    worker.plugin = lilv_instance_get_handle(lv2.instance);
    worker.iface = lv2.worker;
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(lv2.instance, LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    lv2.activate();
    worker.start();

    std::atomic<bool> running{true};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        while (running) {
            // A fresh map each time, so the program key found below comes from this very save.
            Saved s;
            EXPECT_EQ(state->save(worker.plugin, store, &s, LV2_STATE_IS_POD, nullptr),
                      LV2_STATE_SUCCESS);
            EXPECT_EQ(s.values.count(lv2host::mapUri("urn:zel000:organ#program")), 1u);
            ++saves;
        }
    });

    std::vector<float> l(256), r(256);
    bool finite = true;
    double energy = 0;
    for (int b = 0; b < 1200; ++b) {
        // Blocks 10, 50, 90 and so on to 1170 give 0, 1, 2 up to 29: thirty changes, ten blocks
        // ahead of those to wave_type, which step through 1, 2, 0.
        if (b % 40 == 10) lv2.setPort("wave_param0", static_cast<float>((b / 40) % 50));
        if (b % 40 == 20) lv2.setPort("wave_type", static_cast<float>((b / 40 + 1) % 3));
        if (b % 7 == 3) lv2.setPort("db1_16", static_cast<float>(b % 9));
        if (b % 11 == 5) lv2.setPort("chorus_freq", static_cast<float>(b % 20));
        std::vector<lv2host::Midi> events;
        if (b % 20 == 0) events.push_back({17, {0x90, static_cast<uint8_t>(48 + b % 30), 100}});
        // Releases the note begun 15 blocks earlier: block 20 starts note 68, and block 35 ends 48
        // + (35 - 15) % 30 = 68.
        if (b % 20 == 15) events.push_back({200, {0x80, static_cast<uint8_t>(48 + (b - 15) % 30), 0}});
        worker.deliver();
        lv2.run(events, l.data(), r.data(), 256);
        for (int i = 0; i < 256; ++i) {
            finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
            energy += static_cast<double>(l[i]) * l[i];
        }
    }
    // The saver must be joined before the instance and the flags it refers to go out of scope.
    running = false;
    saver.join();
    // Every job answered and heard before the end.
    for (int i = 0; i < 1000 && worker.done < 60; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.deliver();
    lv2.run({}, l.data(), r.data(), 256);
    // Joined while the instance still exists, since the worker calls into it.
    worker.stop();

    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(worker.done, 60);  // 30 changes of each wave port
    EXPECT_GT(saves, 0);

    // The last values given are what a save now holds.
    Saved s;
    ASSERT_EQ(state->save(worker.plugin, store, &s, LV2_STATE_IS_POD, nullptr), LV2_STATE_SUCCESS);
    // The loop's last writes were 29 and 0 for the wave ports, and at block 1193 both db1_16 =
    // 1193 % 9 = 5 and chorus_freq = 1193 % 20 = 13.
    for (const char* symbol : {"wave_param0", "wave_type", "db1_16", "chorus_freq"}) {
        const auto it = s.values.find(lv2host::mapUri((std::string("urn:zel000:organ#") + symbol).c_str()));
        ASSERT_NE(it, s.values.end()) << symbol;
        float v;
        ASSERT_EQ(it->second.size(), sizeof v);
        std::memcpy(&v, it->second.data(), sizeof v);
        EXPECT_EQ(v, lv2.port(symbol)) << symbol;
    }
}

}  // namespace
