// Keys in their attack in vector lanes, one lane per sample: the same
// multiplies and adds in the same order as one sample at a time, so every
// lane's result is the scalar result bit for bit. As for the settled keys,
// 256-bit lanes only where the processor has AVX and never on Windows.
#include "engine/attack_keys.h"

#include "effects/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ZEL_SSE 1
#if ZEL_WIDE_VECTORS
#define ZEL_AVX 1
#endif
#endif

namespace {

void addScalar(const AttackTerms& t, float* sums, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        float s = sums[i] * 0.9f;
        for (int j = 0; j < kAttackSlots; ++j)
            s = (s + (((t.wheel[j][i] * t.drawbar[j]) * (t.envelope[j][i] * t.velocityGain)) *
                      t.level[j]) *
                         t.gain[j][i]) +
                t.click[j][i];
        sums[i] = s;
    }
}

#if ZEL_SSE
int32_t addSse(const AttackTerms& t, float* sums, int32_t count) {
    __m128 d[kAttackSlots], l[kAttackSlots];
    // Copies the stores below cannot alias.
    const float *x[kAttackSlots], *e[kAttackSlots], *g[kAttackSlots], *f[kAttackSlots];
    for (int j = 0; j < kAttackSlots; ++j) {
        x[j] = t.wheel[j];
        e[j] = t.envelope[j];
        g[j] = t.gain[j];
        f[j] = t.click[j];
        d[j] = _mm_set1_ps(t.drawbar[j]);
        l[j] = _mm_set1_ps(t.level[j]);
    }
    const __m128 v = _mm_set1_ps(t.velocityGain);
    const __m128 scale = _mm_set1_ps(0.9f);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 s = _mm_mul_ps(_mm_loadu_ps(sums + i), scale);
#pragma GCC unroll 9
        for (int j = 0; j < kAttackSlots; ++j) {
            __m128 p = _mm_mul_ps(_mm_loadu_ps(x[j] + i), d[j]);
            p = _mm_mul_ps(p, _mm_mul_ps(_mm_loadu_ps(e[j] + i), v));
            p = _mm_mul_ps(_mm_mul_ps(p, l[j]), _mm_loadu_ps(g[j] + i));
            s = _mm_add_ps(_mm_add_ps(s, p), _mm_loadu_ps(f[j] + i));
        }
        _mm_storeu_ps(sums + i, s);
    }
    return i;
}
#endif

#if ZEL_AVX
__attribute__((target("avx"))) int32_t addAvx(const AttackTerms& t, float* sums, int32_t count) {
    __m256 d[kAttackSlots], l[kAttackSlots];
    // Copies the stores below cannot alias.
    const float *x[kAttackSlots], *e[kAttackSlots], *g[kAttackSlots], *f[kAttackSlots];
    for (int j = 0; j < kAttackSlots; ++j) {
        x[j] = t.wheel[j];
        e[j] = t.envelope[j];
        g[j] = t.gain[j];
        f[j] = t.click[j];
        d[j] = _mm256_set1_ps(t.drawbar[j]);
        l[j] = _mm256_set1_ps(t.level[j]);
    }
    const __m256 v = _mm256_set1_ps(t.velocityGain);
    const __m256 scale = _mm256_set1_ps(0.9f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 s = _mm256_mul_ps(_mm256_loadu_ps(sums + i), scale);
#pragma GCC unroll 9
        for (int j = 0; j < kAttackSlots; ++j) {
            __m256 p = _mm256_mul_ps(_mm256_loadu_ps(x[j] + i), d[j]);
            p = _mm256_mul_ps(p, _mm256_mul_ps(_mm256_loadu_ps(e[j] + i), v));
            p = _mm256_mul_ps(_mm256_mul_ps(p, l[j]), _mm256_loadu_ps(g[j] + i));
            s = _mm256_add_ps(_mm256_add_ps(s, p), _mm256_loadu_ps(f[j] + i));
        }
        _mm256_storeu_ps(sums + i, s);
    }
    return i;
}
#endif

}  // namespace

void addAttackKey(const AttackTerms& terms, float* sums, int32_t count) {
    int32_t done = 0;
#if ZEL_AVX
    if (kHaveAvx)
        done = addAvx(terms, sums, count);
    else
        done = addSse(terms, sums, count);
#elif ZEL_SSE
    done = addSse(terms, sums, count);
#endif
    addScalar(terms, sums, done, count);
}
