/*
 * Counts a schedule's note-ons of nonzero velocity in one pass, split by whether the key lies
 * within the keyboard, both limits included.
 */
#include "tools/render/playable_notes.h"

namespace render {

NoteCount countNotes(const midi::Schedule& schedule) {
    NoteCount count;
    for (const midi::TimedMessage& m : schedule.messages) {
        if (m.size < 3 || (m.bytes[0] & 0xF0) != 0x90 || m.bytes[2] == 0) continue;
        if (m.bytes[1] >= kLowestNote && m.bytes[1] <= kHighestNote)
            ++count.playable;
        else
            ++count.outside;
    }
    return count;
}

}  // namespace render
