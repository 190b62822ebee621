#include "effects/age.h"

#include <cmath>

#include "effects/delay_ring.h"

void prepareAge(AgeState& state, float sampleRate) {
    if (!(state.lengthMs >= 0.0f)) state.lengthMs = 0.0f;
    const int32_t length = truncateToSamples(sampleRate * state.lengthMs * 0.001f);
    if (length != 0) resizeRing(state.buffer, state.capacity, length);
    state.length = length <= state.capacity ? length : state.capacity;
    clearRing(state.buffer, state.length);
    // An empty ring passes the signal through and never divides by its length.
    state.invLength = state.length != 0 ? 1.0f / static_cast<float>(state.length) : 0.0f;
    state.writeIndex = 0;
    state.levelSum = 0.0f;
}

void runAge(AgeState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    // Settings in locals: the ring stores could otherwise alias them.
    float* const ring = state.buffer;
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    const float invLength = state.invLength;
    const float reach = static_cast<float>(n - 1);
    const float length = static_cast<float>(n);
    float levelSum = state.levelSum;
    int32_t w = state.writeIndex;
    if (w < 0 || w >= n) w = 0;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        levelSum -= std::fabs(ring[w]);
        ring[w] = x;
        levelSum += std::fabs(x);
        float level = levelSum * invLength;
        if (level > 1.0f) level = 1.0f;
        if (!(level >= 0.0f)) level = 0.0f;  // rounding below 0, or NaN
        float p = reach * level + static_cast<float>(w);
        if (p >= length) p -= length;
        const int32_t i = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(i);
        const int32_t j = i + 1 == n ? 0 : i + 1;
        const float tap = ring[i] + (ring[j] - ring[i]) * f;
        samples[s] = tap * mix + dry * x;
        if (++w == n) w = 0;
    }
    state.levelSum = levelSum;
    state.writeIndex = w;
}

void freeAge(AgeState& state) {
    freeRing(state.buffer, state.capacity);
    state.length = 0;
    state.writeIndex = 0;
}
