// Sections in chain order: 0 and 1 are the two runs of the first swept
// filter, 2 and 3 of the second, 4 to 7 the two runs of the high-pass and of
// the low-pass. At step t section s handles sample t - s. Vector A holds
// sections 0 to 3, vector B sections 4 to 7; each lane takes the output its
// left neighbour produced one step earlier (A's lane 0 takes the next input
// sample, B's lane 0 A's lane 3). The swept coefficients are interpolated
// for the whole pass first, stored backwards in time so that the two
// samples a filter's lanes need lie side by side. The first and last seven
// steps of each pass fill and drain the pipeline: lanes with no sample to
// handle keep their history unchanged.
#include "effects/filter_pipeline.h"

#include "effects/simd.h"
#include "effects/sweep_position.h"

#if ZEL_SSE2_LANES

#include <algorithm>
#include <cstring>

// Helpers the step loops below are built from; inlined into each copy of a
// loop, so that the copy made for AVX encodes them with three operands.
#define ZEL_INLINE inline __attribute__((always_inline))

namespace {

constexpr int32_t kPassLength = 256;
constexpr int kLag = 7;                       // steps from the first section to the last
constexpr int32_t kSpan = kPassLength + kLag + 3;  // entries per backwards coefficient series

bool swept(const Biquad& f) { return f.modulation != nullptr && *f.modulation != nullptr; }
bool cascaded(const Biquad& f) { return (f.flags & kBiquadCascade) != 0 && f.setCount > 0; }

struct History {
    __m128 x1, x2, y1, y2;
};

History loadHistory(const BiquadHistory* const h[4]) {
    return {_mm_setr_ps(h[0]->x1, h[1]->x1, h[2]->x1, h[3]->x1),
            _mm_setr_ps(h[0]->x2, h[1]->x2, h[2]->x2, h[3]->x2),
            _mm_setr_ps(h[0]->y1, h[1]->y1, h[2]->y1, h[3]->y1),
            _mm_setr_ps(h[0]->y2, h[1]->y2, h[2]->y2, h[3]->y2)};
}

void storeHistory(const History& h, BiquadHistory* const out[4]) {
    alignas(16) float x1[4], x2[4], y1[4], y2[4];
    _mm_store_ps(x1, h.x1);
    _mm_store_ps(x2, h.x2);
    _mm_store_ps(y1, h.y1);
    _mm_store_ps(y2, h.y2);
    for (int j = 0; j < 4; ++j) *out[j] = BiquadHistory{x1[j], x2[j], y1[j], y2[j]};
}

struct Pipeline {
    History a, b;
    __m128 mixA, dryA, mixB, dryB;  // mix and 1 - mix of each lane's filter
    __m128 fixed[5];                // the fixed filters' coefficients, lanes of B
    int32_t last;                   // series index of sample 0 of the pass
};

// Backwards coefficient series of the two swept filters: sample i of the
// pass at index last - i.
using Series = float[2][5][kSpan];

const __m128 kMagnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
const __m128 kTiny = _mm_set1_ps(1e-25f);
// Lanes 1 and 3 are second runs, whose input is not flushed.
const __m128 kSecondRuns = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));

// |v| < 1e-25 becomes 0; anything else, NaN included, stays.
ZEL_INLINE __m128 flushTiny(__m128 v) {
    return _mm_and_ps(v, _mm_cmpnlt_ps(_mm_and_ps(v, kMagnitude), kTiny));
}
ZEL_INLINE __m128 flushInputs(__m128 v) {
    return _mm_and_ps(v, _mm_or_ps(_mm_cmpnlt_ps(_mm_and_ps(v, kMagnitude), kTiny), kSecondRuns));
}

// One step of four sections, in the order of runSection. Inactive lanes
// (mask 0) keep their history.
template <bool Masked>
ZEL_INLINE void runSections(const __m128* c, __m128 mix, __m128 dry, History& h, __m128 x,
                            __m128 active) {
    __m128 y = _mm_mul_ps(c[0], x);
    y = _mm_add_ps(y, _mm_mul_ps(c[1], h.x1));
    y = _mm_add_ps(y, _mm_mul_ps(c[2], h.x2));
    y = _mm_sub_ps(y, _mm_mul_ps(c[3], h.y1));
    y = _mm_sub_ps(y, _mm_mul_ps(c[4], h.y2));
    y = flushTiny(y);
    const __m128 v = _mm_add_ps(_mm_mul_ps(mix, y), _mm_mul_ps(dry, x));
    if constexpr (!Masked) {
        (void)active;
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = v;
    } else {
        auto pick = [active](__m128 now, __m128 before) {
            return _mm_or_ps(_mm_and_ps(active, now), _mm_andnot_ps(active, before));
        };
        h.x2 = pick(h.x1, h.x2);
        h.x1 = pick(x, h.x1);
        h.y2 = pick(h.y1, h.y2);
        h.y1 = pick(v, h.y1);
    }
}

// Lanes of a step that have a sample in 0..n-1: lane j handles t - first - j.
ZEL_INLINE __m128 activeLanes(int32_t t, int32_t n, int32_t first) {
    const __m128i sample = _mm_sub_epi32(_mm_set1_epi32(t - first), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i low = _mm_cmpgt_epi32(sample, _mm_set1_epi32(-1));
    const __m128i high = _mm_cmplt_epi32(sample, _mm_set1_epi32(n));
    return _mm_castsi128_ps(_mm_and_si128(low, high));
}

// Step t of a pass of n samples x.
template <bool Masked>
ZEL_INLINE void step(Pipeline& p, const Series& series, float* x, int32_t t, int32_t n) {
    const __m128 outA = p.a.y1, outB = p.b.y1;
    const float in = (!Masked || t < n) ? x[t] : 0.0f;
    const __m128 inputA =
        _mm_move_ss(_mm_shuffle_ps(outA, outA, _MM_SHUFFLE(2, 1, 0, 0)), _mm_set_ss(in));
    const __m128 inputB = _mm_move_ss(_mm_shuffle_ps(outB, outB, _MM_SHUFFLE(2, 1, 0, 0)),
                                      _mm_shuffle_ps(outA, outA, _MM_SHUFFLE(3, 3, 3, 3)));
    // The first filter's coefficients for samples t and t - 1, the second's
    // for t - 2 and t - 3.
    const int32_t at = p.last - t;
    __m128 swept[5];
#pragma GCC unroll 5
    for (int c = 0; c < 5; ++c) {
        double pair;
        std::memcpy(&pair, &series[0][c][at], sizeof pair);
        swept[c] = _mm_loadh_pi(_mm_castpd_ps(_mm_set_sd(pair)),
                                reinterpret_cast<const __m64*>(&series[1][c][at + 2]));
    }
    __m128 activeA = {}, activeB = {};
    if constexpr (Masked) {
        activeA = activeLanes(t, n, 0);
        activeB = activeLanes(t, n, 4);
    }
    runSections<Masked>(swept, p.mixA, p.dryA, p.a, flushInputs(inputA), activeA);
    runSections<Masked>(p.fixed, p.mixB, p.dryB, p.b, flushInputs(inputB), activeB);
    if (!Masked || t >= kLag)
        x[t - kLag] = _mm_cvtss_f32(_mm_shuffle_ps(p.b.y1, p.b.y1, _MM_SHUFFLE(3, 3, 3, 3)));
}

// The blend of the two sets around position (setCount - 1) * m, for both
// swept filters, written backwards: sample i goes to index last - i.
struct Sweep {
    int32_t g;  // setCount - 1
    const float* sets[2][5];
    float* series[2][5];
    int32_t last;
};

void interpolateScalar(const Sweep& s, const float* m, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i) {
        const SweepPosition at = sweepPosition(s.g, m[i]);
        for (int f = 0; f < 2; ++f)
            for (int c = 0; c < 5; ++c) s.series[f][c][s.last - i] = blendSets(s.sets[f][c], at);
    }
}

#if ZEL_WIDE_VECTORS
// Eight samples at a time with gathered set values: the same operations.
__attribute__((target("avx2"))) int32_t interpolateAvx2(const Sweep& s, const float* m, int32_t n) {
    const __m256 top = _mm256_set1_ps(static_cast<float>(s.g));
    const __m256 zero = _mm256_setzero_ps();
    const __m256i g = _mm256_set1_epi32(s.g);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 p = _mm256_mul_ps(top, _mm256_loadu_ps(m + i));
        p = _mm256_blendv_ps(p, top, _mm256_cmp_ps(p, top, _CMP_GE_OQ));
        p = _mm256_and_ps(p, _mm256_cmp_ps(p, zero, _CMP_GE_OQ));
        const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(p), g);
        const __m256 frac = _mm256_sub_ps(p, _mm256_cvtepi32_ps(k));
        const __m256i k1 = _mm256_min_epi32(_mm256_add_epi32(k, one), g);
        for (int f = 0; f < 2; ++f)
            for (int c = 0; c < 5; ++c) {
                const float* const u = s.sets[f][c];
                const __m256 low = _mm256_i32gather_ps(u, k, 4);
                const __m256 high = _mm256_i32gather_ps(u, k1, 4);
                const __m256 v = _mm256_add_ps(low, _mm256_mul_ps(_mm256_sub_ps(high, low), frac));
                _mm256_storeu_ps(s.series[f][c] + s.last - i - 7,
                                 _mm256_permutevar8x32_ps(v, reverse));
            }
    }
    return i;
}

#endif

void interpolate(const Sweep& s, const float* m, int32_t n) {
    int32_t done = 0;
#if ZEL_WIDE_VECTORS
    if (kHaveAvx2) done = interpolateAvx2(s, m, n);
#endif
    interpolateScalar(s, m, done, n);
}

// The passes of a chunk: interpolation, then fill, steady steps, drain.
ZEL_INLINE void runPasses(Pipeline& p, Series& series, Sweep& sweep, const float* m, float* samples,
                          int32_t count) {
    for (int32_t base = 0; base < count; base += kPassLength) {
        const int32_t n = std::min(kPassLength, count - base);
        float* const x = samples + base;
        // Series index of sample i is last - i; samples -3 .. n + 6 are read,
        // those outside the pass only by idle lanes.
        const int32_t last = n + kLag - 1;
        sweep.last = p.last = last;
        for (int f = 0; f < 2; ++f)
            for (int c = 0; c < 5; ++c) {
                float* const s = series[f][c];
                for (int32_t j = 0; j < kLag; ++j) s[j] = 0.0f;
                for (int32_t j = last + 1; j <= last + 3; ++j) s[j] = 0.0f;
            }
        interpolate(sweep, m + base, n);

        const int32_t fill = std::min(kLag, n);
        for (int32_t t = 0; t < fill; ++t) step<true>(p, series, x, t, n);
        for (int32_t t = fill; t < n; ++t) step<false>(p, series, x, t, n);
        for (int32_t t = std::max(n, fill); t < n + kLag; ++t) step<true>(p, series, x, t, n);
    }
}

void runPassesBaseline(Pipeline& p, Series& series, Sweep& sweep, const float* m, float* samples,
                       int32_t count) {
    runPasses(p, series, sweep, m, samples, count);
}

#if ZEL_WIDE_VECTORS
__attribute__((target("avx"))) void runPassesAvx(Pipeline& p, Series& series, Sweep& sweep,
                                                 const float* m, float* samples, int32_t count) {
    runPasses(p, series, sweep, m, samples, count);
}
#endif

}  // namespace

bool runPipelinedChain(Biquad* head, float* samples, int32_t count) {
    Biquad* const f0 = head;
    Biquad* const f1 = f0 != nullptr ? f0->next : nullptr;
    Biquad* const f2 = f1 != nullptr ? f1->next : nullptr;
    Biquad* const f3 = f2 != nullptr ? f2->next : nullptr;
    if (f3 == nullptr || f3->next != nullptr) return false;
    if (!cascaded(*f0) || !cascaded(*f1) || !cascaded(*f2) || !cascaded(*f3)) return false;
    if (!swept(*f0) || !swept(*f1) || swept(*f2) || swept(*f3)) return false;
    if (*f0->modulation != *f1->modulation || f0->setCount != f1->setCount) return false;
    if (count <= 0) return true;

    Pipeline p;
    p.mixA = _mm_setr_ps(f0->mix, f0->mix, f1->mix, f1->mix);
    p.dryA = _mm_setr_ps(1.0f - f0->mix, 1.0f - f0->mix, 1.0f - f1->mix, 1.0f - f1->mix);
    p.mixB = _mm_setr_ps(f2->mix, f2->mix, f3->mix, f3->mix);
    p.dryB = _mm_setr_ps(1.0f - f2->mix, 1.0f - f2->mix, 1.0f - f3->mix, 1.0f - f3->mix);
    const float* const fixed2[5] = {f2->b0, f2->b1, f2->b2, f2->a1, f2->a2};
    const float* const fixed3[5] = {f3->b0, f3->b1, f3->b2, f3->a1, f3->a2};
    for (int c = 0; c < 5; ++c)
        p.fixed[c] = _mm_setr_ps(fixed2[c][0], fixed2[c][0], fixed3[c][0], fixed3[c][0]);

    BiquadHistory* const historyA[4] = {&f0->first, &f0->second, &f1->first, &f1->second};
    BiquadHistory* const historyB[4] = {&f2->first, &f2->second, &f3->first, &f3->second};
    p.a = loadHistory(historyA);
    p.b = loadHistory(historyB);

    alignas(32) Series series;
    Sweep sweep;
    sweep.g = f0->setCount - 1;
    const Biquad* const sweptFilters[2] = {f0, f1};
    for (int f = 0; f < 2; ++f) {
        const Biquad& filter = *sweptFilters[f];
        const float* const sets[5] = {filter.b0, filter.b1, filter.b2, filter.a1, filter.a2};
        for (int c = 0; c < 5; ++c) {
            sweep.sets[f][c] = sets[c];
            sweep.series[f][c] = series[f][c];
        }
    }
    const float* const m = *f0->modulation;
#if ZEL_WIDE_VECTORS
    if (kHaveAvx)
        runPassesAvx(p, series, sweep, m, samples, count);
    else
#endif
        runPassesBaseline(p, series, sweep, m, samples, count);

    storeHistory(p.a, historyA);
    storeHistory(p.b, historyB);
    return true;
}

namespace {

// Up to four fixed sections of one or more filters in series, one per lane
// in chain order; lane j handles sample t - j at step t and the last lane
// in use gives the output. Lanes past the last one stay idle.
struct FixedChain {
    int sections;
    __m128 coefficients[5];
    __m128 mix, dry;
    __m128 firstRuns;  // lanes that begin a filter: their input is flushed
    BiquadHistory* history[4];
    BiquadHistory spare[4];  // what idle lanes hold
};

// Collects the sections of the chains from each head on, in turn; false
// when a filter is swept or there are more than four sections.
bool collectFixed(Biquad* const* heads, int headCount, FixedChain& chain) {
    alignas(16) float c[5][4] = {}, mix[4] = {}, dry[4] = {};
    alignas(16) int32_t first[4] = {};
    int n = 0;
    for (int h = 0; h < headCount; ++h)
        for (Biquad* f = heads[h]; f != nullptr; f = f->next) {
            if (f->setCount <= 0) continue;  // no sets: nothing to run with
            if (swept(*f)) return false;
            const int runs = (f->flags & kBiquadCascade) != 0 ? 2 : 1;
            if (n + runs > 4) return false;
            // A filter met twice runs twice over the chunk, one run after the
            // other: that is not a pipeline.
            for (int j = 0; j < n; ++j)
                if (chain.history[j] == &f->first) return false;
            for (int r = 0; r < runs; ++r) {
                c[0][n] = f->b0[0];
                c[1][n] = f->b1[0];
                c[2][n] = f->b2[0];
                c[3][n] = f->a1[0];
                c[4][n] = f->a2[0];
                mix[n] = f->mix;
                dry[n] = 1.0f - f->mix;
                first[n] = r == 0 ? -1 : 0;
                chain.history[n] = r == 0 ? &f->first : &f->second;
                ++n;
            }
        }
    if (n == 0) return false;
    for (int j = n; j < 4; ++j) {
        chain.spare[j] = BiquadHistory{};
        chain.history[j] = &chain.spare[j];
    }
    chain.sections = n;
    for (int k = 0; k < 5; ++k) chain.coefficients[k] = _mm_load_ps(c[k]);
    chain.mix = _mm_load_ps(mix);
    chain.dry = _mm_load_ps(dry);
    chain.firstRuns = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(first)));
    return true;
}

template <bool Masked>
ZEL_INLINE void fixedStep(const FixedChain& chain, History& h, float* x, int32_t t, int32_t n) {
    const __m128 out = h.y1;
    const float in = (!Masked || t < n) ? x[t] : 0.0f;
    __m128 input = _mm_move_ss(_mm_shuffle_ps(out, out, _MM_SHUFFLE(2, 1, 0, 0)), _mm_set_ss(in));
    const __m128 keep =
        _mm_or_ps(_mm_cmpnlt_ps(_mm_and_ps(input, kMagnitude), kTiny),
                  _mm_andnot_ps(chain.firstRuns, _mm_castsi128_ps(_mm_set1_epi32(-1))));
    input = _mm_and_ps(input, keep);
    __m128 active = {};
    if constexpr (Masked) {
        active = activeLanes(t, n, 0);
        active = _mm_and_ps(active, _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(chain.sections),
                                                                     _mm_setr_epi32(0, 1, 2, 3))));
    }
    runSections<Masked>(chain.coefficients, chain.mix, chain.dry, h, input, active);
    const int lag = chain.sections - 1;
    if (!Masked || t >= lag) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, h.y1);
        x[t - lag] = lanes[lag];
    }
}

ZEL_INLINE void runFixed(const FixedChain& chain, History& h, float* samples, int32_t count) {
    const int32_t lag = chain.sections - 1;
    const int32_t fill = std::min(lag, count);
    for (int32_t t = 0; t < fill; ++t) fixedStep<true>(chain, h, samples, t, count);
    for (int32_t t = fill; t < count; ++t) fixedStep<false>(chain, h, samples, t, count);
    for (int32_t t = std::max(count, fill); t < count + lag; ++t)
        fixedStep<true>(chain, h, samples, t, count);
}

void runFixedBaseline(const FixedChain& chain, History& h, float* samples, int32_t count) {
    runFixed(chain, h, samples, count);
}

#if ZEL_WIDE_VECTORS
__attribute__((target("avx"))) void runFixedAvx(const FixedChain& chain, History& h, float* samples,
                                                int32_t count) {
    runFixed(chain, h, samples, count);
}
#endif

}  // namespace

bool runFixedChains(Biquad* first, Biquad* second, float* samples, int32_t count) {
    Biquad* const heads[2] = {first, second};
    FixedChain chain;
    if (!collectFixed(heads, 2, chain)) return false;
    if (count <= 0) return true;
    History h = loadHistory(chain.history);
#if ZEL_WIDE_VECTORS
    if (kHaveAvx)
        runFixedAvx(chain, h, samples, count);
    else
#endif
        runFixedBaseline(chain, h, samples, count);
    storeHistory(h, chain.history);
    return true;
}

#else

bool runPipelinedChain(Biquad*, float*, int32_t) { return false; }
bool runFixedChains(Biquad*, Biquad*, float*, int32_t) { return false; }

#endif
