// The sample-by-sample formulation the engine had before its renderers were
// reorganised for speed, kept unchanged as the yardstick the equivalence
// tests hold the engine's output to.
#include <cstdint>

#include "engine/engine.h"
#include "tests/reference/reference.h"

namespace {

constexpr int kPercussionSlot = 8;

float wheelSample(const DspState& dsp, int w) {
    if (w < 0 || w >= kWheelCount) return 0.0f;
    const Tonewheel& wheel = dsp.wheels[w];
    // A wheel without a buffer (before the first preparation) is silent.
    if (wheel.samples == nullptr || wheel.length <= 0) return 0.0f;
    return wheel.samples[wheel.position];
}

float wheelLevel(const DspState& dsp, int w) {
    return (w >= 0 && w < kWheelCount) ? dsp.wheels[w].level : 0.0f;
}

// Counter arithmetic wraps instead of overflowing on absurd stagger values.
int32_t subtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

float referenceRenderVoices(DspState& dsp) {
    for (Tonewheel& wheel : dsp.wheels) {
        int32_t p = wheel.position + 1;
        if (p >= wheel.length || p < 0) p = 0;  // also wraps after a buffer shrank
        wheel.position = p;
    }

    // Settings that index tables, held to their ranges; an unknown
    // percussion setting plays as "OFF".
    const int curve = dsp.velocityCurve < 0 ? 0 : (dsp.velocityCurve > 2 ? 2 : dsp.velocityCurve);
    const int percussion = (dsp.percussion == 1 || dsp.percussion == 2) ? dsp.percussion : 0;
    const float* const click = dsp.click;
    const int32_t clickLength = click != nullptr ? dsp.clickLength : 0;
    const float* const bounce = dsp.contactBounce;
    const int32_t bounceLength = bounce != nullptr ? dsp.bounceLength : 0;

    float sum = 0.0f;
    int sounding = 0;
    for (int k = 0; k < kKeyCount; ++k) {
        KeyVoice& key = dsp.keys[k];
        if (key.state == KeyIdle) continue;
        const int32_t c = key.sampleCounter;

        sum = sum * 0.9f;

        // Contacts close o samples apart, faster the harder the key is struck.
        // A note-on stores the low byte of its data, which may read as
        // negative; seven bits keep the curve index inside its row.
        const int velocity = key.velocity & 0x7F;
        const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(127 - velocity) *
                                                     static_cast<uint32_t>(dsp.onOffsetSamples));
        const int32_t o = static_cast<int32_t>(static_cast<float>(product) * 0.007874016f + 1.0f);
        const float velocityGain = dsp.velocityCurves[curve][velocity];

        for (int d = kDrawbarCount - 1; d >= 0; --d) {
            const bool percussionSlot = d == kPercussionSlot && percussion != 0;
            int w;
            float e;
            if (percussionSlot) {
                w = dsp.percussionWheels[k][percussion - 1];
                if (key.releaseLevels != nullptr) key.releaseLevels[1] = dsp.drawbarEnvelopeValues[k][8];
                // Single trigger: the first key to reach it keeps it until silence.
                if (dsp.percussionOwner == k || dsp.percussionOwner < 0) {
                    e = readEnvelope(key, 1, dsp.envelopeTables);
                    dsp.percussionOwner = static_cast<int8_t>(k);
                } else {
                    e = 0.0f;
                }
            } else {
                w = dsp.wheels[k].keyWheels[d];
                if (key.releaseLevels != nullptr) key.releaseLevels[0] = dsp.drawbarEnvelopeValues[k][d];
                e = readEnvelope(key, 0, dsp.envelopeTables);
            }

            const int32_t n = key.sampleCounter;
            float f = 0.0f;
            float g = 1.0f;
            if (n >= 0) {
                if (n < clickLength) {
                    const float s = d == kPercussionSlot ? 1.0f : 0.1f;
                    const float r = key.state == KeyHeld ? 1.0f : 0.3f;
                    f = click[n] * dsp.clickLevel * s * r;
                    if (!percussionSlot) g = 1.0f + f;
                }
                if (key.state == KeyHeld && !percussionSlot && n < bounceLength) g = g * bounce[n];
            }

            if (key.state == KeyHeld) {
                dsp.drawbarEnvelopeValues[k][d] = e;
                key.sampleCounter = subtract(key.sampleCounter, o);
            } else if (key.state == KeyReleased && d == 0 && e == 0.0f) {
                key.state = KeyIdle;  // the 16' release has ended; this sample still counts
            }

            if (percussionSlot) e = e * 2.0f;

            sum = sum + wheelSample(dsp, w) * dsp.drawbars[d].effective * (e * velocityGain) *
                            wheelLevel(dsp, w) * g +
                  f;
        }

        // The stagger does not accumulate across samples.
        key.sampleCounter = c < INT32_MAX ? c + 1 : c;
        ++sounding;
    }

    if (sounding == 0) dsp.percussionOwner = -1;
    return sum;
}
