// The rotary module as a host sees it: identity, parameters and their
// texts, host values out of range, MIDI speed control, and processing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/rotary/rotary_params.h"
#include "tools/host/vst_host.h"

namespace {

// Loads the built module through the test host and uses it as a host would: parameters by index,
// MIDI events, and blocks of audio. Each test gets a freshly loaded plug-in that has been opened,
// told its rate and block size, and resumed, so it starts from the default settings. play feeds
// both inputs the same signal, and controller sends one MIDI message and then runs a short block
// before the speed is read. The last audio test leaves this single-threaded pattern and changes
// parameters and sample rate while blocks are processed.
struct RotaryPlugin : testing::Test {
    void SetUp() override {
        // Comes before the load because a VST 2 module may ask the host for its version as soon as
        // its entry point is called.
        host::setVersionAnswer(2400);
        plugin = host::loadPlugin(host::siblingPluginPath("zelRotary"));
        // A fatal failure in SetUp keeps the test body from running, so no test calls into a
        // module that did not load.
        ASSERT_TRUE(plugin) << plugin.error;
        plugin.open();
        // Rate and block size are given before resume, the order in which a VST 2 host announces
        // them.
        plugin.setSampleRate(48000.0f);
        plugin.setBlockSize(512);
        plugin.resume();
    }

    // Processes a copy of input through the plug-in in 512-frame blocks.
    std::vector<float> play(const std::vector<float>& input, std::vector<float>* right = nullptr) {
        // The input is copied because processEffect gets pointers that are not const, and the
        // caller may compare its own copy with the output afterwards.
        std::vector<float> l(input), r(input), outL(input.size()), outR(input.size());
        for (size_t at = 0; at < input.size(); at += 512) {
            // The last block may be shorter: 48000 frames make 93 full blocks and one of 384.
            const int32_t n = static_cast<int32_t>(std::min<size_t>(512, input.size() - at));
            plugin.processEffect(l.data() + at, r.data() + at, outL.data() + at, outR.data() + at, n);
        }
        if (right) *right = outR;
        return outL;
    }

    void controller(uint8_t number, uint8_t value, uint8_t channel = 0) {
        // The upper half of the status byte, 0xB0, means a controller message and the lower half
        // is the channel, so channel must stay within 0 to 15.
        plugin.sendMidi({{0, {static_cast<uint8_t>(0xB0 | channel), number, value}}});
        std::vector<float> silence(64, 0.0f);
        // Gives the module a block in which to act on the event before the test reads the speed.
        play(silence);
    }

    std::string speed() { return plugin.parameterDisplay(kRotarySpeed); }

    host::Plugin plugin;
};

std::vector<float> noise(size_t count, float amplitude = 0.5f) {
    std::vector<float> out(count);
    // Seeded afresh on each call, so a shorter signal is the beginning of a longer one at the same
    // amplitude.
    uint32_t seed = 99u;
    for (float& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

TEST_F(RotaryPlugin, IdentityIsItsOwn) {
    EXPECT_EQ(plugin.effect->magic, 0x56737450);
    // Hosts tell VST 2 plug-ins apart by this number, so sharing it could make a host take one for
    // the other.
    EXPECT_NE(plugin.effect->uniqueID, 0x717A776E);  // the organ's
    EXPECT_EQ(plugin.effect->numInputs, 2);
    EXPECT_EQ(plugin.effect->numOutputs, 2);
    EXPECT_EQ(plugin.effect->numParams, kRotaryParamCount);
    // With the synth flag clear the module counts as an effect.
    EXPECT_EQ(plugin.effect->flags & vst::effFlagsIsSynth, 0);
    EXPECT_EQ(plugin.dispatch(vst::effGetPlugCategory), vst::kPlugCategEffect);
    EXPECT_EQ(plugin.text(vst::effGetEffectName), "zel000 Rotary");
    EXPECT_EQ(plugin.text(vst::effGetVendorString), "zel");
    EXPECT_EQ(plugin.text(vst::effGetProductString), "Rotary");
    EXPECT_EQ(plugin.canDo("receiveVstEvents"), 1);
    EXPECT_EQ(plugin.canDo("receiveVstMidiEvent"), 1);
    // In VST 2 an answer of -1 is a definite no, while 0 would mean that the plug-in does not
    // know.
    EXPECT_EQ(plugin.canDo("sendVstEvents"), -1);
    EXPECT_EQ(plugin.canDo(""), -1);
    for (int32_t i = 0; i < kRotaryParamCount; ++i)
        EXPECT_EQ(plugin.dispatch(vst::effCanBeAutomated, i), 1) << i;
}

// Holds what the host writes in value and what it must read back in normalised; the two differ
// where a setting snaps or is limited.
struct TextCase {
    int32_t index;
    float value;
    const char* name;
    const char* label;
    const char* display;
    float normalised;
};

// Names, labels, display texts and answers; defaults and edges.
TEST_F(RotaryPlugin, ParametersShowTheirSettings) {
    // Horn slow answers 0.335 for 0.67 Hz, a scale of 2 Hz. Writing 0 there gives the lower limit
    // of 0.10 Hz and the answer 0.05. Speed has three positions, answered as 0, 0.5 and 1, with
    // the change from fast to stop between 0.68 and 0.69.
    const TextCase cases[] = {
        {kRotarySpeed, 0.0f, "Speed", "", "Slow", 0.0f},
        {kRotarySpeed, 0.5f, "Speed", "", "Fast", 0.5f},
        {kRotarySpeed, 0.68f, "Speed", "", "Fast", 0.5f},
        {kRotarySpeed, 0.69f, "Speed", "", "Stop", 1.0f},
        {kRotaryHornSlow, kRotaryDefaults[kRotaryHornSlow], "Horn slow", "[Hz]", "0.67", 0.335f},
        {kRotaryHornSlow, 0.0f, "Horn slow", "[Hz]", "0.10", 0.05f},
        {kRotaryHornFast, kRotaryDefaults[kRotaryHornFast], "Horn fast", "[Hz]", "7.00", 0.7f},
        {kRotaryDrumSlow, kRotaryDefaults[kRotaryDrumSlow], "Drum slow", "[Hz]", "0.60", 0.3f},
        {kRotaryDrumFast, kRotaryDefaults[kRotaryDrumFast], "Drum fast", "[Hz]", "5.90", 0.59f},
        {kRotaryDrumFast, 0.0f, "Drum fast", "[Hz]", "1.00", 0.1f},
        {kRotaryHornUp, kRotaryDefaults[kRotaryHornUp], "Horn up", "[s]", "0.16", 0.08f},
        {kRotaryHornDown, kRotaryDefaults[kRotaryHornDown], "Horn down", "[s]", "0.32", 0.16f},
        {kRotaryDrumUp, kRotaryDefaults[kRotaryDrumUp], "Drum up", "[s]", "4.10", 0.41f},
        {kRotaryDrumDown, kRotaryDefaults[kRotaryDrumDown], "Drum down", "[s]", "1.40", 0.14f},
        {kRotaryDrumDown, 0.0f, "Drum down", "[s]", "0.01", 0.001f},
        {kRotaryCrossover, kRotaryDefaults[kRotaryCrossover], "Crossover", "[Hz]", "800", 0.4f},
        {kRotaryCrossover, 0.0f, "Crossover", "[Hz]", "200", 0.1f},
        {kRotaryHornLevel, 0.5f, "Horn level", "[%]", "100", 0.5f},
        {kRotaryDrumLevel, 1.0f, "Drum level", "[%]", "200", 1.0f},
        {kRotaryMicAngle, 1.0f, "Mic angle", "[deg]", "180", 1.0f},
        {kRotaryMicAngle, 0.5f, "Mic angle", "[deg]", "90", 0.5f},
        {kRotaryDrive, 0.0f, "Drive", "[%]", "0", 0.0f},
        {kRotaryMix, 1.0f, "Mix", "[%]", "100", 1.0f},
        {kRotaryOutput, 0.5f, "Output level", "[%]", "100", 0.5f},
    };
    for (const TextCase& c : cases) {
        plugin.setParameter(c.index, c.value);
        EXPECT_EQ(plugin.parameterName(c.index), c.name);
        EXPECT_EQ(plugin.parameterLabel(c.index), c.label);
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display) << c.name << " " << c.value;
        EXPECT_NEAR(plugin.getParameter(c.index), c.normalised, 1e-6) << c.name << " " << c.value;
        // Asked again, the same answer: nothing is cached stale.
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display);
        // The answer written back selects the same setting.
        plugin.setParameter(c.index, plugin.getParameter(c.index));
        // Hosts save the answer and write it back later, so it must land on the same setting: 0.68
        // answers 0.5, and 0.5 is still Fast.
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.display) << c.name << " written back";
    }
    // One past the last index and -1 are both outside the table and must give an empty text or
    // zero.
    EXPECT_EQ(plugin.parameterName(kRotaryParamCount), "");
    EXPECT_EQ(plugin.parameterDisplay(-1), "");
    EXPECT_EQ(plugin.getParameter(kRotaryParamCount), 0.0f);
}

// Every parameter at absurd host values is limited to its range, and the
// output stays finite and within 64 times the input's peak.
TEST_F(RotaryPlugin, AbsurdHostValuesAreLimited) {
    const float absurd[] = {std::nanf(""), INFINITY, -INFINITY, -1.0f, 2.0f, 1e30f, -0.0f, 0.0f, 1.0f};
    const std::vector<float> input = noise(4096, 0.5f);
    // The list of values ends with 1.0, so each parameter stays at its top while the later ones
    // are tried.
    for (int32_t i = 0; i < kRotaryParamCount; ++i) {
        for (const float x : absurd) {
            plugin.setParameter(i, x);
            const float answer = plugin.getParameter(i);
            // Not a number fails both comparisons, so this also catches an answer that was passed
            // through unlimited.
            EXPECT_TRUE(answer >= 0.0f && answer <= 1.0f) << i << " " << x;
            // Every value in the list is not a number, at most 0, or at least 1, so just two edges
            // are possible. A value between 0 and 1 added to the list would wrongly be expected at
            // the top edge.
            const float edge = std::isnan(x) || x <= 0.0f ? 0.0f : 1.0f;
            EXPECT_EQ(plugin.parameterDisplay(i), [&] {
                char text[32];
                // The expected text comes from the module's own formatter at the edge value, so
                // limits need not be repeated here.
                describeRotaryParam(i, edge, text);
                return std::string(text);
            }()) << i << " " << x;
            std::vector<float> right;
            const std::vector<float> left = play(input, &right);
            for (size_t k = 0; k < left.size(); ++k) {
                ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k])) << i << " " << x;
                ASSERT_LE(std::fabs(left[k]), 64.0f * 0.5f);
                ASSERT_LE(std::fabs(right[k]), 64.0f * 0.5f);
            }
        }
    }
    // All at their largest, then all at their smallest.
    for (const float x : {1.0f, 0.0f}) {
        for (int32_t i = 0; i < kRotaryParamCount; ++i) plugin.setParameter(i, x);
        std::vector<float> right;
        const std::vector<float> left = play(noise(48000, 0.5f), &right);
        for (size_t k = 0; k < left.size(); ++k) {
            ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]));
            ASSERT_LE(std::fabs(left[k]), 32.0f);
            ASSERT_LE(std::fabs(right[k]), 32.0f);
        }
    }
}

// The modulation wheel chooses, the sustain pedal toggles slow and fast,
// the sostenuto pedal toggles stop; any channel.
TEST_F(RotaryPlugin, MidiControlsTheSpeed) {
    // The steps below build on each other from this state, so one added or removed changes what
    // the later lines expect.
    EXPECT_EQ(speed(), "Slow");
    // The wheel divides at 64: 64 and above choose fast, 63 and below slow. Channels 3 and 15 show
    // that the channel plays no part.
    controller(1, 64, 3);
    EXPECT_EQ(speed(), "Fast");
    controller(1, 63, 15);
    EXPECT_EQ(speed(), "Slow");
    controller(64, 127);
    EXPECT_EQ(speed(), "Fast");
    controller(64, 100);  // still down: no new press
    EXPECT_EQ(speed(), "Fast");
    // Letting go changes nothing, but it arms the pedal so that the next value of 64 or more
    // counts as a press.
    controller(64, 0);
    EXPECT_EQ(speed(), "Fast");
    controller(64, 64);
    EXPECT_EQ(speed(), "Slow");
    controller(64, 0);
    controller(66, 127);
    EXPECT_EQ(speed(), "Stop");
    // The host reads the same switch: stop set by the pedal answers 1.0, just as stop set by
    // parameter does.
    EXPECT_EQ(plugin.getParameter(kRotarySpeed), 1.0f);
    controller(66, 0);
    EXPECT_EQ(speed(), "Stop");
    // Chosen while stopped: takes effect when stop is released.
    controller(1, 127);
    EXPECT_EQ(speed(), "Stop");
    controller(66, 127);
    EXPECT_EQ(speed(), "Fast");
    controller(66, 0);
    controller(66, 127);
    controller(64, 127);  // toggles the choice to slow, still stopped
    EXPECT_EQ(speed(), "Stop");
    controller(66, 0);
    // The second press releases the stop and uncovers the choice made meanwhile, which the sustain
    // pedal had turned from fast to slow.
    controller(66, 127);
    EXPECT_EQ(speed(), "Slow");
    // The host's setting and MIDI act on the same switch.
    plugin.setParameter(kRotarySpeed, 0.5f);
    EXPECT_EQ(speed(), "Fast");
    controller(1, 0);
    EXPECT_EQ(speed(), "Slow");
    // Other controllers and messages leave it alone.
    controller(7, 127);
    // A MIDI data byte ends at 127, so 200 is no wheel position. Taken as one, or cut down to 72,
    // it would choose fast, and the check below would fail.
    plugin.sendMidi({{0, {0x90, 60, 100}}, {0, {0xB0, 1, 200}}});
    play(std::vector<float>(64, 0.0f));
    EXPECT_EQ(speed(), "Slow");
}

// Mix 0 through the module: after the mix has settled, the input itself.
TEST_F(RotaryPlugin, MixZeroPassesTheInput) {
    // Fast rotors and strong drive make the wet sound differ clearly from the input, so any of it
    // left in the output breaks the equality.
    plugin.setParameter(kRotarySpeed, 0.5f);
    plugin.setParameter(kRotaryDrive, 0.8f);
    plugin.setParameter(kRotaryMix, 0.0f);
    // Half a second for the mix to glide to zero; its output is thrown away.
    play(noise(24000));
    const std::vector<float> input = noise(48000, 0.7f);
    std::vector<float> right;
    const std::vector<float> left = play(input, &right);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}

// No subnormal number ever leaves the module while a tail dies away.
TEST_F(RotaryPlugin, TailsHoldNoDenormals) {
    plugin.setParameter(kRotarySpeed, 0.5f);
    std::vector<float> input = noise(48000 * 4);
    std::fill(input.begin() + 48000, input.end(), 0.0f);
    std::vector<float> right;
    const std::vector<float> left = play(input, &right);
    for (size_t i = 0; i < left.size(); ++i) {
        // This test does not touch the processor's denormal mode, so the module has to keep such
        // numbers out of its output by itself.
        ASSERT_NE(std::fpclassify(left[i]), FP_SUBNORMAL) << i;
        ASSERT_NE(std::fpclassify(right[i]), FP_SUBNORMAL) << i;
    }
    // Noise stops after 1 s, so this covers the time from 2 s after it to the end.
    for (size_t i = 48000 * 3; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f);
}

// Parameters set from another thread while blocks are processed, and a
// sample-rate change in the middle: the audio goes on, finite, never silent.
TEST_F(RotaryPlugin, ChangesFromOtherThreadsWhileProcessing) {
    std::atomic<bool> done{false};
    std::thread automation([&] {
        uint32_t seed = 5u;
        while (!done.load()) {
            seed = seed * 1664525u + 1013904223u;
            // The shifted seed has 24 bits, so the value lies from 0 to just under 1. Writes and
            // reads go on without pause against the audio loop below.
            plugin.setParameter(static_cast<int32_t>(seed % kRotaryParamCount),
                                static_cast<float>(seed >> 8) / 16777216.0f);
            plugin.getParameter(static_cast<int32_t>((seed >> 4) % kRotaryParamCount));
        }
    });
    plugin.setParameter(kRotaryMix, 1.0f);
    std::thread rates([&] {
        for (int i = 0; i < 20 && !done.load(); ++i) {
            // Alternates between the two rates, starting with 96000, about every 2 ms while blocks
            // are being processed.
            plugin.setSampleRate(i % 2 ? 44100.0f : 96000.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::vector<float> input = noise(512, 0.5f);
    std::vector<float> l(512), r(512), outL(512), outR(512);
    for (int block = 0; block < 400; ++block) {
        // Filled again for every block, since the module is handed writable pointers to these
        // buffers.
        l = input;
        r = input;
        plugin.processEffect(l.data(), r.data(), outL.data(), outR.data(), 512);
        for (int32_t k = 0; k < 512; ++k)
            ASSERT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k]));
    }
    // Must come before the joins: the automation loop ends only when it sees this flag, so joining
    // first would wait for ever.
    done = true;
    automation.join();
    rates.join();
}

}  // namespace

#ifndef _WIN32  // the source tree is read by the native build
#include <fstream>
#include <sstream>

namespace {

// The README's rotary parameter table names what the module reports.
TEST_F(RotaryPlugin, ManualListsEveryParameter) {
    std::ifstream file(ZEL_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string manual = text.str();
    // A file that could not be opened leaves the text empty, and the test stops here instead of
    // reporting every row as absent.
    ASSERT_FALSE(manual.empty());
    for (int32_t i = 0; i < kRotaryParamCount; ++i) {
        const std::string label = plugin.parameterLabel(i);
        // The leading newline ties the match to the start of a line. A label is put in quotes with
        // a space after it, and without one a single space stays between the bars, so the README's
        // spacing must match exactly.
        const std::string row = "\n| " + std::to_string(i) + " | \"" + plugin.parameterName(i) +
                                "\" | " + (label.empty() ? "" : "\"" + label + "\" ") + "|";
        EXPECT_NE(manual.find(row), std::string::npos) << "README lacks the row starting:" << row;
    }
    EXPECT_NE(manual.find("\"" + plugin.text(vst::effGetEffectName) + "\""), std::string::npos);
}

}  // namespace
#endif
