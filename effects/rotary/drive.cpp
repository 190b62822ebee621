#include "effects/rotary/drive.h"

#include <cmath>

namespace {

// The clip: 1.5u - 0.5u^3 inside [-1, 1], then flat at +-1.
inline double clip(double u) {
    if (u > 1.0) return 1.0;
    if (u < -1.0) return -1.0;
    return 1.5 * u - 0.5 * u * u * u;
}

// Its antiderivative, continuous at +-1.
inline double clipIntegral(double u) {
    const double a = std::fabs(u);
    if (a > 1.0) return a - 0.375;
    const double u2 = u * u;
    return 0.75 * u2 - 0.125 * u2 * u2;
}

}  // namespace

void clearDrive(Drive& d) {
    d.previous = 0.0;
    d.gain = 1.0;
    d.blend = 0.0f;
}

void runDrive(Drive& d, float* samples, int32_t count, float amount, float blendTarget,
              float blendStep) {
    // Up to +24 dB into the clip; the small-signal gain rises by half as much.
    const double target = std::pow(10.0, 1.2 * amount);
    if (d.blend == 0.0f && blendTarget == 0.0f) {
        d.gain = target;
        return;
    }
    const double from = d.gain, step = (target - from) / count;
    // Switched on: the clip starts from the present sample, not an old one.
    double prev = d.blend == 0.0f ? from * samples[0] : d.previous;
    float blend = d.blend;
    for (int32_t i = 0; i < count; ++i) {
        const double gain = from + step * (i + 1);
        const float makeUp = static_cast<float>(1.0 / (1.5 * std::sqrt(gain)));
        const double u = gain * samples[i];
        const double du = u - prev;
        const double y = std::fabs(du) > 1e-6 ? (clipIntegral(u) - clipIntegral(prev)) / du
                                              : clip(0.5 * (u + prev));
        prev = u;
        if (blend < blendTarget) {
            blend += blendStep;
            if (blend > blendTarget) blend = blendTarget;
        } else if (blend > blendTarget) {
            blend -= blendStep;
            if (blend < blendTarget) blend = blendTarget;
        }
        const float driven = static_cast<float>(y) * makeUp;
        samples[i] += blend * (driven - samples[i]);
    }
    d.previous = prev;
    d.gain = target;
    d.blend = blend;
}
