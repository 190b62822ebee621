// Knobs moved while the organ sounds: the filters go on from where they are
// and the echo keeps its repeats, so a move is heard as a change of tone,
// never as a click or a cut.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

// Renders the same events through two instances set up alike, one left alone and one whose
// parameters are set between blocks, and compares the two by step size, energy or exact equality.
// pluginAt prepares an instance on a given program, and renderWith calls a hook before each block,
// so every change falls on a block boundary. The exact comparisons rely on two fresh instances
// giving identical samples for identical calls.
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80;
constexpr int32_t kHighPass = 16, kLowPass = 17, kEchoLevel = 23, kEchoTime = 24, kAge = 25;
// Equals numParams in the effect record. The resend test loops up to it, so a parameter added to
// the plug-in is left out there until this number grows too.
constexpr int32_t kParameterCount = 28;
// Also the time grid of every knob move: at 48000 one block lasts about 10.7 ms.
constexpr int32_t kBlock = 512;
constexpr float kRate = 48000.0f;

// The program is chosen last, so a test that sets parameters on the returned instance does so on
// top of that program's values.
host::Plugin pluginAt(float rate, int32_t program) {
    host::Plugin plugin = loadBuiltPlugin();
    plugin.open();
    plugin.setSampleRate(rate);
    plugin.setBlockSize(kBlock);
    plugin.resume();
    plugin.setProgram(program);
    return plugin;
}

// Renders block by block; beforeBlock runs between blocks with the index of
// the block about to be rendered.
StereoAudio renderWith(const host::Plugin& plugin, const std::vector<TimedMidi>& events,
                       int64_t frames, const std::function<void(int64_t)>& beforeBlock) {
    StereoAudio audio;
    audio.left.assign(static_cast<size_t>(frames), 0.0f);
    audio.right.assign(static_cast<size_t>(frames), 0.0f);
    size_t next = 0;
    for (int64_t start = 0, block = 0; start < frames; start += kBlock, ++block) {
        // The last block may be shorter: 48000 frames make 93 full blocks and one of 384.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - start));
        // The hook comes before the block's events and audio, so a value set in it applies from
        // the block's first frame. Passing nullptr gives an empty function, which is skipped.
        if (beforeBlock) beforeBlock(block);
        std::vector<host::MidiMessage> messages;
        while (next < events.size() && events[next].time < start + n) {
            const TimedMidi& e = events[next++];
            messages.push_back(
                {static_cast<int32_t>(e.time - start), {e.bytes[0], e.bytes[1], e.bytes[2]}});
        }
        plugin.sendMidi(messages);
        plugin.process(audio.left.data() + start, audio.right.data() + start, n);
    }
    return audio;
}

std::vector<TimedMidi> chord(int64_t releaseAt) {
    std::vector<TimedMidi> events;
    for (uint8_t note : {55, 60, 64, 67}) {
        events.push_back({0, {kNoteOn, note, 100}});
        if (releaseAt >= 0) events.push_back({releaseAt, {kNoteOff, note, 0}});
    }
    return events;
}

// A click is a jump between neighbouring samples, so it shows as a step larger than the waveform
// makes by itself. The loop starts at from + 1 and never reads before from; a range of fewer than
// two samples gives 0.
float largestStep(const std::vector<float>& x, int64_t from, int64_t to) {
    float largest = 0.0f;
    for (int64_t i = from + 1; i < to; ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    return largest;
}

// The value a is both the steady setting of the untouched instance and the one the moved instance
// starts from.
struct Toggle {
    int32_t parameter;
    float a, b;
};

std::string describe(int32_t program, const Toggle& t) {
    return "program " + std::to_string(program) + ", parameter " + std::to_string(t.parameter) +
           " " + std::to_string(t.a) + " <-> " + std::to_string(t.b);
}

}  // namespace

TEST(KnobMoves, FilterMovedEveryBlockDoesNotClick) {
    const Toggle toggles[] = {{kLowPass, 0.50f, 0.52f}, {kLowPass, 0.20f, 0.22f},
                              {kHighPass, 0.50f, 0.52f}, {kHighPass, 0.10f, 0.12f}};
    const int64_t frames = static_cast<int64_t>(kRate);  // one second, all of it held
    const int64_t from = frames / 4;                     // past the attack
    for (int32_t program = 0; program < 4; ++program) {
        for (const Toggle& t : toggles) {
            SCOPED_TRACE(describe(program, t));
            host::Plugin still = pluginAt(kRate, program), moved = pluginAt(kRate, program);
            still.setParameter(t.parameter, t.a);
            moved.setParameter(t.parameter, t.a);
            // A release time of -1 sends no note-off, so no release changes the level inside the
            // measured range.
            const StereoAudio steady = renderWith(still, chord(-1), frames, nullptr);
            const StereoAudio toggled = renderWith(moved, chord(-1), frames, [&](int64_t block) {
                // Even blocks set a, which is already in place at block 0, so the first real move
                // comes at block 1.
                moved.setParameter(t.parameter, block % 2 == 0 ? t.a : t.b);
            });
            // The limit is taken from the steady rendering because the natural step depends on the
            // program and the filter setting. With an own step of 0.02, the moved rendering may
            // reach 0.03.
            const float own = largestStep(steady.left, from, frames);
            ASSERT_GT(own, 0.0f);
            EXPECT_LE(largestStep(toggled.left, from, frames), 1.5f * own);
            EXPECT_LE(largestStep(toggled.right, from, frames),
                      1.5f * largestStep(steady.right, from, frames));
        }
    }
}

TEST(KnobMoves, EchoMoveKeepsTheRepeatsRinging) {
    const int64_t release = static_cast<int64_t>(kRate) / 2;
    // Whole-block division rounds down: (24000 + 2400) / 512 gives block 51, which starts at frame
    // 26112, about 44 ms after the release time. The hook can only act on such a boundary, so the
    // energies are measured from there.
    const int64_t moveBlock = (release + static_cast<int64_t>(kRate) / 20) / kBlock;  // 50 ms on
    const int64_t moveAt = moveBlock * kBlock;
    const int64_t window = static_cast<int64_t>(kRate * 0.3f);
    const int64_t frames = moveAt + window;
    for (int32_t program = 0; program < 4; ++program) {
        for (int32_t parameter : {kEchoLevel, kEchoTime}) {
            for (float delta : {0.01f, -0.01f}) {
                SCOPED_TRACE("program " + std::to_string(program) + ", parameter " +
                             std::to_string(parameter) + " by " + std::to_string(delta));
                host::Plugin still = pluginAt(kRate, program), moved = pluginAt(kRate, program);
                const StereoAudio untouched = renderWith(still, chord(release), frames, nullptr);
                const auto move = [&](int64_t block) {
                    if (block == moveBlock)
                        moved.setParameter(parameter, moved.getParameter(parameter) + delta);
                };
                const StereoAudio tail = renderWith(moved, chord(release), frames, move);
                const double kept = energy(tail.left, moveAt, frames);
                const double whole = energy(untouched.left, moveAt, frames);
                ASSERT_GT(whole, 0.0);
                // One-sided, since a move may also make the tail louder. An echo emptied by the
                // move would lose its pending repeats and fall below the 80 percent.
                EXPECT_GE(kept, 0.8 * whole) << kept / whole;
            }
        }
    }
}

// A host that sends its automation again at every block, unchanged. Both
// instances get the host's values once before the chord; one of them gets
// them again between every two blocks.
TEST(KnobMoves, SendingEveryValueAgainLeavesTheOutputAlone) {
    const int64_t frames = static_cast<int64_t>(kRate);
    const int64_t release = frames / 2;
    for (int32_t program = 0; program < 4; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        host::Plugin still = pluginAt(kRate, program), resent = pluginAt(kRate, program);
        float values[kParameterCount];
        for (int32_t i = 0; i < kParameterCount; ++i) {
            values[i] = resent.getParameter(i);
            // The untouched instance gets the values too, so any difference between a program's
            // own setting and the same value sent back through setParameter is in both renderings.
            still.setParameter(i, values[i]);
            resent.setParameter(i, values[i]);
        }
        const StereoAudio untouched = renderWith(still, chord(release), frames, nullptr);
        const StereoAudio again = renderWith(resent, chord(release), frames, [&](int64_t block) {
            if (block == 0) return;
            for (int32_t i = 0; i < kParameterCount; ++i) resent.setParameter(i, values[i]);
        });
        // The part after the release must still sound, or the comparison would say nothing about
        // the tail.
        ASSERT_GT(energy(untouched.left, release, frames), 0.0);
        for (int64_t i = 0; i < frames; ++i) {
            // Exact equality, not closeness: even a tiny disturbance of a filter or echo state by
            // an unchanged value fails, and the first differing frame is named.
            ASSERT_EQ(again.left[i], untouched.left[i]) << i;
            ASSERT_EQ(again.right[i], untouched.right[i]) << i;
        }
    }
}

TEST(KnobMoves, FilterMovesInSilenceKeepExactSilence) {
    const int64_t frames = 10 * static_cast<int64_t>(kRate);
    const int64_t release = static_cast<int64_t>(kRate) / 4;
    for (int32_t parameter : {kHighPass, kLowPass}) {
        SCOPED_TRACE(parameter);
        host::Plugin still = pluginAt(kRate, 2), moved = pluginAt(kRate, 2);
        const StereoAudio untouched = renderWith(still, chord(release), frames, nullptr);
        const int64_t silent = silentFrom(untouched);
        // Leaves more than a second of silence at the end, so there are blocks left in which to
        // move the knob.
        ASSERT_LT(silent, frames - static_cast<int64_t>(kRate));
        // Rounds up to a block that lies wholly in the silence: if it begins at frame 100000,
        // block 195 is already under way and the moves start at block 196, frame 100352.
        const int64_t firstSilentBlock = silent / kBlock + 1;
        const StereoAudio toggled = renderWith(moved, chord(release), frames, [&](int64_t block) {
            if (block >= firstSilentBlock)
                moved.setParameter(parameter, block % 2 == 0 ? 0.2f : 0.7f);
        });
        for (int64_t i = 0; i < frames; ++i) {
            ASSERT_EQ(toggled.left[i], untouched.left[i]) << i;
            ASSERT_EQ(toggled.right[i], untouched.right[i]) << i;
        }
        // Never played at all: moves are silent from the first block.
        host::Plugin fresh = pluginAt(kRate, 0);
        const StereoAudio quiet = renderWith(fresh, {}, kBlock * 20, [&](int64_t block) {
            fresh.setParameter(parameter, block % 2 == 0 ? 0.3f : 0.9f);
        });
        EXPECT_EQ(firstSound(quiet), -1);
    }
}

// A rate change still starts every filter, the echo and the Age stage from
// silence, whatever knob moves came before it.
TEST(KnobMoves, RateChangeAfterMovesStartsFromSilence) {
    const int64_t release = static_cast<int64_t>(kRate) / 4;
    // Gives block 46. The knobs move before it and the rate changes before block 47, at frame
    // 24064, so one block is rendered with the moved values in between.
    const int64_t moveBlock = static_cast<int64_t>(kRate) / 2 / kBlock;
    const int64_t frames = static_cast<int64_t>(kRate);
    for (int32_t program = 0; program < 4; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        host::Plugin still = pluginAt(kRate, program), moved = pluginAt(kRate, program);
        const StereoAudio untouched = renderWith(still, chord(release), frames, nullptr);
        // The untouched instance must still sound after that frame; otherwise silence in the other
        // one would prove nothing about the rate change.
        ASSERT_GT(energy(untouched.left, (moveBlock + 1) * kBlock, frames), 0.0);
        const StereoAudio after = renderWith(moved, chord(release), frames, [&](int64_t block) {
            if (block == moveBlock) {
                for (int32_t parameter : {kHighPass, kLowPass, kEchoLevel, kEchoTime, kAge})
                    moved.setParameter(parameter, moved.getParameter(parameter) * 0.9f + 0.05f);
            } else if (block == moveBlock + 1) {
                moved.setSampleRate(44100.0f);
            }
        });
        EXPECT_GT(energy(after.left, 0, moveBlock * kBlock), 0.0);
        // No event is due this late, so any sound from here on would be left over from before the
        // rate change. The answer -1 means that no sample sounds.
        EXPECT_EQ(firstSound(after, (moveBlock + 1) * kBlock), -1);
    }
}
