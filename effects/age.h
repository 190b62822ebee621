// The "Age" stage: a delay whose length follows the recent mean magnitude,
// so level changes bend the pitch.
#pragma once

#include <cstdint>

struct AgeState {
    float* buffer;
    float levelSum;
    float invLength;
    int32_t length;
    int32_t writeIndex;
    float lengthMs;
    float mix;
    int32_t capacity;  // floats held by buffer
};

void prepareAge(AgeState& state, float sampleRate);
void runAge(AgeState& state, float* samples, int32_t count);
void freeAge(AgeState& state);
// Quiet: zero input gives zero output and leaves the state at zero. Skip:
// what count samples of exact silence do to a quiet state.
bool isAgeQuiet(const AgeState& state);
void skipAge(AgeState& state, int32_t count);
