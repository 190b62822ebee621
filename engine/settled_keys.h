// The running voice sum of a stretch, extended by one held key whose nine
// contacts are past their attack, click and bounce: per sample the sum is
// scaled by 0.9 and each slot's term ((x * level) * envelope) * wheel level
// is added, slot after slot, exactly the operations of the sample-by-sample
// renderer. Consecutive samples are independent, so they run side by side
// in vector lanes with identical results.
#pragma once

#include <cstdint>

constexpr int kSettledSlots = 9;

struct SettledKey {
    int32_t slotCount;  // terms in use, in the order they are added
    const float* samples[kSettledSlots];  // each slot's wheel samples from the stretch's first sample
    float drawbar[kSettledSlots];  // the drawbar's effective level
    float envelope[kSettledSlots];  // envelope value times velocity gain
    float level[kSettledSlots];     // the wheel's level
};

// sums[i] = sums[i] * 0.9 + the key's terms, for i in 0..count-1.
void addSettledKey(const SettledKey& key, float* sums, int32_t count);
