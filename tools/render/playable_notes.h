// Which of a piece's notes the organ plays: its keys are MIDI notes 36 to
// 114, and a note-on with velocity 0 is a note-off.
#pragma once

#include <cstdint>

#include "tools/render/midi_schedule.h"

namespace render {

constexpr int kLowestNote = 36;
constexpr int kHighestNote = 114;

struct NoteCount {
    int64_t playable = 0;  // note-ons within the keyboard
    int64_t outside = 0;   // note-ons below or above it, never heard
};

NoteCount countNotes(const midi::Schedule& schedule);

}  // namespace render
