/*
 * Feeds raw status and data values to handleMidiMessage and checks what they leave in the key
 * table and the drawbar levels, then checks normaliseDrawbars by itself. The fixture supplies a
 * bare DspState instead of calling constructEngine, so only the controller numbers are filled in
 * beforehand. No audio is rendered: tests write marker values into sampleCounter, so a restarted
 * key shows as a return to 0 and an ignored message as a marker that survives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"

namespace {

// GoogleTest builds a new fixture for each test, so no key or drawbar state carries over. The
// engine only points at dsp; TearDown frees it, and destroyEngine plays no part.
struct MidiTest : ::testing::Test {
    OrganEngine engine{};
    DspState* dsp = new DspState{};

    void SetUp() override {
        engine.dsp = dsp;
        // Controllers 20 to 28 move drawbars 0 to 8, so a test reaches drawbar d by sending
        // controller 20 + d.
        for (int d = 0; d < kDrawbarCount; ++d) dsp->settings.drawbarControllers[d] = static_cast<uint8_t>(20 + d);
    }
    void TearDown() override { delete dsp; }
    // The narrowing goes to 16 bits, not to a byte, so values such as 300 or 0x105 reach the
    // handler whole.
    void send(int status, int data1, int data2) {
        handleMidiMessage(engine, static_cast<int16_t>(status), static_cast<int16_t>(data1),
                          static_cast<int16_t>(data2));
    }
    // Note 36 is key 0. There is no range check, so pass only notes 36 to 114.
    KeyVoice& key(int note) { return dsp->keys[note - 36]; }
    // Compares raw bytes, padding included, so the earlier state must be taken with memcpy and
    // cover all kKeyCount keys.
    bool keysEqual(const KeyVoice* before) { return std::memcmp(before, dsp->keys, sizeof dsp->keys) == 0; }
};

TEST_F(MidiTest, NotesOutsideTheKeyboardAreIgnored) {
    KeyVoice before[kKeyCount];
    std::memcpy(before, dsp->keys, sizeof before);
    // 35 and 115 lie just past the two ends. 300 cut to its low byte would be 44, a playable note,
    // so the range check must see the full value.
    for (int note : {35, 115, 0, 127, -1, 300})
        for (int status : {0x90, 0x80}) send(status, note, 100);
    EXPECT_TRUE(keysEqual(before));
}

TEST_F(MidiTest, LowestAndHighestNotesPlayTheEndKeys) {
    struct Case {
        int note, key;
    };
    for (Case c : {Case{36, 0}, Case{114, 78}, Case{60, 24}}) {
        // A counter already at 0 would not show whether the strike restarted it.
        dsp->keys[c.key].sampleCounter = 555;
        send(0x90, c.note, 100);
        const KeyVoice& k = dsp->keys[c.key];
        EXPECT_EQ(k.state, KeyHeld) << c.note;
        EXPECT_EQ(k.note, c.note);
        EXPECT_EQ(k.velocity, 100);
        EXPECT_EQ(k.sampleCounter, 0);
    }
}

TEST_F(MidiTest, VelocityIsTheLowByte) {
    // 300 is 256 + 44, so 44 remains; likewise 0x105 leaves 5 as the release velocity below.
    send(0x90, 60, 300);  // 0x12C
    EXPECT_EQ(key(60).velocity, 44);
    send(0x80, 60, 0x105);
    EXPECT_EQ(key(60).releaseVelocity, 5);
}

TEST_F(MidiTest, NoteOnRestartsHeldAndReleasedKeys) {
    for (int8_t state : {KeyHeld, KeyReleased}) {
        key(60).state = state;
        key(60).sampleCounter = 999;
        key(60).releaseVelocity = 33;
        send(0x90, 60, 64);
        EXPECT_EQ(key(60).state, KeyHeld);
        EXPECT_EQ(key(60).sampleCounter, 0);
        EXPECT_EQ(key(60).velocity, 64);
        EXPECT_EQ(key(60).releaseVelocity, 33);  // left as it was
    }
}

TEST_F(MidiTest, VelocityZeroReleasesOnlyAHeldKey) {
    send(0x90, 60, 90);
    key(60).sampleCounter = 400;
    key(60).releaseVelocity = 12;
    // A note-on with velocity 0 acts as a note-off: it overwrites the release velocity 12 with 0
    // but keeps the strike velocity 90.
    send(0x90, 60, 0);
    EXPECT_EQ(key(60).state, KeyReleased);
    EXPECT_EQ(key(60).sampleCounter, 0);
    EXPECT_EQ(key(60).releaseVelocity, 0);
    EXPECT_EQ(key(60).velocity, 90);

    // Already released, or idle: nothing happens.
    key(60).sampleCounter = 250;
    send(0x90, 60, 0);
    EXPECT_EQ(key(60).state, KeyReleased);
    EXPECT_EQ(key(60).sampleCounter, 250);
    key(61).sampleCounter = 7;
    send(0x90, 61, 0);
    EXPECT_EQ(key(61).state, KeyIdle);
    EXPECT_EQ(key(61).sampleCounter, 7);
}

TEST_F(MidiTest, NoteOffReleasesAHeldKeyOnce) {
    send(0x90, 72, 100);
    key(72).sampleCounter = 321;
    send(0x80, 72, 45);
    EXPECT_EQ(key(72).state, KeyReleased);
    EXPECT_EQ(key(72).note, 72);
    EXPECT_EQ(key(72).releaseVelocity, 45);
    EXPECT_EQ(key(72).sampleCounter, 0);

    // A second note-off does not restart the release.
    key(72).sampleCounter = 80;
    send(0x80, 72, 99);
    EXPECT_EQ(key(72).sampleCounter, 80);
    EXPECT_EQ(key(72).releaseVelocity, 45);

    // Idle keys ignore note-offs.
    send(0x80, 73, 10);
    EXPECT_EQ(key(73).state, KeyIdle);
    EXPECT_EQ(key(73).releaseVelocity, 0);
}

TEST_F(MidiTest, DrawbarControllerAloneGivesFullLevel) {
    send(0xB0, 20, 127);
    EXPECT_EQ(dsp->drawbars[0].raw, 1.0f);
    EXPECT_EQ(dsp->drawbars[0].effective, 1.0f);
    for (int d = 1; d < kDrawbarCount; ++d) EXPECT_EQ(dsp->drawbars[d].effective, 0.0f);

    send(0xB0, 28, 64);
    // The exact comparison needs the same float factor as the handler; 64 gives about 0.504.
    EXPECT_EQ(dsp->drawbars[8].raw, 64 * 0.007874016f);
    send(0xB0, 28, 0);
    send(0xB0, 20, 0);
    // With every drawbar at zero the sum is zero too, and the levels must still come out as 0 and
    // not as NaN.
    for (int d = 0; d < kDrawbarCount; ++d) EXPECT_EQ(dsp->drawbars[d].effective, 0.0f);
}

TEST_F(MidiTest, DrawbarsSharingAControllerMoveTogether) {
    dsp->settings.drawbarControllers[0] = 30;
    dsp->settings.drawbarControllers[2] = 30;
    dsp->settings.drawbarControllers[7] = 30;
    send(0xB0, 30, 127);
    for (int d : {0, 2, 7}) {
        EXPECT_EQ(dsp->drawbars[d].raw, 1.0f) << d;
        // Three drawbars at 1.0 add up to 3 with a largest setting of 1, so each gets a third.
        EXPECT_FLOAT_EQ(dsp->drawbars[d].effective, 1.0f / 3.0f) << d;
    }
    EXPECT_EQ(dsp->drawbars[1].raw, 0.0f);
}

TEST_F(MidiTest, ControllerSettingsAbove127NeverMatch) {
    dsp->settings.drawbarControllers[1] = 128;
    dsp->settings.drawbarControllers[2] = 200;
    // Controller 0 would match the setting 128 if settings were masked to 7 bits, and 127 would
    // match both if they were clamped.
    for (int controller : {128, 200, 0, 127}) send(0xB0, controller, 127);
    for (int d = 0; d < kDrawbarCount; ++d) EXPECT_EQ(dsp->drawbars[d].raw, 0.0f) << d;
}

TEST_F(MidiTest, OtherMessagesChangeNothing) {
    send(0x90, 60, 100);
    dsp->drawbars[3].raw = 0.5f;
    normaliseDrawbars(*dsp);
    KeyVoice keys[kKeyCount];
    std::memcpy(keys, dsp->keys, sizeof keys);
    DrawbarLevel drawbars[kDrawbarCount];
    std::memcpy(drawbars, dsp->drawbars, sizeof drawbars);
    // 0x91 and 0xB1 are note-on and controller on the second channel. Data 60 names the held key
    // and data 20 a mapped controller, so only the status keeps them from acting.
    for (int status : {0xE0, 0xA0, 0xC0, 0xD0, 0xF0, 0x91, 0xB1})
        for (int data1 : {20, 60}) send(status, data1, 0);
    EXPECT_TRUE(keysEqual(keys));
    EXPECT_EQ(std::memcmp(drawbars, dsp->drawbars, sizeof drawbars), 0);
}

struct NormaliseCase {
    float raw[kDrawbarCount];
    float effective[kDrawbarCount];
};

class NormaliseDrawbars : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseDrawbars, LevelsAddUpToTheLargestSetting) {
    DspState* dsp = new DspState{};
    const NormaliseCase& c = GetParam();
    // The marker -7 makes a level that normaliseDrawbars fails to write show up, even where 0 is
    // expected.
    for (int d = 0; d < kDrawbarCount; ++d) dsp->drawbars[d] = DrawbarLevel{c.raw[d], -7.0f};
    normaliseDrawbars(*dsp);
    for (int d = 0; d < kDrawbarCount; ++d) {
        EXPECT_FLOAT_EQ(dsp->drawbars[d].effective, c.effective[d]) << d;
        EXPECT_EQ(dsp->drawbars[d].raw, c.raw[d]);
    }
    delete dsp;
}

constexpr float kNinth = 1.0f / 9.0f;
// Each expected level is raw * largest / sum. In the last case 1 and 0.5 add up to 1.5, giving 2/3
// and 1/3; a lone 0.5 stays 0.5.
INSTANTIATE_TEST_SUITE_P(
    Settings, NormaliseDrawbars,
    ::testing::Values(NormaliseCase{{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      NormaliseCase{{0, 0, 0.5f, 0, 0, 0, 0, 0, 0}, {0, 0, 0.5f, 0, 0, 0, 0, 0, 0}},
                      NormaliseCase{{1, 1, 1, 1, 1, 1, 1, 1, 1},
                                    {kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth}},
                      NormaliseCase{{1, 0, 0, 0, 0, 0, 0, 0.5f, 0}, {2.0f / 3, 0, 0, 0, 0, 0, 0, 1.0f / 3, 0}}));

}  // namespace
