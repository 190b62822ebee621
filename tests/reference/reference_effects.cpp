// The sample-by-sample formulation the engine had before its renderers were
// reorganised for speed, kept unchanged as the yardstick the equivalence
// tests hold the engine's output to.
#include <cmath>

#include "tests/reference/reference.h"

namespace {

constexpr float kFlushBelow = 1e-25f;  // keeps denormals out of the recursion
float flushTiny(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// One run of the section; the history keeps the blended value.
float runSection(const Coefficients& k, BiquadHistory& h, float mix, float x) {
    float y = k.b0 * x + k.b1 * h.x1 + k.b2 * h.x2 - k.a1 * h.y1 - k.a2 * h.y2;
    y = flushTiny(y);
    const float v = mix * y + (1.0f - mix) * x;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = v;
    return v;
}

// The blend of the two sets around position (setCount - 1) * m.
Coefficients sweptCoefficients(const Biquad& f, float m) {
    const int32_t g = f.setCount - 1;
    const float top = static_cast<float>(g);
    float p = top * m;
    if (p >= top) p = top;
    if (!(p >= 0.0f)) p = 0.0f;  // negative half of the sweep, or NaN
    int32_t k = static_cast<int32_t>(p);
    if (k > g) k = g;
    const float frac = p - static_cast<float>(k);
    const int32_t k1 = k + 1 < g ? k + 1 : g;
    return {f.b0[k] + (f.b0[k1] - f.b0[k]) * frac, f.b1[k] + (f.b1[k1] - f.b1[k]) * frac,
            f.b2[k] + (f.b2[k1] - f.b2[k]) * frac, f.a1[k] + (f.a1[k1] - f.a1[k]) * frac,
            f.a2[k] + (f.a2[k1] - f.a2[k]) * frac};
}

// One filter over the whole stretch, its history held in locals.
template <bool Swept, bool Cascade>
void runFilter(Biquad& f, const float* sweep, float* samples, int32_t count) {
    BiquadHistory first = f.first, second = f.second;
    const float mix = f.mix;
    Coefficients k = {f.b0[0], f.b1[0], f.b2[0], f.a1[0], f.a2[0]};
    for (int32_t i = 0; i < count; ++i) {
        if constexpr (Swept) k = sweptCoefficients(f, sweep[i]);
        float x = flushTiny(samples[i]);
        x = runSection(k, first, mix, x);
        if constexpr (Cascade) x = runSection(k, second, mix, x);
        samples[i] = x;
    }
    f.first = first;
    f.second = second;
}

}  // namespace

void referenceRunFilterChain(Biquad* head, float* samples, int32_t count) {
    // Filter by filter over the stretch gives the same numbers as sample by
    // sample through the chain, since no filter feeds an earlier one, and
    // keeps each filter's state in registers.
    for (Biquad* f = head; f != nullptr; f = f->next) {
        if (f->setCount <= 0) continue;  // no sets: nothing to run with
        const float* sweep = f->modulation != nullptr ? *f->modulation : nullptr;
        const bool cascade = (f->flags & kBiquadCascade) != 0;
        if (sweep != nullptr)
            cascade ? runFilter<true, true>(*f, sweep, samples, count)
                    : runFilter<true, false>(*f, sweep, samples, count);
        else
            cascade ? runFilter<false, true>(*f, nullptr, samples, count)
                    : runFilter<false, false>(*f, nullptr, samples, count);
    }
}

namespace {

constexpr float kTwoPiFloat = 6.2831855f;
constexpr float kPi = 3.14159265f;

}  // namespace

void referenceRunFlanger(FlangerState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float g = state.feedback;
    const float span = static_cast<float>(n - state.minDelay - 1);
    const float minDelay = static_cast<float>(state.minDelay);
    const float length = static_cast<float>(n);
    float phase = state.phase;
    int32_t w = state.writeIndex;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        ring[w] = ring[w] * g + (1.0f - g) * x;
        float p = (1.0f - std::cos(phase)) * 0.5f * span + minDelay + static_cast<float>(w);
        if (p >= length) p -= length;
        const int32_t i = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(i);
        const int32_t j = i + 1 >= n ? 0 : i + 1;
        samples[s] = (ring[j] - ring[i]) * f + ((1.0f - g) * x + ring[i]);
        phase += state.phaseStep;
        if (phase >= kTwoPiFloat) phase -= kTwoPiFloat;
        w -= 1;
        if (w < 0) w = n - 1;
    }
    state.phase = phase;
    state.writeIndex = w;
}

void referenceRunChorus(ChorusState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float mix = state.mix;
    float position = state.scanPosition;
    int32_t w = state.writeIndex;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        ring[w] = x;
        float b = 15.0f * position;
        if (!(b >= 0.0f)) b = 0.0f;  // keeps the tap choice inside the table
        if (b > 15.0f) b = 15.0f;
        const int32_t c = static_cast<int32_t>(b);
        const int32_t c1 = c + 1 > 15 ? 15 : c + 1;
        const float weight0 = (std::cos((b - static_cast<float>(c)) * kPi) + 1.0f) * 0.5f;
        const float weight1 = (std::cos((static_cast<float>(c + 1) - b) * kPi) + 1.0f) * 0.5f;
        int32_t r0 = w + state.taps[c];
        if (r0 >= n) r0 -= n;
        int32_t r1 = w + state.taps[c1];
        if (r1 >= n) r1 -= n;
        const float sum = ring[r0] * weight0 + ring[r1] * weight1;
        samples[s] = sum * mix * 1.4f + (1.0f - mix) * x;
        position += state.scanStep;
        if (position >= state.scanPeriod) position -= state.scanPeriod;
        w -= 1;
        if (w < 0) w = n - 1;
    }
    state.scanPosition = position;
    state.writeIndex = w;
}

void referenceRunAge(AgeState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float mix = state.mix;
    const float reach = static_cast<float>(n - 1);
    const float length = static_cast<float>(n);
    float levelSum = state.levelSum;
    int32_t w = state.writeIndex;
    if (w < 0 || w >= n) w = 0;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        levelSum -= std::fabs(ring[w]);
        ring[w] = x;
        levelSum += std::fabs(x);
        float level = levelSum * state.invLength;
        if (level > 1.0f) level = 1.0f;
        if (!(level >= 0.0f)) level = 0.0f;  // rounding below 0, or NaN
        float p = reach * level + static_cast<float>(w);
        if (p >= length) p -= length;
        const int32_t i = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(i);
        const int32_t j = i + 1 == n ? 0 : i + 1;
        const float tap = ring[i] + (ring[j] - ring[i]) * f;
        samples[s] = tap * mix + (1.0f - mix) * x;
        if (++w == n) w = 0;
    }
    state.levelSum = levelSum;
    state.writeIndex = w;
}

void referenceRunEcho(EchoState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float level = state.level;
    // The parameters give at most 0.4; holding the loop gain there keeps the
    // ring bounded even if a caller stores more.
    float g = state.feedback;
    if (g > 0.4f) g = 0.4f;
    else if (g < -0.4f) g = -0.4f;
    else if (!(g == g)) g = 0.0f;
    int32_t w = state.writeIndex;
    if (w < 0 || w >= n) w = 0;
    for (int32_t s = 0; s < count; ++s) {
        const float x = samples[s];
        const float d = ring[w];
        samples[s] = x + d * level;
        ring[w] = d * g + x;
        if (++w == n) w = 0;
    }
    state.writeIndex = w;
}

void referenceRunSaturation(const SaturationTable& table, float* samples, int32_t count) {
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

namespace {

void writeZeros(float* out, int32_t from, int32_t count) {
    for (int32_t j = from; j < count; ++j) out[j] = 0.0f;
}

}  // namespace

void referenceReadOscillator(const TableOscillator& oscillator, OscillatorReader& reader) {
    float* const out = reader.output;
    const int32_t count = reader.count;
    if (out == nullptr || count <= 0) return;
    if (oscillator.table == nullptr) {
        writeZeros(out, 0, count);
        return;
    }

    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    const float end = static_cast<float>(length);
    const bool interpolate = (oscillator.flags & kOscillatorInterpolate) != 0;
    float position = reader.position;

    for (int32_t j = 0; j < count; ++j) {
        // A position outside the table (a step longer than the table, or a
        // position no caller should have left) ends the call with silence.
        // The float test comes first so that the conversion below is defined.
        if (!(position > -1.0f && position < end)) {
            writeZeros(out, j, count);
            break;
        }
        const int32_t i = static_cast<int32_t>(position);
        const int32_t n = i + 1 >= length ? oscillator.loopStart : i + 1;

        const float v = table[i];
        out[j] = v;
        if (interpolate) {
            const float w = (n >= 0 && n < length) ? table[n] : 0.0f;
            // Neighbours a whole unit apart are a jump of saw or pulse: keep it sharp.
            if (std::fabs(v - w) < 1.0f)
                out[j] = (position - static_cast<float>(i)) * (w - v) + v;
        }

        const float r = reader.rateModulation != nullptr ? reader.rateModulation[j] : 1.0f;
        position += reader.rateHz * oscillator.stepPerHz * r;
        if (position >= end) position = position - end + static_cast<float>(oscillator.loopStart);
    }
    reader.position = position;
}
