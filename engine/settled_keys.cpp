// Settled keys in vector lanes, one lane per sample: the same multiplies and
// adds in the same order as one sample at a time, so every lane's result is
// the scalar result bit for bit. SSE2 is always there on x86-64; 256-bit
// lanes are used where the processor has AVX (not in the Windows build, whose
// compiler cannot align 32-byte spills on the stack).
#include "engine/settled_keys.h"

#include "effects/simd.h"


namespace {

template <int N>
void addScalar(const SettledTerms& key, const float* const* x, float* sums, int32_t from,
               int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        float s = sums[i] * 0.9f;
#pragma GCC unroll 9
        for (int j = 0; j < N; ++j)
            s = s + ((x[j][i] * key.drawbar[j]) * key.envelope[j]) * key.level[j];
        sums[i] = s;
    }
}

#if ZEL_SSE2_LANES
template <int N>
int32_t addSse(const SettledTerms& key, const float* const* from, float* sums, int32_t count) {
    constexpr int M = N > 0 ? N : 1;
    __m128 d[M], e[M], l[M];
    const float* x[M];  // a copy the stores below cannot alias
    for (int j = 0; j < N; ++j) {
        x[j] = from[j];
        d[j] = _mm_set1_ps(key.drawbar[j]);
        e[j] = _mm_set1_ps(key.envelope[j]);
        l[j] = _mm_set1_ps(key.level[j]);
    }
    const __m128 scale = _mm_set1_ps(0.9f);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 s = _mm_mul_ps(_mm_loadu_ps(sums + i), scale);
#pragma GCC unroll 9
        for (int j = 0; j < N; ++j)
            s = _mm_add_ps(
                s, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(x[j] + i), d[j]), e[j]), l[j]));
        _mm_storeu_ps(sums + i, s);
    }
    return i;
}
#endif

#if ZEL_WIDE_VECTORS
template <int N>
__attribute__((target("avx"))) int32_t addAvx(const SettledTerms& key, const float* const* from,
                                              float* sums, int32_t count) {
    constexpr int M = N > 0 ? N : 1;
    __m256 d[M], e[M], l[M];
    const float* x[M];  // a copy the stores below cannot alias
    for (int j = 0; j < N; ++j) {
        x[j] = from[j];
        d[j] = _mm256_set1_ps(key.drawbar[j]);
        e[j] = _mm256_set1_ps(key.envelope[j]);
        l[j] = _mm256_set1_ps(key.level[j]);
    }
    const __m256 scale = _mm256_set1_ps(0.9f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 s = _mm256_mul_ps(_mm256_loadu_ps(sums + i), scale);
#pragma GCC unroll 9
        for (int j = 0; j < N; ++j)
            s = _mm256_add_ps(
                s, _mm256_mul_ps(
                       _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(x[j] + i), d[j]), e[j]), l[j]));
        _mm256_storeu_ps(sums + i, s);
    }
    return i;
}
#endif

template <int N>
void addTerms(const SettledTerms& key, const float* const* from, float* sums, int32_t count) {
    const float* x[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) x[j] = from[key.wheel[j]];
    int32_t done = 0;
#if ZEL_WIDE_VECTORS
    if (kHaveAvx)
        done = addAvx<N>(key, x, sums, count);
    else
        done = addSse<N>(key, x, sums, count);
#elif ZEL_SSE2_LANES
    done = addSse<N>(key, x, sums, count);
#endif
    addScalar<N>(key, x, sums, done, count);
}

}  // namespace

void addSettledKey(const SettledTerms& key, const float* const* from, float* sums, int32_t count) {
    switch (key.slotCount) {
    case 0:
        addTerms<0>(key, from, sums, count);
        break;
    case 1:
        addTerms<1>(key, from, sums, count);
        break;
    case 2:
        addTerms<2>(key, from, sums, count);
        break;
    case 3:
        addTerms<3>(key, from, sums, count);
        break;
    case 4:
        addTerms<4>(key, from, sums, count);
        break;
    case 5:
        addTerms<5>(key, from, sums, count);
        break;
    case 6:
        addTerms<6>(key, from, sums, count);
        break;
    case 7:
        addTerms<7>(key, from, sums, count);
        break;
    case 8:
        addTerms<8>(key, from, sums, count);
        break;
    default:
        addTerms<9>(key, from, sums, count);
        break;
    }
}
