/*
 * Checks a chorus that writes the signal into a ring and mixes it with copies read at sixteen tap
 * distances, between which a slow scan moves. programChorus fills in the settings, prepareChorus
 * derives the ring, loop and taps from them and the sample rate, and runChorus works on a buffer
 * in place. Preparing again at the same rate keeps the stored sound, so parameters can change
 * during playback, while a new rate clears it. freeChorus ends the use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/chorus_flanger.h"
#include "tests/effects/signal_helpers.h"

using effects_test::Cleanup;
using effects_test::noise;

namespace {

// The program chorus: 7 Hz, delay 0.01, depth 0.5, mix 0.5.
void programChorus(ChorusState& c) {
    // Assigning a fresh state also drops the buffer pointer, so this belongs before prepareChorus
    // or after freeChorus.
    c = ChorusState{};
    c.rateHz = 7.0f;
    c.delay = 0.01f;
    c.depth = 0.5f;
    c.mix = 0.5f;
}

TEST(Chorus, ProgramSettingsGiveTheTriangularTaps) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    prepareChorus(c, 44100.0f);
    // The ring holds a fifth of a second, 0.2 x 44100 = 8820 samples, far more than the 44 used by
    // the loop at these settings.
    EXPECT_EQ(c.capacity, 8820);
    EXPECT_EQ(c.preparedRate, 44100.0f);
    EXPECT_EQ(c.loopLength, 44);
    EXPECT_EQ(c.minDelay, 0);
    EXPECT_EQ(c.scanPeriod, 1.0f);
    EXPECT_EQ(c.scanStep, 7.0f / 44100.0f);
    // The rising half follows k x 44 / 15, truncated: k = 1 gives 2.93 and so 2, k = 7 gives 20.53
    // and so 20. The second half mirrors the first, so the scan returns to its start without a
    // jump.
    const int32_t expected[16] = {0, 2, 5, 8, 11, 14, 17, 20, 20, 17, 14, 11, 8, 5, 2, 0};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c.taps[k], expected[k]) << k;
}

TEST(Chorus, ZeroDepthBypassesCompletely) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    prepareChorus(c, 44100.0f);
    std::vector<float> warm = noise(500);
    runChorus(c, warm.data(), 500);  // leave content in the line
    c.depth = 0.0f;
    prepareChorus(c, 44100.0f);
    // A prepared rate of 0 marks the effect as inactive. The earlier content of the ring must not
    // be heard either.
    EXPECT_EQ(c.preparedRate, 0.0f);
    std::vector<float> x = noise(1000, 7), original = x;
    runChorus(c, x.data(), 1000);
    EXPECT_EQ(x, original);  // not even the dry attenuation
}

TEST(Chorus, InactiveSettingsLeaveTheSignal) {
    struct Case {
        const char* what;
        float rate, delay, depth;
    };
    for (Case k : {Case{"negative depth", 44100, 0.01f, -1}, Case{"zero delay", 44100, 0, 0.5f},
                   Case{"zero rate", 0, 0.01f, 0.5f},
                   // delay and depth below one sample: the loop length is 0
                   Case{"loop of no samples", 44100, 0.01f, 0.0005f}}) {
        SCOPED_TRACE(k.what);
        ChorusState c;
        programChorus(c);
        c.delay = k.delay;
        c.depth = k.depth;
        prepareChorus(c, k.rate);
        std::vector<float> x = noise(300), original = x;
        runChorus(c, x.data(), 300);
        EXPECT_EQ(x, original);
        freeChorus(c);
    }
}

TEST(Chorus, ScanPositionZeroReadsTapZeroAlone) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    c.delay = 0.1f;  // m = 8 at 44100 Hz, so tap 0 is eight samples back
    c.rateHz = 0.0f;  // the scan stays at 0
    c.mix = 1.0f;
    prepareChorus(c, 44100.0f);
    ASSERT_EQ(c.taps[0], 8);
    // Tap 1 has to differ from tap 0, or a scan that wrongly blended the two would still pass.
    ASSERT_NE(c.taps[1], 8);
    const std::vector<float> input = noise(400);
    std::vector<float> x = input;
    runChorus(c, x.data(), 400);
    for (int t = 0; t < 400; ++t) {
        // Before sample 8 the tap reads the cleared ring. With mix 1 no dry signal remains, so the
        // output is the delayed sample times the wet gain of 1.4.
        const float delayed = t >= 8 ? input[t - 8] : 0.0f;
        ASSERT_EQ(x[t], delayed * 1.4f) << t;
    }
}

TEST(Chorus, DryAndWetMixAtTheScanStart) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    c.rateHz = 0.0f;
    c.mix = 0.25f;
    prepareChorus(c, 44100.0f);  // tap 0 has no delay
    float x[3] = {1.0f, -0.5f, 0.25f};
    runChorus(c, x, 3);
    // wet = the sample itself: x * 0.25 * 1.4 + 0.75 * x
    EXPECT_EQ(x[0], 1.0f * 0.25f * 1.4f + 0.75f * 1.0f);
    // -0.175 - 0.375 = -0.55. The products are written out in this form because the comparison is
    // exact and rounding depends on the order of operations.
    EXPECT_EQ(x[1], -0.5f * 0.25f * 1.4f + 0.75f * -0.5f);
}

TEST(Chorus, SameRateKeepsTheLineNewRateClearsIt) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    prepareChorus(c, 44100.0f);
    std::vector<float> x = noise(1000);
    runChorus(c, x.data(), 1000);
    const std::vector<float> held(c.buffer, c.buffer + c.capacity);
    const float scan = c.scanPosition;
    // A deeper sweep changes the loop and the taps, not the capacity. Clearing the ring or
    // resetting the scan here would be audible as a break.
    c.depth = 1.5f;  // a parameter change at the same rate
    prepareChorus(c, 44100.0f);
    EXPECT_EQ(std::vector<float>(c.buffer, c.buffer + c.capacity), held);
    EXPECT_EQ(c.scanPosition, scan);
    // Samples stored at the old rate would play at the wrong speed, so the ring is emptied.
    prepareChorus(c, 48000.0f);
    EXPECT_EQ(c.capacity, 9600);
    for (int32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(c.buffer[i], 0.0f) << i;
}

TEST(Chorus, RingOnlyGrows) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    prepareChorus(c, 96000.0f);
    EXPECT_EQ(c.capacity, 19200);
    float* held = c.buffer;
    prepareChorus(c, 44100.0f);
    EXPECT_EQ(c.buffer, held);
    EXPECT_EQ(c.capacity, 19200);
    // The loop follows the current rate although the ring keeps its size from 96000 Hz.
    EXPECT_EQ(c.loopLength, 44);
}

TEST(Chorus, WriteIndexBeyondTheLoopRestarts) {
    ChorusState c;
    programChorus(c);
    Cleanup done{[&] { freeChorus(c); }};
    c.depth = 1.5f;
    prepareChorus(c, 44100.0f);
    // Three times the depth gives a loop of roughly 132 samples, so 100 is valid. Back at 44 it
    // would lie outside the loop and has to restart at 0.
    c.writeIndex = 100;  // inside the longer loop
    c.depth = 0.5f;
    prepareChorus(c, 44100.0f);
    EXPECT_EQ(c.writeIndex, 0);
}

// Every delay, depth and rate the parameters can give keeps the taps and the
// loop inside the ring and the output finite.
TEST(Chorus, ParameterRangesStayInsideTheRing) {
    for (float rate : {1.0f, 40.0f, 1000.0f, 8000.0f, 44100.0f, 96000.0f, 192000.0f, 768000.0f})
        for (float delay : {0.01f, 0.5f, 5.0f, 10.0f})
            for (float depth : {0.0001f, 0.01f, 1.0f, 2.0f})
                for (float rateHz : {0.0f, 7.0f, 20.0f}) {
                    SCOPED_TRACE(testing::Message() << rate << " " << delay << " " << depth
                                                    << " " << rateHz);
                    ChorusState c;
                    programChorus(c);
                    c.delay = delay;
                    c.depth = depth;
                    c.rateHz = rateHz;
                    c.mix = 1.0f;
                    prepareChorus(c, rate);
                    // The low rates matter as much as the high ones: at 1 Hz a fifth of a second
                    // is less than one sample.
                    EXPECT_LE(c.loopLength, c.capacity);
                    for (int32_t tap : c.taps) {
                        // A tap may equal the loop length but not exceed it, and it may never
                        // point forward in time.
                        EXPECT_GE(tap, 0);
                        EXPECT_LE(tap, c.loopLength);
                    }
                    std::vector<float> x = noise(3000);
                    runChorus(c, x.data(), 3000);
                    for (float v : x) ASSERT_TRUE(std::isfinite(v));
                    freeChorus(c);
                }
}

}  // namespace
