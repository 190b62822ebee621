// The running voice sum of a span, extended by one held key still in its
// attack (contacts closing, envelopes rising, click and bounce running):
// per sample the sum is scaled by 0.9 and each slot's term
// (((x * level) * envelope) * wheel level) * gain is added, then its click,
// slot after slot, exactly the operations of the sample-by-sample renderer.
// The per-sample factors are laid out beforehand, so consecutive samples run
// side by side in vector lanes with identical results.
#pragma once

#include <cstdint>

constexpr int kAttackSlots = 9;
constexpr int32_t kAttackSlice = 256;  // samples laid out at a time: a whole span

// One key's factors for up to kAttackSlice samples, slots in the order they
// are added (8 down to 0). Each slot's per-sample factors are read from the
// slice's first sample on, in place (an envelope table, a run of zeros or
// ones) or from the room below.
struct AttackTerms {
    const float* wheel[kAttackSlots];     // the slot's wheel samples
    const float* envelope[kAttackSlots];  // envelope values, the percussion slot's doubled
    const float* gain[kAttackSlots];      // click and bounce factor on the term
    const float* click[kAttackSlots];     // click added after the term
    float drawbar[kAttackSlots];          // the drawbar's effective level
    float level[kAttackSlots];            // the wheel's level
    float velocityGain;
    float envelopes[kAttackSlots][kAttackSlice];
    float gains[kAttackSlots][kAttackSlice];
    float clicks[kAttackSlots][kAttackSlice];
};

// sums[i] = sums[i] * 0.9, then for each slot
// (sums[i] + (((x * drawbar) * (envelope * velocity gain)) * level) * gain) + click,
// for i in 0..count-1 (count at most kAttackSlice).
void addAttackKey(const AttackTerms& terms, float* sums, int32_t count);
