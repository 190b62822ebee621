#include "effects/delay_ring.h"

#include <algorithm>

void resizeRing(float*& buffer, int32_t& capacity, int32_t count) {
    if (count <= 0) return;
    if (buffer != nullptr && count <= capacity) return;
    delete[] buffer;
    buffer = new float[count];
    capacity = count;
}

int32_t truncateToSamples(float samples) {
    if (!(samples > 0.0f)) return 0;
    // Far above any ring (the largest is 100 units at 768 kHz); keeps the
    // conversion defined for absurd inputs.
    if (samples >= 1.0e9f) return 1000000000;
    return static_cast<int32_t>(samples);
}

void clearRing(float* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0) return;
    std::fill(buffer, buffer + count, 0.0f);
}

void freeRing(float*& buffer, int32_t& capacity) {
    delete[] buffer;
    buffer = nullptr;
    capacity = 0;
}
