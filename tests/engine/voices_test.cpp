/*
 * Checks the voice renderer one sample at a time, comparing its output and the state it leaves
 * with values worked out in the tests. A test takes a fresh rig, switches off or flattens the
 * parts it does not study, strikes keys through the MIDI path and then renders. Wheel positions,
 * key counters, envelope values and the percussion owner live in the shared DspState and move on
 * with the rendering, so the number and order of render calls are part of what is tested. Expected
 * sums repeat the renderer's order of operations where floats are compared closely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/voice_fixture.h"
#include "tests/reference/render_voices.h"

namespace {

// Each test gets its own rig from the member initialiser. TearDown frees whatever dsp points to at
// the end, so a test may replace the rig but must leave a valid one.
struct VoiceTest : ::testing::Test {
    DspState* dsp = makeRig();
    void TearDown() override { destroyRig(dsp); }

    int key(int note) const { return note - kFirstNote; }
    float render() { return renderVoices(*dsp); }
    // Samples come back in playing order. Many tests ignore the result and call this just to let
    // time pass.
    std::vector<float> render(int count) {
        std::vector<float> out(count);
        for (float& x : out) x = renderVoices(*dsp);
        return out;
    }
    // Both envelopes at 1.0 while held; a 15 ms release.
    void flatEnvelopes() {
        const EnvelopeDefinition flat{64, 0, {100, 100, 100, 100, 0}, {3, 50, 50, 20}, 15};
        for (KeyVoice& k : dsp->keys) {
            loadEnvelope(k, flat, 0);
            loadEnvelope(k, flat, 1);
        }
        // The rig's tables still hold the old curves after loadEnvelope, so they are rebuilt here
        // in the same order as in prepareRig.
        for (int e = 0; e < 2; ++e) {
            buildEnvelopeTables(dsp->keys[0], kRigSampleRate, e, dsp->envelopeTables[e]);
            smoothAttack(dsp->envelopeTables[e], kRigSampleRate);
        }
    }
    // Every wheel at a constant 1.0, so that wheel phases drop out.
    void constantWheels() {
        // Only the waveform is flattened. Each wheel keeps its level, so expected values still
        // multiply by it.
        for (Tonewheel& w : dsp->wheels)
            for (int i = 0; i < w.length; ++i) w.samples[i] = 1.0f;
    }
    // The chosen bar gets a full 1.0 instead of its normalised share, which keeps it out of the
    // expected products.
    void onlyDrawbar(int d) {
        for (DrawbarLevel& b : dsp->drawbars) b.effective = 0.0f;
        dsp->drawbars[d].effective = 1.0f;
    }
    int wheelOf(int k, int d) const { return dsp->wheels[k].keyWheels[d]; }
    // Call this after render: the renderer steps the position before reading, so the position it
    // leaves is the one just heard.
    float sampleOf(int w) const { return dsp->wheels[w].samples[dsp->wheels[w].position]; }
};

TEST_F(VoiceTest, SilenceAndFreeRunningWheels) {
    EXPECT_EQ(dsp->percussionOwner, -1);
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_EQ(render(), 0.0f);
        ASSERT_EQ(dsp->percussionOwner, -1);
        if (i == 1 || i == 1604 || i == 3000) {
            // Wheels turn even when no key sounds. They start at 0 and move one sample per render,
            // so after i renders the position is i modulo the wheel's own length.
            for (const Tonewheel& w : dsp->wheels) ASSERT_EQ(w.position, i % w.length) << i;
        }
    }
}

TEST_F(VoiceTest, PositionsPastTheEndWrapToZero) {
    dsp->wheels[10].position = dsp->wheels[10].length - 1;
    // An overrun is reset to 0, not reduced by the length; a modulo would leave this wheel at 6.
    dsp->wheels[11].position = dsp->wheels[11].length + 5;  // left by a shorter rebuild
    render();
    EXPECT_EQ(dsp->wheels[10].position, 0);
    EXPECT_EQ(dsp->wheels[11].position, 0);
}

TEST_F(VoiceTest, OnlyThe1FootSlotSoundsRightAfterNoteOn) {
    flatEnvelopes();
    dsp->percussion = 0;
    dsp->clickLevel = 0.0f;
    dsp->bounceLength = 0;
    rigNoteOn(*dsp, 60, 127);
    const int k = key(60);

    const float s = render();
    EXPECT_EQ(dsp->drawbarEnvelopeValues[k][8], 1.0f);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(dsp->drawbarEnvelopeValues[k][d], 0.0f) << d;
    const int w = wheelOf(k, 8);
    // With envelopes at 1.0 and click, bounce and percussion off, only the wheel sample, the bar
    // and the wheel level remain.
    EXPECT_FLOAT_EQ(s, sampleOf(w) * dsp->drawbars[8].effective * dsp->wheels[w].level);
    EXPECT_EQ(dsp->keys[k].sampleCounter, 1);

    render();  // at velocity 127 the next contact follows one sample later
    EXPECT_EQ(dsp->drawbarEnvelopeValues[k][7], 1.0f);
    EXPECT_EQ(dsp->drawbarEnvelopeValues[k][6], 0.0f);
}

// The expected gaps fit 1 plus the truncated value of onOffsetSamples * (127 - velocity) / 127.
// For velocity 100 and 220 samples that is 46.77, cut to 46, so 47; the added 1 keeps contacts a
// sample apart even with no offset.
struct StaggerCase {
    int velocity;
    int32_t onOffsetSamples;
    int o;  // samples between neighbouring contacts
};

class ContactStagger : public VoiceTest, public ::testing::WithParamInterface<StaggerCase> {};

TEST_P(ContactStagger, ContactsCloseOSamplesApart) {
    const StaggerCase c = GetParam();
    flatEnvelopes();
    dsp->percussion = 0;
    dsp->onOffsetSamples = c.onOffsetSamples;
    rigNoteOn(*dsp, 48, c.velocity);
    const int k = key(48);
    int first[kDrawbarCount];
    // -1 marks a contact not yet seen, since 0 is a valid answer for slot 8.
    for (int& f : first) f = -1;
    // The bound is inclusive because slot 0 closes exactly at sample 8 * o. Flat envelopes make a
    // slot's value nonzero from its very first sample, so the first nonzero value marks the
    // closing.
    for (int i = 0; i <= 8 * c.o; ++i) {
        render();
        for (int d = 0; d < kDrawbarCount; ++d)
            if (first[d] < 0 && dsp->drawbarEnvelopeValues[k][d] != 0.0f) first[d] = i;
    }
    for (int d = 0; d < kDrawbarCount; ++d) EXPECT_EQ(first[d], (8 - d) * c.o) << "slot " << d;
}

// Velocity 1 with 220 samples of ON offset: the 16' contact closes 1752
// samples after the 1' contact.
INSTANTIATE_TEST_SUITE_P(Velocities, ContactStagger,
                         ::testing::Values(StaggerCase{127, 220, 1}, StaggerCase{1, 220, 219},
                                           StaggerCase{64, 220, 110}, StaggerCase{100, 220, 47},
                                           StaggerCase{1, 0, 1}, StaggerCase{64, 0, 1}));

TEST_F(VoiceTest, RunningSumIsScaledOncePerSoundingKey) {
    flatEnvelopes();
    constantWheels();
    dsp->percussion = 0;
    dsp->clickLevel = 0.0f;
    dsp->bounceLength = 0;
    // Listed from low to high, the order in which the expected sum below adds the keys.
    const int notes[3] = {40, 60, 90};
    for (int note : notes) rigNoteOn(*dsp, note, 127);
    render(20);  // every contact closed
    double x[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = 0.0;
        for (int d = 0; d < kDrawbarCount; ++d)
            x[i] += dsp->drawbars[d].effective * dsp->wheels[wheelOf(key(notes[i]), d)].level;
    }
    // The sum so far is multiplied by 0.9 before each further key is added, so the lowest key ends
    // at 0.81, the middle one at 0.9 and the highest at full level. Scaling per slot would shrink
    // them far more.
    EXPECT_NEAR(render(), (x[0] * 0.9 + x[1]) * 0.9 + x[2], 1e-5);
}

TEST_F(VoiceTest, ClickAndGainOnTheDrawbarSlots) {
    flatEnvelopes();
    constantWheels();
    dsp->percussion = 0;
    dsp->bounceLength = 0;
    onlyDrawbar(8);
    rigNoteOn(*dsp, 60, 1);  // contacts 219 samples apart
    const int k = key(60);
    const float level = dsp->wheels[wheelOf(k, 8)].level;
    bool sawClick = false;
    // The 132-sample click of slot 7 runs from sample 219 to 350, and slot 6 would not close until
    // 438, so 400 samples cover exactly two clicks.
    for (int i = 0; i < 400; ++i) {
        const float f8 = i < dsp->clickLength ? dsp->click[i] * dsp->clickLevel * 1.0f * 1.0f : 0.0f;
        const int n7 = i - 219;
        const float f7 = (n7 >= 0 && n7 < dsp->clickLength) ? dsp->click[n7] * dsp->clickLevel * 0.1f * 1.0f : 0.0f;
        // Slot 8 carries the full click and is gained by 1 + f; slot 7 is
        // muted here but still adds a tenth of its click.
        const float expected = (0.0f + 1.0f * 1.0f * (1.0f * 1.0f) * level * (1.0f + f8) + f8) + f7;
        ASSERT_FLOAT_EQ(render(), expected) << i;
        // Guards against a click table of zeros, with which the comparison would pass without
        // testing anything.
        sawClick = sawClick || f8 != 0.0f;
    }
    EXPECT_TRUE(sawClick);
}

TEST_F(VoiceTest, ReleasedKeysClickAtThreeTenths) {
    flatEnvelopes();
    dsp->percussion = 0;
    // With all bars at zero the tone vanishes and only the click, which is added separately, is
    // left.
    for (DrawbarLevel& b : dsp->drawbars) b.effective = 0.0f;
    rigNoteOn(*dsp, 60, 127);
    render(3000);
    rigNoteOff(*dsp, 60);
    // The click starts over at note-off. Its 132 samples fit well inside the 661-sample release,
    // so the key is still sounding throughout. Slot 8 gives the full click and the other eight a
    // tenth each, 1.8 in all, times 0.3 for a released key: 0.54 of f.
    for (int n = 0; n < dsp->clickLength; ++n) {
        // After a note-off all nine slots read the same counter.
        const float f = dsp->click[n] * dsp->clickLevel;
        ASSERT_NEAR(render(), f * 0.3f * (1.0f + 8 * 0.1f), 1e-6f) << n;
    }
}

TEST_F(VoiceTest, ContactBounceShapesHeldDrawbarSlotsOnly) {
    flatEnvelopes();
    constantWheels();
    dsp->percussion = 0;
    dsp->clickLevel = 0.0f;
    onlyDrawbar(8);
    rigNoteOn(*dsp, 60, 1);
    const float level = dsp->wheels[wheelOf(key(60), 8)].level;
    for (int n = 0; n < 400; ++n) {
        // Past the end of the bounce table the contact has settled and the gain is 1.
        const float g = n < dsp->bounceLength ? dsp->contactBounce[n] : 1.0f;
        ASSERT_FLOAT_EQ(render(), level * g) << n;
    }

    // The percussion slot has no bounce: it sounds from its first sample.
    dsp->percussion = 1;
    rigNoteOn(*dsp, 72, 127);
    render(5000);
    rigNoteOff(*dsp, 60);
    render(1000);
    // Makes sure key 72 was really held up to here, so that the strike below is a new one after
    // its own release.
    ASSERT_EQ(dsp->keys[key(72)].state, KeyHeld);
    rigNoteOff(*dsp, 72);
    render(2000);
    render(1);  // a silent sample frees the percussion
    rigNoteOn(*dsp, 72, 127);
    const int w = dsp->percussionWheels[key(72)][0];
    // Twice the wheel level with no contactBounce[0] factor, although the bounce table is still
    // loaded and the key is at its first sample.
    EXPECT_FLOAT_EQ(render(), 1.0f * 1.0f * (2.0f * 1.0f * 1.0f) * dsp->wheels[w].level * 1.0f);
}

TEST_F(VoiceTest, OnlyTheLowerOfTwoKeysSoundsThePercussion) {
    render();  // silence: nobody owns the percussion
    dsp->onOffsetSamples = 220;
    // The percussion tone is scaled by the slot 8 bar too, so zeroing the bars leaves only the
    // clicks in the output, while the envelope values still show who plays percussion.
    for (DrawbarLevel& b : dsp->drawbars) b.effective = 0.0f;
    rigNoteOn(*dsp, 60, 1);
    rigNoteOn(*dsp, 67, 1);
    const int low = key(60), high = key(67);
    bool sawClick = false;
    // At velocity 1 the second contact closes at sample 219, so 200 samples stay within slot 8
    // alone.
    for (int i = 0; i < 200; ++i) {
        const float s = render();
        ASSERT_EQ(dsp->percussionOwner, low);
        ASSERT_GT(dsp->drawbarEnvelopeValues[low][8], 0.0f) << i;
        ASSERT_EQ(dsp->drawbarEnvelopeValues[high][8], 0.0f) << i;
        // Only the 1' slots are in contact: the higher key's silent
        // percussion slot still adds its full click.
        const float f = i < dsp->clickLength ? dsp->click[i] * dsp->clickLevel : 0.0f;
        // The lower key's click is added first and then scaled by 0.9 when the higher key joins;
        // the higher key's click stays whole.
        ASSERT_FLOAT_EQ(s, f * 0.9f + f) << i;
        sawClick = sawClick || f != 0.0f;
    }
    EXPECT_TRUE(sawClick);
}

TEST_F(VoiceTest, PercussionReturnsOnlyAfterASilentSample) {
    render();
    rigNoteOn(*dsp, 60, 127);
    render(10);
    rigNoteOn(*dsp, 67, 127);
    render(10);
    const int low = key(60), high = key(67);
    EXPECT_EQ(dsp->percussionOwner, low);

    rigNoteOff(*dsp, 60);
    // The counter ends the wait after about 5000 samples, so a key that never goes idle fails the
    // assertion instead of hanging the test.
    int guard = 0;
    while (dsp->keys[low].state != KeyIdle && guard++ < 5000) render();
    ASSERT_EQ(dsp->keys[low].state, KeyIdle);
    render(100);
    EXPECT_EQ(dsp->percussionOwner, low);  // the higher key is still sounding
    EXPECT_EQ(dsp->drawbarEnvelopeValues[high][8], 0.0f);

    rigNoteOff(*dsp, 67);
    guard = 0;
    while (dsp->keys[high].state != KeyIdle && guard++ < 5000) render();
    ASSERT_EQ(dsp->keys[high].state, KeyIdle);
    EXPECT_EQ(dsp->percussionOwner, low);  // its last sample still counted
    // This is the first sample with no key sounding, and it is what clears the owner.
    render();
    EXPECT_EQ(dsp->percussionOwner, -1);

    rigNoteOn(*dsp, 67, 127);
    render();
    EXPECT_EQ(dsp->percussionOwner, high);
    EXPECT_GT(dsp->drawbarEnvelopeValues[high][8], 0.0f);
}

TEST_F(VoiceTest, RestrikingRestartsAttackClickAndBounce) {
    // Wheels run on between strikes, so real waveforms would start at another phase each time and
    // the exact comparison would fail.
    constantWheels();
    render();
    rigNoteOn(*dsp, 60, 100);
    // At velocity 100 contacts are 47 samples apart and the last closes at sample 376, so 600
    // samples take in the whole stagger.
    const std::vector<float> first = render(600);
    render(3000);
    rigNoteOn(*dsp, 60, 100);  // still held
    EXPECT_EQ(render(600), first);

    render(3000);
    rigNoteOff(*dsp, 60);
    render(100);
    rigNoteOn(*dsp, 60, 100);  // mid-release
    EXPECT_EQ(render(600), first);
}

TEST_F(VoiceTest, ReleasedKeyGoesIdleWhenIts16FootSlotEnds) {
    rigNoteOn(*dsp, 60, 127);
    render(6000);
    rigNoteOff(*dsp, 60);
    const int k = key(60);
    // The release table has 661 samples; the first sample past it reads 0.
    render(661);
    EXPECT_EQ(dsp->keys[k].state, KeyReleased);
    render();
    EXPECT_EQ(dsp->keys[k].state, KeyIdle);
}

TEST_F(VoiceTest, UnclosedSixteenFootEndsTheKeyAtOnce) {
    constantWheels();
    dsp->percussion = 0;
    dsp->clickLevel = 0.0f;
    dsp->onOffsetSamples = 220;
    rigNoteOn(*dsp, 60, 1);
    // Contacts are 219 samples apart, so slots 8, 7 and 6 close at 0, 219 and 438, while slot 0
    // would need 1752.
    render(500);  // slots 8, 7 and 6 closed, the 16' not yet
    rigNoteOff(*dsp, 60);
    // Slot 0 reads 0 on the first released sample and so ends the key, but that sample still
    // includes the closed slots; silence begins with the next one.
    const float last = render();
    EXPECT_EQ(dsp->keys[key(60)].state, KeyIdle);
    EXPECT_NE(last, 0.0f);  // the closed slots were still sounding in that sample
    EXPECT_EQ(render(), 0.0f);
}

TEST_F(VoiceTest, MissingTablesAreSilentNotRead) {
    for (Tonewheel& w : dsp->wheels) {
        delete[] w.samples;
        // The null pointers also matter at TearDown, where destroyRig deletes the same members
        // again.
        w.samples = nullptr;
        w.length = 0;
    }
    delete[] dsp->click;
    dsp->click = nullptr;  // clickLength left at 132: the pointer decides
    delete[] dsp->contactBounce;
    dsp->contactBounce = nullptr;
    dsp->bounceLength = 0;
    rigNoteOn(*dsp, 60, 127);
    rigNoteOn(*dsp, 36, 90);
    for (float s : render(500)) ASSERT_EQ(s, 0.0f);
    // A wheel of length 0 has to stay at position 0 and must not be stepped or divided by its
    // length.
    for (const Tonewheel& w : dsp->wheels) EXPECT_EQ(w.position, 0);
}

TEST_F(VoiceTest, OutOfRangeSettingsStayInsideTheTables) {
    // Out-of-range values from a corrupted setting must not index outside.
    dsp->velocityCurve = 7;
    dsp->wheels[24].keyWheels[2] = 100;
    dsp->wheels[24].keyWheels[3] = -5;
    dsp->percussionWheels[24][1] = 90;
    // As a signed byte 200 is -56, which would index before the start of a velocity curve.
    rigNoteOn(*dsp, 60, 200);  // low byte 200 reads as a negative velocity
    for (float s : render(3000)) ASSERT_TRUE(std::isfinite(s));
}

TEST_F(VoiceTest, UnknownPercussionSettingPlaysAsOff) {
    for (int8_t setting : {int8_t{3}, int8_t{-1}}) {
        DspState* off = makeRig();
        dsp->percussion = setting;
        off->percussion = 0;
        for (DspState* d : {dsp, off}) rigNoteOn(*d, 60, 127);
        // Both rigs were built alike and are rendered in step, so wheel phases match and the
        // samples can be compared exactly.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(renderVoices(*dsp), renderVoices(*off)) << int{setting};
        destroyRig(off);
        destroyRig(dsp);
        // The next setting needs a rig with fresh phases and keys, and after the last round
        // TearDown needs one to free.
        dsp = makeRig();
    }
}

}  // namespace
