// How a rotor turns: it approaches its chosen speed exponentially, with one
// time constant for speeding up and one for slowing down; told to stop, it
// coasts down and lands on its neutral angle (turn 0), where it parks.
#pragma once

struct RotorMotion {
    double turn;   // angle in revolutions, 0 <= turn < 1; 0 is neutral
    double speed;  // revolutions per second, never negative
    bool parked;
    bool landing;  // decelerating onto the neutral angle
};

// Moves the rotor through seconds of time toward targetHz (ignored when
// stopping) and returns the revolutions it turned.
double moveRotor(RotorMotion& m, double targetHz, bool stop, double upS, double downS,
                 double seconds);
