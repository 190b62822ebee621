// The sample-by-sample formulation the engine had before its renderers were
// reorganised for speed, kept unchanged as the yardstick the equivalence
// tests hold the engine's output to.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "tests/reference/reference.h"

namespace {

constexpr int32_t kGroupPeriod = 512;  // table points per period of a group wave
constexpr int32_t kMinWheelLength = 20;
// Bounds for absurd settings: about 24 s of wheel buffer at 44.1 kHz, and
// about six minutes for the click table.
constexpr int32_t kMaxWheelLength = 1 << 20;

bool usableRate(float sampleRate) { return std::isfinite(sampleRate) && sampleRate > 0.0f; }

// Samples per period of a wheel, or 0 when the frequency cannot make a
// buffer: not positive, not finite, a period shorter than one sample, or
// four periods longer than the longest wheel buffer.
float samplesPerPeriod(float sampleRate, float frequency) {
    if (!std::isfinite(frequency) || !(frequency > 0.0f)) return 0.0f;
    const float spp = sampleRate / frequency;
    if (!std::isfinite(spp) || spp < 1.0f) return 0.0f;
    if (spp * 4 > static_cast<float>(kMaxWheelLength)) return 0.0f;
    return spp;
}

void silenceWheel(Tonewheel& wheel) {
    if (wheel.samples != nullptr)
        for (int32_t i = 0; i < wheel.length; ++i) wheel.samples[i] = 0.0f;
}

}  // namespace

void referenceRebuildGroupTables(DspState& dsp) {
    const float c = static_cast<float>(dsp.sineMix) * 0.001f;
    const float a = static_cast<float>(dsp.subMix) * 0.001f;
    const float b = static_cast<float>(dsp.dentDepth) * 0.001f;

    for (int g = 0; g < kGroupCount; ++g) {
        float* const t = dsp.groupTables[g];

        // One period; the warp flattens by 0.01 per group.
        generateWave(dsp.waveType, dsp.waveParam0 - g, dsp.waveParam1, kGroupPeriod, t);

        // Fourth harmonic.
        float phi = 0.0f;
        for (int32_t j = 0; j < kGroupPeriod; ++j) {
            t[j] = std::sin(phi) * c + (1.0f - c) * t[j];
            phi += 0.0490873866f;
        }

        for (int32_t p = 1; p < kGroupTableLength / kGroupPeriod; ++p)
            std::memcpy(t + p * kGroupPeriod, t, kGroupPeriod * sizeof(float));

        // A sine at a quarter of the wave frequency over the four periods.
        phi = 0.0f;
        for (int32_t j = 0; j < kGroupTableLength; ++j) {
            t[j] = std::sin(phi) * a + (1.0f - a) * t[j];
            phi += 0.00306796166f;
        }

        // A short dip in the first period only, so the four periods differ.
        int32_t k = 0;
        while (k < kGroupPeriod && !(t[k] > 0.85f)) ++k;
        float psi = 0.0f;
        while (static_cast<double>(psi) < 62.831853071795862) {
            t[k] = t[k] + (std::cos(psi) - 1.0f) * b;
            ++k;
            psi += 2.45436931f;
        }
    }
}

// Unusable wheel frequencies (see samplesPerPeriod) leave the wheel silent:
// an existing buffer is zeroed and kept, a missing one stays missing, which
// the renderer plays as silence. Without a usable lowest wheel there is no
// doubling limit and every buffer holds four periods.
void referenceRebuildWheelTables(DspState& dsp, float sampleRate) {
    if (!usableRate(sampleRate)) return;

    // Two periods of the lowest wheel, kept so that a doubled span still fits
    // the longest buffer (which also bounds the doubling loop).
    const float lowest = dsp.settings.wheelDefs[0].frequency;
    const float maxLimit = static_cast<float>(kMaxWheelLength / 2);
    float limit = 0.0f;
    if (std::isfinite(lowest) && lowest > 0.0f) {
        limit = (sampleRate / lowest) * 2.0f;
        if (!(limit <= maxLimit)) limit = maxLimit;
    }

    for (int w = 0; w < kWheelCount; ++w) {
        Tonewheel& wheel = dsp.wheels[w];
        const float spp = samplesPerPeriod(sampleRate, dsp.settings.wheelDefs[w].frequency);
        if (spp == 0.0f || wheel.group < 0 || wheel.group >= kGroupCount) {
            silenceWheel(wheel);
            continue;
        }

        int32_t periods = 4;
        float span = spp * 4;
        while (span <= limit) {
            periods = periods * 2;
            span = static_cast<float>(periods) * spp;
        }
        int32_t count = static_cast<int32_t>(span + 0.5f);
        if (count < kMinWheelLength) count = kMinWheelLength;

        float* buffer = (wheel.samples != nullptr && count <= wheel.length) ? wheel.samples
                                                                             : new float[count];
        OscillatorReader reader{};
        reader.position = 0.0f;
        reader.rateHz = (sampleRate / static_cast<float>(count)) * static_cast<float>(periods);
        reader.output = buffer;
        reader.rateModulation = nullptr;
        reader.count = count;
        referenceReadOscillator(dsp.oscillators[wheel.group], reader);

        if (buffer != wheel.samples) delete[] wheel.samples;
        wheel.samples = buffer;
        wheel.length = count;
    }
}

