// Turns a parsed MIDI file into messages at sample positions, following the
// tempo map. Exact integer arithmetic, truncating toward zero, so a tick's
// sample position never depends on rounding drift or on the host block size.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/render/midi_file.h"

namespace midi {

struct TimedMessage {
    int64_t frame;  // sample position from the start of the render
    uint8_t size;
    uint8_t bytes[3];
};

struct Schedule {
    std::vector<TimedMessage> messages;  // frame order, ties in file order
    int64_t endFrame = 0;                // first frame after the music (last event or track end)
};

// The sample position of a tick at the given rate (frames per second).
int64_t tickToFrame(const MidiFile& file, uint64_t tick, int64_t sampleRate);

void scheduleMidi(const MidiFile& file, int64_t sampleRate, Schedule& schedule);

}  // namespace midi
