// Low sample rates, where the filters' cut-offs may lie above half the rate:
// every program still sounds, without DC, and falls silent after its tails.
#include <cmath>
#include <string>

#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;
// This is the index of the "LP filter" parameter, passed straight to setParameter and
// parameterDisplay.
constexpr int32_t kLowPass = 17;

struct RateCase {
    float rate;
    int32_t program;
    float lowPass;  // below 0: the program's own cut-off
};

std::string describe(const RateCase& c) {
    return std::to_string(static_cast<int>(c.rate)) + " Hz, program " + std::to_string(c.program) +
           (c.lowPass < 0 ? ", its own low-pass" : ", LP filter " + std::to_string(c.lowPass));
}

// The rate and block size are set before resume, so processing starts with the rate under test.
host::Plugin pluginAt(float rate) {
    host::Plugin plugin = loadBuiltPlugin();
    plugin.open();
    plugin.setSampleRate(rate);
    plugin.setBlockSize(512);
    plugin.resume();
    return plugin;
}

// Averages the half-open range [from, to). The divisor is to - from, so to must be greater than
// from.
double mean(const std::vector<float>& x, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from; i < to; ++i) sum += x[i];
    return sum / static_cast<double>(to - from);
}

}  // namespace

TEST(LowRates, EveryProgramSoundsWithoutDcAndFallsSilent) {
    std::vector<RateCase> cases;
    // Four rates, four programs and three cut-offs give 48 cases, each played on its own fresh
    // instance so that no tail carries over.
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f})
        for (int32_t program = 0; program < 4; ++program)
            for (float lowPass : {-1.0f, 0.0f, 1.0f}) cases.push_back({rate, program, lowPass});
    for (const RateCase& c : cases) {
        SCOPED_TRACE(describe(c));
        host::Plugin plugin = pluginAt(c.rate);
        plugin.setProgram(c.program);
        // Set after the program so that it overrides that program's cut-off; -1 skips the call and
        // leaves the cut-off alone.
        if (c.lowPass >= 0) plugin.setParameter(kLowPass, c.lowPass);
        const int64_t held = static_cast<int64_t>(c.rate);  // one second
        // Twelve seconds in all: at 8000 Hz the notes are released at frame 8000 and the render
        // ends at 96000.
        const int64_t frames = 12 * held;
        std::vector<TimedMidi> events;
        for (uint8_t note : {48, 60, 64, 67, 72}) {
            events.push_back({0, {kNoteOn, note, 100}});
            events.push_back({held, {kNoteOff, note, 0}});
        }
        const StereoAudio audio = renderThrough(plugin, events, frames, 512);

        for (const std::vector<float>* channel : {&audio.left, &audio.right}) {
            for (int64_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite((*channel)[i])) << i;
            // Only the held second counts here, as the silence after the tails would pull the
            // level down.
            const double rms = std::sqrt(energy(*channel, 0, held) / static_cast<double>(held));
            EXPECT_GT(rms, 1e-3);  // -60 dBFS
            EXPECT_LT(std::fabs(mean(*channel, 0, frames)), 1e-3);
        }
        // The last second has to be silent, which leaves ten seconds after the release for the
        // tails.
        EXPECT_LT(silentFrom(audio), frames - held);
    }
}

// The setting is shown as asked, even where it exceeds half the rate: 1.0 reads 10000 at 8000 Hz
// too. An instance at 44100 Hz supplies the expected answers.
TEST(LowRates, LowPassShowsTheFrequencyAskedFor) {
    host::Plugin usual = pluginAt(44100.0f);
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f}) {
        host::Plugin plugin = pluginAt(rate);
        for (float x : {1.0f, 0.6f, 0.45f, 0.3f}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, LP filter " + std::to_string(x));
            plugin.setParameter(kLowPass, x);
            usual.setParameter(kLowPass, x);
            EXPECT_EQ(plugin.parameterDisplay(kLowPass), usual.parameterDisplay(kLowPass));
            EXPECT_EQ(plugin.getParameter(kLowPass), usual.getParameter(kLowPass));
        }
    }
    // Pins one absolute value, since two instances that agree could still both be wrong.
    usual.setParameter(kLowPass, 1.0f);
    EXPECT_EQ(usual.parameterDisplay(kLowPass), "10000");
}
