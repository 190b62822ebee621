// Block processing through the plug-in binary: events at their offsets,
// chunking, and invariants that catch whole classes of faults.
#include <cstdlib>
#include <random>

#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace {

// The low four bits of a status byte hold the channel, so these values as they stand address the
// first channel.
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kControl = 0xB0;

// Rate and block size are set before resume. The block size given here is not a limit on the
// host's calls: several tests below process longer blocks, which the plug-in then splits.
host::Plugin resumedPlugin(int32_t blockSize = 1024) {
    host::Plugin plugin = loadBuiltPlugin();
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(blockSize);
    plugin.resume();
    return plugin;
}

// Chords, fast repeats, releases, drawbar, volume, expression and pan moves.
std::vector<TimedMidi> busyPerformance() {
    std::vector<TimedMidi> events;
    // Twelve groups start 3001 samples apart, a spacing that does not line up with the block
    // lengths used. The last starts at 33311 and its final event falls at 35811, within the 44100
    // frames of the slicing test.
    for (int i = 0; i < 12; ++i) {
        int64_t t = 300 + i * 3001;
        // Notes run from 36 to at most 95, so the second key four semitones higher stays within
        // the MIDI range. Velocities rise from 20 to 119.
        uint8_t note = static_cast<uint8_t>(36 + (i * 7) % 60);
        events.push_back({t, {kNoteOn, note, static_cast<uint8_t>(20 + i * 9)}});
        events.push_back({t, {kNoteOn, static_cast<uint8_t>(note + 4), 90}});
        events.push_back({t + 1777, {kNoteOff, note, 0}});
        // Cycles through controllers 20 to 28, one for each of the nine drawbars, with values from
        // 0 to 121.
        events.push_back({t + 2100, {kControl, static_cast<uint8_t>(20 + i % 9), static_cast<uint8_t>(i * 11)}});
        // A note-on with velocity 0 is a note-off in MIDI, so the second key is released by this
        // other form.
        events.push_back({t + 2500, {kNoteOn, static_cast<uint8_t>(note + 4), 0}});
    }
    // These are appended after events with later times, so the list as a whole is not in time
    // order.
    events.push_back({20000, {kControl, 11, 90}});
    events.push_back({21000, {kControl, 10, 20}});
    events.push_back({22000, {kControl, 7, 110}});
    return events;
}

}  // namespace

TEST(Processing, EventsApplyAtTheirOffsets) {
    // Before a note everything is exact silence; the note sounds from its offset.
    for (int offset : {0, 1, 100, 511}) {
        host::Plugin plugin = resumedPlugin();
        StereoAudio audio = renderThrough(plugin, {{offset, {kNoteOn, 60, 127}}}, 4096, 512);
        int64_t onset = firstSound(audio);
        EXPECT_GE(onset, offset);
        // Allows two samples for the start of the waveform to leave zero. The lower bound also
        // catches a render with no sound, for which firstSound returns -1.
        EXPECT_LE(onset, offset + 2) << offset;
    }
}

TEST(Processing, OffsetsOutOfOrderOrPastTheBlockAreAppliedInQueueOrder) {
    host::Plugin plugin = resumedPlugin();
    float l[256], r[256];
    // A descending offset is applied at the current position; offsets past the
    // block end are applied after its last sample.
    plugin.sendMidi({{200, {kNoteOn, 60, 127}}, {50, {kNoteOn, 64, 127}}, {999, {kNoteOn, 67, 127}}});
    plugin.process(l, r, 256);
    StereoAudio first{{l, l + 256}, {r, r + 256}};
    int64_t onset = firstSound(first);
    EXPECT_GE(onset, 200);
    EXPECT_LE(onset, 202);
}

TEST(Processing, ZeroFramesKeepTheQueue) {
    host::Plugin plugin = resumedPlugin();
    float l[512], r[512];
    plugin.sendMidi({{10, {kNoteOn, 60, 127}}});
    // An empty call must neither drop the note nor apply it as an offset past the end. The offset
    // then counts from the start of the next block with frames in it, so the sound starts at 10
    // and not at 0.
    plugin.process(l, r, 0);
    plugin.process(l, r, 512);
    StereoAudio audio{{l, l + 512}, {r, r + 512}};
    EXPECT_GE(firstSound(audio), 10);
    EXPECT_LE(firstSound(audio), 12);
}

// The plug-in is deliberately not resumed at first. sendMidi answers 0 for refused and 1 for
// accepted, and the refused note must leave the following block silent. The same note sent after
// resume sounds, which shows that the state made the difference.
TEST(Processing, SuspendedPluginRefusesEvents) {
    host::Plugin plugin = loadBuiltPlugin();
    float l[1024], r[1024];
    EXPECT_EQ(plugin.sendMidi({{0, {kNoteOn, 60, 127}}}), 0);
    plugin.process(l, r, 1024);
    EXPECT_EQ(firstSound({{l, l + 1024}, {r, r + 1024}}), -1);
    plugin.resume();
    EXPECT_EQ(plugin.sendMidi({{0, {kNoteOn, 60, 127}}}), 1);
    plugin.process(l, r, 1024);
    EXPECT_NE(firstSound({{l, l + 1024}, {r, r + 1024}}), -1);
}

// The system exclusive event comes first in the list, so a reader that stopped at it would lose
// the note behind it. The call still answers 1, and the note keeps its own offset of 5.
TEST(Processing, SystemExclusiveIsSkippedAndTheNoteQueued) {
    host::Plugin plugin = resumedPlugin();
    // The casts are needed where char is signed, since 0xF0 and 0xF7 do not fit and braces forbid
    // narrowing.
    char dump[4] = {char(0xF0), 0x7E, 0x7F, char(0xF7)};
    vst::VstMidiSysexEvent sysex{};
    sysex.type = vst::kVstSysExType;
    sysex.byteSize = sizeof sysex;
    sysex.dumpBytes = 4;
    sysex.sysexDump = dump;
    vst::VstMidiEvent note{};
    note.type = vst::kVstMidiType;
    note.byteSize = sizeof note;
    note.deltaFrames = 5;
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    // Hosts pass events of different kinds as pointers to a common header, whose type field tells
    // the reader which structure follows.
    vst::VstEvent* list[2] = {reinterpret_cast<vst::VstEvent*>(&sysex),
                              reinterpret_cast<vst::VstEvent*>(&note)};
    EXPECT_EQ(plugin.sendEvents(list, 2), 1);
    float l[512], r[512];
    plugin.process(l, r, 512);
    int64_t onset = firstSound({{l, l + 512}, {r, r + 512}});
    EXPECT_GE(onset, 5);
    EXPECT_LE(onset, 7);
}

TEST(Processing, TwoThousandEventsGrowTheQueueAndAllApply) {
    host::Plugin plugin = resumedPlugin();
    std::vector<host::MidiMessage> many;
    // The controllers all sit at offset 0 and end on 1998 % 100 = 98, so the volume is well up
    // when the note arrives. Ending on a multiple of 100 would leave it at 0 and hide the note.
    for (int i = 0; i < 1999; ++i) many.push_back({0, {kControl, 7, static_cast<uint8_t>(i % 100)}});
    // As the last of 2000 events, the note is the first to be lost if the queue stops growing.
    many.push_back({300, {kNoteOn, 60, 127}});
    EXPECT_EQ(plugin.sendMidi(many), 1);
    std::vector<float> l(4096), r(4096);
    plugin.process(l.data(), r.data(), 4096);
    StereoAudio audio{l, r};
    EXPECT_GE(firstSound(audio), 300) << "the 2000th event arrived at its offset";
    EXPECT_LE(firstSound(audio), 302);
}

// With a block size of 256, a host block of 1000 splits into three chunks of 256 and one of 232;
// with 1024, the block of 8192 splits into eight. The samples must be identical, so nothing may be
// computed once per chunk in a way that reaches the sound.
TEST(Processing, BlocksLargerThanTheBlockSizeRenderInChunks) {
    host::Plugin small = resumedPlugin(256);
    host::Plugin large = resumedPlugin(1024);
    std::vector<TimedMidi> events = {{0, {kNoteOn, 48, 100}}, {100, {kNoteOn, 72, 50}}};
    StereoAudio a = renderThrough(small, events, 8192, 1000);
    StereoAudio b = renderThrough(large, events, 8192, 8192);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(Processing, OutputDoesNotDependOnHowBlocksAreSliced) {
    std::vector<TimedMidi> events = busyPerformance();
    const int64_t frames = 44100;
    host::Plugin reference = resumedPlugin(256);
    StereoAudio expected = renderThrough(reference, events, frames, 64);
    for (int32_t blockSize : {256, 1024}) {
        // A host block of 1 puts every chunk boundary at every sample, while 1000 is no multiple
        // of the 64-frame reference blocks and drifts against them.
        for (int32_t hostBlock : {1, 64, 1000, 4096}) {
            host::Plugin plugin = resumedPlugin(blockSize);
            StereoAudio audio = renderThrough(plugin, events, frames, hostBlock);
            EXPECT_EQ(audio.left, expected.left) << blockSize << "/" << hostBlock;
            EXPECT_EQ(audio.right, expected.right) << blockSize << "/" << hostBlock;
        }
    }
    // Guards against two silent renders passing as equal.
    EXPECT_GT(energy(expected.left, 0, frames), 1.0);
}

TEST(Processing, OutputIsFiniteAndBoundedForAnyInput) {
    // The fixed seed makes the sequence of random numbers repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 4; ++round) {
        host::Plugin plugin = resumedPlugin(512);
        plugin.setProgram(round);
        for (int i = 0; i < 28; ++i)
            plugin.setParameter(i, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        // Set after the random values so that each round runs at full volume, where the output is
        // most likely to reach its bound.
        plugin.setParameter(paramIndex(ParamId::Volume), 1.0f);
        std::vector<TimedMidi> events;
        for (int i = 0; i < 600; ++i) {
            // About one event in three is a controller and the rest are note-ons, on any of the
            // sixteen channels and with any data bytes, so keys pile up and controllers of no
            // special meaning arrive too.
            uint8_t status = static_cast<uint8_t>((random() % 3 == 0 ? kControl : kNoteOn) | (random() % 16));
            events.push_back({static_cast<int64_t>(i * 70), {status, static_cast<uint8_t>(random() % 128),
                                                             static_cast<uint8_t>(random() % 128)}});
        }
        // The random events end at 41930. This one turns the pan to 127, where the left gain is
        // 0.5 + 64/127 = 1.0039, which is why the limit below is 1.004 and not 1.
        events.push_back({42000, {kControl, 10, 127}});
        StereoAudio audio = renderThrough(plugin, events, 48000, 333);
        for (size_t i = 0; i < audio.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(audio.left[i]) && std::isfinite(audio.right[i])) << i;
            ASSERT_LE(std::fabs(audio.left[i]), 1.004f) << i;
            ASSERT_LE(std::fabs(audio.right[i]), 1.004f) << i;
        }
    }
}

TEST(Processing, RendersAreRepeatableAndCentredPanIsEqual) {
    std::vector<TimedMidi> events = busyPerformance();
    events.pop_back();
    events.erase(events.end() - 2);  // keep the pan centred
    host::Plugin a = resumedPlugin(), b = resumedPlugin();
    StereoAudio x = renderThrough(a, events, 30000, 512);
    // A second instance in the same process has to match bit for bit, so a render may not depend
    // on leftovers from another one.
    StereoAudio y = renderThrough(b, events, 30000, 512);
    EXPECT_EQ(x.left, y.left);
    EXPECT_EQ(x.right, y.right);
    EXPECT_EQ(x.left, x.right);
}

// The left gain is 0.5 + (pan - 63) / 127 and the right gain 0.5 - (pan - 63) / 127, so they add
// up to 1. Pan 0 gives 0.0039 and 0.9961; pan 127 gives 1.0039 and -0.0039, so the right channel
// is then slightly inverted.
TEST(Processing, PanMovesTheBalanceWithItsCentreAt63) {
    const struct {
        uint8_t pan;
        double leftGain, rightGain;
    } cases[] = {{63, 0.5, 0.5}, {0, 0.5 - 63.0 / 127, 0.5 + 63.0 / 127}, {127, 0.5 + 64.0 / 127, 0.5 - 64.0 / 127}};
    for (const auto& c : cases) {
        host::Plugin plugin = resumedPlugin();
        StereoAudio audio = renderThrough(plugin, {{0, {kControl, 10, c.pan}}, {0, {kNoteOn, 60, 127}}}, 8192, 512);
        for (int i = 4000; i < 8192; i += 97) {
            // Recovers the signal before panning from the left channel. None of the left gains is
            // 0, so the division is defined in each case.
            double mono = audio.left[i] / c.leftGain;
            EXPECT_NEAR(audio.right[i], mono * c.rightGain, 1e-5) << int(c.pan) << " at " << i;
        }
    }
}

// The keys are released after half a second and exact zeros must begin before the eighth, leaving
// 7.5 seconds for the release and effects to end. The energy check first makes sure that there was
// sound to fade.
TEST(Processing, ReachesExactSilenceAfterTheTails) {
    host::Plugin plugin = resumedPlugin();
    StereoAudio audio = renderThrough(plugin, {{0, {kNoteOn, 60, 127}}, {0, {kNoteOn, 67, 127}},
                                               {22050, {kNoteOff, 60, 0}}, {22050, {kNoteOff, 67, 0}}},
                                      10 * 44100, 512);
    EXPECT_GT(energy(audio.left, 0, 22050), 1.0);
    EXPECT_LT(silentFrom(audio), 8 * 44100);
}

// Neither key gets a note-off, so only controller 123, sent after a quarter of a second, can end
// them. One key left held would keep sounding and miss the four-second limit.
TEST(Processing, AllNotesOffReleasesEveryKeyOfItsChannel) {
    host::Plugin plugin = resumedPlugin();
    StereoAudio audio = renderThrough(plugin, {{0, {kNoteOn, 40, 127}}, {0, {kNoteOn, 60, 127}},
                                               {11025, {kControl, 123, 0}}},
                                      5 * 44100, 512);
    EXPECT_GT(energy(audio.left, 0, 11025), 1.0);
    EXPECT_LT(silentFrom(audio), 4 * 44100);
}
