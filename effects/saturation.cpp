/*
 * Bends samples in place along a quarter sine held in a table, mirrored for negative input.
 * buildSaturationTable has to run first, because runSaturation leaves the samples as they are
 * without a table. With AVX2 the samples are taken in groups of eight, and the scalar loop
 * finishes from the index that pass returns; without it the scalar loop does them all. The array
 * belongs to the SaturationTable until freeSaturationTable deletes it.
 */
#include "effects/saturation.h"

#include <cmath>

#include "effects/simd.h"

namespace {
constexpr int32_t kSaturationSize = 512;
}

void buildSaturationTable(SaturationTable& table) {
    // The pointer is read before it is set, so it must be null or a new[] array; an array already
    // large enough is refilled in place.
    if (table.table == nullptr || table.size < kSaturationSize) {
        delete[] table.table;
        table.table = new float[kSaturationSize];
    }
    table.size = kSaturationSize;
    // A quarter sine, its index bent a hair by the inner sine.
    for (int32_t i = 0; i < kSaturationSize; ++i) {
        const float fi = static_cast<float>(i);
        // The outer factor is pi / 1024, so the 512 entries rise from 0 to just under 1.
        table.table[i] =
            std::sin((std::sin(fi * 0.0061359233f) * 0.00061359233f + fi) * 0.0030679617f);
    }
}

namespace {

// From sample `from` on, one sample at a time.
void saturateScalar(const float* t, int32_t size, float* samples, int32_t from, int32_t count) {
    const float end = static_cast<float>(size);
    const float last = t[size - 1];
    for (int32_t s = from; s < count; ++s) {
        const float x = samples[s];
        // Magnitude 4 spans the whole table: with 512 entries, 2.0 lands on entry 256, about
        // 0.707.
        const float e = std::fabs(x) * 0.25f * end;
        float v = last;  // magnitude 4 and beyond, infinities and NaN
        if (e < end) {
            const int32_t i = static_cast<int32_t>(e);
            // The last entry has no right neighbour, so it is paired with itself.
            const int32_t k = i + 1 == size ? size - 1 : i + 1;
            v = t[i] + (t[k] - t[i]) * (e - static_cast<float>(i));
        }
        samples[s] = x >= 0.0f ? v : -v;
    }
}

#if ZEL_WIDE_VECTORS
// Eight samples at a time with gathered table values: the same operations.
// Lanes at or past the table's end read entry 0 and then take the last.
__attribute__((target("avx2"))) int32_t saturateAvx2(const float* t, int32_t size, float* samples,
                                                     int32_t count) {
    const __m256 end = _mm256_set1_ps(static_cast<float>(size));
    const __m256 quarter = _mm256_set1_ps(0.25f);
    const __m256 last = _mm256_set1_ps(t[size - 1]);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m256i top = _mm256_set1_epi32(size - 1);
    const __m256i one = _mm256_set1_epi32(1);
    int32_t s = 0;
    for (; s + 8 <= count; s += 8) {
        const __m256 x = _mm256_loadu_ps(samples + s);
        const __m256 e = _mm256_mul_ps(_mm256_mul_ps(_mm256_and_ps(x, magnitude), quarter), end);
        const __m256 inside = _mm256_cmp_ps(e, end, _CMP_LT_OQ);
        // The gathers read all eight lanes, so lanes outside the table are zeroed to keep their
        // indices within it.
        const __m256 at = _mm256_and_ps(e, inside);
        const __m256i i = _mm256_cvttps_epi32(at);
        const __m256i k = _mm256_min_epi32(_mm256_add_epi32(i, one), top);
        const __m256 ti = _mm256_i32gather_ps(t, i, 4);
        const __m256 tk = _mm256_i32gather_ps(t, k, 4);
        const __m256 v0 = _mm256_add_ps(
            ti, _mm256_mul_ps(_mm256_sub_ps(tk, ti), _mm256_sub_ps(at, _mm256_cvtepi32_ps(i))));
        const __m256 v = _mm256_blendv_ps(last, v0, inside);
        const __m256 positive = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GE_OQ);
        _mm256_storeu_ps(samples + s, _mm256_blendv_ps(_mm256_xor_ps(v, sign), v, positive));
    }
    // A multiple of eight: for 20 samples it is 16, leaving 16 to 19 to the scalar loop.
    return s;
}
#endif

}  // namespace

void runSaturation(const SaturationTable& table, float* samples, int32_t count) {
    const float* t = table.table;
    const int32_t size = table.size;
    if (t == nullptr || size <= 0) return;
    int32_t done = 0;
#if ZEL_WIDE_VECTORS
    if (kHaveAvx2) done = saturateAvx2(t, size, samples, count);
#endif
    saturateScalar(t, size, samples, done, count);
}

void freeSaturationTable(SaturationTable& table) {
    delete[] table.table;
    // With the pointer cleared, a second call deletes null, which does nothing, and
    // buildSaturationTable allocates again.
    table.table = nullptr;
}

bool isSaturationQuiet(const SaturationTable& table) { return table.table != nullptr && table.size > 0; }
