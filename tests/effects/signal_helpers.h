// Test signals and measurements shared by the effect tests.
#pragma once

#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

namespace effects_test {

// Deterministic noise in [-1, 1) from a small linear congruential generator.
inline std::vector<float> noise(int32_t count, uint32_t seed = 12345u) {
    std::vector<float> out(static_cast<size_t>(count));
    for (float& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return out;
}

inline std::vector<float> sine(int32_t count, double frequency, double sampleRate,
                               double amplitude = 1.0) {
    std::vector<float> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return out;
}

// Amplitude of the component at frequency over samples [from, from + count),
// by correlation with a sine and a cosine (count should span whole cycles).
inline double amplitudeAt(const std::vector<float>& x, int32_t from, int32_t count,
                          double frequency, double sampleRate) {
    double s = 0.0, c = 0.0;
    for (int32_t i = from; i < from + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * i / sampleRate;
        s += x[static_cast<size_t>(i)] * std::sin(phase);
        c += x[static_cast<size_t>(i)] * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / count;
}

// Runs a cleanup when the test scope ends, whatever assertion stops it.
template <class F>
struct Cleanup {
    F f;
    ~Cleanup() { f(); }
};
template <class F>
Cleanup(F) -> Cleanup<F>;

}  // namespace effects_test
