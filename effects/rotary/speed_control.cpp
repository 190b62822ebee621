/*
 * Keeps the chosen speed and the stop flag apart, so that stopping leaves the choice intact; host
 * positions and MIDI controllers edit the same SpeedControl, and speedOf merges the two into one
 * position.
 */
#include "effects/rotary/speed_control.h"

int8_t speedOf(const SpeedControl& c) { return c.stopped ? static_cast<int8_t>(kSpeedStop) : c.chosen; }

void setSpeedPosition(SpeedControl& c, int8_t position) {
    if (position == kSpeedStop) {
        c.stopped = true;
    } else {
        c.stopped = false;
        c.chosen = position == kSpeedFast ? kSpeedFast : kSpeedSlow;
    }
}

bool handleSpeedMidi(SpeedControl& c, uint8_t status, uint8_t data1, uint8_t data2) {
    if ((status & 0xF0) != 0xB0) return false;  // controllers only
    const bool high = data2 >= 64;
    switch (data1) {
    case 1:  // modulation wheel
        c.chosen = high ? kSpeedFast : kSpeedSlow;
        return true;
    case 64:  // sustain: a press toggles slow and fast
        // Acts only on the step from below 64 to 64 or above, so a pedal sending 70, 90, 127 in
        // one press toggles once.
        if (high && !c.sustainDown) c.chosen = c.chosen == kSpeedFast ? kSpeedSlow : kSpeedFast;
        c.sustainDown = high;
        return true;
    case 66:  // sostenuto: a press toggles stop
        if (high && !c.sostenutoDown) c.stopped = !c.stopped;
        c.sostenutoDown = high;
        return true;
    default: return false;
    }
}
