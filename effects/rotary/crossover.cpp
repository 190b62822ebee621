/*
 * Splits a signal into a low and a high band, each through two equal second-order sections, with
 * all four sections computed in one SSE vector. Designing sets only coefficients and leaves the
 * filter state alone, so a new Crossover also needs clearing before its first run. The run loads
 * the state from the struct and stores it back at the end, so consecutive blocks join without a
 * break.
 */
#include "effects/rotary/crossover.h"

#include <xmmintrin.h>

#include <cmath>
#include <numbers>

namespace {

// One Butterworth section (Q = 1/sqrt 2) designed in double precision.
CrossoverSection butterworth(double frequency, double sampleRate, bool highPass) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    // alpha is sin(w) / (2Q), and 2Q equals sqrt 2 here.
    const double cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
    const double b0 = highPass ? (1.0 + cw) * 0.5 : (1.0 - cw) * 0.5;
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b0 / a0),
            static_cast<float>(-2.0 * cw / a0), static_cast<float>((1.0 - alpha) / a0)};
}

}  // namespace

void designCrossover(Crossover& x, float frequency, float sampleRate) {
    // Below the Nyquist limit whatever the rate.
    double f = frequency;
    // Keeps w below pi, so sin(w) and alpha stay positive and the poles stay inside the unit
    // circle; at 8000 Hz the limit is 3600 Hz.
    const double limit = 0.45 * sampleRate;
    if (f > limit) f = limit;
    x.low = butterworth(f, sampleRate, false);
    x.high = butterworth(f, sampleRate, true);
    // Keeps the requested frequency, not the limited one.
    x.frequency = frequency;
}

void clearCrossover(Crossover& x) {
    for (int i = 0; i < 4; ++i) x.state[0][i] = x.state[1][i] = x.firstOut[i] = 0.0f;
}

bool crossoverFinite(const Crossover& x) {
    float sum = 0.0f;
    // One sum is enough: a NaN or infinity in any term leaves it non-finite.
    for (int i = 0; i < 4; ++i) sum += x.state[0][i] + x.state[1][i] + x.firstOut[i];
    return std::isfinite(sum);
}

void runCrossover(Crossover& x, const float* in, float* low, float* high, int32_t count) {
    // Lanes: low 1, high 1, low 2, high 2.
    const __m128 b0 = _mm_setr_ps(x.low.b0, x.high.b0, x.low.b0, x.high.b0);
    const __m128 b1 = _mm_setr_ps(x.low.b1, x.high.b1, x.low.b1, x.high.b1);
    const __m128 b2 = _mm_setr_ps(x.low.b2, x.high.b2, x.low.b2, x.high.b2);
    const __m128 a1 = _mm_setr_ps(x.low.a1, x.high.a1, x.low.a1, x.high.a1);
    const __m128 a2 = _mm_setr_ps(x.low.a2, x.high.a2, x.low.a2, x.high.a2);
    __m128 z0 = _mm_load_ps(x.state[0]), z1 = _mm_load_ps(x.state[1]);
    __m128 y = _mm_load_ps(x.firstOut);
    for (int32_t i = 0; i < count; ++i) {
        // The first sections take the new sample, the second ones the
        // first sections' previous outputs.
        const __m128 v = _mm_shuffle_ps(_mm_set1_ps(in[i]), y, _MM_SHUFFLE(1, 0, 1, 0));
        y = _mm_add_ps(_mm_mul_ps(b0, v), z0);
        // Needs the old z1, so it must come before the z1 update.
        z0 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, v), _mm_mul_ps(a1, y)), z1);
        z1 = _mm_sub_ps(_mm_mul_ps(b2, v), _mm_mul_ps(a2, y));
        alignas(16) float out[4];
        _mm_store_ps(out, y);
        low[i] = out[2];
        high[i] = out[3];
    }
    _mm_store_ps(x.state[0], z0);
    _mm_store_ps(x.state[1], z1);
    _mm_store_ps(x.firstOut, y);
}
