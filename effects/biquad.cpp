#include "effects/biquad.h"

#include <cmath>
#include <initializer_list>

#include "effects/filter_pipeline.h"
#include "effects/silence.h"
#include "effects/sweep_position.h"
#include "effects/two_pi.h"

namespace {

constexpr float kFlushBelow = 1e-25f;  // keeps denormals out of the recursion

float flushTiny(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

bool isInline(const Biquad& filter, const float* p) {
    return p >= filter.inlineSet && p < filter.inlineSet + 5;
}

void pointAtInlineSet(Biquad& filter) {
    filter.b0 = &filter.inlineSet[0];
    filter.b1 = &filter.inlineSet[1];
    filter.b2 = &filter.inlineSet[2];
    filter.a1 = &filter.inlineSet[3];
    filter.a2 = &filter.inlineSet[4];
}

struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// One run of the section; the history keeps the blended value.
inline __attribute__((always_inline)) float runSection(const Coefficients& k, BiquadHistory& h,
                                                       float mix, float dry, float x) {
    float y = k.b0 * x + k.b1 * h.x1 + k.b2 * h.x2 - k.a1 * h.y1 - k.a2 * h.y2;
    y = flushTiny(y);
    const float v = mix * y + dry * x;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = v;
    return v;
}

// The blend of the two sets around position (setCount - 1) * m.
inline __attribute__((always_inline)) Coefficients sweptCoefficients(const Biquad& f, float m) {
    const SweepPosition at = sweepPosition(f.setCount - 1, m);
    return {blendSets(f.b0, at), blendSets(f.b1, at), blendSets(f.b2, at), blendSets(f.a1, at),
            blendSets(f.a2, at)};
}

// One filter over the whole chunk, its history held in locals.
template <bool Swept, bool Cascade>
void runFilter(Biquad& f, const float* sweep, float* samples, int32_t count) {
    BiquadHistory first = f.first, second = f.second;
    const float mix = f.mix;
    const float dry = 1.0f - mix;
    Coefficients k = {f.b0[0], f.b1[0], f.b2[0], f.a1[0], f.a2[0]};
    for (int32_t i = 0; i < count; ++i) {
        if constexpr (Swept) k = sweptCoefficients(f, sweep[i]);
        float x = flushTiny(samples[i]);
        x = runSection(k, first, mix, dry, x);
        if constexpr (Cascade) x = runSection(k, second, mix, dry, x);
        samples[i] = x;
    }
    f.first = first;
    f.second = second;
}

void releaseHeapSets(Biquad& filter) {
    for (float** p : {&filter.b0, &filter.b1, &filter.b2, &filter.a1, &filter.a2}) {
        if (!isInline(filter, *p)) delete[] *p;
        *p = nullptr;
    }
}

}  // namespace

void initBiquad(Biquad& filter) {
    filter = Biquad{};
    pointAtInlineSet(filter);
    filter.setCount = 1;
    filter.modulation = nullptr;
    filter.next = nullptr;
}

void designBiquad(Biquad& filter, float sampleRate, int32_t setIndex) {
    if (setIndex < 0 || setIndex >= filter.setCount || sampleRate == 0.0f) return;
    const int8_t type = filter.type;
    if (type < HighPass || type > LowShelf) return;  // nothing to design

    if (filter.q == 0.0f) filter.q = 0.707f;
    if (filter.frequency < 0.5f) filter.frequency = 0.5f;
    if (!(filter.mix > 0.0f && filter.mix < 1.0f)) filter.mix = 1.0f;

    // The two-pole shapes and the all-pass run twice; the rest once.
    if (type == HighPass4 || type == LowPass4 || type == AllPass)
        filter.flags |= kBiquadCascade;
    else
        filter.flags &= static_cast<uint8_t>(~kBiquadCascade);
    const bool highPass = type == HighPass || type == HighPass4;
    const bool lowPass = type == LowPass || type == LowPass4;
    if (highPass && filter.frequency < 1.0f) filter.frequency = 1.0f;
    // Below 1000 Hz the low-pass would eat the organ's body; hold it there.
    if (lowPass && filter.frequency < 1000.0f) filter.frequency = 1000.0f;

    // Near half the rate and beyond, the design's poles reach the unit circle
    // and the output runs away; design there at the limit instead. The record
    // keeps the frequency asked for, so a higher rate designs it again.
    const float limit = 0.45f * sampleRate;
    const float designed = filter.frequency > limit ? limit : filter.frequency;
    const float w0 = static_cast<float>(static_cast<double>(designed) * kTwoPi /
                                        static_cast<double>(sampleRate));
    const float s = std::sin(w0);
    const float c = std::cos(w0);
    const float q = filter.q;

    float b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    if (highPass || lowPass || type == AllPass) {
        const float alpha = s / (q * 2.0f);
        if (highPass) {
            b0 = (1.0f + c) * 0.5f;
            b1 = -(1.0f + c);
            b2 = (1.0f + c) * 0.5f;
            a1 = -2.0f * c;
        } else if (lowPass) {
            b0 = (1.0f - c) * 0.5f;
            b1 = 1.0f - c;
            b2 = (1.0f - c) * 0.5f;
            a1 = static_cast<float>(-2.0 * std::cos(static_cast<double>(w0)));
        } else {
            b0 = 1.0f - alpha;
            b1 = -2.0f * c;
            b2 = 1.0f + alpha;
            a1 = -2.0f * c;
        }
        a0 = 1.0f + alpha;
        a2 = 1.0f - alpha;
    } else {
        const float A = static_cast<float>(
            std::pow(10.0, static_cast<double>(filter.gainDb * 0.025f)));
        if (type == Peaking) {
            // Bandwidth in octaves: ln 2 / 2 in the sinh argument.
            const float alpha = static_cast<float>(
                static_cast<double>(s) *
                std::sinh(0.34657359027997264 * static_cast<double>(q) *
                          static_cast<double>(w0) / static_cast<double>(s)));
            b0 = 1.0f + alpha * A;
            b1 = -2.0f * c;
            b2 = 1.0f - alpha * A;
            a0 = 1.0f + alpha / A;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha / A;
        } else {
            const float beta = std::sqrt(A) * (1.0f / q) * s;
            if (type == HighShelf) {
                b0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta);
                b1 = static_cast<float>(
                    -2.0f * A *
                    ((A - 1.0f) + (A + 1.0f) * std::cos(static_cast<double>(w0))));
                b2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta);
                a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
                a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
                a2 = (A + 1.0f) - (A - 1.0f) * c - beta;
            } else {
                b0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta);
                b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
                b2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta);
                a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
                a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
                a2 = (A + 1.0f) + (A - 1.0f) * c - beta;
            }
        }
    }

    filter.first = BiquadHistory{};
    filter.second = BiquadHistory{};

    const float r = 1.0f / a0;
    filter.b0[setIndex] = flushTiny(b0 * r);
    filter.b1[setIndex] = flushTiny(b1 * r);
    filter.b2[setIndex] = flushTiny(b2 * r);
    filter.a1[setIndex] = flushTiny(a1 * r);
    filter.a2[setIndex] = flushTiny(a2 * r);
    for (const float* set : {filter.b0, filter.b1, filter.b2, filter.a1, filter.a2})
        if (!(std::fabs(set[setIndex]) <= 1e30f)) filter.flags |= kBiquadWild;
}

void retuneBiquad(Biquad& filter, float sampleRate, int32_t setIndex) {
    const BiquadHistory first = filter.first, second = filter.second;
    designBiquad(filter, sampleRate, setIndex);
    filter.first = first;
    filter.second = second;
}

void runFilterChain(Biquad* head, float* samples, int32_t count) {
    if (runPipelinedChain(head, samples, count)) return;
    // Filter by filter over the chunk gives the same numbers as sample by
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

void resizeCoefficientSets(Biquad& filter, int32_t setCount, float* const* modulation) {
    filter.modulation = modulation;
    if (setCount == filter.setCount) return;
    if (setCount < 0) setCount = 0;
    const bool heapHeld = filter.b0 != nullptr && !isInline(filter, filter.b0);
    if (heapHeld && setCount <= filter.setCount) {
        // Fewer sets fit in the arrays already held.
        filter.setCount = setCount;
        return;
    }
    releaseHeapSets(filter);
    if (setCount > 0) {
        for (float** p : {&filter.b0, &filter.b1, &filter.b2, &filter.a1, &filter.a2})
            *p = new float[setCount]();
    }
    filter.setCount = setCount;
}

void freeBiquad(Biquad& filter) {
    releaseHeapSets(filter);
    pointAtInlineSet(filter);
    filter.setCount = 1;
    filter.modulation = nullptr;
}

void designPhaserSets(Biquad& stage1, Biquad& stage2, float highPassFrequency,
                      float sampleRate) {
    // The sweep's design: the base sits at the top of the first stage's span
    // above the high-pass, and the second stage lies two spreads below.
    const float spread = stage1.sweepSpreadHz;
    const float step = spread / 64.0f;
    const float base = highPassFrequency + 63.0f * step;
    for (int32_t j = 0; j < stage1.setCount; ++j) {
        const float f = base + static_cast<float>(j) * step;
        stage2.frequency = f - 2.0f * spread;
        stage1.frequency = f;
        designBiquad(stage1, sampleRate, j);
        designBiquad(stage2, sampleRate, j);
    }
}

namespace {

bool historyZero(const BiquadHistory& h) {
    const float values[4] = {h.x1, h.x2, h.y1, h.y2};
    return allZero(values, 4);
}

}  // namespace

bool isChainQuiet(const Biquad* head) {
    for (const Biquad* f = head; f != nullptr; f = f->next) {
        if (f->setCount <= 0) continue;  // not run
        if ((f->flags & kBiquadWild) != 0 || !isModest(f->mix)) return false;
        if (!historyZero(f->first) || !historyZero(f->second)) return false;
    }
    return true;
}
