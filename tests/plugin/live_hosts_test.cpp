// How hosts built on frameworks use the parameters: they read a value back
// after setting it, set only when the read-back differs, and show the text
// of what they just set. Each answer must be the one just set.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

constexpr int32_t kParams = 28;
constexpr int32_t kBlock = 256;

// Two host values per parameter that give different settings and sounds.
struct Toggle {
    float low;
    float high;
};

Toggle toggleFor(int32_t index) {
    switch (index) {
    case 9: case 11: case 14: return {0.0f, 1.0f};
    case 13: return {0.1f, 0.5f};
    case 17: return {0.2f, 0.6f};
    case 19: return {0.05f, 0.4f};
    default: return {0.1f, 0.9f};
    }
}

// A host that sets a parameter only when its read-back differs, as hosts on
// a widely used plug-in framework do.
void setWhenDifferent(const host::Plugin& plugin, int32_t index, float x) {
    if (plugin.getParameter(index) != x) plugin.setParameter(index, x);
}

std::vector<float> render(const host::Plugin& plugin) {
    std::vector<float> left(kBlock), right(kBlock);
    plugin.process(left.data(), right.data(), kBlock);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

void hold(const host::Plugin& plugin) {
    plugin.resume();
    plugin.sendMidi({{0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {0, {0x90, 67, 80}}});
}

}  // namespace

TEST(LiveHosts, SetThenReadAndSetThenTextAnswerTheValueJustSet) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    host::Plugin reference = loadBuiltPlugin();  // the same values, each read once, fresh
    ASSERT_TRUE(reference);
    for (int32_t i = 0; i < kParams; ++i) {
        const Toggle t = toggleFor(i);
        for (float x : {t.high, t.low, t.high, t.low}) {
            reference.setParameter(i, x);
            const float expected = reference.getParameter(i);
            const std::string expectedText = reference.parameterDisplay(i);
            plugin.setParameter(i, x);
            EXPECT_EQ(plugin.getParameter(i), expected) << i << " at " << x;
            plugin.setParameter(i, x);
            EXPECT_EQ(plugin.parameterDisplay(i), expectedText) << i << " at " << x;
            // And again: no answer is consumed by the one before it.
            EXPECT_EQ(plugin.getParameter(i), expected) << i << " at " << x;
            EXPECT_EQ(plugin.parameterDisplay(i), expectedText) << i << " at " << x;
        }
    }
}

TEST(LiveHosts, VolumeSetReadsBackAtOnce) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.setParameter(paramIndex(ParamId::Volume), 0.1f);
    EXPECT_FLOAT_EQ(plugin.getParameter(paramIndex(ParamId::Volume)), 0.1f);
    EXPECT_EQ(plugin.parameterDisplay(paramIndex(ParamId::Volume)), "30");
}

// Every toggle of every parameter reaches the sound: a host that sets only
// on a differing read-back renders what a host setting every time renders.
TEST(LiveHosts, HostSettingOnlyOnDifferenceHearsEveryChange) {
    host::Plugin framework = loadBuiltPlugin();
    ASSERT_TRUE(framework);
    host::Plugin plain = loadBuiltPlugin();
    ASSERT_TRUE(plain);
    hold(framework);
    hold(plain);
    for (int32_t i = 0; i < kParams; ++i) {
        const Toggle t = toggleFor(i);
        for (float x : {t.high, t.low, t.high, t.low}) {
            setWhenDifferent(framework, i, x);
            plain.setParameter(i, x);
            ASSERT_EQ(render(framework), render(plain)) << i << " at " << x;
        }
    }
}

TEST(LiveHosts, DrawbarTurnedUpASecondTimeSounds) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    for (int32_t d = 0; d < 9; ++d) plugin.setParameter(d, 0.0f);
    hold(plugin);
    auto loudness = [&plugin] {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k)
            for (float v : render(plugin)) sum += std::fabs(v);
        return sum;
    };
    for (int round = 0; round < 3; ++round) {
        setWhenDifferent(plugin, 2, 0.0f);
        for (int k = 0; k < 40; ++k) loudness();  // the release and the echo die away
        EXPECT_LT(loudness(), 1e-3) << round;
        setWhenDifferent(plugin, 2, 1.0f);
        EXPECT_GT(loudness(), 1.0) << round;
    }
}

// Changes made on another thread while audio runs take effect from the first
// sample of the next block, exactly as the same changes made on the audio
// thread between blocks: the wave knobs' tables built aside, the mailbox's
// parameters and programs.
TEST(LiveHosts, ChangesFromAnotherThreadSoundAsChangesInPlace) {
    host::Plugin aside = loadBuiltPlugin();
    ASSERT_TRUE(aside);
    host::Plugin inPlace = loadBuiltPlugin();
    ASSERT_TRUE(inPlace);
    hold(aside);
    hold(inPlace);
    ASSERT_EQ(render(aside), render(inPlace));  // both now know their audio thread
    constexpr int32_t kProgram = kParamCount;
    struct Change {
        int32_t index;  // kProgram: a program
        float x;
    };
    const int32_t wave = paramIndex(ParamId::WaveType), p0 = paramIndex(ParamId::WaveParam0),
                  p1 = paramIndex(ParamId::WaveParam1), volume = paramIndex(ParamId::Volume),
                  drawbar8 = paramIndex(ParamId::Drawbar8);
    const std::vector<std::vector<Change>> steps = {
        {{wave, 0.5f}},
        {{p0, 0.3f}, {p1, 0.45f}},
        {{wave, 1.0f}, {volume, 0.2f}},
        {{kProgram, 2}},
        {{p0, 0.9f}},
        {{kProgram, 1}, {p1, 0.2f}, {drawbar8, 0.0f}},
        {{wave, 0.0f}, {kProgram, 3}},
        {{p0, 0.1f}}};
    auto apply = [](const host::Plugin& p, const std::vector<Change>& changes) {
        for (const Change& c : changes) {
            if (c.index == kProgram)
                p.setProgram(static_cast<int32_t>(c.x));
            else
                p.setParameter(c.index, c.x);
        }
    };
    for (const std::vector<Change>& step : steps) {
        std::thread other([&] { apply(aside, step); });
        other.join();
        apply(inPlace, step);
        for (int b = 0; b < 4; ++b) ASSERT_EQ(render(aside), render(inPlace));
        for (int32_t i = 0; i < kParams; ++i) {
            EXPECT_EQ(aside.getParameter(i), inPlace.getParameter(i)) << i;
            EXPECT_EQ(aside.parameterDisplay(i), inPlace.parameterDisplay(i)) << i;
        }
        hold(aside);  // a program change stopped the chord
        hold(inPlace);
    }
}
