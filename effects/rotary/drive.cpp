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
    d.blend = 0.0f;
}

void runDrive(Drive& d, float* samples, int32_t count, float amount, float blendTarget,
              float blendStep) {
    if (d.blend == 0.0f && blendTarget == 0.0f) return;
    // Up to +24 dB into the clip; the small-signal gain rises by half as much.
    const double gain = std::pow(10.0, 1.2 * amount);
    const float makeUp = static_cast<float>(1.0 / (1.5 * std::sqrt(gain)));
    double prev = d.previous;
    float blend = d.blend;
    for (int32_t i = 0; i < count; ++i) {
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
    d.blend = blend;
}
