// The speed switch as MIDI plays it: the modulation wheel chooses slow
// (below 64) or fast, each sustain-pedal press toggles them, each
// sostenuto press toggles stop; leaving stop returns to the speed last
// chosen, and choices made while stopped take effect then.
#pragma once

#include <cstdint>

#include "effects/rotary/rotary_params.h"

struct SpeedControl {
    int8_t chosen = kSpeedSlow;  // slow or fast
    bool stopped = false;
    bool sustainDown = false;
    bool sostenutoDown = false;
};

// The switch position the control stands for.
int8_t speedOf(const SpeedControl& c);

// The host set the speed parameter to position.
void setSpeedPosition(SpeedControl& c, int8_t position);

// One MIDI message on any channel; true when the position may have changed.
bool handleSpeedMidi(SpeedControl& c, uint8_t status, uint8_t data1, uint8_t data2);
