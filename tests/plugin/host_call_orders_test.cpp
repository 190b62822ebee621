// The call orders that real hosts use, through the plug-in binary: questions
// before effOpen, parameters read before any sample rate, repeated resumes,
// suspend/resume flushes (also from the audio thread), block sizes changing
// on every call, shared input buffers and empty event lists. Each must leave
// the plug-in working: a note played afterwards sounds, finite.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;
constexpr int32_t kParams = 28;

// Plays a note for a fifth of a second (at 44100) in blocks of hostBlock and
// asserts that every sample is finite and that the note is heard: the plug-in
// still works after whatever the host did before.
::testing::AssertionResult soundsANote(const host::Plugin& plugin, uint8_t note = 60,
                                       int32_t hostBlock = 512) {
    const int64_t frames = 8820;
    StereoAudio audio = renderThrough(plugin, {{0, {kNoteOn, note, 100}}}, frames, hostBlock);
    for (int64_t i = 0; i < frames; ++i)
        if (!std::isfinite(audio.left[i]) || !std::isfinite(audio.right[i]))
            return ::testing::AssertionFailure() << "sample " << i << " is not finite";
    // The held part, after the contacts have closed.
    double level = energy(audio.left, frames / 2, frames) + energy(audio.right, frames / 2, frames);
    if (!(level > 1e-4))
        return ::testing::AssertionFailure() << "note " << int(note) << " is not heard (energy " << level << ")";
    plugin.sendMidi({{0, {kNoteOff, note, 0}}});
    return ::testing::AssertionSuccess();
}

void readEveryParameter(const host::Plugin& plugin) {
    for (int32_t i = 0; i < kParams; ++i) {
        float value = plugin.getParameter(i);
        EXPECT_GE(value, 0.0f) << i;
        EXPECT_LE(value, 1.0f) << i;
        EXPECT_FALSE(plugin.parameterDisplay(i).empty()) << i;
        EXPECT_FALSE(plugin.parameterName(i).empty()) << i;
        plugin.parameterLabel(i);
    }
}

// Ardour's load, as seen: open, version, rate, block size, per parameter the
// automation question, properties, name, value and name again, bypass, resume,
// every parameter restored, resume again.
void ardourLoad(const host::Plugin& plugin) {
    plugin.open();
    EXPECT_EQ(plugin.dispatch(vst::effGetVstVersion), 2400);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(1024);
    char properties[256];
    std::vector<float> values(kParams);
    for (int32_t i = 0; i < kParams; ++i) {
        EXPECT_EQ(plugin.dispatch(vst::effCanBeAutomated, i), 1) << i;
        std::memset(properties, 0, sizeof properties);
        EXPECT_EQ(plugin.dispatch(vst::effGetParameterProperties, i, 0, properties), 0) << i;
        plugin.parameterName(i);
        values[i] = plugin.getParameter(i);
        plugin.parameterName(i);
    }
    plugin.canDo("bypass");
    plugin.dispatch(vst::effSetBypass, 0, 0);
    plugin.resume();
    for (int32_t i = 0; i < kParams; ++i) plugin.setParameter(i, values[i]);
    plugin.resume();
}

struct LoadOrder {
    const char* name;
    std::function<void(const host::Plugin&)> steps;
};

const LoadOrder kLoadOrders[] = {
    {"category, rate and block size before open",
     [](const host::Plugin& p) {
         EXPECT_EQ(p.dispatch(vst::effGetPlugCategory), vst::kPlugCategSynth);
         p.setSampleRate(48000.0f);
         p.setBlockSize(512);
         EXPECT_EQ(p.dispatch(vst::effGetPlugCategory), vst::kPlugCategSynth);
         p.open();
         p.resume();
     }},
    {"rate and block size only after open",
     [](const host::Plugin& p) {
         p.open();
         p.setSampleRate(96000.0f);
         p.setBlockSize(64);
         p.resume();
     }},
    {"every value and text read before any rate or resume",
     [](const host::Plugin& p) {
         readEveryParameter(p);
         p.open();
         readEveryParameter(p);
         p.setSampleRate(44100.0f);
         p.setBlockSize(256);
         p.resume();
     }},
    {"chunk asked before open",
     [](const host::Plugin& p) {
         char* chunk = nullptr;
         EXPECT_EQ(p.dispatch(vst::effGetChunk, 0, 0, &chunk), 0);
         p.open();
         p.resume();
     }},
    {"resume twice in a row",
     [](const host::Plugin& p) {
         p.open();
         p.setSampleRate(44100.0f);
         p.setBlockSize(512);
         p.resume();
         p.resume();
     }},
    {"suspend before the first resume", [](const host::Plugin& p) {
         p.open();
         p.suspend();
         p.setSampleRate(44100.0f);
         p.suspend();
         p.resume();
     }},
    {"Ardour's load", ardourLoad},
    {"rate and block size changed while resumed",
     [](const host::Plugin& p) {
         p.open();
         p.resume();
         p.setSampleRate(88200.0f);
         p.setBlockSize(128);
     }},
};

host::Plugin resumedPlugin(int32_t blockSize = 512) {
    host::Plugin plugin = loadBuiltPlugin();
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(blockSize);
    plugin.resume();
    return plugin;
}

// Renders with host blocks whose sizes cycle through `sizes`; an event list
// (possibly empty) goes before a block only when `listBeforeEveryBlock` is set
// or the block has events.
StereoAudio renderInBlocks(const host::Plugin& plugin, const std::vector<TimedMidi>& events, int64_t frames,
                           const std::vector<int32_t>& sizes, bool listBeforeEveryBlock) {
    StereoAudio audio;
    audio.left.assign(static_cast<size_t>(frames), 0.0f);
    audio.right.assign(static_cast<size_t>(frames), 0.0f);
    size_t next = 0;
    size_t call = 0;
    for (int64_t start = 0; start < frames;) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(sizes[call++ % sizes.size()], frames - start));
        std::vector<host::MidiMessage> block;
        while (next < events.size() && events[next].time < start + n) {
            const TimedMidi& e = events[next++];
            block.push_back({static_cast<int32_t>(e.time - start), {e.bytes[0], e.bytes[1], e.bytes[2]}});
        }
        if (listBeforeEveryBlock || !block.empty()) {
            EXPECT_EQ(plugin.sendMidi(block), 1);
        }
        plugin.process(audio.left.data() + start, audio.right.data() + start, n);
        start += n;
    }
    return audio;
}

std::vector<TimedMidi> chordsAndRuns() {
    std::vector<TimedMidi> events;
    for (int i = 0; i < 8; ++i) {
        int64_t t = 100 + i * 2205;
        uint8_t note = static_cast<uint8_t>(48 + i * 3);
        events.push_back({t, {kNoteOn, note, 100}});
        events.push_back({t, {kNoteOn, static_cast<uint8_t>(note + 7), 80}});
        events.push_back({t + 1500, {kNoteOff, note, 0}});
        events.push_back({t + 1500, {kNoteOff, static_cast<uint8_t>(note + 7), 0}});
    }
    return events;
}

}  // namespace

TEST(HostCallOrders, EveryLoadOrderLeavesThePluginSounding) {
    for (const LoadOrder& order : kLoadOrders) {
        SCOPED_TRACE(order.name);
        host::Plugin plugin = loadBuiltPlugin();
        ASSERT_TRUE(plugin);
        order.steps(plugin);
        EXPECT_TRUE(soundsANote(plugin));
    }
}

TEST(HostCallOrders, SecondResumeKeepsHeldNotesAndTakesEvents) {
    host::Plugin plugin = resumedPlugin();
    std::vector<float> l(4096), r(4096);
    plugin.sendMidi({{0, {kNoteOn, 64, 100}}});
    plugin.process(l.data(), r.data(), 4096);
    plugin.resume();
    plugin.process(l.data(), r.data(), 4096);
    EXPECT_GT(energy(l, 0, 4096), 1e-4) << "the held note goes on after a repeated resume";
    EXPECT_EQ(plugin.sendMidi({}), 1);
    EXPECT_TRUE(soundsANote(plugin, 52));
}

TEST(HostCallOrders, SuspendThenResumeAsAFlushWhileNotesSound) {
    // A panic "flush" arrives while a chord rings; afterwards all is finite
    // and a new note sounds. Events sent between the two are refused.
    for (int flushes : {1, 3}) {
        host::Plugin plugin = resumedPlugin();
        std::vector<float> l(4096), r(4096);
        plugin.sendMidi({{0, {kNoteOn, 60, 127}}, {0, {kNoteOn, 64, 127}}, {0, {kNoteOn, 67, 127}}});
        plugin.process(l.data(), r.data(), 4096);
        ASSERT_GT(energy(l, 0, 4096), 1e-4);
        for (int i = 0; i < flushes; ++i) {
            plugin.suspend();
            EXPECT_EQ(plugin.sendMidi({{0, {kNoteOn, 72, 127}}}), 0);
            plugin.resume();
        }
        plugin.process(l.data(), r.data(), 4096);
        for (int i = 0; i < 4096; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
        EXPECT_TRUE(soundsANote(plugin, 48));
    }
}

TEST(HostCallOrders, SuspendAndResumeFromTheAudioThread) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.open();
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(256);
    StereoAudio audio;
    bool accepted = true;
    // The host's audio thread processes, and itself suspends and resumes
    // between blocks; the main thread only opened the plug-in and closes it.
    std::thread audioThread([&] {
        plugin.resume();
        const int32_t n = 256;
        std::vector<float> l(n), r(n);
        for (int block = 0; block < 120; ++block) {
            if (block == 5) accepted = accepted && plugin.sendMidi({{17, {kNoteOn, 57, 110}}}) == 1;
            if (block % 20 == 19) {
                plugin.suspend();
                plugin.resume();
            }
            if (block == 60) {
                plugin.suspend();
                plugin.process(l.data(), r.data(), n);  // processing is not blocked while suspended
                plugin.resume();
            }
            if (block == 70) accepted = accepted && plugin.sendMidi({{0, {kNoteOn, 69, 90}}}) == 1;
            plugin.process(l.data(), r.data(), n);
            audio.left.insert(audio.left.end(), l.begin(), l.end());
            audio.right.insert(audio.right.end(), r.begin(), r.end());
        }
    });
    audioThread.join();
    EXPECT_TRUE(accepted);
    for (size_t i = 0; i < audio.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(audio.left[i]) && std::isfinite(audio.right[i])) << i;
    EXPECT_GT(energy(audio.left, 100 * 256, 120 * 256), 1e-4);
    EXPECT_TRUE(soundsANote(plugin, 45));
}

TEST(HostCallOrders, HostBlockSizesChangingOnEveryCall) {
    // One frame, sizes around and far above the block size last set, odd
    // sizes: the audio is the same as with steady blocks.
    const int64_t frames = 22050;
    std::vector<TimedMidi> events = chordsAndRuns();
    host::Plugin steady = resumedPlugin(256);
    StereoAudio expected = renderInBlocks(steady, events, frames, {256}, true);
    ASSERT_GT(energy(expected.left, 0, frames), 1e-3);
    const std::vector<int32_t> patterns[] = {
        {1, 256, 257, 1000, 1, 31, 4096, 2, 512, 1, 777},
        {4096, 1, 1, 255, 3000},
        {1},
    };
    for (const auto& sizes : patterns) {
        host::Plugin plugin = resumedPlugin(256);
        StereoAudio audio = renderInBlocks(plugin, events, frames, sizes, true);
        EXPECT_EQ(audio.left, expected.left) << "pattern starting " << sizes[0];
        EXPECT_EQ(audio.right, expected.right) << "pattern starting " << sizes[0];
        EXPECT_TRUE(soundsANote(plugin, 62, 333));
    }
}

TEST(HostCallOrders, BlockSizeSetBetweenBlocksWithSoundingNotes) {
    // Hosts that change the block size (with or without a suspend) between
    // calls; the plug-in keeps working at every size, including 1.
    host::Plugin plugin = resumedPlugin(512);
    std::vector<float> l(4096), r(4096);
    plugin.sendMidi({{0, {kNoteOn, 60, 100}}});
    for (int32_t size : {1, 4096, 37, 512}) {
        plugin.suspend();
        plugin.setBlockSize(size);
        plugin.resume();
        plugin.process(l.data(), r.data(), 4096);
        for (int i = 0; i < 4096; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << size;
        EXPECT_TRUE(soundsANote(plugin, 67, size)) << size;
    }
}

TEST(HostCallOrders, InputBuffersAreNeitherReadNorWritten) {
    // Hosts hand one buffer to every input, or the outputs themselves; the
    // instrument's output must not depend on them and the inputs must stay.
    const int32_t n = 2048;
    const std::vector<TimedMidi> events = {{0, {kNoteOn, 60, 100}}, {700, {kNoteOn, 67, 100}}};
    host::Plugin reference = resumedPlugin();
    StereoAudio expected = renderThrough(reference, events, n, n);
    ASSERT_GT(energy(expected.left, 0, n), 1e-4);

    enum Inputs { SharedNaN, SharedNoise, TheOutputs };
    for (Inputs kind : {SharedNaN, SharedNoise, TheOutputs}) {
        host::Plugin plugin = resumedPlugin();
        std::vector<float> shared(n), l(n), r(n);
        for (int i = 0; i < n; ++i)
            shared[i] = kind == SharedNaN ? std::numeric_limits<float>::quiet_NaN() : ((i * 7919) % 2001 - 1000) * 0.01f;
        std::vector<float> before = shared;
        float* outputs[2] = {l.data(), r.data()};
        float* inputs[2] = {shared.data(), shared.data()};
        if (kind == TheOutputs) {
            inputs[0] = l.data();
            inputs[1] = r.data();
            std::fill(l.begin(), l.end(), 5.0f);
            std::fill(r.begin(), r.end(), -5.0f);
        }
        plugin.sendMidi({{0, {kNoteOn, 60, 100}}, {700, {kNoteOn, 67, 100}}});
        plugin.effect->processReplacing(plugin.effect, inputs, outputs, n);
        EXPECT_EQ(l, expected.left) << kind;
        EXPECT_EQ(r, expected.right) << kind;
        if (kind != TheOutputs) {
            EXPECT_EQ(std::memcmp(shared.data(), before.data(), n * sizeof(float)), 0) << "inputs written";
        }
        EXPECT_TRUE(soundsANote(plugin, 72)) << kind;
    }
}

TEST(HostCallOrders, EmptyEventListsBeforeEveryBlock) {
    // Ardour sends an event list before every block, with 0 events too.
    const int64_t frames = 22050;
    std::vector<TimedMidi> events = chordsAndRuns();
    host::Plugin quiet = resumedPlugin(512);
    host::Plugin chatty = resumedPlugin(512);
    StereoAudio expected = renderInBlocks(quiet, events, frames, {512}, false);
    StereoAudio audio = renderInBlocks(chatty, events, frames, {512}, true);
    ASSERT_GT(energy(expected.left, 0, frames), 1e-3);
    EXPECT_EQ(audio.left, expected.left);
    EXPECT_EQ(audio.right, expected.right);
    // Several empty lists in a row before one block change nothing either.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(chatty.sendMidi({}), 1);
    EXPECT_TRUE(soundsANote(chatty, 50));
}
