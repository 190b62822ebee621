// The four cascaded filters of the effect chain (two swept all-pass stages,
// then the high-pass and the low-pass) run as a pipeline: their eight
// sections work side by side in vector lanes, each one sample behind the
// section before it. Every lane performs the operations of runFilterChain
// in the same order, so the results are the same bit for bit.
#pragma once

#include <cstdint>

#include "effects/biquad.h"

// Runs the chain from head when it has that shape (four cascaded filters,
// the first two swept by the same buffer with the same number of sets, the
// last two fixed) and returns true; otherwise does nothing and returns false.
bool runPipelinedChain(Biquad* head, float* samples, int32_t count);

// The same for fixed filters with at most four sections in all: the chain
// from first, then the chain from second (either may be null), as two calls
// of runFilterChain would run them. False, with nothing done, otherwise.
bool runFixedChains(Biquad* first, Biquad* second, float* samples, int32_t count);
