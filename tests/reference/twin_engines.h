// Two engines built alike, fed the same script of MIDI, parameter, program
// and sample-rate changes: one renders with the engine's renderBlock, the
// other with the plain sample-by-sample reference. Changes are applied the
// way the shell applies them, between stretches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/param_id.h"
#include "shell/parameters.h"
#include "tests/reference/reference.h"

// Selects which fields of a Change carry meaning and which branch of EngineBox::apply runs.
enum class ChangeKind { Midi, Parameter, Program, SampleRate };

// One timed entry of the script. The helpers below fill the fields their kind uses and zero the
// rest, so a single struct serves all four kinds.
struct Change {
    int64_t time;  // absolute sample
    ChangeKind kind;
    uint8_t status, data1, data2;  // Midi
    int32_t index;                 // Parameter, Program, SampleRate (Hz)
    float value;                   // Parameter
};

// The channel goes into the low four bits of the status byte, so channel 2 gives 0x92. It must
// stay within 0 to 15, or it would alter the message type in the high bits.
inline Change noteOn(int64_t t, int note, int velocity, int channel = 0) {
    return {t,
            ChangeKind::Midi,
            static_cast<uint8_t>(0x90 | channel),
            static_cast<uint8_t>(note),
            static_cast<uint8_t>(velocity),
            0,
            0.0f};
}
inline Change noteOff(int64_t t, int note, int channel = 0) {
    return {t,
            ChangeKind::Midi,
            static_cast<uint8_t>(0x80 | channel),
            static_cast<uint8_t>(note),
            0,
            0,
            0.0f};
}
inline Change controller(int64_t t, int number, int value) {
    return {
        t,   ChangeKind::Midi, 0xB0, static_cast<uint8_t>(number), static_cast<uint8_t>(value), 0,
        0.0f};
}
inline Change parameter(int64_t t, ParamId id, float value) {
    return {t, ChangeKind::Parameter, 0, 0, 0, paramIndex(id), value};
}
inline Change program(int64_t t, int index) {
    return {t, ChangeKind::Program, 0, 0, 0, index, 0.0f};
}
inline Change sampleRate(int64_t t, int rate) {
    return {t, ChangeKind::SampleRate, 0, 0, 0, rate, 0.0f};
}

// Holds one engine from construction to destruction. Copying is disabled because the destructor
// calls destroyEngine, which a copy would run a second time on the same members.
struct EngineBox {
    OrganEngine engine{};

    EngineBox(float rate, int32_t blockSize) {
        // Starting values for constructEngine; setRate then replaces both with the rate and block
        // size the test asked for.
        engine.sampleRate = 44100.0f;
        engine.blockSize = 1024;
        for (ChannelState& c : engine.channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        constructEngine(engine);
        setRate(rate, blockSize);
    }
    ~EngineBox() { destroyEngine(engine); }
    EngineBox(const EngineBox&) = delete;
    EngineBox& operator=(const EngineBox&) = delete;

    void setRate(float rate, int32_t blockSize) {
        // Stored as well as passed on, because a later program change prepares again from these
        // fields and renderTwins reads blockSize to limit its stretches.
        engine.sampleRate = rate;
        engine.blockSize = blockSize;
        prepare(engine, rate, blockSize);
    }

    void apply(const Change& c) {
        switch (c.kind) {
        case ChangeKind::Midi:
            // Takes the whole status byte, channel included, while handleMidiMessage below gets
            // only the type: 0x92 arrives there as 0x90.
            applyChannelMessage(engine, c.status, c.data1, c.data2);
            if ((c.status & 0xF0) != 0)
                handleMidiMessage(engine, c.status & 0xF0, c.data1, c.data2);
            break;
        case ChangeKind::Parameter:
            applyParameter(engine, c.index, c.value);
            break;
        case ChangeKind::Program:
            // The index is used as given, so a script must name an existing program. The engine is
            // then prepared again at its current rate and block size.
            loadProgram(engine, engine.dsp->programs[c.index]);
            prepare(engine, engine.sampleRate, engine.blockSize);
            break;
        case ChangeKind::SampleRate:
            setRate(static_cast<float>(c.index), engine.blockSize);
            break;
        }
    }
};

// The two counters count each channel separately, so one frame can add 2, whereas firstDifference
// and longestSilence are measured in frames.
struct TwinResult {
    double maxDifference = 0.0;
    int64_t differingSamples = 0;  // samples not bit-identical
    int64_t soundingSamples = 0;   // samples where the reference is not 0
    int64_t firstDifference = -1;
    int64_t longestSilence = 0;  // longest run of exact zeros from the reference
};

// Renders `frames` samples with the changes applied at their times, in
// stretches of at most `stretch` samples (cycling through `stretches` when
// given, as hosts hand blocks of changing size).
inline TwinResult renderTwins(EngineBox& fast, EngineBox& slow, std::vector<Change> changes,
                              int64_t frames, std::vector<int32_t> stretches) {
    // The stable sort keeps changes with equal times in script order, for example a parameter set
    // just before a note at the same sample.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    TwinResult result;
    std::vector<float> buffers[4];
    size_t next = 0, pick = 0;
    int64_t silence = 0;
    for (int64_t t = 0; t < frames;) {
        while (next < changes.size() && changes[next].time <= t) {
            fast.apply(changes[next]);
            slow.apply(changes[next]);
            ++next;
        }
        // Lengths of 64 and 100 give 64, 100, 64 and so on. The list must not be empty and its
        // lengths must be positive, or the loop could not advance.
        int64_t end = std::min<int64_t>(frames, t + stretches[pick++ % stretches.size()]);
        end = std::min<int64_t>(end, t + fast.engine.blockSize);
        // Ends the stretch where the next change falls due: at t = 0 with a length of 512 and a
        // change at 100, samples 0 to 99 are rendered first. The t + 1 bound guarantees progress.
        if (next < changes.size())
            end = std::min<int64_t>(end, std::max<int64_t>(changes[next].time, t + 1));
        const int32_t n = static_cast<int32_t>(end - t);
        // The reference overwrites both of its buffers completely, so a sample renderBlock fails
        // to write keeps 99 and shows up as a large difference.
        for (std::vector<float>& b : buffers) b.assign(static_cast<size_t>(n), 99.0f);
        float* a[2] = {buffers[0].data(), buffers[1].data()};
        float* b[2] = {buffers[2].data(), buffers[3].data()};
        renderBlock(fast.engine, a, n);
        referenceRenderBlock(slow.engine, b, n);
        for (int32_t i = 0; i < n; ++i) {
            // Both channels must be zero for the run to grow, and it carries on across stretch
            // boundaries.
            silence = (b[0][i] == 0.0f && b[1][i] == 0.0f) ? silence + 1 : 0;
            result.longestSilence = std::max(result.longestSilence, silence);
            for (int ch = 0; ch < 2; ++ch) {
                const float x = a[ch][i], y = b[ch][i];
                if (y != 0.0f) ++result.soundingSamples;
                // Compares by value: 0 and -0 count as equal, while a NaN on either side counts as
                // a difference.
                if (x == y) continue;
                ++result.differingSamples;
                if (result.firstDifference < 0) result.firstDifference = t + i;
                const double d = std::fabs(static_cast<double>(x) - static_cast<double>(y));
                // std::max would drop a NaN passed as its second argument, so it is recorded as
                // infinity, which no later difference can lower.
                result.maxDifference = std::isnan(d) ? INFINITY : std::max(result.maxDifference, d);
            }
        }
        t = end;
    }
    return result;
}

// The state that no change in the way sums are formed may touch.
inline void expectSameVoiceState(const DspState& a, const DspState& b) {
    // ASSERT_EQ leaves this function at the first mismatch, and the streamed index tells which
    // wheel, key or slot it was.
    for (int w = 0; w < kWheelCount; ++w)
        ASSERT_EQ(a.wheels[w].position, b.wheels[w].position) << w;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyVoice& x = a.keys[k];
        const KeyVoice& y = b.keys[k];
        ASSERT_EQ(x.state, y.state) << k;
        ASSERT_EQ(x.sampleCounter, y.sampleCounter) << k;
        ASSERT_EQ(x.velocity, y.velocity) << k;
        for (int e = 0; e < 2; ++e) {
            ASSERT_EQ(x.levels[e], y.levels[e]) << k << " envelope " << e;
            ASSERT_EQ(x.releaseLevels[e], y.releaseLevels[e]) << k << " envelope " << e;
        }
        // The reference stores a slot's envelope here while the key is held and hands it back
        // through releaseLevels, so a released key keeps its last held value.
        for (int d = 0; d < kDrawbarCount; ++d)
            ASSERT_EQ(a.drawbarEnvelopeValues[k][d], b.drawbarEnvelopeValues[k][d])
                << k << " slot " << d;
    }
    ASSERT_EQ(a.percussionOwner, b.percussionOwner);
    // What moves whatever the signal: phases, scan positions, write indices.
    ASSERT_EQ(a.tremoloReader.position, b.tremoloReader.position);
    ASSERT_EQ(a.sweepReader.position, b.sweepReader.position);
    ASSERT_EQ(a.flanger.phase, b.flanger.phase);
    ASSERT_EQ(a.flanger.writeIndex, b.flanger.writeIndex);
    ASSERT_EQ(a.chorus.scanPosition, b.chorus.scanPosition);
    ASSERT_EQ(a.chorus.writeIndex, b.chorus.writeIndex);
    // Only the index is compared, since levelSum is built from the signal and may shift with
    // rounding in the voice sum.
    ASSERT_EQ(a.age.writeIndex, b.age.writeIndex);
    ASSERT_EQ(a.echo.writeIndex, b.echo.writeIndex);
}
