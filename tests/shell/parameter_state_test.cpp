// What a parameter change keeps: the filters' histories, the echo ring and
// the Age ring with its level sum. Preparation still clears them all.
#include <cstring>
#include <vector>

#include "shell/parameters.h"
#include "engine/param_id.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Compares bits rather than values, so even 0.0 turning into -0.0 counts as a change.
bool sameHistory(const BiquadHistory& a, const BiquadHistory& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares by value, unlike sameHistory, so -0.0 passes as zero.
bool historyZero(const BiquadHistory& h) {
    return h.x1 == 0.0f && h.x2 == 0.0f && h.y1 == 0.0f && h.y2 == 0.0f;
}

// Returns a copy, so a ring taken before a change stays as it was while the engine goes on writing
// to its buffer.
std::vector<float> ringOf(const float* buffer, int32_t length) {
    return std::vector<float>(buffer, buffer + length);
}

// An empty ring counts as all zero, so the ASSERT_FALSE checks on it also reject a ring of length
// 0.
bool allZero(const std::vector<float>& ring) {
    for (float v : ring)
        if (v != 0.0f) return false;
    return true;
}

// Starts each test with a chord already rendered for 20 blocks, so that histories and rings hold
// something a change could lose.
struct SoundingEngine : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        strikeChord();
        render(20);
    }
    void strikeChord() {
        for (int16_t note : {55, 60, 64, 67}) handleMidiMessage(engine, 0x90, note, 100);
    }
    void render(int blocks) {
        // The output vectors hold 512 samples, so a block size of 1024 renders 512 frames at a
        // time, while 256 renders 256.
        const int32_t n = engine.blockSize < 512 ? engine.blockSize : 512;
        for (int b = 0; b < blocks; ++b) renderBlock(engine, outputs, n);
    }
    // Must stay declared before outputs, whose initializer takes their data pointers; resizing
    // either vector later would leave those pointers dangling. The parentheses matter as well:
    // braces would make one element of value 512.
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    float* outputs[2] = {left.data(), right.data()};
};

}  // namespace

TEST_F(SoundingEngine, FilterChangeKeepsBothHistoriesAndDesignsTheNewCutOff) {
    struct Case {
        int32_t parameter;
        Biquad DspState::*filter;
        float x;
    };
    // The member pointer pairs each parameter with the filter it moves, so one body serves both.
    for (Case c : {Case{paramIndex(ParamId::HighPass), &DspState::highPass, 0.3f},
                   Case{paramIndex(ParamId::LowPass), &DspState::lowPass, 0.4f}}) {
        SCOPED_TRACE(c.parameter);
        Biquad& filter = engine.dsp->*c.filter;
        const BiquadHistory first = filter.first, second = filter.second;
        // If the histories were already zero, keeping them could not be told from clearing them.
        ASSERT_FALSE(historyZero(first));
        ASSERT_FALSE(historyZero(second));
        applyParameter(engine, c.parameter, c.x);
        EXPECT_TRUE(sameHistory(filter.first, first));
        EXPECT_TRUE(sameHistory(filter.second, second));

        // The coefficients are those of a fresh design at the new cut-off.
        Biquad fresh = filter;
        // The copied coefficient pointers still point where the live filter's do. They are turned
        // to the copy's own inlineSet so that the design below lands there and the comparison sets
        // two separate results side by side.
        fresh.b0 = &fresh.inlineSet[0];
        fresh.b1 = &fresh.inlineSet[1];
        fresh.b2 = &fresh.inlineSet[2];
        fresh.a1 = &fresh.inlineSet[3];
        fresh.a2 = &fresh.inlineSet[4];
        designBiquad(fresh, engine.sampleRate, 0);
        EXPECT_EQ(std::memcmp(fresh.inlineSet, filter.inlineSet, sizeof fresh.inlineSet), 0);
        render(1);
    }
}

TEST_F(SoundingEngine, EchoChangeKeepsTheRing) {
    for (ParamId id : {ParamId::ReverbLevel, ParamId::ReverbTime}) {
        const int32_t parameter = paramIndex(id);
        SCOPED_TRACE(parameter);
        const EchoState& echo = engine.dsp->echo;
        // Taken afresh for each parameter, because the render at the end of the previous pass has
        // moved the ring on.
        const std::vector<float> ring = ringOf(echo.buffer, echo.length);
        const int32_t length = echo.length, writeIndex = echo.writeIndex;
        ASSERT_FALSE(allZero(ring));
        applyParameter(engine, parameter, 0.77f);
        EXPECT_EQ(echo.length, length);
        EXPECT_EQ(echo.writeIndex, writeIndex);
        EXPECT_EQ(ringOf(echo.buffer, echo.length), ring);
        render(1);
    }
    // Both parameters were set to 0.77: the level takes it as it is, the feedback takes 0.4 of it,
    // about 0.308.
    EXPECT_EQ(engine.dsp->echo.level, 0.77f);
    EXPECT_EQ(engine.dsp->echo.feedback, 0.77f * 0.4f);
}

TEST_F(SoundingEngine, AgeChangeKeepsTheRingAndItsLevelSum) {
    // A reference, so the checks after the change read the live state, whereas the ring and the
    // numbers below are copies from before it.
    const AgeState& age = engine.dsp->age;
    const std::vector<float> ring = ringOf(age.buffer, age.length);
    const int32_t length = age.length, writeIndex = age.writeIndex;
    const float levelSum = age.levelSum, invLength = age.invLength;
    ASSERT_FALSE(allZero(ring));
    ASSERT_GT(levelSum, 0.0f);
    applyParameter(engine, paramIndex(ParamId::Age), 0.6f);
    EXPECT_EQ(age.mix, 0.6f * 0.5f);
    EXPECT_EQ(age.length, length);
    EXPECT_EQ(age.writeIndex, writeIndex);
    // The sum has to stay together with the ring it belongs to, so both are checked for exact
    // equality.
    EXPECT_EQ(age.levelSum, levelSum);
    EXPECT_EQ(age.invLength, invLength);
    EXPECT_EQ(ringOf(age.buffer, age.length), ring);
}

// Rate, block size and program changes all go through the preparation.
TEST_F(SoundingEngine, PreparationAfterTheMovesClearsEverything) {
    struct Preparation {
        const char* what;
        float rate;
        int32_t blockSize;
        bool loadProgramFirst;
    };
    // The rows share one engine, so each starts from the rate and block size the row before it
    // left: the second row moves the rate back to 44100 as well as changing the block size.
    for (Preparation p : {Preparation{"rate", 48000.0f, 1024, false},
                          Preparation{"block size", 44100.0f, 256, false},
                          Preparation{"program", 44100.0f, 1024, true}}) {
        SCOPED_TRACE(p.what);
        for (ParamId id : {ParamId::HighPass, ParamId::LowPass, ParamId::ReverbLevel,
                           ParamId::ReverbTime, ParamId::Age})
            applyParameter(engine, paramIndex(id), 0.45f);
        render(4);
        DspState& dsp = *engine.dsp;
        ASSERT_FALSE(historyZero(dsp.lowPass.first));
        if (p.loadProgramFirst) loadProgram(engine, dsp.programs[1]);
        // The rate and block size go in as arguments and the test then stores them in the engine
        // itself, since render() takes its frame count from engine.blockSize. A program is loaded
        // before this call, so the preparation follows it.
        prepare(engine, p.rate, p.blockSize);
        engine.sampleRate = p.rate;
        engine.blockSize = p.blockSize;
        // The phaser stages have to be cleared too, although no parameter set above names them.
        for (const Biquad* f :
             {&dsp.highPass, &dsp.lowPass, &dsp.phaserStage1, &dsp.phaserStage2}) {
            EXPECT_TRUE(historyZero(f->first));
            EXPECT_TRUE(historyZero(f->second));
        }
        EXPECT_TRUE(allZero(ringOf(dsp.echo.buffer, dsp.echo.length)));
        EXPECT_EQ(dsp.echo.writeIndex, 0);
        EXPECT_TRUE(allZero(ringOf(dsp.age.buffer, dsp.age.length)));
        EXPECT_EQ(dsp.age.writeIndex, 0);
        EXPECT_EQ(dsp.age.levelSum, 0.0f);
        // Fills the cleared state again, so the next row has something to clear and its check on
        // the low-pass history can hold.
        strikeChord();
        render(20);
    }
}
