// Sine soft clipper: a quarter-sine table over magnitudes 0..4.
#pragma once

#include <cstdint>

struct SaturationTable {
    float* table;
    int32_t size;  // 512
};

void buildSaturationTable(SaturationTable& table);
void runSaturation(const SaturationTable& table, float* samples, int32_t count);
void freeSaturationTable(SaturationTable& table);
// A built table turns a zero of either sign into +0.
bool isSaturationQuiet(const SaturationTable& table);
