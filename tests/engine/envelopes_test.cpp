/*
 * Checks key envelopes from definition to playback. loadEnvelope converts a definition into
 * microsecond times and unit levels, buildEnvelopeTables samples the shape into an attack and a
 * release table, smoothAttack averages the attack, and readEnvelope picks a value by key state and
 * sample counter. evaluateEnvelope computes the same shape directly and serves as a cross-check.
 * The voice must be initialised before loading, and loaded before the tables are built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/voice_fixture.h"

namespace {

// One key voice with both built-in envelopes, and the tables built from it.
struct EnvelopeRig : ::testing::Test {
    KeyVoice voice{};
    EnvelopeTable tables[2]{};

    void load(float sampleRate, const EnvelopeDefinition& drawbar = drawbarEnvelopeDefinition(),
              const EnvelopeDefinition& percussion = percussionEnvelopeDefinition()) {
        // Initialisation comes first because it resets the voice and sets its time step; the
        // drawbar envelope then takes slot 0 and the percussion envelope slot 1.
        initEnvelopeSet(voice, sampleRate);
        ASSERT_EQ(loadEnvelope(voice, drawbar, 0), 0);
        ASSERT_EQ(loadEnvelope(voice, percussion, 1), 0);
    }
    void build(float sampleRate, bool smooth) {
        for (int e = 0; e < 2; ++e) {
            buildEnvelopeTables(voice, sampleRate, e, tables[e]);
            // Smoothing is optional so that the raw corners can be compared with the straight-line
            // shape, which averaging would round off.
            if (smooth) smoothAttack(tables[e], sampleRate);
        }
    }
    void TearDown() override {
        freeEnvelopeSet(voice);
        for (EnvelopeTable& t : tables) freeEnvelopeTable(t);
    }
};

// Linear interpolation through (ms, level) corner points.
struct Corner {
    double ms, level;
};

// Corners must be in rising time order, and past the last one its level holds. With corners (103,
// 0.65) and (123, 0.75), 113 ms gives 0.70.
double shapeAt(const std::vector<Corner>& corners, double ms) {
    for (size_t i = 1; i < corners.size(); ++i)
        if (ms <= corners[i].ms) {
            const Corner& a = corners[i - 1];
            const Corner& b = corners[i];
            return a.level + (b.level - a.level) * (ms - a.ms) / (b.ms - a.ms);
        }
    return corners.back().level;
}

TEST_F(EnvelopeRig, LoadConvertsAndLimitsTheDefinition) {
    load(kRigSampleRate);
    const EnvelopeStage& s = voice.stages[0];
    // Stage times are running totals in microseconds: spans of 3, 50, 50 and 20 ms end at 3000,
    // 53000, 103000 and 123000.
    EXPECT_EQ(s.times[0], 3000);
    EXPECT_EQ(s.times[1], 53000);
    EXPECT_EQ(s.times[2], 103000);
    EXPECT_EQ(s.times[3], 123000);
    EXPECT_EQ(s.releaseTime, 15000);
    EXPECT_FLOAT_EQ(s.levels[1], 1.0f);
    EXPECT_FLOAT_EQ(s.levels[2], 0.65f);
    EXPECT_FLOAT_EQ(s.levels[3], 0.75f);
    // The inverses belong to the single spans, not the running totals, and entry 4 is the release.
    EXPECT_FLOAT_EQ(s.inverseSpans[0], 1.0f / 3000);
    EXPECT_FLOAT_EQ(s.inverseSpans[1], 1.0f / 50000);
    EXPECT_FLOAT_EQ(s.inverseSpans[3], 1.0f / 20000);
    EXPECT_FLOAT_EQ(s.inverseSpans[4], 1.0f / 15000);
    EXPECT_EQ(s.referenceNote, 64);

    // Oversized values check the limits: a key scale of 127 would be 12.7 and is held at 10, and
    // levels of 120 and -128 percent are held at 1 and -1.
    const EnvelopeDefinition wild{60, 127, {120, -128, 100, -100, 50}, {0, 2, 0, 1}, 0};
    ASSERT_EQ(loadEnvelope(voice, wild, 1), 0);
    const EnvelopeStage& w = voice.stages[1];
    EXPECT_FLOAT_EQ(w.keyScale, 10.0f);
    EXPECT_FLOAT_EQ(w.levels[0], 1.0f);
    EXPECT_FLOAT_EQ(w.levels[1], -1.0f);
    EXPECT_FLOAT_EQ(w.levels[4], 0.5f);
    // Empty spans have an inverse of 1.0.
    EXPECT_EQ(w.inverseSpans[0], 1.0f);
    EXPECT_FLOAT_EQ(w.inverseSpans[1], 1.0f / 2000);
    EXPECT_EQ(w.inverseSpans[2], 1.0f);
    EXPECT_EQ(w.inverseSpans[4], 1.0f);

    // There are two envelope slots, so index 2 is refused with a nonzero result.
    EXPECT_EQ(loadEnvelope(voice, wild, 2), 1);
}

TEST_F(EnvelopeRig, InitResetsTheKeyButKeepsItsNote) {
    load(kRigSampleRate);
    voice.state = KeyHeld;
    voice.note = 60;
    voice.velocity = 90;
    voice.releaseVelocity = 30;
    voice.sampleCounter = 1234;
    // With a rate of zero, 1000000 / rate would be infinite, so the previous step has to stay.
    initEnvelopeSet(voice, 0.0f);  // a zero rate keeps the old time step
    EXPECT_EQ(voice.state, KeyIdle);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.velocity, 0);
    EXPECT_EQ(voice.releaseVelocity, 0);
    EXPECT_EQ(voice.sampleCounter, 0);
    EXPECT_EQ(voice.envelopeCount, 2);
    EXPECT_FLOAT_EQ(voice.usPerSample, 1000000.0f / 44100.0f);
    initEnvelopeSet(voice, 48000.0f);
    EXPECT_FLOAT_EQ(voice.usPerSample, 1000000.0f / 48000.0f);
}

TEST_F(EnvelopeRig, DrawbarEnvelopeTablesAt44100) {
    load(kRigSampleRate);
    build(kRigSampleRate, false);
    // 0.123 s * 44100 is 5424.3 and 0.015 s * 44100 is 661.5; both lengths are cut to whole
    // samples.
    ASSERT_EQ(tables[0].attackLength, 5424);   // 123 ms
    ASSERT_EQ(tables[0].releaseLength, 661);   // 15 ms
    EXPECT_EQ(tables[0].attack[133], 1.0f);    // 3.016 ms: at the peak
    EXPECT_EQ(tables[0].attack[2337], 1.0f);   // 52.99 ms: still holding
    EXPECT_NEAR(tables[0].attack[4542], 0.65f, 1e-3f);  // 103 ms
    EXPECT_NEAR(tables[0].attack[5423], 0.75f, 1e-3f);  // 123 ms

    const std::vector<Corner> shape = {{0, 0}, {3, 1}, {53, 1}, {103, 0.65}, {123, 0.75}};
    for (int n = 0; n < 5424; n += 17)
        ASSERT_NEAR(tables[0].attack[n], shapeAt(shape, n / 44.1), 1e-4) << n;
    // The ramp follows real time, so it is divided by 661.5 and not by the table length of 661;
    // the last entry therefore stays slightly above 0.
    for (int n = 0; n < 661; ++n) ASSERT_NEAR(tables[0].release[n], 1.0 - n / 661.5, 1e-4) << n;
}

TEST_F(EnvelopeRig, PercussionEnvelopeTablesAt44100) {
    load(kRigSampleRate);
    build(kRigSampleRate, false);
    ASSERT_EQ(tables[1].attackLength, 14376);  // 326 ms
    ASSERT_EQ(tables[1].releaseLength, 220);   // 5 ms
    // The percussion shape starts at 0.7, not at silence, so its first entry is already loud.
    EXPECT_FLOAT_EQ(tables[1].attack[0], 0.7f);
    const std::vector<Corner> shape = {{0, 0.7}, {1, 1}, {76, 1}, {126, 0.65}, {326, 0}};
    for (int n = 0; n < 14376; n += 31)
        ASSERT_NEAR(tables[1].attack[n], shapeAt(shape, n / 44.1), 1e-4) << n;
    EXPECT_NEAR(tables[1].attack[14375], 0.0f, 2e-4f);  // 325.96 ms: about 0
}

TEST_F(EnvelopeRig, BuildingRestoresStateAndCounter) {
    load(kRigSampleRate);
    // The tables are built from the live voice, so a rebuild must leave the key's state and its
    // place in time as they were.
    voice.state = KeyReleased;
    voice.sampleCounter = 77;
    build(kRigSampleRate, true);
    EXPECT_EQ(voice.state, KeyReleased);
    EXPECT_EQ(voice.sampleCounter, 77);
}

TEST_F(EnvelopeRig, RebuildingReusesTheTables) {
    load(kRigSampleRate);
    build(kRigSampleRate, true);
    const float* attack = tables[0].attack;
    const float* release = tables[0].release;
    // Half the rate needs tables half as long, which fit in the existing storage, so the pointers
    // stay valid.
    build(22050.0f, true);
    EXPECT_EQ(tables[0].attack, attack);
    EXPECT_EQ(tables[0].release, release);
    EXPECT_EQ(tables[0].attackLength, 2712);  // 123 ms at 22.05 kHz
}

TEST(SmoothAttack, IsACausalMovingAverageFromTheFirstValue) {
    struct Case {
        std::vector<float> in, out;
    };
    // At 1000 Hz the average runs over 2 samples.
    const Case cases[] = {
        {{0, 1, 1, 1, 0}, {0, 0.5f, 1, 1, 0.5f}},
        {{1, 0, 0}, {1, 0.5f, 0}},
        {{0.25f}, {0.25f}},
    };
    for (const Case& c : cases) {
        std::vector<float> data = c.in;
        // The table borrows the vector's memory, so it must not be passed to freeEnvelopeTable.
        EnvelopeTable table{data.data(), nullptr, static_cast<int32_t>(data.size()), 0};
        smoothAttack(table, 1000.0f);
        EXPECT_EQ(data, c.out);
    }
}

TEST_F(EnvelopeRig, SmoothingAveragesTwoMillisecondsAt44100) {
    load(kRigSampleRate);
    build(kRigSampleRate, false);
    // Smoothing works in place, so the unsmoothed values are copied first for the comparison.
    const std::vector<float> raw(tables[0].attack, tables[0].attack + tables[0].attackLength);
    smoothAttack(tables[0], kRigSampleRate);
    // 2 ms at 44100 Hz is 88.2 samples, cut to 88.
    const int m = 88;
    for (int k = 0; k < tables[0].attackLength; k += 13) {
        double sum = 0.0;
        // Indexes before the start repeat the first value, so the average does not dip toward zero
        // at the beginning.
        for (int i = k - m + 1; i <= k; ++i) sum += raw[i < 0 ? 0 : i];
        ASSERT_NEAR(tables[0].attack[k], sum / m, 1e-5) << k;
    }
}

TEST(SmoothAttack, SkipsAnEmptyTable) {
    EnvelopeTable table{};
    smoothAttack(table, kRigSampleRate);
    EXPECT_EQ(table.attack, nullptr);
    EXPECT_EQ(table.attackLength, 0);
}

TEST_F(EnvelopeRig, ReleaseFromThreeQuartersIsHalfwayAtHalfTime) {
    // At 40 kHz one sample is 25 us, so sample 300 is exactly 7.5 ms.
    load(40000.0f);
    build(40000.0f, true);
    voice.state = KeyReleased;
    voice.sampleCounter = 300;
    // Halfway through the 600-sample release the factor is 0.5, so 0.75 gives 0.375.
    voice.releaseLevels[0] = 0.75f;
    EXPECT_NEAR(evaluateEnvelope(voice, 0), 0.375f, 1e-6f);
    // Set again so that the table read starts from the same level, whatever the first call left
    // there.
    voice.releaseLevels[0] = 0.75f;
    EXPECT_NEAR(readEnvelope(voice, 0, tables), 0.375f, 1e-6f);
}

TEST_F(EnvelopeRig, ReleaseRampsTowardL4TimesTheStartLevelThenDrops) {
    EnvelopeDefinition def = drawbarEnvelopeDefinition();
    def.levels[4] = 50;
    load(40000.0f, def);
    build(40000.0f, true);
    voice.state = KeyReleased;
    struct Point {
        int32_t n;
        float value;
    };
    // From 0.8 toward 0.5 x 0.8 = 0.4 over 600 samples, then 0.
    for (Point p : {Point{0, 0.8f}, Point{300, 0.6f}, Point{599, 0.4f + 0.4f / 600}, Point{600, 0.0f},
                    Point{5000, 0.0f}}) {
        // The level is 0.8 * (1 - 0.5 * n / 600): 0.6 at sample 300 and just over 0.4 at 599.
        // Sample 600 is past the table and drops straight to 0, not through a further ramp.
        voice.sampleCounter = p.n;
        voice.releaseLevels[0] = 0.8f;
        EXPECT_NEAR(readEnvelope(voice, 0, tables), p.value, 1e-5f) << p.n;
    }
}

TEST_F(EnvelopeRig, ReadingFollowsCounterAndState) {
    load(kRigSampleRate);
    build(kRigSampleRate, true);
    const EnvelopeTable& t = tables[0];

    voice.state = KeyHeld;
    // A negative counter means the key has not started sounding yet: the read gives 0 and
    // overwrites the stored level.
    voice.sampleCounter = -5;
    voice.levels[0] = 0.3f;
    EXPECT_EQ(readEnvelope(voice, 0, tables), 0.0f);
    EXPECT_EQ(voice.levels[0], 0.0f);

    voice.sampleCounter = 1000;
    EXPECT_EQ(readEnvelope(voice, 0, tables), t.attack[1000]);
    // Each held read also records its value as the release start, so a key let go midway through
    // the attack fades from where it was without a jump.
    EXPECT_EQ(voice.releaseLevels[0], t.attack[1000]);

    // Held past the end: the sustain value for as long as the key is held.
    for (int32_t n : {5424, 9000, 1 << 30}) {
        voice.sampleCounter = n;
        EXPECT_EQ(readEnvelope(voice, 0, tables), t.attack[5423]) << n;
    }

    voice.state = KeyReleased;
    voice.releaseLevels[0] = 0.5f;
    voice.sampleCounter = 100;
    // The release table runs down from 1 and is scaled by the level at which the key was let go.
    EXPECT_EQ(readEnvelope(voice, 0, tables), t.release[100] * 0.5f);
    voice.sampleCounter = 661;
    EXPECT_EQ(readEnvelope(voice, 0, tables), 0.0f);

    voice.state = KeyIdle;
    voice.levels[0] = 0.42f;
    voice.sampleCounter = 10;
    // An idle key reads neither table and returns its stored level, although the counter would be
    // a valid index.
    EXPECT_EQ(readEnvelope(voice, 0, tables), 0.42f);

    // Index 2 must be rejected before the two-entry table array is touched.
    EXPECT_EQ(readEnvelope(voice, 2, tables), 0.0f);
}

TEST(ReadEnvelope, VoiceWithoutEnvelopesReadsZero) {
    // A value-initialised voice has an envelope count of 0, so even index 0 is out of range, and
    // the empty tables must not be read.
    KeyVoice voice{};
    voice.state = KeyHeld;
    EnvelopeTable tables[2]{};
    EXPECT_EQ(readEnvelope(voice, 0, tables), 0.0f);
    EXPECT_EQ(evaluateEnvelope(voice, 1), 0.0f);
}

// A shape with no time before the sustain has no attack table: a held key
// goes straight to L3, and an empty release reads 0.
TEST_F(EnvelopeRig, EmptyTablesReadSustainAndZero) {
    struct Case {
        float sampleRate;
        EnvelopeDefinition def;
    };
    const Case cases[] = {
        {kRigSampleRate, EnvelopeDefinition{64, 0, {0, 100, 65, 40, 0}, {0, 0, 0, 0}, 0}},
        // 1 ms at 500 Hz is half a sample.
        {500.0f, EnvelopeDefinition{64, 0, {0, 100, 65, 40, 0}, {0, 0, 0, 1}, 1}},
    };
    for (const Case& c : cases) {
        // The same voice is loaded again for each case, so initialisation must also work on a
        // voice that has already been used.
        load(c.sampleRate, c.def);
        build(c.sampleRate, true);
        ASSERT_EQ(tables[0].attackLength, 0);
        ASSERT_EQ(tables[0].releaseLength, 0);
        voice.state = KeyHeld;
        for (int32_t n : {0, 1, 100}) {
            voice.sampleCounter = n;
            // With no last attack entry to hold, the sustain has to come from the stage itself:
            // level 3 of the definition, 40 percent.
            EXPECT_FLOAT_EQ(readEnvelope(voice, 0, tables), 0.4f) << n;
        }
        voice.state = KeyReleased;
        voice.sampleCounter = 0;
        EXPECT_EQ(readEnvelope(voice, 0, tables), 0.0f);
    }
}

TEST_F(EnvelopeRig, KeyScaleStretchesTheTimeAxis) {
    EnvelopeDefinition def = drawbarEnvelopeDefinition();
    def.keyScale = 10;  // +1.0 per semitone above note 64
    load(40000.0f, def);
    // The factor is 1 + 1.0 * (66 - 64) = 3, so 500 us is read as 1500 us, halfway up the 3000 us
    // attack. At the reference note the factor is 1.
    voice.note = 66;    // three times as fast
    voice.state = KeyHeld;
    voice.sampleCounter = 20;  // 500 us, read as 1500 us
    EXPECT_NEAR(evaluateEnvelope(voice, 0), 0.5f, 1e-6f);
    voice.note = 64;
    EXPECT_NEAR(evaluateEnvelope(voice, 0), 1.0f / 6.0f, 1e-6f);
}

TEST_F(EnvelopeRig, NegativeTimesNeverMakeANegativeTable) {
    // Taken as they stand, the attack times add up to -55 ms, about -2425 samples, and the release
    // is -3 ms. Neither may reach an allocation size or a loop bound as a negative number.
    const EnvelopeDefinition def{64, 0, {0, 100, 65, 75, 0}, {-5, -50, 0, 0}, -3};
    load(kRigSampleRate, def);
    build(kRigSampleRate, true);
    EXPECT_EQ(tables[0].attackLength, 0);
    EXPECT_EQ(tables[0].releaseLength, 0);
}

}  // namespace
