#include "tools/render/midi_schedule.h"

#include <gtest/gtest.h>

#include "tests/render/render_test_data.h"

namespace {

using midi::MidiFile;

midi::ChannelEvent noteAt(uint64_t tick, int note) {
    midi::ChannelEvent e{};
    e.tick = tick;
    e.size = 3;
    e.bytes[0] = 0x90;
    e.bytes[1] = static_cast<uint8_t>(note);
    e.bytes[2] = 100;
    return e;
}

struct Expected {
    int rate;
    std::vector<int64_t> frames;
    int64_t end;
};

// Figures worked out by hand from the CSV: 480 ticks a quarter, 120 bpm
// (0.5 s a quarter) up to tick 1920 = 2 s, then 60 bpm (1 s a quarter),
// the tempo living in another track than the notes.
TEST(MidiSchedule, TwoTracksAcrossATempoChange) {
    MidiFile file;
    ASSERT_EQ(midi::readMidiFile(renderDataPath("two_tracks_tempo.mid"), file).status,
              midi::MidiStatus::ok);
    // Seconds: 0.5, 0.75, 1.5, 1.625, 3, 3.25, 4.25, 4.5, 5.5, 5.75; the
    // longest track ends at 6.75 s.
    const Expected cases[] = {
        {44100,
         {22050, 33075, 66150, 71662, 132300, 143325, 187425, 198450, 242550, 253575},
         297675},
        {48000,
         {24000, 36000, 72000, 78000, 144000, 156000, 204000, 216000, 264000, 276000},
         324000},
        {88200,
         {44100, 66150, 132300, 143325, 264600, 286650, 374850, 396900, 485100, 507150},
         595350},
        {96000,
         {48000, 72000, 144000, 156000, 288000, 312000, 408000, 432000, 528000, 552000},
         648000},
    };
    const int notes[] = {60, 60, 67, 67, 72, 72, 55, 55, 64, 64};
    for (const Expected& c : cases) {
        midi::Schedule s;
        midi::scheduleMidi(file, c.rate, s);
        ASSERT_EQ(s.messages.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(s.messages[i].frame, c.frames[i]) << c.rate << " Hz, message " << i;
            EXPECT_EQ(s.messages[i].bytes[1], notes[i]);
        }
        EXPECT_EQ(s.endFrame, c.end) << c.rate;
    }
}

// Format 0 with tempo changes inside the one track, and frames that fall
// half-way between samples: they truncate.
TEST(MidiSchedule, SingleTrackTempoChangesTruncate) {
    MidiFile file;
    ASSERT_EQ(midi::readMidiFile(renderDataPath("single_track.mid"), file).status,
              midi::MidiStatus::ok);
    midi::Schedule s;
    midi::scheduleMidi(file, 44100, s);
    // 384 ticks a quarter: 0.5 s a quarter to tick 192, 0.25 s to 768, then 1 s.
    // Seconds: 0, 0, 0.375, 0.375, 0.625, 1.625, 2.625.
    const int64_t frames[] = {0, 0, 16537, 16537, 27562, 71662, 115762};
    ASSERT_EQ(s.messages.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s.messages[i].frame, frames[i]) << i;
    EXPECT_EQ(s.messages[0].bytes[0], 0xB0);  // the controller stays ahead of the note
    // The track ends with its last note-off; that event must still be played.
    EXPECT_EQ(s.endFrame, 115763);
}

// A thousand tempo changes: exact arithmetic, no drift. The figures are the
// exact fractions, floored, worked out with Python's Fraction.
TEST(MidiSchedule, ManyTempoChangesDoNotDrift) {
    MidiFile file;
    file.division = 480;
    for (int k = 0; k <= 1000; ++k)
        file.tempos.push_back({uint64_t(7 * k), k % 2 == 0 ? 333333u : 471111u});
    file.events.push_back(noteAt(7003, 60));
    file.endTick = 7003;
    const std::pair<int, int64_t> cases[] = {{44100, 258770}, {48000, 281655}, {96000, 563310}};
    for (auto [rate, frame] : cases) {
        midi::Schedule s;
        midi::scheduleMidi(file, rate, s);
        ASSERT_EQ(s.messages.size(), 1u);
        EXPECT_EQ(s.messages[0].frame, frame) << rate;
        EXPECT_EQ(midi::tickToFrame(file, 7003, rate), frame) << rate;
    }
}

TEST(MidiSchedule, OneTickAtTheDefaultTempo) {
    MidiFile file;
    file.division = 480;  // no tempo event: 120 bpm, a tick is 1/960 s
    file.events.push_back(noteAt(1, 60));
    midi::Schedule s;
    midi::scheduleMidi(file, 44100, s);
    EXPECT_EQ(s.messages[0].frame, 45);  // 45.9375 truncated
}

// SMPTE divisions count real time; tempo events do not apply.
TEST(MidiSchedule, SmpteDivisions) {
    struct Case {
        uint16_t division;
        uint64_t tick;
        int64_t frame;
    };
    const Case cases[] = {
        {0xE728, 1000, 44100},  // 25 fps, 40 ticks a frame: 1000 ticks a second
        {0xE728, 1, 44},        // 44.1 truncated
        {0xE850, 1920, 44100},  // 24 fps, 80 ticks a frame
        {0xE250, 2400, 44100},  // 30 fps
        {0xE350, 2400, 44144},  // 29.97 fps: 1.001 s
    };
    for (const Case& c : cases) {
        MidiFile file;
        file.division = c.division;
        file.tempos.push_back({0, 250000});
        file.events.push_back(noteAt(c.tick, 60));
        midi::Schedule s;
        midi::scheduleMidi(file, 44100, s);
        EXPECT_EQ(s.messages[0].frame, c.frame)
            << std::hex << c.division << std::dec << " " << c.tick;
    }
}

TEST(MidiSchedule, EmptyPieceEndsAtItsTrackEnd) {
    MidiFile file;
    file.division = 96;
    file.endTick = 192;  // two quarters of nothing: 1 s
    midi::Schedule s;
    midi::scheduleMidi(file, 48000, s);
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(s.endFrame, 48000);
}

}  // namespace
