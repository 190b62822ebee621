#include "effects/rotary/crossover.h"

#include <cmath>
#include <numbers>

namespace {

// One Butterworth section (Q = 1/sqrt 2) designed in double precision.
CrossoverSection butterworth(double frequency, double sampleRate, bool highPass) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
    const double b0 = highPass ? (1.0 + cw) * 0.5 : (1.0 - cw) * 0.5;
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b0 / a0),
            static_cast<float>(-2.0 * cw / a0), static_cast<float>((1.0 - alpha) / a0)};
}

inline float section(const CrossoverSection& c, float* z, float x) {
    const float y = c.b0 * x + z[0];
    z[0] = c.b1 * x - c.a1 * y + z[1];
    z[1] = c.b2 * x - c.a2 * y;
    return y;
}

}  // namespace

void designCrossover(Crossover& x, float frequency, float sampleRate) {
    // Below the Nyquist limit whatever the rate.
    double f = frequency;
    const double limit = 0.45 * sampleRate;
    if (f > limit) f = limit;
    x.low = butterworth(f, sampleRate, false);
    x.high = butterworth(f, sampleRate, true);
    x.frequency = frequency;
}

void clearCrossover(Crossover& x) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) x.lowState[i][j] = x.highState[i][j] = 0.0f;
}

void runCrossover(Crossover& x, const float* in, float* low, float* high, int32_t count) {
    const CrossoverSection lo = x.low, hi = x.high;
    float l0[2] = {x.lowState[0][0], x.lowState[0][1]};
    float l1[2] = {x.lowState[1][0], x.lowState[1][1]};
    float h0[2] = {x.highState[0][0], x.highState[0][1]};
    float h1[2] = {x.highState[1][0], x.highState[1][1]};
    for (int32_t i = 0; i < count; ++i) {
        const float s = in[i];
        low[i] = section(lo, l1, section(lo, l0, s));
        high[i] = section(hi, h1, section(hi, h0, s));
    }
    x.lowState[0][0] = l0[0]; x.lowState[0][1] = l0[1];
    x.lowState[1][0] = l1[0]; x.lowState[1][1] = l1[1];
    x.highState[0][0] = h0[0]; x.highState[0][1] = h0[1];
    x.highState[1][0] = h1[0]; x.highState[1][1] = h1[1];
}
