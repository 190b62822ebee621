// What every effect's quiet check and skip-ahead share: whether a state
// holds exact silence, and how a write index steps over a skipped chunk.
#pragma once

#include <cstdint>

// Small enough that zero times it is zero, and sums of such stay finite;
// false for NaN. A stage given an absurd gain is never taken for quiet.
constexpr float kModestGain = 1e30f;
inline bool isModest(float x) { return x <= kModestGain && x >= -kModestGain; }

// Every value of p[0..n) is a zero of either sign.
bool allZero(const float* p, int32_t n);

// A write index stepping forward (an index outside the ring starts at 0)
// or backward count times around a ring of n.
int32_t ringForward(int32_t w, int32_t n, int32_t count);
int32_t ringBackward(int32_t w, int32_t n, int32_t count);
