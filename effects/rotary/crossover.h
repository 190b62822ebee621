// The cabinet's crossover: fourth-order Linkwitz-Riley low and high passes
// (each two equal Butterworth sections), whose sum has a flat magnitude.
#pragma once

#include <cstdint>

struct CrossoverSection {
    float b0, b1, b2, a1, a2;
};

struct Crossover {
    CrossoverSection low, high;
    float lowState[2][2];   // transposed direct form II, per section
    float highState[2][2];
    float frequency;        // as designed
};

void designCrossover(Crossover& x, float frequency, float sampleRate);
void clearCrossover(Crossover& x);

// Splits count samples of in into low (drum) and high (horn) bands.
void runCrossover(Crossover& x, const float* in, float* low, float* high, int32_t count);
