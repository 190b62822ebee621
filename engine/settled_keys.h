// The running voice sum of a span, extended by one held key whose nine
// contacts are past their attack, click and bounce: per sample the sum is
// scaled by 0.9 and each slot's term ((x * level) * envelope) * wheel level
// is added, slot after slot, exactly the operations of the sample-by-sample
// renderer. Consecutive samples are independent, so they run side by side
// in vector lanes with identical results.
#pragma once

#include <cstdint>

constexpr int kSettledSlots = 9;

// A settled key's terms, in the order they are added.
struct SettledTerms {
    int32_t slotCount;
    int8_t wheel[kSettledSlots];    // each term's wheel
    float drawbar[kSettledSlots];   // the drawbar's effective level
    float envelope[kSettledSlots];  // envelope value times velocity gain
    float level[kSettledSlots];     // the wheel's level
};

// sums[i] = sums[i] * 0.9 + the key's terms, for i in 0..count-1; from[w]
// points at wheel w's sample for the span's first sample.
void addSettledKey(const SettledTerms& terms, const float* const* from, float* sums, int32_t count);
