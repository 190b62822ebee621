// Selecting the built-in programs through the plug-in binary.
#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

// Selects the built-in programs by index and checks what a host then sees: the name, the text and
// read-back of parameters, and the sound. A selection loads the program's values over those set
// before, except for the velocity curve and the ON offset, which stay as the host left them. An
// index outside 0 to 3 leaves the current program in place. The last test also renders audio on
// both sides of a change, with resume called first.
TEST_F(PluginTest, ProgramTwoLoadsItsValuesUnlimited) {
    plugin.setProgram(2);
    EXPECT_EQ(plugin.programName(), "Sample2");
    EXPECT_EQ(plugin.program(), 2);
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::Volume)), 1.0f, 1e-6) << "Volume 3 x 1/3";
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::Age)), 2.0f, 1e-6)
        << "Age mix 1 lies beyond the parameter's 0.5";
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Age)), "200");
}

TEST_F(PluginTest, ProgramsSetPercussionAndWave) {
    // Each row selects a different program from the row before, so a value left over from the last
    // one would show. Volume 130 of at most 300 reads back as 1.3 / 3, about 0.433.
    const struct {
        int program;
        int index;
        const char* display;
        float value;
    } cases[] = {
        {1, 9, "OFF", 0.0f}, {0, 9, "3rd", 1.0f},   {2, 9, "2nd", 0.5f},
        {3, 11, "Saw", 0.5f}, {0, 11, "Sin", 0.0f}, {1, 8, "8", 1.0f},
        {0, 16, "60", 0.06f}, {3, 17, "6000", 0.6f}, {0, 26, "130", 1.3f / 3},
    };
    for (const auto& c : cases) {
        plugin.setProgram(c.program);
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display) << c.program << "/" << c.index;
        EXPECT_NEAR(plugin.getParameter(c.index), c.value, 1e-6) << c.program << "/" << c.index;
    }
}

TEST_F(PluginTest, SelectingTheProgramAgainUndoesParameterChanges) {
    // All three changes differ from program 0: Volume would show 30 instead of 130, the drawbar 0
    // instead of 8, and the wave Pulse instead of Sin.
    plugin.setParameter(paramIndex(ParamId::Volume), 0.1f);
    plugin.setParameter(paramIndex(ParamId::Drawbar8), 0.0f);
    plugin.setParameter(paramIndex(ParamId::WaveType), 1.0f);
    plugin.setProgram(0);
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Volume)), "130");
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Drawbar8)), "8");
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::WaveType)), "Sin");
}

TEST_F(PluginTest, VelocityCurveAndOnOffsetSurviveProgramChanges) {
    plugin.setParameter(paramIndex(ParamId::VelocitySens), 1.0f);
    plugin.setParameter(paramIndex(ParamId::OnOffset), 0.5f);
    plugin.setProgram(3);
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::VelocitySens)), "Sin");
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::OnOffset)), "20.00");
}

TEST_F(PluginTest, ProgramNamesWhateverTheCategory) {
    for (int category : {-1, 0, 3}) {
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(plugin.programNameIndexed(p, category), "Sample" + std::to_string(p));
        EXPECT_EQ(plugin.programNameIndexed(4, category), "");
        // The buffer starts filled to show that the plug-in writes an empty string as well as
        // returning 0; a host that ignores the result would otherwise display stale text.
        char text[64] = "unchanged";
        EXPECT_EQ(plugin.dispatch(vst::effGetProgramNameIndexed, 4, category, text), 0);
        EXPECT_STREQ(text, "");
    }
}

TEST_F(PluginTest, ProgramIndicesOutsideTheTableAreIgnored) {
    // Program 1 is selected first so that an ignored index can be told from a fall back to program
    // 0.
    plugin.setProgram(1);
    for (int index : {-1, 4, 100}) plugin.setProgram(index);
    EXPECT_EQ(plugin.program(), 1);
    EXPECT_EQ(plugin.programName(), "Sample1");
}

TEST_F(PluginTest, HeldNoteStopsAtAProgramChange) {
    plugin.resume();
    StereoAudio before = renderThrough(plugin, {{0, {0x90, 60, 100}}}, 22050, 512);
    EXPECT_GT(energy(before.left, 11025, 22050), 1e-3) << "the note sounds";
    plugin.setProgram(1);
    // No note-off is sent, so only the program change can have ended the note.
    StereoAudio after = renderThrough(plugin, {}, 8 * 44100, 512);
    // The keys are idle at once; what the flanger and chorus lines still held
    // rings out through the phaser within a fraction of a second.
    EXPECT_LT(energy(after.left, 22050, 44100), 1e-9 * energy(before.left, 11025, 22050));
    EXPECT_LT(silentFrom(after), 8 * 44100);
}
