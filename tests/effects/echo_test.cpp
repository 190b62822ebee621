/*
 * Checks an echo that adds a delayed copy to the signal and feeds part of it back into a ring.
 * freshEcho stores the settings, prepareEcho sizes and empties the ring for a sample rate, runEcho
 * processes a buffer in place, and freeEcho ends the use. The level controls how loud the repeats
 * are heard, while the feedback controls how fast they fade. Preparation has to come before
 * running and restarts the echo from silence.
 */
#include "effects/echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/effects/signal_helpers.h"

using effects_test::Cleanup;
using effects_test::noise;

namespace {

void freshEcho(EchoState& e, float level, float feedback) {
    e = EchoState{};
    e.lengthMs = 100;
    e.level = level;
    e.feedback = feedback;
}

std::vector<float> impulse(int32_t count) {
    std::vector<float> x(static_cast<size_t>(count), 0.0f);
    x[0] = 1.0f;
    return x;
}

TEST(Echo, RingIsOneHundredMilliseconds) {
    EchoState e;
    freshEcho(e, 0.12f, 0.05f);
    Cleanup done{[&] { freeEcho(e); }};
    prepareEcho(e, 44100.0f);
    EXPECT_EQ(e.length, 4410);
    EXPECT_EQ(e.writeIndex, 0);
    prepareEcho(e, 48000.0f);
    EXPECT_EQ(e.length, 4800);
}

TEST(Echo, ImpulseRepeatsEveryRingLengthWeakerByTheFeedback) {
    struct Case {
        float feedback;
        int repeats;  // non-zero repeats within the window
    };
    for (Case c : {Case{0.4f, 8}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.feedback);
        EchoState e;
        freshEcho(e, 1.0f, c.feedback);
        prepareEcho(e, 44100.0f);
        // Nine ring lengths, so the repeats at 4410 x 1 to 4410 x 8 all fall inside the buffer.
        std::vector<float> x = impulse(4410 * 9);
        runEcho(e, x.data(), static_cast<int32_t>(x.size()));
        EXPECT_EQ(x[0], 1.0f);  // heard at once, dry level unchanged
        // The first repeat comes back at full level and only later ones are scaled by the
        // feedback: 1, 0.4, 0.16 and so on. With feedback 0 just the first is left. The
        // multiplication therefore follows the check.
        float expected = 1.0f;
        for (int k = 1; k <= 8; ++k) {
            const float repeat = k <= c.repeats ? expected : 0.0f;
            EXPECT_FLOAT_EQ(x[4410 * k], repeat) << "repeat " << k;
            if (k > 1 && c.repeats > 1) {
                EXPECT_FLOAT_EQ(x[4410 * k] / x[4410 * (k - 1)], 0.4f);
            }
            expected *= c.feedback;
        }
        // Between the repeats the output is exactly zero, so the ring neither smears the impulse
        // nor shifts it.
        for (size_t i = 1; i < x.size(); ++i)
            if (i % 4410 != 0) {
                ASSERT_EQ(x[i], 0.0f) << i;
            }
        freeEcho(e);
    }
}

TEST(Echo, ZeroLevelIsTransparentWhateverTheFeedback) {
    EchoState e;
    freshEcho(e, 0.0f, 0.4f);
    Cleanup done{[&] { freeEcho(e); }};
    prepareEcho(e, 44100.0f);
    std::vector<float> x = noise(20000), original = x;
    // The feedback still circulates inside the ring, but at level 0 none of it may reach the
    // output.
    runEcho(e, x.data(), 20000);
    EXPECT_EQ(x, original);
}

TEST(Echo, PreparationEmptiesTheRing) {
    EchoState e;
    freshEcho(e, 0.5f, 0.3f);
    Cleanup done{[&] { freeEcho(e); }};
    prepareEcho(e, 44100.0f);
    std::vector<float> x = noise(6000);
    runEcho(e, x.data(), 6000);
    prepareEcho(e, 44100.0f);  // as a change of level or time does
    EXPECT_EQ(e.writeIndex, 0);
    // 20000 samples are more than four ring lengths, so anything left from the noise would be read
    // out.
    std::vector<float> silence(20000, 0.0f);
    runEcho(e, silence.data(), 20000);
    for (float v : silence) ASSERT_EQ(v, 0.0f);
}

TEST(Echo, RingOnlyGrows) {
    EchoState e;
    freshEcho(e, 0.5f, 0.3f);
    Cleanup done{[&] { freeEcho(e); }};
    prepareEcho(e, 96000.0f);
    float* held = e.buffer;
    EXPECT_EQ(e.capacity, 9600);
    prepareEcho(e, 44100.0f);
    EXPECT_EQ(e.buffer, held);
    EXPECT_EQ(e.length, 4410);
}

TEST(Echo, RateTooLowForOneSamplePassesThrough) {
    EchoState e;
    freshEcho(e, 1.0f, 0.4f);
    Cleanup done{[&] { freeEcho(e); }};
    // 100 ms at 5 Hz is half a sample, which truncates to an empty ring.
    prepareEcho(e, 5.0f);
    EXPECT_EQ(e.length, 0);
    std::vector<float> x = noise(100), original = x;
    runEcho(e, x.data(), 100);
    EXPECT_EQ(x, original);
}

TEST(Echo, StoredFeedbackBeyondTheParameterRangeStaysBounded) {
    for (float feedback : {5.0f, -5.0f, INFINITY, NAN}) {
        SCOPED_TRACE(feedback);
        EchoState e;
        freshEcho(e, 1.0f, feedback);
        prepareEcho(e, 8000.0f);
        std::vector<float> x = noise(200000);
        // At 8000 Hz the ring holds 800 samples, so this makes 250 rounds, enough for a loop gain
        // above 1 to grow far past the bound. A NaN in the output fails too, since a comparison
        // with NaN is false.
        runEcho(e, x.data(), 200000);
        // Loop gain at most 0.4: the ring stays below 1 / (1 - 0.4).
        for (float v : x) ASSERT_LE(std::fabs(v), 1.0f + 1.0f / 0.6f);
        freeEcho(e);
    }
}

}  // namespace
