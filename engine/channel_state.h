// Per-MIDI-channel controller state, written by the event replay on the
// audio thread and read by the output stage on the same thread.
#pragma once

#include <cstdint>

struct ChannelState {
    uint8_t noteVelocities[128];  // 0 = not held
    float volume;                 // controller 7 / 127
    float expression;             // controller 11 / 127
    float panGain2;               // multiplies the second output
    float panGain1;               // multiplies the first output
};
