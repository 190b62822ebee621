// The voice sum by stretches against the sample-by-sample reference, on its
// own: bit-identical in every sample and in the state it leaves, whether
// keys are in their attack, held past it, or released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/voice_fixture.h"
#include "tests/reference/reference.h"

namespace {

struct Rigs {
    DspState* fast = makeRig();
    DspState* slow = makeRig();
    ~Rigs() {
        destroyRig(fast);
        destroyRig(slow);
    }
    void noteOn(int note, int velocity) {
        rigNoteOn(*fast, note, velocity);
        rigNoteOn(*slow, note, velocity);
    }
    void noteOff(int note) {
        rigNoteOff(*fast, note);
        rigNoteOff(*slow, note);
    }
    // Renders count samples in stretches of `stretch`; clears `identical` at
    // the first sample that differs from the reference.
    void render(int count, int stretch, bool& identical) {
        std::vector<int> one = {stretch};
        render(count, one, identical);
    }
    // The same with stretch sizes taken in turn from `stretches`.
    void render(int count, const std::vector<int>& stretches, bool& identical) {
        std::vector<float> a(static_cast<size_t>(kWheelPad));
        size_t pick = 0;
        for (int done = 0; done < count;) {
            const int n = std::min({stretches[pick++ % stretches.size()], count - done, kWheelPad});
            renderVoiceBlock(*fast, a.data(), n);
            for (int i = 0; i < n; ++i)
                if (a[i] != referenceRenderVoices(*slow)) identical = false;
            done += n;
        }
    }
    // Applies the same setting to both and prepares them again.
    template <typename F>
    void set(F change) {
        for (DspState* dsp : {fast, slow}) {
            change(*dsp);
            rebuildGroupTables(*dsp);
            prepareRig(*dsp, kRigSampleRate);
        }
    }
};

// Every key and slot as the reference leaves it.
void expectSameKeys(const DspState& a, const DspState& b) {
    for (int w = 0; w < kWheelCount; ++w) EXPECT_EQ(a.wheels[w].position, b.wheels[w].position);
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyVoice& x = a.keys[k];
        const KeyVoice& y = b.keys[k];
        EXPECT_EQ(x.state, y.state) << k;
        EXPECT_EQ(x.sampleCounter, y.sampleCounter) << k;
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(x.levels[e], y.levels[e]) << k << " envelope " << e;
            EXPECT_EQ(x.releaseLevels[e], y.releaseLevels[e]) << k << " envelope " << e;
        }
        for (int d = 0; d < kDrawbarCount; ++d)
            EXPECT_EQ(a.drawbarEnvelopeValues[k][d], b.drawbarEnvelopeValues[k][d]) << k;
    }
    EXPECT_EQ(a.percussionOwner, b.percussionOwner);
}

TEST(VoiceEquivalence, AttacksAndReleasesAreBitIdentical) {
    Rigs rigs;
    bool identical = true;
    for (int note : {36, 48, 60, 61, 90, 114}) rigs.noteOn(note, 20 + note);
    rigs.render(3000, 256, identical);  // every key still in its attack
    for (int note : {36, 48, 60, 61, 90, 114}) rigs.noteOff(note);
    rigs.render(2000, 77, identical);
    EXPECT_TRUE(identical);
}

TEST(VoiceEquivalence, HeldKeysAreBitIdentical) {
    Rigs rigs;
    bool identical = true;
    for (int note = 36; note <= 96; ++note) rigs.noteOn(note, 30 + note);
    rigs.render(30000, 256, identical);
    rigs.noteOn(60, 127);  // a re-struck key among settled ones
    rigs.noteOff(96);      // the highest key released: every key below sums one key fewer
    rigs.render(3000, 100, identical);
    rigs.fast->drawbars[4].effective = 0.0f;  // a drawbar at 0 drops its terms
    rigs.slow->drawbars[4].effective = 0.0f;
    rigs.fast->percussion = rigs.slow->percussion = 1;
    rigs.render(3000, 256, identical);
    for (int note = 36; note <= 96; note += 2) rigs.noteOff(note);
    rigs.render(3000, 256, identical);
    EXPECT_TRUE(identical);
    for (int w = 0; w < kWheelCount; ++w)
        EXPECT_EQ(rigs.fast->wheels[w].position, rigs.slow->wheels[w].position);
    for (int k = 0; k < kKeyCount; ++k) {
        EXPECT_EQ(rigs.fast->keys[k].state, rigs.slow->keys[k].state) << k;
        EXPECT_EQ(rigs.fast->keys[k].sampleCounter, rigs.slow->keys[k].sampleCounter) << k;
        for (int d = 0; d < kDrawbarCount; ++d)
            EXPECT_EQ(rigs.fast->drawbarEnvelopeValues[k][d],
                      rigs.slow->drawbarEnvelopeValues[k][d])
                << k;
    }
    EXPECT_EQ(rigs.fast->percussionOwner, rigs.slow->percussionOwner);
}

// Fast playing keeps keys in their attack: contacts closing, envelopes
// rising, click and bounce running, struck again before they settle.
struct FastPlaying {
    const char* name;
    int percussion;  // 0 "OFF", 1 "2nd", 2 "3rd"
    int curve;       // velocity curve
    int waveType;
    std::vector<int> stretches;
};

class FastPlayingEquivalence : public ::testing::TestWithParam<FastPlaying> {};

TEST_P(FastPlayingEquivalence, ReStrikesAreBitIdentical) {
    const FastPlaying& c = GetParam();
    Rigs rigs;
    rigs.set([&](DspState& dsp) {
        dsp.percussion = static_cast<int8_t>(c.percussion);
        dsp.velocityCurve = static_cast<int8_t>(c.curve);
        dsp.waveType = static_cast<int8_t>(c.waveType);
    });
    bool identical = true;
    // Settled first, so that the strikes meet keys the cache holds.
    for (int note = 36; note <= 96; ++note) rigs.noteOn(note, 100);
    rigs.render(20000, c.stretches, identical);
    // Velocities from the slowest contacts to the fastest, struck every
    // 2 to 50 ms: some keys again while their contacts are still closing.
    const int velocities[] = {1, 30, 64, 100, 126, 127};
    for (int round = 0; round < 24; ++round) {
        for (int note = 36 + round % 3; note <= 96; note += 1 + round % 4)
            rigs.noteOn(note, velocities[(note + round) % 6]);
        rigs.render(88 + 97 * (round % 23), c.stretches, identical);
    }
    // The lowest key released and struck again: the percussion passes on.
    rigs.noteOff(36);
    rigs.render(700, c.stretches, identical);
    rigs.noteOn(36, 90);
    rigs.render(3000, c.stretches, identical);
    EXPECT_TRUE(identical);
    expectSameKeys(*rigs.fast, *rigs.slow);
}

// A chord struck out of silence, and settings that change the factors: a
// drawbar at 0, drawbars beyond their range, a wheel silent, a longer click.
TEST(FastPlayingEquivalence, StrikesUnderUnusualSettingsAreBitIdentical) {
    Rigs rigs;
    bool identical = true;
    const std::vector<int> stretches = {256, 1, 2, 63, 64, 65, 129};
    for (int step = 0; step < 4; ++step) {
        rigs.set([&](DspState& dsp) {
            if (step == 1) dsp.drawbars[3].effective = 0.0f;
            if (step == 2) dsp.drawbars[8].effective = 3.5f;
            if (step == 3) {
                dsp.wheels[40].level = 0.0f;
                dsp.clickMs = 9;
            }
            dsp.percussion = static_cast<int8_t>(step % 3);
        });
        for (int note : {36, 43, 48, 52, 55, 60, 64, 67, 72, 76, 114}) rigs.noteOn(note, 20 + note);
        rigs.render(1500, stretches, identical);
        for (int note : {43, 52, 64}) rigs.noteOff(note);
        rigs.render(600, stretches, identical);
        for (int note : {43, 52, 64, 60}) rigs.noteOn(note, 127);
        rigs.render(6000, stretches, identical);
        for (int note = 36; note <= 114; ++note) rigs.noteOff(note);
        rigs.render(3000, stretches, identical);
    }
    EXPECT_TRUE(identical);
    expectSameKeys(*rigs.fast, *rigs.slow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastPlayingEquivalence,
    ::testing::Values(FastPlaying{"ThirdPercussionSine", 2, 0, 0, {256}},
                      FastPlaying{"SecondPercussionCurve1", 1, 1, 1, {256, 17, 1, 100}},
                      FastPlaying{"NoPercussionCurve2", 0, 2, 2, {64, 3, 255, 2}},
                      FastPlaying{"ThirdPercussionWave1", 2, 2, 1, {129, 64, 65, 1}},
                      FastPlaying{"SecondPercussionWave2", 1, 0, 2, {200, 31}}),
    [](const ::testing::TestParamInfo<FastPlaying>& info) { return std::string(info.param.name); });

}  // namespace
