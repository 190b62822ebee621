/*
 * Checks the MIDI file reader against CSV versions of the same files, against damaged input and
 * against hand-made byte streams. The helpers bytesOf and smf assemble files in memory, and
 * parseExact hands them over in a block of exact size. The damage tests take real files, cut them
 * at every length or overwrite random bytes, and accept a refusal or, for the overwritten ones,
 * well-formed events. The remaining tests pin down event order, running status, tempo handling and
 * the reason reported for each kind of damage.
 */
#include "tools/render/midi_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "tests/render/midicsv_reference.h"
#include "tests/render/render_test_data.h"

namespace {

using midi::MidiFile;
using midi::MidiStatus;

// Taking ints lets character literals and numbers mix in one list without narrowing errors. Values
// are cut to their low 8 bits.
std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// MThd with the given fields, then track chunks around each body.
std::vector<uint8_t> smf(int format, int tracks, int division,
                         const std::vector<std::vector<uint8_t>>& bodies) {
    // The track count is written as given and not taken from bodies, so a test can claim two
    // tracks and supply one. The header takes 14 bytes, which puts the first track's length at
    // offsets 18 to 21 and its body at 22.
    std::vector<uint8_t> out = bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, tracks >> 8,
                                        tracks & 0xFF, division >> 8, division & 0xFF});
    for (const auto& body : bodies) {
        size_t n = body.size();
        // The length is big-endian: a body of 300 bytes gives 0, 0, 1, 44.
        std::vector<uint8_t> head = bytesOf({'M', 'T', 'r', 'k', int(n >> 24), int(n >> 16 & 0xFF),
                                             int(n >> 8 & 0xFF), int(n & 0xFF)});
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Parses from a heap block of exactly the file's size, so a read past the
// end is caught by the sanitizers.
midi::MidiResult parseExact(const std::vector<uint8_t>& bytes, MidiFile& file) {
    // An empty file still gets one allocated byte, while the size passed to the parser stays 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return midi::parseMidiFile(exact.get(), bytes.size(), file);
}

// --- files written by csvmidi, and the demo as midicsv reads it ---------

class IndependentFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(IndependentFiles, ReaderAgreesWithTheCsvOfTheSameFile) {
    std::string name = GetParam();
    CsvReference ref = readCsvReference(renderDataPath(name + ".csv"));
    ASSERT_TRUE(ref.loaded) << name;
    MidiFile file;
    midi::MidiResult r = midi::readMidiFile(renderDataPath(name + ".mid"), file);
    ASSERT_EQ(r.status, MidiStatus::ok) << r.message;
    EXPECT_EQ(file.format, ref.format);
    EXPECT_EQ(file.trackCount, ref.trackCount);
    EXPECT_EQ(file.division, ref.division);
    EXPECT_EQ(file.endTick, ref.endTick);
    // Fatal on purpose: the loop indexes both lists by the reference's size.
    ASSERT_EQ(file.events.size(), ref.events.size());
    for (size_t i = 0; i < ref.events.size(); ++i) {
        const midi::ChannelEvent& got = file.events[i];
        const midi::ChannelEvent& want = ref.events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(got.tick, want.tick);
        EXPECT_EQ(got.track, want.track);
        EXPECT_EQ(got.size, want.size);
        // All three bytes are compared even when the size is 2, so the unused third byte must
        // match the reference as well.
        for (int b = 0; b < 3; ++b) EXPECT_EQ(got.bytes[b], want.bytes[b]) << "byte " << b;
    }
    ASSERT_EQ(file.tempos.size(), ref.tempos.size());
    for (size_t i = 0; i < ref.tempos.size(); ++i) {
        EXPECT_EQ(file.tempos[i].tick, ref.tempos[i].tick);
        EXPECT_EQ(file.tempos[i].microsPerQuarter, ref.tempos[i].microsPerQuarter);
    }
}

// Every strict prefix of a good file is damaged: each must be refused with
// a message, never read past its end.
TEST_P(IndependentFiles, EveryTruncationIsRefused) {
    std::vector<uint8_t> whole = readBytes(renderDataPath(std::string(GetParam()) + ".mid"));
    ASSERT_GT(whole.size(), 14u);
    // Runs from the empty prefix to one byte short of the whole file, which itself is not tried.
    // The size check above makes sure the cuts reach past the 14-byte header.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        MidiFile file;
        midi::MidiResult r = parseExact(cut, file);
        ASSERT_NE(r.status, MidiStatus::ok) << "prefix of " << n << " bytes";
        ASSERT_FALSE(r.message.empty());
    }
}

// Damaged bytes anywhere: the reader either refuses the file or returns
// only well-formed channel messages.
TEST_P(IndependentFiles, CorruptedBytesNeverYieldMalformedMessages) {
    std::vector<uint8_t> whole = readBytes(renderDataPath(std::string(GetParam()) + ".mid"));
    ASSERT_FALSE(whole.empty());
    // A fixed seed makes the run repeatable: a failing round fails again with the same bytes.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = whole;
        // The top three bits give 0 to 7, so 1 to 8 bytes are overwritten. The draws use high bits
        // because the low bits of such a generator repeat after short periods.
        int flips = 1 + static_cast<int>(next() >> 29);
        // The new value may equal the old one and a position can come up twice, so a round may
        // change fewer bytes than flips says, or none.
        for (int k = 0; k < flips; ++k) bad[(next() >> 8) % bad.size()] = uint8_t(next() >> 24);
        MidiFile file;
        midi::MidiResult r = parseExact(bad, file);
        if (r.status != MidiStatus::ok) {
            ++refused;
            continue;
        }
        for (const midi::ChannelEvent& e : file.events) {
            // Together with the next line this admits 0x80 to 0xEF, the channel messages; meta,
            // sysex and other system statuses must not reach the event list.
            ASSERT_GE(e.bytes[0], 0x80);
            ASSERT_LT(e.bytes[0], 0xF0);
            ASSERT_TRUE(e.size == 2 || e.size == 3);
            ASSERT_LT(e.bytes[1], 0x80);
            // Holds for two-byte messages too, whose third byte is unused but still has to be
            // below 0x80.
            ASSERT_LT(e.bytes[2], 0x80);
            ASSERT_LT(e.track, file.trackCount);
        }
        // Equal ticks are allowed, but time must not run backwards even after damage to the delta
        // times.
        for (size_t i = 1; i < file.events.size(); ++i)
            ASSERT_LE(file.events[i - 1].tick, file.events[i].tick);
    }
    EXPECT_GT(refused, 0);  // the damage was real
}

// Each name stands for a .mid and a .csv file in the test data and also becomes part of the test's
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Csvmidi, IndependentFiles,
                         ::testing::Values("two_tracks_tempo", "mixed_events", "single_track",
                                           "demo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// csvmidi writes the meta events of track 1 and the notes of the other
// tracks; the merged order at one tick is track order, then file order.
TEST(MidiFile, EqualTicksKeepTrackThenFileOrder) {
    MidiFile file;
    ASSERT_EQ(midi::readMidiFile(renderDataPath("mixed_events.mid"), file).status, MidiStatus::ok);
    // These point into file.events, so file must not be parsed into again while they are in use.
    std::vector<const midi::ChannelEvent*> at48;
    for (const auto& e : file.events)
        if (e.tick == 48) at48.push_back(&e);
    ASSERT_EQ(at48.size(), 4u);
    // Track 2's note-off then its note-on, then track 3's controller and note.
    EXPECT_EQ(at48[0]->bytes[0], 0x80);
    EXPECT_EQ(at48[1]->bytes[0], 0x90);
    EXPECT_EQ(at48[2]->bytes[0], 0xBF);
    EXPECT_EQ(at48[3]->bytes[0], 0x93);
    // Track numbers count from 0 here: the CSV's track 2 is track 1.
    EXPECT_EQ(at48[1]->track, 1);
    EXPECT_EQ(at48[2]->track, 2);
}

// --- hand-made byte streams ---------------------------------------------

struct Damaged {
    const char* what;
    std::vector<uint8_t> bytes;
    // The exact reason the parser must give; a refusal for another reason fails the test.
    MidiStatus status;
};

std::vector<Damaged> damagedFiles() {
    // The smallest valid track body: delta time 0 followed by the end-of-track meta event with
    // length 0.
    const std::vector<uint8_t> endOfTrack = bytesOf({0, 0xFF, 0x2F, 0});
    // Rows differ from a valid file in the one respect they name. In the SMPTE rows the high byte
    // of the division is a negative frame rate: 0xE9 is -23, which is no SMPTE rate, while 0xE7 is
    // -25, a valid one, but with 0 ticks a frame. The five-byte quantities set the continuation
    // bit in four bytes running, and such a quantity may take four bytes at most.
    std::vector<Damaged> cases = {
        {"zero-length file", {}, MidiStatus::empty},
        {"magic only", bytesOf({'M', 'T', 'h', 'd'}), MidiStatus::truncated},
        {"not an SMF", bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}),
         MidiStatus::badHeader},
        {"header length 5", bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0}),
         MidiStatus::badHeader},
        {"header longer than file", bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1}),
         MidiStatus::truncated},
        {"format 3", smf(3, 1, 96, {endOfTrack}), MidiStatus::badHeader},
        {"format 2", smf(2, 1, 96, {endOfTrack}), MidiStatus::unsupported},
        {"no tracks", smf(1, 0, 96, {}), MidiStatus::badHeader},
        {"division 0", smf(0, 1, 0, {endOfTrack}), MidiStatus::badHeader},
        {"SMPTE 23 fps", smf(0, 1, 0xE928, {endOfTrack}), MidiStatus::badHeader},
        {"SMPTE 0 ticks a frame", smf(0, 1, 0xE700, {endOfTrack}), MidiStatus::badHeader},
        {"ends after 1 of 2 tracks", smf(1, 2, 96, {endOfTrack}), MidiStatus::truncated},
        {"delta time of five bytes",
         smf(0, 1, 96, {bytesOf({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100})}),
         MidiStatus::badTrack},
        {"ends inside a delta time", smf(0, 1, 96, {bytesOf({0x00, 0x90, 60, 100, 0x81})}),
         MidiStatus::truncated},
        {"delta time without event", smf(0, 1, 96, {bytesOf({0x00, 0x90, 60, 100, 0x10})}),
         MidiStatus::truncated},
        {"meta past the track's end", smf(0, 1, 96, {bytesOf({0x00, 0xFF, 0x01, 0x10, 'a'})}),
         MidiStatus::truncated},
        {"meta length of five bytes",
         smf(0, 1, 96, {bytesOf({0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00})}),
         MidiStatus::badTrack},
        {"sysex past the track's end", smf(0, 1, 96, {bytesOf({0x00, 0xF0, 0x7F, 1, 2, 0xF7})}),
         MidiStatus::truncated},
        {"data byte without status", smf(0, 1, 96, {bytesOf({0x00, 60, 100})}),
         MidiStatus::badTrack},
        {"note cut short", smf(0, 1, 96, {bytesOf({0x00, 0x90, 60})}), MidiStatus::truncated},
        {"data byte above 127", smf(0, 1, 96, {bytesOf({0x00, 0x90, 60, 0x90})}),
         MidiStatus::badTrack},
        {"song position status in a file", smf(0, 1, 96, {bytesOf({0x00, 0xF2, 0, 0})}),
         MidiStatus::badTrack},
    };
    // A track chunk claiming more than the file holds.
    std::vector<uint8_t> past = smf(0, 1, 96, {endOfTrack});
    // Offset 21 is the 14-byte header, the 4 letters of the chunk name and the last of the 4
    // length bytes.
    past[21] = 0x40;  // low byte of the track length: 64 instead of 4
    cases.push_back({"track length past the file's end", past, MidiStatus::trackPastEnd});
    std::vector<uint8_t> huge = smf(0, 1, 96, {endOfTrack});
    // The length becomes 0xFF000004, which would turn negative in a signed 32-bit integer and
    // could slip past a simple bounds check.
    huge[18] = 0xFF;  // top byte: about 4 GB
    cases.push_back({"track length of 4 GB", huge, MidiStatus::trackPastEnd});
    return cases;
}

TEST(MidiFile, DamagedFilesAreRefusedWithTheirReason) {
    for (const Damaged& d : damagedFiles()) {
        MidiFile file;
        midi::MidiResult r = parseExact(d.bytes, file);
        EXPECT_EQ(r.status, d.status) << d.what << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << d.what;
    }
}

TEST(MidiFile, RunningStatusCarriesOverMetaAndSysexEvents) {
    MidiFile file;
    // Status 0x91 must stay in force across the text event and the sysex. The 0xC4 then replaces
    // it, and the final 8 is a program change under that new running status.
    auto bytes = smf(0, 1, 96, {bytesOf({0x00, 0x91, 60,   100,         // note on, channel 2
                                         0x05, 61,   101,               // running status
                                         0x00, 0xFF, 0x01, 1,    'x',   // a text meta event
                                         0x00, 62,   102,               // still channel 2 note on
                                         0x00, 0xF0, 2,    0x7E, 0xF7,  // sysex
                                         0x03, 63,   0,                 // and again
                                         0x00, 0xC4, 7,    0x01, 8,  // program change, 1 data byte
                                         0x00, 0xFF, 0x2F, 0})});
    ASSERT_EQ(midi::parseMidiFile(bytes.data(), bytes.size(), file).status, MidiStatus::ok);
    ASSERT_EQ(file.events.size(), 6u);
    const int notes[4] = {60, 61, 62, 63};
    // Running sums of the delta times. The meta and sysex events add 0 here and yield no entry of
    // their own: 0, 0 + 5, 5 + 0, 5 + 3, 8 + 0, 8 + 1.
    const uint64_t ticks[6] = {0, 5, 5, 8, 8, 9};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file.events[i].bytes[0], 0x91);
        EXPECT_EQ(file.events[i].bytes[1], notes[i]);
    }
    // A note-on with velocity 0 is kept as written; the reader does not turn it into a note-off.
    EXPECT_EQ(file.events[3].bytes[2], 0);
    EXPECT_EQ(file.events[4].size, 2);
    EXPECT_EQ(file.events[4].bytes[1], 7);
    EXPECT_EQ(file.events[5].bytes[0], 0xC4);
    EXPECT_EQ(file.events[5].bytes[1], 8);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(file.events[i].tick, ticks[i]) << i;
    EXPECT_EQ(file.endTick, 9u);
}

TEST(MidiFile, TolerantOfWhatTheFormatAllows) {
    // A longer header, an unknown chunk before the track, no end-of-track
    // meta, a tempo event of the wrong length and a zero tempo (both left
    // out), bytes after the end-of-track.
    std::vector<uint8_t> bytes = bytesOf({'M', 'T',  'h',  'd', 0,   0,   0,   8, 0, 1, 0, 1, 0,
                                          96,  0xAB, 0xCD, 'X', 'T', 'R', 'A', 0, 0, 0, 2, 1, 2});
    // The first two tempo events, with length 2 and value 0, are to be dropped. The third holds
    // 0x0F4240 = 1000000 microseconds at tick 0x10 = 16, and the note follows 0x60 = 96 ticks
    // later, at 112.
    std::vector<uint8_t> track = smf(0, 1, 96, {bytesOf({0x00, 0xFF, 0x51, 2, 1,    2,           //
                                                         0x00, 0xFF, 0x51, 3, 0,    0,    0,     //
                                                         0x10, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,  //
                                                         0x60, 0x90, 64,   1})});
    // Skips the 14-byte header that smf wrote, since bytes already begins with its own longer one,
    // and appends the track chunk alone.
    bytes.insert(bytes.end(), track.begin() + 14, track.end());
    MidiFile file;
    midi::MidiResult r = midi::parseMidiFile(bytes.data(), bytes.size(), file);
    ASSERT_EQ(r.status, MidiStatus::ok) << r.message;
    // Comes from the hand-made header; the 0 passed to smf went with the header that was dropped.
    EXPECT_EQ(file.format, 1);
    // The unknown chunk does not count as a track.
    EXPECT_EQ(file.trackCount, 1);
    ASSERT_EQ(file.tempos.size(), 1u);
    EXPECT_EQ(file.tempos[0].tick, 16u);
    EXPECT_EQ(file.tempos[0].microsPerQuarter, 1000000u);
    ASSERT_EQ(file.events.size(), 1u);
    EXPECT_EQ(file.events[0].tick, 112u);
    // With no end-of-track event, the last event's tick serves as the end.
    EXPECT_EQ(file.endTick, 112u);

    // Bytes after the end-of-track meta are ignored.
    auto trailing = smf(0, 1, 96, {bytesOf({0x00, 0xFF, 0x2F, 0, 0x00, 0x90, 60})});
    // The ignored bytes form a note cut short, so a parser that read on past the end-of-track
    // would report an error here.
    EXPECT_EQ(midi::parseMidiFile(trailing.data(), trailing.size(), file).status, MidiStatus::ok);
    // The same MidiFile still held the note from the parse above, so this also shows that a new
    // parse replaces the old contents.
    EXPECT_TRUE(file.events.empty());
}

TEST(MidiFile, MissingFileIsCannotOpen) {
    MidiFile file;
    midi::MidiResult r = midi::readMidiFile(renderDataPath("no_such_file.mid"), file);
    EXPECT_EQ(r.status, MidiStatus::cannotOpen);
    // The message has to name the file that could not be opened.
    EXPECT_NE(r.message.find("no_such_file.mid"), std::string::npos);
}

}  // namespace
