/*
 * Checks a waveshaper that maps each sample through a 512-entry quarter-sine table. The fixture
 * builds the table before each test and frees it afterwards, and its run() pushes one sample
 * through the in-place block function. Inputs from -4 to 4 follow sin(pi * x / 8), and anything
 * beyond takes the last table entry with the input's sign.
 */
#include "effects/saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/effects/signal_helpers.h"

using effects_test::Cleanup;

namespace {

struct SaturationFixture : ::testing::Test {
    SaturationTable table{};
    void SetUp() override { buildSaturationTable(table); }
    void TearDown() override { freeSaturationTable(table); }
    float run(float x) {
        runSaturation(table, &x, 1);
        return x;
    }
};

TEST_F(SaturationFixture, TableIsAQuarterSine) {
    ASSERT_EQ(table.size, 512);
    EXPECT_EQ(table.table[0], 0.0f);
    // The last entry sits one step short of the quarter turn: sin(pi * 511 / 1024) is about
    // 0.9999953, so full scale never quite reaches 1.
    EXPECT_NEAR(table.table[511], 0.9999953f, 1e-7);
    // The inner sine bends the index by well under a thousandth of a step.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(table.table[i], std::sin(std::numbers::pi * i / 1024.0), 3e-6) << i;
}

TEST_F(SaturationFixture, EndPoints) {
    const float top = table.table[511];
    struct Case {
        float x, expected;
    };
    // An input of 4 corresponds to index 4 * 128 = 512, one past the table, so it must be held at
    // entry 511. Larger inputs give exactly the same value.
    for (Case c : {Case{0.0f, 0.0f}, Case{4.0f, top}, Case{-4.0f, -top}, Case{5.0f, top},
                   Case{-7.5f, -top}, Case{1e30f, top}, Case{-1e30f, -top}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(run(c.x), c.expected);
    }
    EXPECT_NEAR(top, 0.9999953f, 1e-7);
}

TEST_F(SaturationFixture, OddSymmetricAndCloseToTheSineCurve) {
    // Stops at 3.999, just inside the range where the curve has not yet flattened.
    for (int k = 1; k < 4000; ++k) {
        const float x = k * 0.001f;
        const float y = run(x);
        ASSERT_EQ(run(-x), -y) << x;
        ASSERT_NEAR(y, std::sin(std::numbers::pi * x / 8.0), 1e-5) << x;
    }
}

TEST_F(SaturationFixture, SmallSignalGain) {
    // The slope of sin(pi * x / 8) at zero is pi / 8, about 0.3927.
    for (float x : {1e-6f, 1e-4f, 1e-3f}) EXPECT_NEAR(run(x) / x, 0.3927f, 1e-4) << x;
}

TEST_F(SaturationFixture, NonFiniteInputActsLikeFullMagnitude) {
    const float top = table.table[511];
    EXPECT_EQ(run(INFINITY), top);
    EXPECT_EQ(run(-INFINITY), -top);
    for (float nan : {NAN, -NAN}) {
        const float y = run(nan);
        EXPECT_TRUE(std::isfinite(y));
        // The sign given to a NaN is left open; only its magnitude is fixed.
        EXPECT_EQ(std::fabs(y), top);
    }
}

TEST_F(SaturationFixture, BlockRunMatchesSampleBySample) {
    std::vector<float> x = {0.5f, -1.25f, 3.999f, -0.001f, 8.0f, 0.0f};
    std::vector<float> expected;
    // run() takes its argument by value, so x is still the unprocessed input when the block call
    // gets it.
    for (float v : x) expected.push_back(run(v));
    runSaturation(table, x.data(), static_cast<int32_t>(x.size()));
    EXPECT_EQ(x, expected);
}

}  // namespace
