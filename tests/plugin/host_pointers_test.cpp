// Pointers a careless host passes: null where output buffers, an event list,
// its entries, a system-exclusive dump or a text belong. Each is ignored and
// never dereferenced, and the plug-in plays on as if the call had not come.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

namespace {

constexpr int32_t kFrames = 256;

// Sums the magnitude of a block rendered the ordinary way.
double playBlock(const host::Plugin& plugin) {
    std::vector<float> left(kFrames), right(kFrames);
    plugin.process(left.data(), right.data(), kFrames);
    double sum = 0.0;
    for (int32_t i = 0; i < kFrames; ++i) sum += std::fabs(left[i]) + std::fabs(right[i]);
    return sum;
}

vst::VstMidiEvent noteOn(uint8_t note) {
    vst::VstMidiEvent e{};
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof e;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = 100;
    return e;
}

}  // namespace

TEST_F(PluginTest, NullOutputsAreIgnoredAndTheQueueWaits) {
    plugin.resume();
    plugin.sendMidi({{0, {0x90, 60, 100}}});
    std::vector<float> kept(kFrames, 7.0f);
    float* bothNull[2] = {nullptr, nullptr};
    float* firstNull[2] = {nullptr, kept.data()};
    float* secondNull[2] = {kept.data(), nullptr};
    for (float** outputs : {static_cast<float**>(nullptr), bothNull, firstNull, secondNull})
        plugin.effect->processReplacing(plugin.effect, nullptr, outputs, kFrames);
    for (float x : kept) ASSERT_EQ(x, 7.0f) << "a call with a missing output wrote the other";
    // The note queued before those calls is still there for the first real block.
    EXPECT_GT(playBlock(plugin), 0.0);
}

TEST_F(PluginTest, NullInputsAreNeverRead) {
    plugin.resume();
    plugin.sendMidi({{0, {0x90, 60, 100}}});
    std::vector<float> left(kFrames, 7.0f), right(kFrames, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {nullptr, nullptr};
    plugin.effect->processReplacing(plugin.effect, inputs, outputs, kFrames);
    plugin.effect->processReplacing(plugin.effect, nullptr, outputs, kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::fabs(left[i]) <= 1.004f) << i;
        ASSERT_NE(left[i], 7.0f) << "sample " << i << " left unwritten";
    }
}

TEST_F(PluginTest, HolesInTheEventListAreSkipped) {
    plugin.resume();
    vst::VstMidiEvent note = noteOn(60);
    vst::VstMidiSysexEvent dumpless{};
    dumpless.type = vst::kVstSysExType;
    dumpless.byteSize = sizeof dumpless;
    dumpless.dumpBytes = 64;  // says it holds bytes, but points at none
    dumpless.sysexDump = nullptr;
    vst::VstEvent* events[] = {nullptr, reinterpret_cast<vst::VstEvent*>(&dumpless), nullptr,
                               reinterpret_cast<vst::VstEvent*>(&note), nullptr};
    EXPECT_EQ(plugin.sendEvents(events, 5), 1);
    EXPECT_GT(playBlock(plugin), 0.0) << "the one real note was lost";
}

TEST_F(PluginTest, EventListsLongerThanTheTwoDeclaredSlots) {
    // Hosts allocate as many slots as they send; the record declares two.
    // Found by the host fuzzer: reading past the declared array (an input
    // with a list of three or more events).
    plugin.resume();
    vst::VstMidiEvent modulation[2] = {};
    for (vst::VstMidiEvent& e : modulation) {
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(0xB0);
        e.midiData[1] = 1;  // a controller the organ ignores
    }
    vst::VstMidiEvent note = noteOn(60);
    vst::VstEvent* events[] = {reinterpret_cast<vst::VstEvent*>(&modulation[0]),
                               reinterpret_cast<vst::VstEvent*>(&modulation[1]),
                               reinterpret_cast<vst::VstEvent*>(&note)};
    EXPECT_EQ(plugin.sendEvents(events, 3), 1);
    EXPECT_GT(playBlock(plugin), 0.0) << "the third event, past the declared two, was lost";
}

TEST_F(PluginTest, EveryOpcodeWithANullPointerIsHarmless) {
    plugin.resume();
    for (int32_t opcode = 0; opcode <= 80; ++opcode) {
        if (opcode == vst::effClose) continue;
        plugin.dispatch(opcode, 0, 0, nullptr, 0.0f);
        if (opcode == vst::effEditOpen) plugin.dispatch(vst::effEditClose);
    }
    // Still itself, and still playing.
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "zel000(gui)");
    plugin.resume();
    plugin.sendMidi({{0, {0x90, 64, 100}}});
    EXPECT_GT(playBlock(plugin), 0.0);
}
