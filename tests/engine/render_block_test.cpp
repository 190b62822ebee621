// The block renderer against its stages run one after another by hand.
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/reference/render_voices.h"

namespace {

// Both engines get the same setup and the same two notes, so one can go through renderBlock and
// the other through the stages by hand, and a difference can only come from the rendering path.
struct TwoEngines : ::testing::Test {
    void SetUp() override {
        for (OrganEngine* e : {&a, &b}) {
            e->sampleRate = 44100.0f;
            e->blockSize = 1024;
            for (ChannelState& c : e->channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
            constructEngine(*e);
            handleMidiMessage(*e, 0x90, 48, 100);
            handleMidiMessage(*e, 0x90, 67, 60);
        }
    }
    void TearDown() override {
        destroyEngine(a);
        destroyEngine(b);
    }
    OrganEngine a{}, b{};
};

// Runs the chain for one stretch, stage by stage, into left and right.
void renderByHand(OrganEngine& engine, float* left, float* right, int32_t n) {
    DspState& dsp = *engine.dsp;
    // The counts tell readOscillator how many samples to produce, and the tremolo buffer must be
    // filled before the voice loop below reads it.
    dsp.tremoloReader.count = dsp.sweepReader.count = n;
    readOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    readOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);
    for (int32_t i = 0; i < n; ++i)
        left[i] = (1.0f - dsp.tremoloBuffer[i] * dsp.tremoloDepth) * renderVoices(dsp) * dsp.volume;
    runAge(dsp.age, left, n);
    runFilterChain(&dsp.eqA, left, n);
    runFilterChain(&dsp.eqB, left, n);
    runFlanger(dsp.flanger, left, n);
    runChorus(dsp.chorus, left, n);
    runEcho(dsp.echo, left, n);
    for (Biquad* f : {&dsp.phaserStage1, &dsp.phaserStage2, &dsp.highPass, &dsp.lowPass}) {
        Biquad* next = f->next;
        // runFilterChain follows next, so a linked filter would pull its successors in too. The
        // link is put back afterwards because the next block needs it.
        f->next = nullptr;  // one filter at a time
        runFilterChain(f, left, n);
        f->next = next;
    }
    runSaturation(dsp.saturation, left, n);
    for (int32_t i = 0; i < n; ++i) {
        // The right channel must be taken before left is halved, or it would end up at a quarter.
        right[i] = left[i] * 0.5f;
        left[i] = left[i] * 0.5f;
    }
}

}  // namespace

TEST_F(TwoEngines, ChainRunsItsStagesInOrder) {
    const int32_t n = 512;
    std::vector<float> l1(n), r1(n), l2(n), r2(n);
    float* outputs[2] = {l1.data(), r1.data()};
    double energy = 0;
    // Phases, rings and filter histories carry over between blocks, so 40 blocks also show a
    // mismatch in state that the first block would hide.
    for (int block = 0; block < 40; ++block) {
        renderBlock(a, outputs, n);
        renderByHand(b, l2.data(), r2.data(), n);
        ASSERT_EQ(l1, l2) << "block " << block;
        ASSERT_EQ(r1, r2) << "block " << block;
        for (float x : l1) energy += x * x;
    }
    // Two silent engines would match as well; this rules that out.
    EXPECT_GT(energy, 1.0);
}

TEST_F(TwoEngines, ZeroLengthStretchChangesNothing) {
    float l[1] = {7.0f}, r[1] = {7.0f};
    float* outputs[2] = {l, r};
    const float tremolo = a.dsp->tremoloReader.position;
    // Key 12 is note 48, struck in SetUp, so its counter would advance if a sample were rendered.
    const int32_t counter = a.dsp->keys[12].sampleCounter;
    renderBlock(a, outputs, 0);
    EXPECT_EQ(l[0], 7.0f);
    EXPECT_EQ(a.dsp->tremoloReader.position, tremolo);
    EXPECT_EQ(a.dsp->keys[12].sampleCounter, counter);
}
