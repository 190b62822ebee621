// Delay lines run in passes over a chunk: first every write of the chunk,
// in order, keeping the value each write replaced; then the reads, which no
// longer depend on one another. A read of slot r for sample s must see the
// slot as it was at sample s, after that sample's write: if r is written
// next at sample s + ahead (1 <= ahead <= ring length) within the chunk, it
// is the value that write replaced; otherwise the ring holds it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "effects/simd.h"

constexpr int32_t kRingChunk = 256;  // samples a chunk holds at the most

// before[t] is the value the write of sample t replaced; n samples in the chunk.
inline float slotAt(const float* ring, const float* before, int32_t r, int32_t s, int32_t ahead,
                    int32_t n) {
    return s + ahead < n ? before[s + ahead] : ring[r];
}

// Samples from a write at slot w until slot r is written next, for a write
// index that steps forward (+1) or backward (-1) through a ring of length.
inline int32_t aheadOf(int32_t r, int32_t w, int32_t length, int direction) {
    int32_t d = direction > 0 ? r - w : w - r;
    if (d <= 0) d += length;
    return d;
}

#if ZEL_WIDE_VECTORS
// The same for eight samples s (lanes) at once.
__attribute__((target("avx2"))) inline __m256 slotsAt(const float* ring, const float* before,
                                                      __m256i r, __m256i s, __m256i ahead,
                                                      int32_t n) {
    const __m256i later = _mm256_add_epi32(s, ahead);
    const __m256i replaced = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), later);
    const __m256 now = _mm256_i32gather_ps(ring, r, 4);
    return _mm256_mask_i32gather_ps(now, before, later, _mm256_castsi256_ps(replaced), 4);
}

// aheadOf for eight slots at once, from d = r - w (forward) or w - r (backward).
__attribute__((target("avx2"))) inline __m256i aheadFrom(__m256i d, __m256i length) {
    return _mm256_add_epi32(d,
                            _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1), d), length));
}
#endif

// The pass over count samples, chunk by chunk: writeChunk(x, m) makes what
// the reads need, the chunk's writes in order among it; then the reads, by
// the overloads for the stage's settings: chunkReadsAvx2 eight at a time
// where the processor has AVX2, chunkReads one at a time for the rest.
template <typename Settings, typename Chunk, typename WriteChunk>
inline __attribute__((always_inline)) void runRingChunks(const Settings& settings,
                                                         const Chunk& chunk, float* samples,
                                                         int32_t count, WriteChunk&& writeChunk) {
    for (int32_t base = 0; base < count; base += kRingChunk) {
        const int32_t m = std::min(kRingChunk, count - base);
        float* const x = samples + base;
        writeChunk(x, m);
        int32_t done = 0;
#if ZEL_WIDE_VECTORS
        if (kHaveAvx2) done = chunkReadsAvx2(settings, chunk, x, m);
#endif
        chunkReads(settings, chunk, x, done, m);
    }
}
