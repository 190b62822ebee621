// What the audio thread does inside the plug-in: no allocation, no free, no
// mutex and no condition variable, over notes, parameter changes made on the
// audio thread and on another thread, and program changes on both. This
// program interposes the C allocator and the pthread locking calls and counts
// those made on the audio thread while it is inside a plug-in call.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/param_id.h"
#include "tests/hygiene/interposer.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

constexpr int32_t kFrames = 64;

// One host event list, built before the audio thread counts.
struct EventList {
    std::vector<vst::VstMidiEvent> records;
    std::vector<unsigned char> storage;
    vst::VstEvents* list = nullptr;

    explicit EventList(const std::vector<host::MidiMessage>& messages)
        : records(messages.size()),
          storage(sizeof(vst::VstEvents) + sizeof(vst::VstEvent*) * (messages.size() + 2)) {
        list = reinterpret_cast<vst::VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(messages.size());
        list->reserved = 0;
        for (size_t i = 0; i < messages.size(); ++i) {
            vst::VstMidiEvent& e = records[i];
            std::memset(&e, 0, sizeof e);
            e.type = vst::kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = messages[i].deltaFrames;
            for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(messages[i].bytes[b]);
            list->events[i] = reinterpret_cast<vst::VstEvent*>(&e);
        }
    }
};

// The audio thread's calls, each counted while inside the plug-in.
struct AudioCalls {
    vst::AEffect* effect;
    float left[kFrames] = {}, right[kFrames] = {}, silence[kFrames] = {};

    template <typename F>
    void inside(F call) {
        insidePlugin = true;
        call();
        insidePlugin = false;
    }
    void events(EventList& e) {
        inside([&] { effect->dispatcher(effect, vst::effProcessEvents, 0, 0, e.list, 0.0f); });
    }
    void process() {
        float* inputs[2] = {silence, silence};
        float* outputs[2] = {left, right};
        inside([&] { effect->processReplacing(effect, inputs, outputs, kFrames); });
    }
    void set(int32_t index, float x) { inside([&] { effect->setParameter(effect, index, x); }); }
    void program(int32_t index) {
        inside([&] { effect->dispatcher(effect, vst::effSetProgram, 0, index, nullptr, 0.0f); });
    }
};

}  // namespace

TEST(AudioThreadHygiene, NoAllocationFreeLockOrWaitOnTheAudioThread) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.open();
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(kFrames);
    plugin.resume();

    std::vector<EventList> lists;
    for (int b = 0; b < 16; ++b) {
        std::vector<host::MidiMessage> m;
        for (uint8_t k = 0; k < 6; ++k) {
            const uint8_t n = static_cast<uint8_t>(40 + (b * 6 + k) % 70);
            m.push_back({k * 10, {0x90, n, static_cast<uint8_t>(20 + k * 15)}});
            m.push_back({k * 10 + 5, {0x80, n, 0}});
        }
        m.push_back({40, {0xB0, static_cast<uint8_t>(20 + b % 9), static_cast<uint8_t>(b * 8)}});
        lists.emplace_back(m);
    }
    AudioCalls audio{plugin.effect};
    audio.process();  // this thread is now the audio thread

    std::atomic<bool> done{false};
    std::thread control([&] {
        std::mt19937 random(11);
        for (int i = 0; !done.load(); ++i) {
            plugin.setParameter(static_cast<int32_t>(random() % 28),
                                std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            if (i % 200 == 0) plugin.setProgram(static_cast<int32_t>(random() % 4));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::mt19937 random(12);
    for (int b = 0; b < 4000; ++b) {
        audio.events(lists[b % lists.size()]);
        audio.process();
        audio.set(static_cast<int32_t>(random() % 28),
                  std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        if (b % 8 == 0)  // the wave knobs
            audio.set(paramIndex(ParamId::WaveType) + b % 3, (b % 5) * 0.25f);
        if (b % 250 == 0) audio.program(static_cast<int32_t>(random() % 4));
    }
    done.store(true);
    control.join();

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(frees.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_EQ(waits.load(), 0);
}

// A chorus prepared while off, then switched on by a knob on the audio
// thread: its ring is already there.
TEST(AudioThreadHygiene, SwitchingTheChorusOnAllocatesNothing) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.open();
    const int32_t depth = paramIndex(ParamId::ChorusDepth);
    plugin.setParameter(depth, 0.0f);  // the chorus is off
    plugin.setSampleRate(96000.0f);
    plugin.setBlockSize(kFrames);
    plugin.resume();
    AudioCalls audio{plugin.effect};
    audio.process();

    const int64_t before = allocations.load();
    audio.set(depth, 0.5f);
    audio.process();
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(plugin.parameterDisplay(depth), "1.00");
}
