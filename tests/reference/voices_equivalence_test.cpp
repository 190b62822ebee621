// The voice sum by stretches against the sample-by-sample reference, on its
// own: bit-identical in every sample and in the state it leaves, whether
// keys are in their attack, held past it, or released.
#include <gtest/gtest.h>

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
        std::vector<float> a(static_cast<size_t>(stretch));
        for (int done = 0; done < count; done += stretch) {
            const int n = std::min(stretch, count - done);
            renderVoiceBlock(*fast, a.data(), n);
            for (int i = 0; i < n; ++i)
                if (a[i] != referenceRenderVoices(*slow)) identical = false;
        }
    }
};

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

}  // namespace
