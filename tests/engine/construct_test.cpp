// The constructed engine: tonewheel definitions, key-to-wheel maps with the
// fold rule, velocity curves, and the state construction leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "shell/host_text.h"

namespace {

// Constructs an engine at 44100 Hz and compares the tables and start values that constructEngine
// leaves in engine.dsp with known numbers. The sample rate and block size are set before
// construction, and no test renders afterwards, so the values are seen as construction left them.
// The fold rule and the host helpers are plain functions and are tested without an engine.
struct ConstructedEngine : ::testing::Test {
    void SetUp() override {
        engine.sampleRate = 44100.0f;
        engine.blockSize = 1024;
        constructEngine(engine);
    }
    void TearDown() override { destroyEngine(engine); }
    OrganEngine engine{};
};

}  // namespace

// The host identity is the shell's (tests/plugin/identity_test.cpp reads it
// through the plug-in); the engine carries the editor's scale for it.
TEST_F(ConstructedEngine, SettingsCarryTheViewScale) {
    EXPECT_EQ(engine.dsp->settings.viewScale, 1.5f);
}

TEST_F(ConstructedEngine, TonewheelDefinitionRows) {
    // The rows sit on both sides of a group change, at wheels 9 and 10 and at 69 and 70. Levels
    // fall by 2 per wheel from 1000, so wheel 33 has 934.
    const struct {
        int k;
        float frequency;
        float level;
        int group;
    } rows[] = {
        {0, 65.406395f, 1000, 0},   {9, 110.0f, 982, 0},       {10, 116.540939f, 980, 1},
        {33, 440.0f, 934, 3},       {69, 3520.0f, 862, 6},     {70, 3729.310059f, 860, 7},
        {78, 5919.910645f, 844, 7},
    };
    for (const auto& r : rows) {
        const WheelDefinition& def = engine.dsp->settings.wheelDefs[r.k];
        EXPECT_FLOAT_EQ(def.frequency, r.frequency) << r.k;
        EXPECT_EQ(def.level, r.level) << r.k;
        EXPECT_EQ(def.group, r.group) << r.k;
        EXPECT_EQ(engine.dsp->wheels[r.k].group, r.group) << r.k;
        // The definition holds the level in thousandths; the wheel holds it scaled, so 982 becomes
        // 0.982.
        EXPECT_FLOAT_EQ(engine.dsp->wheels[r.k].level, r.level * 0.001f) << r.k;
    }
}

TEST_F(ConstructedEngine, KeyMapsFoldIntoTheWheelRange) {
    const int key0[9] = {0, 7, 0, 12, 19, 24, 28, 31, 36};
    // Key 78 plus offset 7 is 85, which drops an octave to 73; plus 28 it is 106, which needs
    // three octaves to reach 70.
    const int key78[9] = {66, 73, 78, 78, 73, 78, 70, 73, 78};
    for (int d = 0; d < 9; ++d) {
        EXPECT_EQ(engine.dsp->wheels[0].keyWheels[d], key0[d]) << d;
        EXPECT_EQ(engine.dsp->wheels[78].keyWheels[d], key78[d]) << d;
    }
    EXPECT_EQ(engine.dsp->wheels[60].keyWheels[8], 72);
    // The two percussion choices share the wheels of drawbars 3 and 4, so they follow the same
    // fold.
    EXPECT_EQ(engine.dsp->percussionWheels[60][0], engine.dsp->wheels[60].keyWheels[3]);
    EXPECT_EQ(engine.dsp->percussionWheels[60][1], engine.dsp->wheels[60].keyWheels[4]);
}

TEST(FoldRule, OutOfRangeWheelsMoveByOctaves) {
    // Valid wheels are 0 to 78. For example, 0 - 13 rises by two octaves to 11, and 78 + 127 = 205
    // falls by eleven to 73.
    const struct {
        int key, offset, wheel;
    } cases[] = {
        {5, -24, 5}, {0, -12, 0}, {0, -1, 11}, {0, -13, 11}, {3, -24, 3},
        {78, 36, 78}, {78, 1, 67}, {60, 36, 72}, {78, 127, 73}, {0, -128, 4},
    };
    for (const auto& c : cases) {
        int w = wheelForKey(c.key, c.offset);
        EXPECT_EQ(w, c.wheel) << c.key << " " << c.offset;
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // modulo: -1 becomes 11.
        EXPECT_EQ(w % 12, ((c.key + c.offset) % 12 + 12) % 12) << "pitch class kept";
    }
}

TEST_F(ConstructedEngine, VelocityCurves) {
    // Curve 0 ignores velocity, curve 1 is a straight line, and curve 2 is a quarter sine that
    // gives about 0.71 at velocity 64.
    const float(&curves)[3][128] = engine.dsp->velocityCurves;
    for (int v : {0, 1, 64, 127}) EXPECT_EQ(curves[0][v], 1.0f);
    EXPECT_EQ(curves[1][0], 0.0f);
    EXPECT_EQ(curves[1][127], 127.0f * 0.007874016f);
    EXPECT_EQ(curves[2][0], 0.0f);
    EXPECT_NEAR(curves[2][127], 1.0f, 1e-6f);
    EXPECT_NEAR(curves[2][64], std::sin(64 * 3.14159265358979 / 254), 1e-6);
}

// -1 is "no key owns the percussion": a chord on the very first rendered
// sample takes it as it would at any later silence.
TEST_F(ConstructedEngine, KeysIdleAndPercussionOwnedByNoKey) {
    EXPECT_EQ(engine.dsp->percussionOwner, -1);
    for (const KeyVoice& key : engine.dsp->keys) EXPECT_EQ(key.state, KeyIdle);
    EXPECT_EQ(engine.dsp->velocityCurve, 0);
    EXPECT_EQ(engine.dsp->onOffsetUs, 5000);
}

TEST(HostValues, ChannelCountsArePublishedAsAtMostSixteen) {
    const int32_t cases[][2] = {{0, 0}, {2, 2}, {16, 16}, {17, 16}, {255, 16}};
    for (const auto& c : cases) EXPECT_EQ(publishedChannelCount(c[0]), c[1]);
}

TEST(HostValues, CopyTextCutsAndTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    copyText(buffer, "abcdefghij", 4);
    EXPECT_STREQ(buffer, "abcd");
    // The limit of 4 counts characters without the terminator, which goes to index 4, so index 5
    // must keep its fill.
    EXPECT_EQ(buffer[5], 'x');
    copyText(buffer, nullptr, 4);
    EXPECT_STREQ(buffer, "");
    copyText(nullptr, "abc", 4);  // ignored
}
