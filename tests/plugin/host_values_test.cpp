// Values no sensible host sends, and some do: option floats that are not
// numbers or beyond any integer, sample rates and block sizes of any size,
// program numbers far outside the four. Each is limited or ignored, and the
// plug-in keeps playing sound that is finite and within the output bound.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Plays a chord for a few blocks and answers the largest magnitude, or -1
// when any sample was not finite.
float chordPeak(const host::Plugin& plugin, int32_t frames = 2048) {
    plugin.resume();
    plugin.sendMidi({{0, {0x90, 48, 127}}, {0, {0x90, 60, 127}}, {0, {0x90, 67, 127}}});
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block) {
        plugin.process(left.data(), right.data(), frames);
        for (int32_t i = 0; i < frames; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return -1.0f;
            peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
        }
    }
    return peak;
}

}  // namespace

TEST_F(PluginTest, KeyOpcodesTakeAnyModifierFloat) {
    // Found by the host fuzzer: a modifier of -5.4e15 converted to an integer
    // (undefined) on its way to the editor.
    for (float modifier : {-5.40634e15f, 1e30f, -kInf, kInf, kNaN, 3.0f}) {
        EXPECT_EQ(plugin.dispatch(vst::effEditKeyDown, 'a', 0, nullptr, modifier), 0) << modifier;
        EXPECT_EQ(plugin.dispatch(vst::effEditKeyUp, 'a', 0, nullptr, modifier), 0) << modifier;
    }
    EXPECT_GT(chordPeak(plugin), 0.0f);
}

TEST(HostValues, AnySampleRateLeavesSoundFiniteAndBounded) {
    for (float rate : {0.0f, 1e-30f, 1.0f, 100.0f, 4000.0f, 8000.0f, 192000.0f, 768000.0f, 1e9f,
                       -44100.0f, kInf, kNaN}) {
        host::Plugin plugin = loadBuiltPlugin();
        ASSERT_TRUE(plugin);
        plugin.setSampleRate(rate);
        const float peak = chordPeak(plugin);
        EXPECT_GE(peak, 0.0f) << "not finite at a rate of " << rate;
        EXPECT_LE(peak, 1.004f) << "rate " << rate;
    }
}

TEST(HostValues, AnyBlockSizeLeavesSoundFiniteAndBounded) {
    for (intptr_t frames : {intptr_t{-1}, intptr_t{0}, intptr_t{1}, intptr_t{3}, intptr_t{8192},
                            intptr_t{1} << 20, intptr_t{1} << 40}) {
        host::Plugin plugin = loadBuiltPlugin();
        ASSERT_TRUE(plugin);
        plugin.dispatch(vst::effSetBlockSize, 0, frames);
        const float peak = chordPeak(plugin, 4096);
        EXPECT_GT(peak, 0.0f) << "silent or not finite with a block size of " << frames;
        EXPECT_LE(peak, 1.004f) << "block size " << frames;
    }
}

TEST_F(PluginTest, ProgramNumbersOutsideTheFourChangeNothing) {
    plugin.setProgram(2);
    for (intptr_t index : {intptr_t{4}, intptr_t{-1}, intptr_t{1} << 32, -(intptr_t{1} << 40)}) {
        plugin.dispatch(vst::effSetProgram, 0, index);
        EXPECT_EQ(plugin.program(), 2) << index;
    }
    EXPECT_EQ(plugin.programName(), "Sample2");
}
