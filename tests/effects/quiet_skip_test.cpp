// Each stage's quiet check and skip-ahead: a quiet stage skipped over a
// stretch ends exactly where running that stretch of silence leaves it, and
// a stage that holds sound, or an absurd gain, is not quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/age.h"
#include "effects/chorus_flanger.h"
#include "effects/echo.h"
#include "tests/effects/signal_helpers.h"

using effects_test::noise;

namespace {

constexpr float kRate = 44100.0f;

// Lets moving() compare floats by bit pattern, so two phases that differ only in the last rounding
// step count as different.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The wrappers share one set of members (quiet, run, skip, makeAbsurd, moving), so the typed tests
// can treat the stages alike. Construction prepares the stage with an empty line and destruction
// frees it.
struct Age {
    AgeState s{};
    Age() {
        s.lengthMs = 30.0f;
        s.mix = 0.5f;
        prepareAge(s, kRate);
    }
    ~Age() { freeAge(s); }
    bool quiet() const { return isAgeQuiet(s); }
    void run(float* x, int32_t n) { runAge(s, x, n); }
    void skip(int32_t n) { skipAge(s, n); }
    // Written after preparation, so any limits applied there cannot correct it. Comparisons with
    // NaN are false, so a quiet check must be phrased such that a false comparison means not
    // quiet.
    void makeAbsurd() { s.mix = NAN; }
    std::vector<uint32_t> moving() const { return {uint32_t(s.writeIndex)}; }
};

struct Echo {
    EchoState s{};
    Echo() {
        s.lengthMs = 100;
        s.level = 0.5f;
        s.feedback = 0.4f;
        prepareEcho(s, kRate);
    }
    ~Echo() { freeEcho(s); }
    bool quiet() const { return isEchoQuiet(s); }
    void run(float* x, int32_t n) { runEcho(s, x, n); }
    void skip(int32_t n) { skipEcho(s, n); }
    // Finite but huge, so a check for NaN and infinity alone would miss it.
    void makeAbsurd() { s.level = 1e31f; }
    std::vector<uint32_t> moving() const { return {uint32_t(s.writeIndex)}; }
};

struct Flanger {
    FlangerState s{};
    Flanger() {
        s.rateHz = 3.5f;
        s.delay = 0.18f;
        s.depth = 0.23f;
        s.feedback = 0.2f;
        prepareFlanger(s, kRate);
    }
    ~Flanger() { freeFlanger(s); }
    bool quiet() const { return isFlangerQuiet(s); }
    void run(float* x, int32_t n) { runFlanger(s, x, n); }
    void skip(int32_t n) { skipFlanger(s, n); }
    void makeAbsurd() { s.feedback = -INFINITY; }
    // The sweep phase moves on during silence as well as the write index, so a skip has to advance
    // both.
    std::vector<uint32_t> moving() const { return {uint32_t(s.writeIndex), bitsOf(s.phase)}; }
};

struct Chorus {
    ChorusState s{};
    Chorus() {
        s.rateHz = 7.0f;
        s.delay = 0.01f;
        s.depth = 0.5f;
        s.mix = 0.5f;
        prepareChorus(s, kRate);
    }
    ~Chorus() { freeChorus(s); }
    bool quiet() const { return isChorusQuiet(s); }
    void run(float* x, int32_t n) { runChorus(s, x, n); }
    void skip(int32_t n) { skipChorus(s, n); }
    void makeAbsurd() { s.mix = NAN; }
    std::vector<uint32_t> moving() const {
        return {uint32_t(s.writeIndex), bitsOf(s.scanPosition)};
    }
};

template <typename Stage>
class QuietSkip : public ::testing::Test {};
using Stages = ::testing::Types<Age, Echo, Flanger, Chorus>;
// Runs each TYPED_TEST below once per listed type. A new stage needs a wrapper with the same
// members and a place in the list.
TYPED_TEST_SUITE(QuietSkip, Stages);

TYPED_TEST(QuietSkip, SkippingEqualsRunningSilence) {
    // From a single sample up to 5000, which goes round the flanger's 36-sample loop more than 138
    // times, so skipping must handle many wraps in one call.
    for (int32_t count : {1, 37, 256, 5000}) {
        SCOPED_TRACE(count);
        TypeParam ran, skipped;
        ASSERT_TRUE(ran.quiet());
        // Move both off their start, the same way.
        std::vector<float> lead(300, 0.0f);
        ran.run(lead.data(), 300);
        skipped.run(lead.data(), 300);
        std::vector<float> x(static_cast<size_t>(count), 0.0f);
        ran.run(x.data(), count);
        skipped.skip(count);
        for (float v : x) ASSERT_EQ(v, 0.0f);
        // Bit equality is strict for the flanger and chorus: a position computed as count times
        // step can round differently from one added up sample by sample.
        EXPECT_EQ(ran.moving(), skipped.moving());
        EXPECT_TRUE(skipped.quiet());
    }
}

TYPED_TEST(QuietSkip, SoundInTheRingIsNotQuiet) {
    TypeParam stage;
    std::vector<float> x = noise(64);
    stage.run(x.data(), 64);
    // The block has ended, but its samples are still in the delay line and would be heard later,
    // so skipping now would lose them.
    EXPECT_FALSE(stage.quiet());
}

TYPED_TEST(QuietSkip, AnAbsurdGainIsNotQuiet) {
    TypeParam stage;
    stage.makeAbsurd();
    EXPECT_FALSE(stage.quiet());
}

}  // namespace
