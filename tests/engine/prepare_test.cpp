// What a preparation keeps and what it rebuilds.
#include <cstring>

#include "shell/param_table.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Checks which parts of the engine state survive another call to prepare and which are rebuilt or
// cleared. The tests start from the constructed fixture engine, change its rate, block size,
// program or played notes, prepare again and compare filter coefficients, buffer capacity, LFO
// positions, delay contents and key states. Coefficients are compared for exact equality, set by
// set, after the set counts.
void expectSameCoefficients(const Biquad& a, const Biquad& b, const char* name) {
    EXPECT_EQ(a.setCount, b.setCount) << name;
    for (int32_t s = 0; s < a.setCount; ++s) {
        EXPECT_EQ(a.b0[s], b.b0[s]) << name;
        EXPECT_EQ(a.b1[s], b.b1[s]) << name;
        EXPECT_EQ(a.b2[s], b.b2[s]) << name;
        EXPECT_EQ(a.a1[s], b.a1[s]) << name;
        EXPECT_EQ(a.a2[s], b.a2[s]) << name;
    }
}

// A Biquad points to its coefficient arrays, so a plain copy would follow later changes. This one
// is redirected to the caller's storage, which must outlive it and holds at most 64 sets.
Biquad copyOf(const Biquad& filter, float (&storage)[5][64]) {
    Biquad copy = filter;
    float* const sources[5] = {filter.b0, filter.b1, filter.b2, filter.a1, filter.a2};
    float** targets[5] = {&copy.b0, &copy.b1, &copy.b2, &copy.a1, &copy.a2};
    for (int c = 0; c < 5; ++c) {
        std::memcpy(storage[c], sources[c], sizeof(float) * filter.setCount);
        *targets[c] = storage[c];
    }
    return copy;
}

}  // namespace

TEST_F(EngineTest, RepeatedPreparationKeepsTheCoefficients) {
    DspState& dsp = *engine.dsp;
    float storage[6][5][64];
    Biquad before[6] = {copyOf(dsp.highPass, storage[0]),     copyOf(dsp.lowPass, storage[1]),
                        copyOf(dsp.eqA, storage[2]),          copyOf(dsp.eqB, storage[3]),
                        copyOf(dsp.phaserStage1, storage[4]), copyOf(dsp.phaserStage2, storage[5])};
    // The second call starts from what the first one left, so a change that builds up over
    // preparations would show too.
    prepare(engine, 44100.0f, 1024);
    prepare(engine, 44100.0f, 1024);
    const Biquad* after[6] = {&dsp.highPass, &dsp.lowPass, &dsp.eqA, &dsp.eqB, &dsp.phaserStage1,
                              &dsp.phaserStage2};
    const char* names[6] = {"highPass", "lowPass", "eqA", "eqB", "phaserStage1", "phaserStage2"};
    for (int i = 0; i < 6; ++i) expectSameCoefficients(before[i], *after[i], names[i]);
}

TEST_F(EngineTest, SmallerThenLargerBlockSizeKeepsBuffersLargeEnough) {
    // prepare receives the new size while engine.blockSize still holds the old one; the field is
    // updated after each call.
    prepare(engine, 44100.0f, 256);
    engine.blockSize = 256;
    prepare(engine, 44100.0f, 4096);
    engine.blockSize = 4096;
    EXPECT_GE(engine.dsp->lfoBufferCapacity, 4096);
    float left[4096], right[4096];
    float* outputs[2] = {left, right};
    renderBlock(engine, outputs, 4096);  // AddressSanitizer watches the LFO buffers
}

TEST_F(EngineTest, ProgramChangeKeepsLfoPhasesAndClearsTheRings) {
    DspState& dsp = *engine.dsp;
    handleMidiMessage(engine, 0x90, 60, 127);
    float left[1024], right[1024];
    float* outputs[2] = {left, right};
    for (int i = 0; i < 20; ++i) renderBlock(engine, outputs, 1000);
    // The 20 blocks advance the LFOs by 20000 samples. A position of 0 would make the later
    // comparison pass even after a reset, hence the assertion.
    const float tremolo = dsp.tremoloReader.position;
    const float sweep = dsp.sweepReader.position;
    ASSERT_NE(tremolo, 0.0f);
    loadProgram(engine, dsp.programs[1]);
    prepare(engine, engine.sampleRate, engine.blockSize);
    EXPECT_EQ(dsp.tremoloReader.position, tremolo);
    EXPECT_EQ(dsp.sweepReader.position, sweep);
    for (int32_t i = 0; i < dsp.echo.length; ++i) ASSERT_EQ(dsp.echo.buffer[i], 0.0f);
    for (int32_t i = 0; i < dsp.age.length; ++i) ASSERT_EQ(dsp.age.buffer[i], 0.0f);
    // The filter's history must be cleared along with the delay rings, or the old program's signal
    // would leak into the new one.
    EXPECT_EQ(dsp.highPass.first.y1, 0.0f);
    for (const KeyVoice& key : dsp.keys) EXPECT_EQ(key.state, KeyIdle);
}

TEST_F(EngineTest, PreparationConvertsTheOnOffsetAtTheNewRate) {
    DspState& dsp = *engine.dsp;
    prepare(engine, 48000.0f, 1024);
    // 5000 microseconds at 48000 Hz are 240 samples.
    EXPECT_EQ(dsp.onOffsetSamples, 240);
}

TEST_F(EngineTest, LoadedDrawbarsAddUpToOne) {
    for (int p = 0; p < 4; ++p) {
        loadProgram(engine, engine.dsp->programs[p]);
        float sum = 0;
        // The effective levels are shares of the whole, so their sum is 1 whichever program is
        // loaded.
        for (const DrawbarLevel& d : engine.dsp->drawbars) sum += d.effective;
        EXPECT_NEAR(sum, 1.0f, 1e-6) << p;
    }
}
