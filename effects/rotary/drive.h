// The amplifier before the rotors: a cubic soft clip, its aliasing held down
// by the first-order antiderivative method (the clip's integral, differenced).
#pragma once

#include <cstdint>

struct Drive {
    double previous;  // the last driven input sample
    double gain;      // into the clip, as reached at the end of the last call
    float blend;      // 0 clean .. 1 driven, ramped so switching never clicks
};

void clearDrive(Drive& d);

// In place; amount 0..1 (0 and blend 0 leave the samples untouched), its
// gain ramped across the call from the last one's. blendTarget is 1 while
// the drive is on, 0 when off.
void runDrive(Drive& d, float* samples, int32_t count, float amount, float blendTarget,
              float blendStep);
