// Standard MIDI File reader for the renderer: formats 0 and 1, every track
// merged into one time-ordered list of channel messages plus the tempo map.
// Every length is checked against the bytes that remain, so a damaged file
// ends in an error, never in a read past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace midi {

// One channel message (note, pressure, controller, program, bend).
struct ChannelEvent {
    uint64_t tick;     // absolute time in the file's ticks
    uint16_t track;    // index of the track chunk it came from
    uint8_t size;      // 2 or 3 bytes in use
    uint8_t bytes[3];  // status, then data bytes (unused ones 0)
};

// A tempo meta event (0x51): microseconds per quarter note from tick on.
struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

struct MidiFile {
    int format = 0;
    int trackCount = 0;     // track chunks read
    uint16_t division = 0;  // header field: ticks per quarter, or SMPTE when the top bit is set
    std::vector<ChannelEvent>
        events;  // all tracks, time order; equal ticks keep track then file order
    std::vector<TempoChange> tempos;  // same order rules
    uint64_t endTick = 0;             // end of the longest track
};

enum class MidiStatus {
    ok,
    cannotOpen,    // the file cannot be opened or read
    empty,         // zero bytes
    badHeader,     // not an SMF header, or impossible header fields
    unsupported,   // a well-formed file of a kind not played (format 2)
    truncated,     // the data ends before the structure says it should
    trackPastEnd,  // a track chunk claims more bytes than the file holds
    badTrack,      // an impossible event inside a track
};

struct MidiResult {
    MidiStatus status = MidiStatus::ok;
    std::string message;  // for the user; empty when ok
};

// Parses an SMF held in memory. On failure file is left partly filled.
MidiResult parseMidiFile(const uint8_t* data, size_t size, MidiFile& file);

// Reads the whole file from disk and parses it.
MidiResult readMidiFile(const std::string& path, MidiFile& file);

// True when the division counts SMPTE frames rather than quarter notes.
inline bool isSmpteDivision(uint16_t division) { return (division & 0x8000) != 0; }

}  // namespace midi
