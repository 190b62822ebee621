/*
 * Tests a buffer for exact silence and steps ring indices over skipped samples. allZero lets the
 * vector scan take whole blocks of 32 where the processor allows it, then zerosFrom finishes the
 * remainder, or does the entire buffer otherwise.
 */
#include "effects/silence.h"

#include <cstring>

#include "effects/simd.h"

namespace {

bool zerosFrom(const float* p, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
        // Masking off the sign bit accepts -0, while NaN and denormals still count as sound.
        if ((bits & 0x7FFFFFFFu) != 0) return false;
    }
    return true;
}

#if ZEL_WIDE_VECTORS
// Eight at a time; returns how far it got, or -1 at a non-zero.
__attribute__((target("avx2"))) int32_t zerosAvx2(const float* p, int32_t n) {
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i any = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8)));
        any =
            _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 16)));
        any =
            _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 24)));
        if (!_mm256_testz_si256(any, magnitude)) return -1;
    }
    return i;
}
#endif

}  // namespace

bool allZero(const float* p, int32_t n) {
    int32_t done = 0;
#if ZEL_WIDE_VECTORS
    if (kHaveAvx2) {
        done = zerosAvx2(p, n);
        if (done < 0) return false;
    }
#endif
    return zerosFrom(p, done, n);
}

int32_t ringForward(int32_t w, int32_t n, int32_t count) {
    if (w < 0 || w >= n) w = 0;
    // The 64-bit sum cannot overflow before the modulo.
    return static_cast<int32_t>((static_cast<int64_t>(w) + count) % n);
}

// Expects w in 0..n-1 and count not negative: with n 10, w 3 and count 25, back is 5 and the
// result 8.
int32_t ringBackward(int32_t w, int32_t n, int32_t count) {
    const int32_t back = static_cast<int32_t>(count % n);
    return w >= back ? w - back : w - back + n;
}
