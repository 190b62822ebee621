/*
 * Checks a flanger whose state is a plain struct: settings go in first, prepareFlanger turns them
 * into a delay line with whole-sample lengths, runFlanger processes a block in place, and
 * freeFlanger releases the line. The tests compare the prepared numbers, the limits put on
 * settings and the output against a separately computed swept delay. Others cover full feedback,
 * settings that must leave the signal alone, and what survives a second preparation. Most use a
 * Cleanup guard so the line is released even when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "effects/chorus_flanger.h"
#include "tests/effects/signal_helpers.h"

using effects_test::Cleanup;
using effects_test::noise;
using effects_test::sine;

namespace {

// Program 1's flanger: 3.5 Hz, delay 0.18, depth 0.23, feedback 0.2.
void programFlanger(FlangerState& f) {
    // Call this before prepareFlanger: the assignment replaces the whole state, including the
    // buffer pointer, and frees nothing.
    f = FlangerState{};
    f.rateHz = 3.5f;
    f.delay = 0.18f;
    f.depth = 0.23f;
    f.feedback = 0.2f;
}

TEST(Flanger, ProgramSettingsGiveTheLoop) {
    FlangerState f;
    programFlanger(f);
    Cleanup done{[&] { freeFlanger(f); }};
    prepareFlanger(f, 44100.0f);
    // At 44100 Hz the 882-sample ring stands for 10 delay units, so one unit is 88.2 samples.
    // Delay 0.18 gives 15.9, cut to 15, and delay plus depth, 0.41, gives 36.2, cut to 36.
    EXPECT_EQ(f.minDelay, 15);
    EXPECT_EQ(f.loopLength, 36);
    EXPECT_EQ(f.capacity, 882);
    EXPECT_EQ(f.preparedRate, 44100.0f);
    // Computed in double and narrowed once, because the comparison is exact.
    EXPECT_EQ(f.phaseStep, static_cast<float>(3.5 * 2.0 * std::numbers::pi / 44100.0));
}

TEST(Flanger, PreparationLimitsItsSettings) {
    FlangerState f;
    programFlanger(f);
    Cleanup done{[&] { freeFlanger(f); }};
    f.delay = 4.0f;
    f.depth = 8.0f;  // 12 units: shortened to fit 10
    f.feedback = 1.5f;
    prepareFlanger(f, 44100.0f);
    // Delay keeps its 4 units and depth gives way: 10 - 4 = 6. The loop then fills the whole ring
    // of 882.
    EXPECT_EQ(f.depth, 6.0f);
    EXPECT_EQ(f.feedback, 1.0f);
    EXPECT_EQ(f.loopLength, 882);
    f.feedback = -3.0f;
    // Both positions are out of range, the phase beyond one turn (about 6.283) and the index
    // beyond the 882-sample ring. Preparing at an unchanged rate must still bring them back to 0.
    f.phase = 7.0f;
    f.writeIndex = 900;
    prepareFlanger(f, 44100.0f);
    EXPECT_EQ(f.feedback, -1.0f);
    EXPECT_EQ(f.phase, 0.0f);
    EXPECT_EQ(f.writeIndex, 0);
}

TEST(Flanger, NoFeedbackIsASweptDelayMixedOneToOne) {
    FlangerState f;
    programFlanger(f);
    Cleanup done{[&] { freeFlanger(f); }};
    f.feedback = 0.0f;
    prepareFlanger(f, 44100.0f);
    // One sweep at 3.5 Hz takes 12600 samples, so 30000 cover more than two and include the phase
    // wrap.
    const int32_t count = 30000;
    const std::vector<float> input = sine(count, 1000.0, 44100.0);
    std::vector<float> x = input;
    runFlanger(f, x.data(), count);

    // Delay between m and N - 1 samples following a raised cosine.
    const double span = 36 - 15 - 1;
    // Phase is accumulated in float, not derived from t, so that rounding builds up here as it
    // does in a running float phase.
    float phase = 0.0f;
    const float step = static_cast<float>(3.5 * 2.0 * std::numbers::pi / 44100.0);
    auto at = [&](int t) { return t >= 0 ? static_cast<double>(input[t]) : 0.0; };
    for (int t = 0; t < count; ++t) {
        // Phase 0 gives the shortest delay, 15 samples, and half a turn gives 15 + 20 = 35, the
        // last index of a 36-sample loop.
        const double d = (1.0 - std::cos(phase)) * 0.5 * span + 15.0;
        const int di = static_cast<int>(d);
        const double frac = d - di;
        // Linear interpolation between the two samples around the fractional delay: d = 15.25
        // takes 0.75 of the sample 15 back and 0.25 of the one 16 back. Times before the start
        // read as silence.
        const double delayed = at(t - di) * (1.0 - frac) + at(t - di - 1) * frac;
        ASSERT_NEAR(x[t], input[t] + delayed, 1e-4) << t;
        phase += step;
        if (phase >= 6.2831855f) phase -= 6.2831855f;
    }
}

TEST(Flanger, FullFeedbackHoldsTheLine) {
    FlangerState a, b;
    programFlanger(a);
    Cleanup done{[&] {
        freeFlanger(a);
        freeFlanger(b);
    }};
    prepareFlanger(a, 44100.0f);
    std::vector<float> warm = noise(1000);
    runFlanger(a, warm.data(), 1000);
    // Set after preparation, once noise has filled the line, so the content to be held is not
    // silence.
    a.feedback = 1.0f;
    const std::vector<float> held(a.buffer, a.buffer + a.loopLength);

    b = a;  // a second flanger in the same state with its own copy of the line
    // The struct copy shares a's buffer pointer. Without its own allocation b would write into a's
    // line, and the cleanup would free the same memory twice.
    b.buffer = new float[a.capacity];
    std::copy(a.buffer, a.buffer + a.capacity, b.buffer);

    std::vector<float> x = noise(2000, 1), y = noise(2000, 2);
    runFlanger(a, x.data(), 2000);
    runFlanger(b, y.data(), 2000);
    EXPECT_EQ(std::vector<float>(a.buffer, a.buffer + a.loopLength), held);
    EXPECT_EQ(x, y);  // the input no longer reaches the output
}

TEST(Flanger, InactiveSettingsLeaveTheSignal) {
    struct Case {
        const char* what;
        float rate, delay, depth;
    };
    for (Case k : {Case{"zero depth", 44100, 0.18f, 0}, Case{"negative delay", 44100, -1, 0.2f},
                   Case{"zero rate", 0, 0.18f, 0.23f},
                   Case{"loop of no samples", 44100, 0.001f, 0.001f}}) {
        SCOPED_TRACE(k.what);
        FlangerState f;
        programFlanger(f);
        f.delay = k.delay;
        f.depth = k.depth;
        prepareFlanger(f, k.rate);
        std::vector<float> x = noise(300), original = x;
        runFlanger(f, x.data(), 300);
        // Exact equality: an inactive flanger must not touch the samples at all, not even by
        // rounding.
        EXPECT_EQ(x, original);
        freeFlanger(f);
    }
}

TEST(Flanger, SameRateKeepsTheLineNewRateClearsIt) {
    FlangerState f;
    programFlanger(f);
    Cleanup done{[&] { freeFlanger(f); }};
    prepareFlanger(f, 44100.0f);
    std::vector<float> x = noise(1000);
    runFlanger(f, x.data(), 1000);
    const std::vector<float> held(f.buffer, f.buffer + f.capacity);
    const float phase = f.phase;
    prepareFlanger(f, 44100.0f);
    EXPECT_EQ(std::vector<float>(f.buffer, f.buffer + f.capacity), held);
    // Preparing again at the same rate must be inaudible, so line content and sweep phase both
    // carry on.
    EXPECT_EQ(f.phase, phase);
    prepareFlanger(f, 96000.0f);
    EXPECT_EQ(f.capacity, 1920);
    for (int32_t i = 0; i < f.capacity; ++i) ASSERT_EQ(f.buffer[i], 0.0f) << i;
    float* held96 = f.buffer;
    prepareFlanger(f, 44100.0f);  // smaller ring fits in what is held
    // Going from 1920 samples back to 882 must not reallocate, so the pointer stays the same.
    EXPECT_EQ(f.buffer, held96);
}

TEST(Flanger, SettingsAndRatesStayInsideTheRing) {
    // The rates go down to 1 Hz, where 20 ms is less than one sample, and the delays go past the
    // 10-unit limit, so the index limits are tried at both extremes.
    for (float rate : {1.0f, 50.0f, 1000.0f, 44100.0f, 96000.0f, 768000.0f})
        for (float delay : {0.001f, 0.1f, 5.0f, 10.0f, 12.0f})
            for (float depth : {0.0001f, 0.23f, 5.0f})
                for (float feedback : {-1.0f, 0.2f, 1.0f}) {
                    SCOPED_TRACE(testing::Message()
                                 << rate << " " << delay << " " << depth << " " << feedback);
                    FlangerState f;
                    programFlanger(f);
                    f.delay = delay;
                    f.depth = depth;
                    f.feedback = feedback;
                    prepareFlanger(f, rate);
                    EXPECT_LE(f.loopLength, f.capacity);
                    EXPECT_LE(f.minDelay, f.loopLength);
                    std::vector<float> x = noise(3000);
                    runFlanger(f, x.data(), 3000);
                    for (float v : x) ASSERT_TRUE(std::isfinite(v));
                    freeFlanger(f);
                }
}

}  // namespace
