// What a host reads from the plug-in before it plays a note.
#include <cstring>

#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"

// Loads the plug-in under a host that answers 0 when asked for its version, and expects no effect
// record. The answer is a setting outside any one plug-in and outlives the load, so it is back at
// 2400 before the first check.
TEST(Entry, HostAnsweringVersionZeroGetsNothing) {
    host::setVersionAnswer(0);
    host::Plugin refused = host::loadPlugin(host::defaultPluginPath());
    host::setVersionAnswer(2400);
    EXPECT_EQ(refused.effect, nullptr);
    // The same path loads once the answer is 2400, so the refusal came from the version and not
    // from a missing binary.
    host::Plugin accepted = host::loadPlugin(host::defaultPluginPath());
    EXPECT_NE(accepted.effect, nullptr) << accepted.error;
}

TEST(Entry, OlderHostVersionsAreAccepted) {
    // Even 2 is enough: what counts is an answer other than zero, not a minimum of 2400.
    for (intptr_t version : {2, 2300, 2400}) {
        host::setVersionAnswer(version);
        host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
        EXPECT_NE(plugin.effect, nullptr) << "version " << version;
    }
    host::setVersionAnswer(2400);
}

TEST_F(PluginTest, RecordCarriesTheIdentity) {
    const vst::AEffect& e = *plugin.effect;
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.uniqueID, 0x717A776E);
    EXPECT_EQ(e.numPrograms, 4);
    EXPECT_EQ(e.numParams, 28);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // Masked to two bits, because the editor flag differs between builds.
    EXPECT_EQ(e.flags & (vst::effFlagsCanReplacing | vst::effFlagsIsSynth),
              vst::effFlagsCanReplacing | vst::effFlagsIsSynth);
    // Agrees with effGetChunk answering 0: hosts have to save the parameters one by one.
    EXPECT_EQ(e.flags & vst::effFlagsProgramChunks, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.processReplacing, nullptr);
}

TEST_F(PluginTest, NamesAndDefaultAnswers) {
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "zel000(gui)");
    EXPECT_EQ(plugin.text(vst::effGetVendorString), "zel");
    EXPECT_EQ(plugin.text(vst::effGetProductString), "Organ");
    EXPECT_EQ(plugin.dispatch(vst::effGetPlugCategory), vst::kPlugCategSynth);
    EXPECT_EQ(plugin.dispatch(vst::effGetVstVersion), 2400);
    EXPECT_EQ(plugin.dispatch(vst::effGetVendorVersion), 1000);
    EXPECT_EQ(plugin.dispatch(vst::effCanBeAutomated, 5), 1);
    EXPECT_EQ(plugin.dispatch(vst::effGetChunk), 0);
    EXPECT_EQ(plugin.dispatch(vst::effGetCurrentMidiProgram), -1);
    EXPECT_EQ(plugin.program(), 0);
}

// The match is exact: "receiveVstEvents" gives 1, but with a trailing space it gives -1, as does
// the empty string.
TEST_F(PluginTest, CanDoAnswersOnlyForEvents) {
    const struct {
        const char* capability;
        int answer;
    } cases[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"", -1},
        {"sendVstEvents", -1},   {"bypass", -1},            {"receiveVstEvents ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(plugin.canDo(c.capability), c.answer) << c.capability;
}

// The limits differ by kind of text: 16 characters for parameter texts, 24 for program names, 32
// for the effect name.
TEST_F(PluginTest, TextAnswersStayWithinTheirLengths) {
    for (int i = 0; i < 28; ++i) {
        EXPECT_LE(plugin.parameterName(i).size(), 16u) << i;
        EXPECT_LE(plugin.parameterLabel(i).size(), 16u) << i;
        EXPECT_LE(plugin.parameterDisplay(i).size(), 16u) << i;
    }
    EXPECT_LE(plugin.text(vst::effGetEffectName).size(), 32u);
    EXPECT_LE(plugin.programName().size(), 24u);
}

// Covers opcodes that write through the pointer and ones that read from it. A null capability
// gives 0, unlike an unknown one, which gives -1.
TEST_F(PluginTest, NullTextPointersAreIgnored) {
    for (int32_t opcode : {vst::effGetEffectName, vst::effGetVendorString, vst::effGetProductString,
                           vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay,
                           vst::effGetProgramName, vst::effGetProgramNameIndexed, vst::effCanDo,
                           vst::effProcessEvents, vst::effEditGetRect})
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "zel000(gui)");
}

TEST_F(PluginTest, UnknownOpcodesAnswerZeroAndChangeNothing) {
    std::string before = plugin.parameterDisplay(paramIndex(ParamId::Volume));
    char buffer[512] = {};
    // Mixes small numbers with ones far above and below the opcode range; the real buffer gives a
    // stray write somewhere to land.
    for (int32_t opcode : {9, 16, 17, 20, 21, 80, 81, 1000, -1})
        EXPECT_EQ(plugin.dispatch(opcode, 3, 7, buffer, 0.5f), 0) << opcode;
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Volume)), before);
    EXPECT_EQ(plugin.program(), 0);
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "zel000(gui)");
}

// Each instance is destroyed at the end of its pass, so they follow one another and never overlap.
// Every one is opened, resumed and renders 64 frames first, so teardown is tried after real use.
TEST(Lifecycle, ThousandInstancesComeAndGo) {
    host::setVersionAnswer(2400);
    for (int i = 0; i < 1000; ++i) {
        host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
        // Must stop the test here, since the calls below need a loaded effect.
        ASSERT_TRUE(plugin) << plugin.error;
        plugin.open();
        plugin.resume();
        float left[64], right[64];
        plugin.process(left, right, 64);
    }
}
