// Where a sweep value m falls among a swept filter's coefficient sets: the
// two sets around position (setCount - 1) * m and the share of the upper
// one. The filter chain and the pipelined chain blend through it alike.
#pragma once

#include <cstdint>

struct SweepPosition {
    int32_t lower;
    int32_t upper;
    float frac;
};

inline __attribute__((always_inline)) SweepPosition sweepPosition(int32_t lastSet, float m) {
    const float top = static_cast<float>(lastSet);
    float p = top * m;
    if (p >= top) p = top;
    if (!(p >= 0.0f)) p = 0.0f;  // negative half of the sweep, or NaN
    int32_t k = static_cast<int32_t>(p);
    if (k > lastSet) k = lastSet;
    const float frac = p - static_cast<float>(k);
    return {k, k + 1 < lastSet ? k + 1 : lastSet, frac};
}

// One coefficient of the blend, from its series over the sets.
inline __attribute__((always_inline)) float blendSets(const float* sets, const SweepPosition& at) {
    return sets[at.lower] + (sets[at.upper] - sets[at.lower]) * at.frac;
}
