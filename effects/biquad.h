// One second-order section type for every filter of the chain: coefficient
// sets (one inline, or many for a swept filter), an optional second run,
// a wet/dry mix and a successor for running chains sample by sample.
#pragma once

#include <cstdint>

enum BiquadType : int8_t {
    Off = 0,
    HighPass = 1,
    HighPass4 = 2,
    LowPass = 3,
    LowPass4 = 4,
    AllPass = 5,
    Peaking = 6,
    HighShelf = 7,
    LowShelf = 8,
};

constexpr uint8_t kBiquadCascade = 1;  // flags bit 0: run the section twice
// flags bit 1, set by a design that stores a coefficient beyond 1e30 or not
// a number, and kept: zero input may then give more than zero output.
constexpr uint8_t kBiquadWild = 2;

struct BiquadHistory {
    float x1, x2, y1, y2;
};

struct Biquad {
    float* b0;
    float* b1;
    float* b2;
    float* a1;
    float* a2;
    float inlineSet[5];  // b0, b1, b2, a1, a2
    BiquadHistory first;
    BiquadHistory second;
    float* const* modulation;  // where the current sweep buffer pointer lives
    int8_t type;
    uint8_t flags;
    float frequency;      // Hz
    float gainDb;         // Peaking and shelf types
    float sweepSpreadHz;  // phaser stages: the width of their sweep
    float mix;
    float q;              // bandwidth in octaves for Peaking
    int32_t setCount;
    Biquad* next;
};

void initBiquad(Biquad& filter);  // one inline set, no modulation, no successor
// Computes one coefficient set from the settings (designed at no more than
// 0.45 of the rate) and clears both histories.
void designBiquad(Biquad& filter, float sampleRate, int32_t setIndex);
// The same design with both histories kept: the filter goes on from where it
// is, so a knob moved while it sounds does not restart it from silence.
void retuneBiquad(Biquad& filter, float sampleRate, int32_t setIndex);
void runFilterChain(Biquad* head, float* samples, int32_t count);
// Whether the type designs an equaliser at all; a slot that designs nothing
// is not run.
inline bool designsEqualiser(const Biquad& filter) {
    return filter.type >= HighPass && filter.type <= LowShelf;
}
void resizeCoefficientSets(Biquad& filter, int32_t setCount, float* const* modulation);
void freeBiquad(Biquad& filter);
// Every run filter of the chain holds zero history, with sets (no wild
// design since they were made) and mix that keep zero input at zero.
bool isChainQuiet(const Biquad* head);

// The phaser's 64 coefficient sets for both all-pass stages.
void designPhaserSets(Biquad& stage1, Biquad& stage2, float highPassFrequency, float sampleRate);
