/*
 * Checks the chain that turns settings into audio tables: one wave period with its peak limiter,
 * the tone-group tables built from such periods, the looped wheel buffers resampled from those,
 * and the click and contact-bounce tables. Expected values are recomputed here in double precision
 * from closed formulas, or read back from the group tables when wheel buffers are judged. The
 * group-table tests begin with a zeroed state and must call the rebuild themselves, while the
 * wheel, click and bounce tests begin with a rig whose tables are already filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/voice_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The 99 fill lies far outside the range of a wave, so a sample the generator fails to write shows
// up in the comparisons.
std::vector<float> wave(int type, int param0, int param1, int32_t count) {
    std::vector<float> out(count, 99.0f);
    generateWave(type, param0, param1, count, out.data());
    return out;
}

TEST(GenerateWave, UnwarpedSineIsAPlainSine) {
    // With a warp depth of 0 the inner sine is multiplied away, so its rate, param1, must make no
    // difference, not even at 0.
    for (int param1 : {0, 1, 7}) {
        const std::vector<float> out = wave(0, 0, param1, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(out[i], std::sin(2.0 * kPi * i / 512.0), 1e-6) << "param1 " << param1 << " i " << i;
    }
}

// Four samples fall at phases 0, 0.25, 0.5 and 0.75. The saw follows twice the phase and wraps at
// the half, giving 0, 0.5, -1, -0.5; the pulse flips at that same point. These values are exact in
// float, so the test can compare without a tolerance.
struct FourPoints {
    int type;
    float expected[4];
};

class GenerateWaveFourPoints : public ::testing::TestWithParam<FourPoints> {};

TEST_P(GenerateWaveFourPoints, GivesTheTextbookShape) {
    const FourPoints c = GetParam();
    const std::vector<float> out = wave(c.type, 0, 1, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << "type " << c.type << " i " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GenerateWaveFourPoints,
                         ::testing::Values(FourPoints{1, {0.0f, 0.5f, -1.0f, -0.5f}},   // saw
                                           FourPoints{2, {1.0f, 1.0f, -1.0f, -1.0f}},   // pulse
                                           FourPoints{5, {1.0f, 1.0f, -1.0f, -1.0f}},   // other types are pulse
                                           FourPoints{-1, {1.0f, 1.0f, -1.0f, -1.0f}}));

TEST(GenerateWave, WarpBendsThePhase) {
    // sin(2 pi (x + a sin(2 pi b x))) with a = 0.25 and b = 2.
    const std::vector<float> out = wave(0, 25, 2, 512);
    for (int i = 0; i < 512; ++i) {
        const double x = i / 512.0;
        ASSERT_NEAR(out[i], std::sin(2.0 * kPi * (x + 0.25 * std::sin(2.0 * kPi * 2.0 * x))), 2e-5) << i;
    }
}

TEST(GenerateWave, CountZeroWritesNothing) {
    float out[2] = {7.0f, 7.0f};
    generateWave(0, 0, 1, 0, out);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 7.0f);
}

// The sign change after 1.5 ends the first stretch, which is divided by its peak of 1.5. What
// follows must stay bit for bit as it was, even -2.0 with its size above 1.
TEST(LimitHalfWavePeaks, ScalesOnlyTheMeasuredStretch) {
    float data[5] = {0.5f, 1.5f, -2.0f, -0.5f, 0.8f};
    limitHalfWavePeaks(data, 5);
    EXPECT_FLOAT_EQ(data[0], 0.5f / 1.5f);
    EXPECT_FLOAT_EQ(data[1], 1.0f);
    EXPECT_EQ(data[2], -2.0f);
    EXPECT_EQ(data[3], -0.5f);
    EXPECT_EQ(data[4], 0.8f);
}

TEST(LimitHalfWavePeaks, ScalesTheLastStretchAtTheEnd) {
    float data[4] = {-0.5f, 0.0f, 1.0f, 4.0f};
    // -0.5 then a zero: the zero makes 1.0's sign the new reference.
    limitHalfWavePeaks(data, 4);
    // No sample pair here has opposite signs, so all four form one stretch. Its peak of 4 is the
    // very last sample, which means the scaling by 1/4 has to happen after the loop over the data
    // and still reach back to the first sample.
    EXPECT_EQ(data[0], -0.5f * 0.25f);
    EXPECT_EQ(data[1], 0.0f);
    EXPECT_EQ(data[2], 0.25f);
    EXPECT_EQ(data[3], 1.0f);
}

// Exact equality is intended: a stretch whose peak is at most 1 must not be scaled up to 1 or
// rounded by a needless multiplication.
TEST(LimitHalfWavePeaks, LeavesPeaksUpToOneAlone) {
    for (int type : {0, 1, 2}) {
        const std::vector<float> raw = wave(type, 0, 1, 64);
        std::vector<float> limited = raw;
        limitHalfWavePeaks(limited.data(), 64);
        EXPECT_EQ(limited, raw) << type;
    }
}

TEST(GenerateWave, WarpedSawIsLimited) {
    // A warp of -1 pushes the phase down to about -0.76, so the raw saw
    // reaches about -1.53 in its first stretch (x up to about 0.38), which is
    // measured from the start (prev is 0) and scaled back to a peak of 1.
    const std::vector<float> out = wave(1, -100, 1, 256);
    float peak = 0.0f;
    // Sample 89 is at x = 0.348, still inside the first stretch. The lowest phase comes near x =
    // 0.22, about sample 57, so the loop is sure to see the peak.
    for (int i = 0; i < 90; ++i) {
        ASSERT_LE(out[i], 0.0f) << i;
        peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_FLOAT_EQ(peak, 1.0f);
}

// --- Tone-group tables ---

struct GroupTablesTest : ::testing::Test {
    DspState* dsp = new DspState{};
    void TearDown() override { delete dsp; }
    void settings(int type, int param0, int param1, int sineMix, int subMix, int dent) {
        dsp->waveType = static_cast<int8_t>(type);
        dsp->waveParam0 = static_cast<int8_t>(param0);
        dsp->waveParam1 = static_cast<int8_t>(param1);
        dsp->sineMix = static_cast<int8_t>(sineMix);
        dsp->subMix = static_cast<int8_t>(subMix);
        dsp->dentDepth = static_cast<int8_t>(dent);
    }
};

// The inner sine runs at rate 1, so this matches the tables only while waveParam1 is 1.
double warpedSine(double x, double depth) { return std::sin(2.0 * kPi * (x + depth * std::sin(2.0 * kPi * x))); }

// Group g is warped by (waveParam0 - g) / 100. Starting from 3, group 3 is a plain sine and the
// later groups bend the other way, which also covers negative depths.
TEST_F(GroupTablesTest, WarpDepthDropsByOneHundredthPerGroup) {
    settings(0, 3, 1, 0, 0, 0);
    rebuildGroupTables(*dsp);
    const double depths[kGroupCount] = {0.03, 0.02, 0.01, 0.0, -0.01, -0.02, -0.03, -0.04};
    for (int g = 0; g < kGroupCount; ++g) {
        // `worst` is the largest error against the right depth, `worstNeighbour` the smaller of
        // the largest errors against the two depths beside it. A step of 0.01 moves the wave by up
        // to about 2 pi * 0.01 * 0.5 = 0.031 near depth 0, so the 0.02 bound proves that an
        // off-by-one group would be noticed.
        double worst = 0.0, worstNeighbour = 1e9;
        for (int j = 0; j < 512; ++j) {
            worst = std::max(worst, std::fabs(dsp->groupTables[g][j] - warpedSine(j / 512.0, depths[g])));
        }
        // The neighbouring depth is clearly distinguishable.
        for (double other : {depths[g] - 0.01, depths[g] + 0.01}) {
            double d = 0.0;
            for (int j = 0; j < 512; ++j)
                d = std::max(d, std::fabs(dsp->groupTables[g][j] - warpedSine(j / 512.0, other)));
            worstNeighbour = std::min(worstNeighbour, d);
        }
        EXPECT_LT(worst, 1e-5) << "group " << g;
        EXPECT_GT(worstNeighbour, 0.02) << "group " << g;
        // Without extras the four periods are copies.
        for (int j = 0; j < 512; ++j)
            for (int p = 1; p < 4; ++p) ASSERT_EQ(dsp->groupTables[g][p * 512 + j], dsp->groupTables[g][j]);
    }
}

TEST_F(GroupTablesTest, AddsFourthHarmonicAndQuarterSine) {
    settings(0, 0, 1, 20, 10, 0);
    rebuildGroupTables(*dsp);
    // Both mixes are in thousandths. Each is a crossfade, not a sum, so the peak cannot grow past
    // 1, and the order matters: the quarter sine is blended over the result that already holds the
    // harmonic. It needs all 2048 points for one cycle, so the four periods now differ.
    const double c = 0.02, a = 0.01;
    for (int j = 0; j < kGroupTableLength; ++j) {
        const double base = std::sin(2.0 * kPi * (j % 512) / 512.0);
        const double withHarmonic = std::sin(2.0 * kPi * (j % 512) / 128.0) * c + (1.0 - c) * base;
        const double expected = std::sin(2.0 * kPi * j / 2048.0) * a + (1.0 - a) * withHarmonic;
        ASSERT_NEAR(dsp->groupTables[0][j], expected, 1e-4) << j;
    }
}

// Differences between a dented table and the same table without a dent.
std::vector<int> dentedIndices(DspState& dsp, int group) {
    // Rebuilds twice, without and then with the dent, and restores the caller's depth. On return
    // the tables are the dented ones, which callers may read directly. The indices come out in
    // rising order.
    const int8_t depth = dsp.dentDepth;
    dsp.dentDepth = 0;
    rebuildGroupTables(dsp);
    const std::vector<float> plain(dsp.groupTables[group], dsp.groupTables[group] + kGroupTableLength);
    dsp.dentDepth = depth;
    rebuildGroupTables(dsp);
    std::vector<int> changed;
    for (int j = 0; j < kGroupTableLength; ++j)
        if (dsp.groupTables[group][j] != plain[j]) changed.push_back(j);
    return changed;
}

TEST_F(GroupTablesTest, DentStartsAtTheFirstSampleAbove085) {
    settings(0, 3, 1, 20, 10, 5);
    dsp->dentDepth = 0;
    rebuildGroupTables(*dsp);
    // A warp of 0.03 and such small mixes leave a peak close to 1, so this search ends within the
    // first period.
    int first = 0;
    while (!(dsp->groupTables[0][first] > 0.85f)) ++first;
    dsp->dentDepth = 5;
    const std::vector<int> changed = dentedIndices(*dsp, 0);
    // The dip's first sample has cos(0) - 1 = 0; the next 25 move.
    ASSERT_EQ(changed.size(), 25u);
    EXPECT_EQ(changed.front(), first + 1);
    EXPECT_EQ(changed.back(), first + 25);
}

TEST_F(GroupTablesTest, DentGoesToTheSecondPeriodWhenNothingExceeds085) {
    // The warp moves the peak onto a trough of the fourth harmonic: about 0.74.
    settings(0, 10, 1, 127, 127, 100);
    dsp->dentDepth = 0;
    rebuildGroupTables(*dsp);
    for (int j = 0; j < 512; ++j) ASSERT_LE(dsp->groupTables[0][j], 0.85f) << j;
    // Kept from the build without a dent, to be subtracted from the dented table further down.
    const std::vector<float> plain(dsp->groupTables[0], dsp->groupTables[0] + kGroupTableLength);

    dsp->dentDepth = 100;
    const std::vector<int> changed = dentedIndices(*dsp, 0);
    ASSERT_EQ(changed.size(), 25u);
    // The dip starts at 512, the first sample of the second period, where its offset is 0; hence
    // the first change is at 513.
    EXPECT_EQ(changed.front(), 513);
    EXPECT_EQ(changed.back(), 537);
    for (int j = 512; j <= 537; ++j) {
        // Depth 100 gives a factor of 0.1. The angle advances by 2.45 radians a sample, so the
        // offset jumps about instead of tracing a smooth dip: about -0.177 at 513, then -0.080 at
        // 514. It is never above 0, so the dent only lowers the wave.
        const double psi = (j - 512) * 2.45436931;
        EXPECT_NEAR(dsp->groupTables[0][j] - plain[j], (std::cos(psi) - 1.0) * 0.1, 1e-5) << j;
    }
}

// --- Wheel buffers ---

// Value of a group table at a fractional position, linearly interpolated.
double tableAt(const float* table, double position) {
    // Wrapping here and in the neighbour index makes the table a ring: a position between the last
    // and the first point blends those two. Positions must not be negative, since fmod keeps the
    // sign.
    position = std::fmod(position, kGroupTableLength);
    const int i = static_cast<int>(position);
    const double frac = position - i;
    return table[i] + frac * (table[(i + 1) % kGroupTableLength] - table[i]);
}

// What a wheel buffer of `length` samples holding `periods` periods should
// contain at sample i: one period is 512 table points.
double expectedWheelSample(const DspState& dsp, int w, int periods, int length, int i) {
    // With i equal to length the position is a multiple of 512 * periods. As periods is a multiple
    // of 4, that wraps to table point 0, so the sample after the last equals the first.
    return tableAt(dsp.groupTables[dsp.wheels[w].group], 512.0 * periods * i / length);
}

struct WheelsTest : ::testing::Test {
    DspState* dsp = makeRig();
    void TearDown() override { destroyRig(dsp); }
};

struct WheelFigure {
    int wheel, periods, length;
};

class WheelFigures : public WheelsTest, public ::testing::WithParamInterface<WheelFigure> {};

TEST_P(WheelFigures, HoldsAWholeNumberOfPeriods) {
    const WheelFigure f = GetParam();
    const Tonewheel& wheel = dsp->wheels[f.wheel];
    ASSERT_EQ(wheel.length, f.length);
    for (int i = 0; i < f.length; i += 7)
        ASSERT_NEAR(wheel.samples[i], expectedWheelSample(*dsp, f.wheel, f.periods, f.length, i), 0.01) << i;
}

// A buffer starts with 4 periods and doubles until it is longer than two periods of wheel 0, about
// 1348.5 samples. Wheel 33 has 100.23 samples per period: 401 and 802 are too short, 16 periods
// give 1604. Wheel 0 itself passes at once with 2697.
INSTANTIATE_TEST_SUITE_P(At44100, WheelFigures,
                         ::testing::Values(WheelFigure{0, 4, 2697}, WheelFigure{12, 8, 2697},
                                           WheelFigure{33, 16, 1604}, WheelFigure{69, 128, 1604},
                                           WheelFigure{78, 256, 1907}));

TEST_F(WheelsTest, EveryBufferLoopsSeamlessly) {
    // Repeats the builder's doubling rule to learn how many periods each wheel should hold.
    const double limit = 44100.0 / dsp->settings.wheelDefs[0].frequency * 2.0;
    for (int w = 0; w < kWheelCount; ++w) {
        const Tonewheel& wheel = dsp->wheels[w];
        const double spp = 44100.0 / dsp->settings.wheelDefs[w].frequency;
        int periods = 4;
        while (periods * spp <= limit) periods *= 2;
        const int n = wheel.length;
        ASSERT_GE(n, 20);
        ASSERT_GT(n, limit) << w;  // longer than two periods of the lowest wheel
        // The step from the last sample back to the first is a step of the wave.
        const double expectedStep =
            expectedWheelSample(*dsp, w, periods, n, n) - expectedWheelSample(*dsp, w, periods, n, n - 1);
        EXPECT_NEAR(wheel.samples[0] - wheel.samples[n - 1], expectedStep, 0.01) << w;
        EXPECT_NEAR(wheel.samples[n - 1], expectedWheelSample(*dsp, w, periods, n, n - 1), 0.01) << w;
    }
}

TEST_F(WheelsTest, BuffersAreNeverShorterThanTwenty) {
    // Wheel 0 is raised too, which brings the doubling limit down to 8.82 samples. Four periods,
    // 17.64 samples, already exceed it, so no doubling happens and the floor of 20 decides.
    for (WheelDefinition& def : dsp->settings.wheelDefs) def.frequency = 10000.0f;
    rebuildWheelTables(*dsp, kRigSampleRate);
    for (int w = 0; w < kWheelCount; ++w) EXPECT_EQ(dsp->wheels[w].length, 20) << w;
    // 4 periods of 4.41 samples stretched over 20: the pitch moves, the loop stays whole.
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(dsp->wheels[40].samples[i], expectedWheelSample(*dsp, 40, 4, 20, i), 0.01) << i;
}

TEST_F(WheelsTest, ShorterRebuildReusesTheBufferAndKeepsPositions) {
    // Halving the rate halves the length, so the old allocation is large enough and the pointer
    // must not change. Position 2000 was inside the old 2697 samples but lies beyond the new 1348.
    float* const before = dsp->wheels[0].samples;
    dsp->wheels[0].position = 2000;
    dsp->wheels[33].position = 77;
    rebuildWheelTables(*dsp, 22050.0f);
    EXPECT_EQ(dsp->wheels[0].samples, before);
    EXPECT_EQ(dsp->wheels[0].length, 1348);  // 4 periods of 337.12 samples
    EXPECT_EQ(dsp->wheels[0].position, 2000);  // the renderer wraps it
    EXPECT_EQ(dsp->wheels[33].position, 77);
}

TEST_F(WheelsTest, UnusableSampleRateLeavesTheBuffers) {
    // The contents are copied because comparing pointers would miss a buffer overwritten in place.
    std::vector<std::vector<float>> before;
    for (const Tonewheel& wheel : dsp->wheels) before.emplace_back(wheel.samples, wheel.samples + wheel.length);
    for (float rate : {0.0f, -44100.0f, NAN, INFINITY}) {
        rebuildWheelTables(*dsp, rate);
        for (int w = 0; w < kWheelCount; ++w)
            ASSERT_EQ(std::vector<float>(dsp->wheels[w].samples, dsp->wheels[w].samples + dsp->wheels[w].length),
                      before[w])
                << rate << " wheel " << w;
    }
}

class UnusableFrequency : public ::testing::TestWithParam<float> {};

TEST_P(UnusableFrequency, LeavesTheWheelSilentAndTheOthersIntact) {
    const float frequency = GetParam();
    // Before any buffer exists: the wheel stays without one.
    DspState* dsp = makeRig();
    dsp->settings.wheelDefs[40].frequency = frequency;
    // The rig arrives with its wheels built, so they are released by hand to get back to the state
    // before the first rebuild. Pointer and length are cleared together, as a length without a
    // buffer would mislead the rebuild.
    for (Tonewheel& wheel : dsp->wheels) {
        delete[] wheel.samples;
        wheel.samples = nullptr;
        wheel.length = 0;
    }
    rebuildWheelTables(*dsp, kRigSampleRate);
    EXPECT_EQ(dsp->wheels[40].samples, nullptr);
    EXPECT_EQ(dsp->wheels[40].length, 0);
    EXPECT_EQ(dsp->wheels[33].length, 1604);

    // With a buffer from an earlier rebuild: the buffer is kept, silent.
    dsp->settings.wheelDefs[40].frequency = 1000.0f;
    // 1000 Hz is usable and gives wheel 40 a real buffer, which the next rebuild must fill with
    // zeros so that no old tone keeps sounding.
    rebuildWheelTables(*dsp, kRigSampleRate);
    ASSERT_GT(dsp->wheels[40].length, 0);
    dsp->settings.wheelDefs[40].frequency = frequency;
    rebuildWheelTables(*dsp, kRigSampleRate);
    for (int i = 0; i < dsp->wheels[40].length; ++i) ASSERT_EQ(dsp->wheels[40].samples[i], 0.0f) << i;
    EXPECT_EQ(dsp->wheels[33].length, 1604);
    destroyRig(dsp);
}

// 0 Hz would make the doubling loop endless; 50 kHz has less than one sample
// per period at 44.1 kHz; 0.001 Hz would need a buffer of hours.
INSTANTIATE_TEST_SUITE_P(Frequencies, UnusableFrequency,
                         ::testing::Values(0.0f, -100.0f, NAN, INFINITY, -INFINITY, 50000.0f, 0.001f));

TEST_F(WheelsTest, UnusableLowestWheelMeansNoDoubling) {
    dsp->settings.wheelDefs[0].frequency = 0.0f;
    rebuildWheelTables(*dsp, kRigSampleRate);
    for (int i = 0; i < dsp->wheels[0].length; ++i) ASSERT_EQ(dsp->wheels[0].samples[i], 0.0f);
    EXPECT_EQ(dsp->wheels[33].length, 401);  // four periods of 100.23 samples
}

TEST_F(WheelsTest, VeryLowLowestWheelStaysBounded) {
    dsp->settings.wheelDefs[0].frequency = 0.01f;  // two periods: 8.8 million samples
    rebuildWheelTables(*dsp, kRigSampleRate);
    // Without a cap the other wheels would double past 8.8 million samples each. Wheel 0 is left
    // out, as its own four periods would come to 17.6 million.
    for (int w = 1; w < kWheelCount; ++w) {
        ASSERT_GT(dsp->wheels[w].length, 0);
        ASSERT_LE(dsp->wheels[w].length, 1 << 20) << w;
    }
}

// --- Click and contact bounce ---

TEST_F(WheelsTest, ContactBounceIsThreeQuartersOfANegatedSine) {
    // 308.7 samples are cut to 308. The angle runs to 1.5 pi, so the curve dips to -1 a third of
    // the way in, crosses 0 at two thirds and ends near +1.
    ASSERT_EQ(dsp->bounceLength, 308);  // 7 ms at 44.1 kHz
    for (int j = 0; j < 308; ++j)
        ASSERT_NEAR(dsp->contactBounce[j], -std::sin(j * 1.5 * kPi / 308.0), 1e-5) << j;
    EXPECT_NEAR(dsp->contactBounce[103], -1.0f, 1e-3);
    EXPECT_NEAR(dsp->contactBounce[205], 0.0f, 2e-2);
}

TEST_F(WheelsTest, ClickIsTheClickWaveTimesAWarpedSineWindow) {
    ASSERT_EQ(dsp->clickLength, 132);  // 3 ms at 44.1 kHz
    // The same generator makes both factors at the click's own length, so the product can be
    // compared exactly. Tone and window each start at 0, and so does the click.
    const std::vector<float> tone = wave(0, 85, 70, 132);
    const std::vector<float> window = wave(0, 20, 3, 132);
    for (int i = 0; i < 132; ++i) ASSERT_EQ(dsp->click[i], tone[i] * window[i]) << i;
}

TEST_F(WheelsTest, ClickAndBounceReuseTheirBuffersAndCanBeEmpty) {
    float* const click = dsp->click;
    float* const bounce = dsp->contactBounce;
    dsp->clickMs = 1;
    buildClickTable(*dsp, kRigSampleRate);
    buildContactBounce(*dsp, 22050.0f);
    EXPECT_EQ(dsp->click, click);
    EXPECT_EQ(dsp->clickLength, 44);
    EXPECT_EQ(dsp->contactBounce, bounce);
    EXPECT_EQ(dsp->bounceLength, 154);

    dsp->clickMs = 0;
    buildClickTable(*dsp, kRigSampleRate);
    EXPECT_EQ(dsp->clickLength, 0);
    dsp->clickMs = -5;
    buildClickTable(*dsp, kRigSampleRate);
    EXPECT_EQ(dsp->clickLength, 0);
    // Unlike the wheel buffers, which an unusable rate leaves alone, the bounce becomes empty.
    buildContactBounce(*dsp, 0.0f);
    EXPECT_EQ(dsp->bounceLength, 0);
    buildContactBounce(*dsp, NAN);
    EXPECT_EQ(dsp->bounceLength, 0);
}

}  // namespace
