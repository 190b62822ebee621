// The cabinet's crossover: fourth-order Linkwitz-Riley low and high passes
// (each two equal Butterworth sections), whose sum has a flat magnitude.
#pragma once

#include <cstdint>

struct CrossoverSection {
    float b0, b1, b2, a1, a2;
};

// The four sections (low 1, high 1, low 2, high 2) run side by side in
// vector lanes, the second pair one sample behind the first: both bands
// come out one sample late.
struct Crossover {
    CrossoverSection low, high;
    alignas(16) float state[2][4];  // transposed direct form II, per lane
    alignas(16) float firstOut[4];  // the first sections' last outputs
    float frequency;                // as designed
};

void designCrossover(Crossover& x, float frequency, float sampleRate);
void clearCrossover(Crossover& x);

// True while the state holds only finite numbers.
bool crossoverFinite(const Crossover& x);

// Splits count samples of in into low (drum) and high (horn) bands, one
// sample late.
void runCrossover(Crossover& x, const float* in, float* low, float* high, int32_t count);
