// Channel records and all-notes-off, as the event replay applies them.
#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Sends short channel messages to a constructed engine and checks the channel state and key states
// they leave, without rendering a sample. A message goes to applyChannelMessage with its whole
// status byte, so the low nibble picks one of engine.channels, and then to handleMidiMessage with
// that nibble masked off. Volume, pan and note velocities are therefore kept per channel, while
// notes from different channels land on the one keys array in engine.dsp.
void play(OrganEngine& engine, uint8_t status, uint8_t d1, uint8_t d2) {
    applyChannelMessage(engine, status, d1, d2);
    if ((status & 0xF0) != 0) handleMidiMessage(engine, status & 0xF0, d1, d2);
}

}  // namespace

TEST_F(EngineTest, AllNotesOffReleasesOnlyItsChannelsKeys) {
    play(engine, 0x90, 40, 100);
    play(engine, 0x90, 60, 100);
    play(engine, 0x91, 50, 100);
    play(engine, 0xB0, 123, 0);
    // Key 0 is note 36, so notes 40 and 60 are keys 4 and 24. Note 50 came on the second channel
    // and has to stay held.
    EXPECT_EQ(engine.dsp->keys[40 - 36].state, KeyReleased);
    EXPECT_EQ(engine.dsp->keys[60 - 36].state, KeyReleased);
    EXPECT_EQ(engine.dsp->keys[50 - 36].state, KeyHeld);
    EXPECT_EQ(engine.dsp->keys[40 - 36].sampleCounter, 0);
    EXPECT_EQ(engine.channels[0].noteVelocities[40], 0);
    EXPECT_EQ(engine.channels[1].noteVelocities[50], 100);
}

TEST_F(EngineTest, AllSoundOffForANoteBelowTheKeyboardChangesNoKey) {
    play(engine, 0x90, 20, 90);
    // Note 20 lies below key 0, yet its velocity is recorded; checking 90 first shows that the
    // later 0 comes from controller 120.
    EXPECT_EQ(engine.channels[0].noteVelocities[20], 90);
    play(engine, 0xB0, 120, 0);
    EXPECT_EQ(engine.channels[0].noteVelocities[20], 0);
    for (const KeyVoice& key : engine.dsp->keys) EXPECT_EQ(key.state, KeyIdle);
}

TEST_F(EngineTest, VolumeExpressionAndPan) {
    // Pan is centred at 63 and moves the gains oppositely by (value - 63) / 127, unclamped: 127
    // gives about 1.004 and -0.004.
    const struct {
        uint8_t controller, value;
        float volume, expression, gain1, gain2;
    } cases[] = {
        {7, 127, 1.0f, 1.0f, 0.5f, 0.5f},
        {7, 0, 0.0f, 1.0f, 0.5f, 0.5f},
        {11, 64, 1.0f, static_cast<float>(64 * (1.0 / 127)), 0.5f, 0.5f},
        {10, 63, 1.0f, 1.0f, 0.5f, 0.5f},
        {10, 0, 1.0f, 1.0f, static_cast<float>(0.5 - 63 * (1.0 / 127)), static_cast<float>(0.5 + 63 * (1.0 / 127))},
        {10, 127, 1.0f, 1.0f, static_cast<float>(0.5 + 64 * (1.0 / 127)), static_cast<float>(0.5 - 64 * (1.0 / 127))},
    };
    for (const auto& c : cases) {
        // Start from neutral values, or the previous case's volume or pan would carry over.
        engine.channels[0] = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        play(engine, 0xB0, c.controller, c.value);
        EXPECT_EQ(engine.channels[0].volume, c.volume) << int(c.controller) << "=" << int(c.value);
        EXPECT_EQ(engine.channels[0].expression, c.expression);
        EXPECT_EQ(engine.channels[0].panGain1, c.gain1);
        EXPECT_EQ(engine.channels[0].panGain2, c.gain2);
    }
}

TEST_F(EngineTest, PressureAndOtherChannelsLeaveChannelOneAlone) {
    play(engine, 0xD0, 100, 0);
    play(engine, 0xA0, 60, 100);
    // Status 0xB5 is a controller on channel index 5, so only that channel's volume may drop to 0.
    play(engine, 0xB5, 7, 0);
    EXPECT_EQ(engine.channels[0].volume, 1.0f);
    EXPECT_EQ(engine.channels[5].volume, 0.0f);
    for (const KeyVoice& key : engine.dsp->keys) EXPECT_EQ(key.state, KeyIdle);
}
