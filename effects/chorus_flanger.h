// The two modulated delay lines: a swept flanger with recirculation and a
// scanning sixteen-tap chorus. Delay and depth count units of 2 ms (the
// displayed "ms" of the parameters); the derived loop length and shortest
// delay are in samples.
#pragma once

#include <cstdint>

struct FlangerState {
    float* buffer;
    float phase;              // radians, 0 <= phase < 2 pi
    float phaseStep;          // radians per sample
    float preparedRate;       // 0: inactive
    int32_t loopLength;       // N, samples
    int32_t minDelay;         // m, samples
    int32_t writeIndex;
    float rateHz;
    float delay;  // 2 ms units
    float depth;  // 2 ms units
    float feedback;
    int32_t capacity;  // floats held by buffer
};

struct ChorusState {
    float* buffer;
    float scanPosition;
    float scanPeriod;
    float scanStep;
    float preparedRate;       // 0: inactive
    int32_t loopLength;       // N, samples
    int32_t minDelay;         // m, samples
    int32_t writeIndex;
    int32_t taps[16];
    float rateHz;
    float delay;  // 2 ms units
    float depth;  // 2 ms units
    float mix;
    int32_t capacity;  // floats held by buffer
};

void prepareFlanger(FlangerState& state, float sampleRate);
void runFlanger(FlangerState& state, float* samples, int32_t count);
void prepareChorus(ChorusState& state, float sampleRate);
void runChorus(ChorusState& state, float* samples, int32_t count);
void freeFlanger(FlangerState& state);
void freeChorus(ChorusState& state);
// Quiet: zero input gives zero output and leaves the state at zero. Skip:
// what count samples of exact silence do to a quiet state.
bool isFlangerQuiet(const FlangerState& state);
void skipFlanger(FlangerState& state, int32_t count);
bool isChorusQuiet(const ChorusState& state);
void skipChorus(ChorusState& state, int32_t count);
