#include "effects/saturation.h"

#include <cmath>

namespace {
constexpr int32_t kSaturationSize = 512;
}

void buildSaturationTable(SaturationTable& table) {
    if (table.table == nullptr || table.size < kSaturationSize) {
        delete[] table.table;
        table.table = new float[kSaturationSize];
    }
    table.size = kSaturationSize;
    // A quarter sine, its index bent a hair by the inner sine.
    for (int32_t i = 0; i < kSaturationSize; ++i) {
        const float fi = static_cast<float>(i);
        table.table[i] =
            std::sin((std::sin(fi * 0.0061359233f) * 0.00061359233f + fi) * 0.0030679617f);
    }
}

void runSaturation(const SaturationTable& table, float* samples, int32_t count) {
    const float* t = table.table;
    const int32_t size = table.size;
    if (t == nullptr || size <= 0) return;
    const float end = static_cast<float>(size);
    const float last = t[size - 1];
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        const float e = std::fabs(x) * 0.25f * end;
        float v = last;  // magnitude 4 and beyond, infinities and NaN
        if (e < end) {
            const int32_t i = static_cast<int32_t>(e);
            const int32_t k = i + 1 == size ? size - 1 : i + 1;
            v = t[i] + (t[k] - t[i]) * (e - static_cast<float>(i));
        }
        samples[s] = x >= 0.0f ? v : -v;
    }
}

void freeSaturationTable(SaturationTable& table) {
    delete[] table.table;
    table.table = nullptr;
}
