#include "effects/echo.h"

#include "effects/delay_ring.h"

void prepareEcho(EchoState& state, float sampleRate) {
    const int32_t n =
        truncateToSamples(static_cast<float>(state.lengthMs) * sampleRate * 0.001f);
    if (n != 0) resizeRing(state.buffer, state.capacity, n);
    state.length = n <= state.capacity ? n : state.capacity;
    clearRing(state.buffer, state.length);
    state.writeIndex = 0;
}

void runEcho(EchoState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float level = state.level;
    // The parameters give at most 0.4; holding the loop gain there keeps the
    // ring bounded even if a caller stores more.
    float g = state.feedback;
    if (g > 0.4f) g = 0.4f;
    else if (g < -0.4f) g = -0.4f;
    else if (!(g == g)) g = 0.0f;
    int32_t w = state.writeIndex;
    if (w < 0 || w >= n) w = 0;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        const float d = ring[w];
        samples[s] = x + d * level;
        ring[w] = d * g + x;
        if (++w == n) w = 0;
    }
    state.writeIndex = w;
}

void freeEcho(EchoState& state) {
    freeRing(state.buffer, state.capacity);
    state.length = 0;
    state.writeIndex = 0;
}
