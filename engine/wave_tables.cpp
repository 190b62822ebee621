// The organ's timbre tables: the one wave generator, the tone-group tables,
// the per-wheel looping buffers, and the click and contact-bounce tables.
// Everything here runs outside the audio path.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "effects/two_pi.h"

namespace {

constexpr int32_t kGroupPeriod = 512;  // table points per period of a group wave
constexpr int32_t kMinWheelLength = 20;
// Bounds for absurd settings: about 24 s of wheel buffer at 44.1 kHz, and
// about six minutes for the click table.
constexpr int32_t kMaxWheelLength = 1 << 20;
constexpr int32_t kMaxTableLength = 1 << 24;

// A table length from a sample count computed in floating point: truncated,
// 0 for a negative or undefined count, and kept within kMaxTableLength.
int32_t tableLength(float samples) {
    if (!(samples >= 0.0f) || !std::isfinite(samples)) return 0;
    if (samples >= static_cast<float>(kMaxTableLength)) return kMaxTableLength;
    return static_cast<int32_t>(samples);
}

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
        for (int32_t i = 0; i < wheel.length + kWheelPad; ++i) wheel.samples[i] = 0.0f;
}

// The samples past the end repeat the buffer from its start.
void fillWheelPad(float* samples, int32_t length) {
    for (int32_t j = 0; j < kWheelPad; ++j) samples[length + j] = samples[j];
}

}  // namespace

void limitHalfWavePeaks(float* out, int32_t count) {
    int32_t start = 0;
    float peak = 0.0f;
    float prev = 0.0f;
    for (int32_t m = 0; m < count; ++m) {
        const float t = out[m];
        if (t * prev >= 0.0f) {
            const float magnitude = std::fabs(t);
            if (magnitude > peak) peak = magnitude;
            prev = t;
        } else {
            // A sign change closes the stretch; prev keeps the old sign until
            // a sample of that sign comes back.
            if (peak > 1.0f) {
                const float scale = 1.0f / peak;
                for (int32_t i = start; i < m; ++i) out[i] = out[i] * scale;
            }
            start = m;
            peak = 0.0f;
        }
    }
    if (peak > 1.0f) {
        const float scale = 1.0f / peak;
        for (int32_t i = start; i < count; ++i) out[i] = out[i] * scale;
    }
}

namespace {

// Turns a bent phase ramp (0..1) into the wave of the type, in place: a sine
// (type 0), a saw (1) or a square (any other), half-wave peaks held to 1.
void shapePhaseRamp(int type, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float v = out[i];
        if (type == 0)
            out[i] = std::sin(static_cast<float>(static_cast<double>(v) * kTwoPi));
        else if (type == 1)
            out[i] = v >= 0.5f ? 2.0f * v - 2.0f : 2.0f * v;
        else
            out[i] = v < 0.5f ? 1.0f : -1.0f;
    }
    limitHalfWavePeaks(out, count);
}

}  // namespace

void generateWave(int type, int warpHundredths, int warpCycles, int32_t count, float* out) {
    if (out == nullptr || count <= 0) return;

    // Phase ramp 0..1, bent by warpCycles sine cycles of depth warpHundredths / 100.
    const float a = static_cast<float>(warpHundredths) * 0.01f;
    const float b = static_cast<float>(warpCycles);
    const float h = 1.0f / static_cast<float>(count);
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i) * h;
        out[i] = std::sin(x * b * kTwoPiF) * a + x;
    }
    shapePhaseRamp(type, out, count);
}

void rebuildGroupTables(DspState& dsp) {
    const float c = static_cast<float>(dsp.sineMix) * 0.001f;
    const float a = static_cast<float>(dsp.subMix) * 0.001f;
    const float b = static_cast<float>(dsp.dentDepth) * 0.001f;

    // The sines every group takes with the same arguments, taken once: the
    // phase warp of generateWave (its depth is what differs per group), the
    // fourth harmonic and the quarter-frequency sine.
    float warp[kGroupPeriod], fourth[kGroupPeriod], quarter[kGroupTableLength];
    const float cycles = static_cast<float>(dsp.waveParam1);
    const float h = 1.0f / static_cast<float>(kGroupPeriod);
    float phi = 0.0f;
    for (int32_t i = 0; i < kGroupPeriod; ++i) {
        warp[i] = std::sin(static_cast<float>(i) * h * cycles * kTwoPiF);
        fourth[i] = std::sin(phi);
        phi += 0.0490873866f;
    }
    phi = 0.0f;
    for (int32_t j = 0; j < kGroupTableLength; ++j) {
        quarter[j] = std::sin(phi);
        phi += 0.00306796166f;
    }

    for (int g = 0; g < kGroupCount; ++g) {
        float* const t = dsp.groupTables[g];

        // One period, as generateWave(waveType, waveParam0 - g, waveParam1)
        // makes it: the warp flattens by 0.01 per group.
        const float depth = static_cast<float>(dsp.waveParam0 - g) * 0.01f;
        for (int32_t i = 0; i < kGroupPeriod; ++i)
            t[i] = warp[i] * depth + static_cast<float>(i) * h;
        shapePhaseRamp(dsp.waveType, t, kGroupPeriod);

        // Fourth harmonic.
        for (int32_t j = 0; j < kGroupPeriod; ++j) t[j] = fourth[j] * c + (1.0f - c) * t[j];

        for (int32_t p = 1; p < kGroupTableLength / kGroupPeriod; ++p)
            std::memcpy(t + p * kGroupPeriod, t, kGroupPeriod * sizeof(float));

        // A sine at a quarter of the wave frequency over the four periods.
        for (int32_t j = 0; j < kGroupTableLength; ++j) t[j] = quarter[j] * a + (1.0f - a) * t[j];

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
void rebuildWheelTables(DspState& dsp, float sampleRate) {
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

    // Every wheel's buffer first, then all of them read at once (readOscillators
    // keeps several independent position chains in flight).
    const TableOscillator* oscillators[kWheelCount];
    OscillatorReader readers[kWheelCount];
    int built[kWheelCount];
    int count = 0;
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
        int32_t length = static_cast<int32_t>(span + 0.5f);
        if (length < kMinWheelLength) length = kMinWheelLength;

        float* buffer = (wheel.samples != nullptr && length <= wheel.length)
                            ? wheel.samples
                            : new float[length + kWheelPad];
        OscillatorReader& reader = readers[count];
        reader = OscillatorReader{};
        reader.position = 0.0f;
        reader.rateHz = (sampleRate / static_cast<float>(length)) * static_cast<float>(periods);
        reader.output = buffer;
        reader.rateModulation = nullptr;
        reader.count = length;
        oscillators[count] = &dsp.oscillators[wheel.group];
        built[count++] = w;

        if (buffer != wheel.samples) delete[] wheel.samples;
        wheel.samples = buffer;
        wheel.length = length;
    }
    readOscillators(oscillators, readers, count);
    for (int b = 0; b < count; ++b) {
        const Tonewheel& wheel = dsp.wheels[built[b]];
        fillWheelPad(wheel.samples, wheel.length);
    }
}

void buildClickTable(DspState& dsp, float sampleRate) {
    const int32_t n = tableLength(static_cast<float>(dsp.clickMs) * sampleRate * 0.001f);

    // Room for the longest click of any program, so that a program change at
    // this rate (perhaps on the audio thread) allocates nothing.
    int32_t room = n;
    for (const ToneProgram& program : dsp.programs) {
        const int32_t m = tableLength(static_cast<float>(program.clickMs) * sampleRate * 0.001f);
        if (m > room) room = m;
    }
    if (room > dsp.clickCapacity || dsp.click == nullptr || dsp.clickWindow == nullptr) {
        delete[] dsp.click;
        delete[] dsp.clickWindow;
        dsp.click = new float[room > 0 ? room : 1];
        dsp.clickWindow = new float[room > 0 ? room : 1];
        dsp.clickCapacity = room;
    }
    float* const click = dsp.click;
    generateWave(dsp.clickWave, dsp.clickParam0, dsp.clickParam1, n, click);

    // A warped sine window: one period, depth 0.2, three warp cycles.
    if (n > 0) {
        float* const window = dsp.clickWindow;
        generateWave(0, 20, 3, n, window);
        for (int32_t i = 0; i < n; ++i) click[i] = click[i] * window[i];
    }

    dsp.clickLength = n;
}

void buildContactBounce(DspState& dsp, float sampleRate) {
    const int32_t n = tableLength(sampleRate * 7.0f * 0.001f);

    if (n > dsp.bounceLength) {
        delete[] dsp.contactBounce;
        dsp.contactBounce = new float[n];
    }
    if (n > 0) {
        // Three quarters of a sine period, negated: down to -1, back, toward +1.
        const float h = static_cast<float>(4.7123889803846897 / n);
        for (int32_t j = 0; j < n; ++j) dsp.contactBounce[j] = -std::sin(static_cast<float>(j) * h);
    }
    dsp.bounceLength = n;
}
