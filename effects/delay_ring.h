// Shared pieces of the delay-line effects: ring storage that only grows,
// and the truncating conversion from a length product to samples.
#pragma once

#include <cstdint>

// Makes buffer hold at least count floats, reallocating only when the held
// capacity is smaller. A count of 0 or less changes nothing.
void resizeRing(float*& buffer, int32_t& capacity, int32_t count);

// Integer part of a non-negative sample count; 0 for anything not above 0
// (including NaN), saturating far beyond any ring the effects can ask for.
int32_t truncateToSamples(float samples);

// Zeroes the first count floats of buffer (nothing when count <= 0 or the
// buffer is missing).
void clearRing(float* buffer, int32_t count);

// Releases the ring and forgets its capacity.
void freeRing(float*& buffer, int32_t& capacity);
