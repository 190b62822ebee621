/*
 * Checks an oscillator that reads a wave table at a moving fractional position. oscillatorFor
 * describes the table and readerFor describes one read: start position, step, output and count.
 * readOscillator fills the output and leaves the advanced position in the reader, so a following
 * call could carry on from there. The tests cover interpolation, wrapping to the loop start,
 * modulated steps, and the zeros given when the position or the table cannot be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "effects/table_oscillator.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Outside the range of the table values used here, so an output that was never written stands out.
constexpr float kSentinel = 123.0f;

// The oscillator keeps a pointer into the caller's vector, so the vector must outlive it and must
// not be resized.
TableOscillator oscillatorFor(const std::vector<float>& table, bool interpolate = true) {
    TableOscillator o{};
    o.cycles = 1;
    o.flags = interpolate ? kOscillatorInterpolate : 0;
    o.length = static_cast<int32_t>(table.size());
    o.loopStart = 0;
    o.table = table.data();
    o.stepPerHz = 1.0f;  // rateHz is then the step in table points
    return o;
}

// Points at the caller's output vector, and takes the number of samples from its size.
OscillatorReader readerFor(std::vector<float>& out, float position, float step) {
    OscillatorReader r{};
    r.position = position;
    r.rateHz = step;
    r.output = out.data();
    r.rateModulation = nullptr;
    r.count = static_cast<int32_t>(out.size());
    return r;
}

std::vector<float> sineTable() {
    std::vector<float> t(512);
    for (int i = 0; i < 512; ++i) t[i] = static_cast<float>(std::sin(2.0 * kPi * i / 512.0));
    return t;
}

TEST(ReadOscillator, RateZeroHoldsTheValueAtThePosition) {
    const std::vector<float> table = sineTable();
    const TableOscillator o = oscillatorFor(table);
    std::vector<float> out(64, kSentinel);
    OscillatorReader r = readerFor(out, 100.25f, 0.0f);
    readOscillator(o, r);
    // A quarter of the way from point 100 to point 101.
    const float expected = table[100] + 0.25f * (table[101] - table[100]);
    for (float x : out) EXPECT_NEAR(x, expected, 1e-6f);
    EXPECT_EQ(r.position, 100.25f);
}

TEST(ReadOscillator, LastPointInterpolatesTowardTheLoopStart) {
    std::vector<float> table = sineTable();
    // The ends are made to differ by 0.4, small enough to be interpolated. Halfway from 0.2 to 0.6
    // gives 0.4, while reading past the end or holding the last point would not.
    table[511] = 0.2f;
    table[0] = 0.6f;
    const TableOscillator o = oscillatorFor(table);
    std::vector<float> out(1, kSentinel);
    OscillatorReader r = readerFor(out, 511.5f, 0.0f);
    readOscillator(o, r);
    EXPECT_NEAR(out[0], 0.4f, 1e-6f);
}

// Neighbours a unit or more apart are a jump and stay unsmoothed.
struct JumpCase {
    float low, high, expected;
};

class ReadOscillatorJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ReadOscillatorJump, InterpolatesOnlyBelowAUnitDifference) {
    const JumpCase c = GetParam();
    std::vector<float> table(8, 0.0f);
    table[3] = c.low;
    table[4] = c.high;
    const TableOscillator o = oscillatorFor(table);
    std::vector<float> out(1, kSentinel);
    // Position 3.5 is midway between the two points, so a smoothed result is their mean and an
    // unsmoothed one is the lower point: 0.5 and -0.48 give 0.01, while 0.5 and -0.5 stay at 0.5.
    OscillatorReader r = readerFor(out, 3.5f, 0.0f);
    readOscillator(o, r);
    EXPECT_NEAR(out[0], c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, ReadOscillatorJump,
                         ::testing::Values(JumpCase{0.9f, -0.2f, 0.9f},   // 1.1 apart
                                           JumpCase{0.5f, -0.5f, 0.5f},   // exactly 1 apart
                                           JumpCase{-1.0f, 1.0f, -1.0f},  // pulse edge
                                           JumpCase{0.5f, -0.48f, 0.01f},  // 0.98 apart
                                           JumpCase{0.2f, 0.6f, 0.4f}));

TEST(ReadOscillator, WithoutInterpolationGivesTableValues) {
    const std::vector<float> table = {0.0f, 0.5f, 0.25f, -0.5f};
    const TableOscillator o = oscillatorFor(table, false);
    std::vector<float> out(4, kSentinel);
    OscillatorReader r = readerFor(out, 0.5f, 1.0f);
    readOscillator(o, r);
    // The fraction is dropped, not rounded: positions 0.5, 1.5, 2.5 and 3.5 read points 0 to 3.
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 0.25f, -0.5f}));
    EXPECT_EQ(r.position, 0.5f);  // 4.5 wrapped back by the table length
}

TEST(ReadOscillator, WrapsToTheLoopStart) {
    const std::vector<float> table = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f};
    TableOscillator o = oscillatorFor(table, false);
    // Points 0 and 1 are a lead-in that the loop does not return to; wrapping subtracts the length
    // and adds loopStart.
    o.loopStart = 2;
    std::vector<float> out(6, kSentinel);
    OscillatorReader r = readerFor(out, 3.0f, 1.0f);
    readOscillator(o, r);
    // 3, 4, then 5 - 5 + 2 = 2, 3, 4, 2.
    EXPECT_EQ(out, (std::vector<float>{13.0f, 14.0f, 12.0f, 13.0f, 14.0f, 12.0f}));
    EXPECT_EQ(r.position, 3.0f);
}

TEST(ReadOscillator, StepAdvancesByRateTimesStepPerHzTimesModulation) {
    const std::vector<float> table = sineTable();
    TableOscillator o = oscillatorFor(table, false);
    o.stepPerHz = 0.5f;
    // Entry i scales the step taken after sample i is read, so the first output is still at
    // position 0 and the last entry affects only the final position.
    const std::vector<float> modulation = {1.0f, 2.0f, 0.0f, 4.0f};
    std::vector<float> out(4, kSentinel);
    OscillatorReader r = readerFor(out, 0.0f, 10.0f);
    r.rateModulation = modulation.data();
    readOscillator(o, r);
    // Steps 5, 10, 0, 20.
    EXPECT_EQ(out[1], table[5]);
    EXPECT_EQ(out[2], table[15]);
    // A modulation of 0 stops the advance, so point 15 is read twice.
    EXPECT_EQ(out[3], table[15]);
    // 0 + 5 + 10 + 0 + 20: the step after the last sample counts too, ready for the next block.
    EXPECT_EQ(r.position, 35.0f);
}

TEST(ReadOscillator, AStepLongerThanTheTableEndsInZeros) {
    const std::vector<float> table = {0.25f, 0.5f, 0.75f, 0.5f};
    const TableOscillator o = oscillatorFor(table);
    std::vector<float> out(5, kSentinel);
    OscillatorReader r = readerFor(out, 0.0f, 10.0f);
    readOscillator(o, r);
    // The first read is at 0; 10 wraps to 6, which is still past the end.
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f, 0.0f}));
    // The wrap subtracts the length once per step. From then on the position is out of range and
    // is no longer advanced.
    EXPECT_EQ(r.position, 6.0f);
}

TEST(ReadOscillator, PositionsOutsideTheTableGiveZeros) {
    const std::vector<float> table = {0.25f, 0.5f, 0.75f, 0.5f};
    const TableOscillator o = oscillatorFor(table);
    // The valid range is 0 up to but not including the length, so 4.0 is already outside. Range
    // has to be tested before converting to an index, since converting NaN, infinity or a huge
    // float to int is undefined, and the test must reject NaN, for which comparisons are false.
    for (float position : {4.0f, 1e9f, -1.0f, -1e9f, NAN, INFINITY}) {
        std::vector<float> out(3, kSentinel);
        OscillatorReader r = readerFor(out, position, 1.0f);
        readOscillator(o, r);
        EXPECT_EQ(out, (std::vector<float>(3, 0.0f))) << position;
    }
}

TEST(ReadOscillator, CountZeroWritesNothing) {
    const std::vector<float> table = sineTable();
    const TableOscillator o = oscillatorFor(table);
    std::vector<float> out(4, kSentinel);
    OscillatorReader r = readerFor(out, 7.5f, 3.0f);
    // The output keeps its four elements, so a stray write would show as a lost sentinel.
    r.count = 0;
    readOscillator(o, r);
    EXPECT_EQ(out, (std::vector<float>(4, kSentinel)));
    EXPECT_EQ(r.position, 7.5f);
}

TEST(ReadOscillator, MissingTableIsSilentAndKeepsThePosition) {
    // The length is set but the table pointer stays null, so the length alone must not be taken as
    // proof of a table.
    TableOscillator o{};
    o.length = 512;
    o.stepPerHz = 1.0f;
    std::vector<float> out(8, kSentinel);
    OscillatorReader r = readerFor(out, 42.0f, 3.0f);
    readOscillator(o, r);
    EXPECT_EQ(out, (std::vector<float>(8, 0.0f)));
    // Unlike an ordinary read, the step of 3 is not applied while there is nothing to read.
    EXPECT_EQ(r.position, 42.0f);
}

}  // namespace
