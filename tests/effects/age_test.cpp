/*
 * Checks an effect that keeps recent samples in a ring and lets their average magnitude decide how
 * far back it reads. freshAge fills in the settings, prepareAge sizes and clears the ring for a
 * sample rate, runAge processes a buffer in place, and freeAge ends the use. The settings have to
 * come before prepareAge, which derives the ring length from them.
 */
#include "effects/age.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/effects/signal_helpers.h"

using effects_test::Cleanup;
using effects_test::noise;

namespace {

void freshAge(AgeState& a, float lengthMs, float mix) {
    a = AgeState{};
    a.lengthMs = lengthMs;
    a.mix = mix;
}

TEST(Age, RingLengthFromMilliseconds) {
    AgeState a;
    freshAge(a, 5.0f, 0.1f);
    // Declared after the state and so destroyed before it: the ring is released while the state
    // still exists, even when an ASSERT leaves the test early.
    Cleanup done{[&] { freeAge(a); }};
    prepareAge(a, 44100.0f);
    EXPECT_EQ(a.length, 220);  // 220.5 truncated
    EXPECT_EQ(a.invLength, 1.0f / 220.0f);
    EXPECT_EQ(a.writeIndex, 0);
    EXPECT_EQ(a.levelSum, 0.0f);
}

TEST(Age, ZeroMixIsTransparent) {
    AgeState a;
    freshAge(a, 15.0f, 0.0f);
    Cleanup done{[&] { freeAge(a); }};
    prepareAge(a, 44100.0f);
    std::vector<float> x = noise(10000), original = x;
    runAge(a, x.data(), 10000);
    EXPECT_EQ(x, original);
}

TEST(Age, SilenceInSilenceOutAtLevelZero) {
    AgeState a;
    freshAge(a, 5.0f, 1.0f);
    Cleanup done{[&] { freeAge(a); }};
    prepareAge(a, 44100.0f);
    std::vector<float> x(5000, 0.0f);
    runAge(a, x.data(), 5000);
    for (float v : x) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(a.levelSum, 0.0f);
}

TEST(Age, FullLevelDelaysByOneSample) {
    // A ring full of magnitude-1 samples gives level 1: the tap reads the
    // input one sample back.
    AgeState a;
    freshAge(a, 5.0f, 1.0f);
    Cleanup done{[&] { freeAge(a); }};
    prepareAge(a, 44100.0f);
    std::vector<float> x(2000);
    // The signs repeat with period three, so a read at the wrong distance shows up. A constant
    // input would hide it.
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i % 3 == 0) ? -1.0f : 1.0f;
    const std::vector<float> input = x;
    runAge(a, x.data(), 2000);
    for (size_t t = 220; t < x.size(); ++t) ASSERT_NEAR(x[t], input[t - 1], 1e-4) << t;
}

TEST(Age, PreparationClearsTheRing) {
    AgeState a;
    freshAge(a, 5.0f, 1.0f);
    Cleanup done{[&] { freeAge(a); }};
    prepareAge(a, 44100.0f);
    std::vector<float> x = noise(1000);
    runAge(a, x.data(), 1000);
    prepareAge(a, 44100.0f);
    EXPECT_EQ(a.levelSum, 0.0f);
    for (int32_t i = 0; i < a.length; ++i) ASSERT_EQ(a.buffer[i], 0.0f);
}

TEST(Age, EmptyRingPassesTheSignal) {
    struct Case {
        const char* what;
        float lengthMs, rate;
    };
    for (Case c : {Case{"zero length", 0.0f, 44100}, Case{"negative length", -3.0f, 44100},
                   Case{"rate too low for one sample", 5.0f, 100}}) {
        SCOPED_TRACE(c.what);
        AgeState a;
        freshAge(a, c.lengthMs, 0.5f);
        // 5 ms at 100 Hz is half a sample, which truncates to a ring of 0. A negative length is
        // also corrected in the state itself.
        prepareAge(a, c.rate);
        EXPECT_EQ(a.length, 0);
        EXPECT_GE(a.lengthMs, 0.0f);
        std::vector<float> x = noise(500), original = x;
        runAge(a, x.data(), 500);
        EXPECT_EQ(x, original);
        freeAge(a);
    }
}

TEST(Age, LoudInputStaysInsideTheRing) {
    // 15 ms is 3 samples at 200 Hz and 11520 at 768000 Hz, so the level limit is tried on a tiny
    // and on a long ring.
    for (float rate : {200.0f, 44100.0f, 768000.0f}) {
        AgeState a;
        freshAge(a, 15.0f, 1.0f);
        prepareAge(a, rate);
        std::vector<float> x = noise(20000);
        for (float& v : x) v *= 30.0f;  // level far above 1, limited
        runAge(a, x.data(), 20000);
        for (float v : x) ASSERT_LE(std::fabs(v), 30.0f);
        freeAge(a);
    }
}

}  // namespace
