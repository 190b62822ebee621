// The room effect: one recirculating 100 ms delay.
#pragma once

#include <cstdint>

struct EchoState {
    float* buffer;
    int32_t length;  // N
    int32_t writeIndex;
    int8_t lengthMs;
    float level;
    float feedback;
    int32_t capacity;  // floats held by buffer
};

void prepareEcho(EchoState& state, float sampleRate);
void runEcho(EchoState& state, float* samples, int32_t count);
void freeEcho(EchoState& state);
// Quiet: zero input gives zero output and leaves the state at zero. Skip:
// what count samples of exact silence do to a quiet state.
bool isEchoQuiet(const EchoState& state);
void skipEcho(EchoState& state, int32_t count);
