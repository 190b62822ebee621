/*
 * Passes samples through a ring and reads them back at a distance that follows the mean magnitude
 * of what the ring holds. The work goes in chunks: runAge's writer stores the input and records
 * the running sum and slot for each sample, and the read functions turn those records into
 * interpolated, mixed output in place. prepareAge must run before runAge; without a ring the
 * samples stay as they are.
 */
#include "effects/age.h"

#include <algorithm>
#include <cmath>

#include "effects/delay_ring.h"
#include "effects/ring_history.h"
#include "effects/silence.h"
#include "effects/simd.h"

void prepareAge(AgeState& state, float sampleRate) {
    if (!(state.lengthMs >= 0.0f)) state.lengthMs = 0.0f;
    // For example, 10 ms at 44100 Hz gives 441 slots.
    const int32_t length = truncateToSamples(sampleRate * state.lengthMs * 0.001f);
    if (length != 0) resizeRing(state.buffer, state.capacity, length);
    // The length never exceeds what the buffer holds, whatever resizeRing achieved.
    state.length = length <= state.capacity ? length : state.capacity;
    clearRing(state.buffer, state.length);
    // An empty ring passes the signal through and never divides by its length.
    state.invLength = state.length != 0 ? 1.0f / static_cast<float>(state.length) : 0.0f;
    state.writeIndex = 0;
    // The sum must equal the total magnitude in the ring, which was just cleared.
    state.levelSum = 0.0f;
}

namespace {

// One chunk's writes and level sums, in order.
struct AgeChunk {
    float levelSum[kRingChunk];
    float before[kRingChunk];  // what each write replaced
    int32_t slot[kRingChunk];  // where each sample was written
};

struct AgeSettings {
    const float* ring;
    int32_t n;
    // reach is n - 1, the furthest a read goes ahead of the write slot; length is n as a float.
    float mix, dry, invLength, reach, length;
};

// The reads of samples from..m-1 of a chunk, one at a time.
void chunkReads(const AgeSettings& a, const AgeChunk& c, float* x, int32_t from, int32_t m) {
    for (int32_t s = from; s < m; ++s) {
        float level = c.levelSum[s] * a.invLength;
        if (level > 1.0f) level = 1.0f;
        if (!(level >= 0.0f)) level = 0.0f;  // rounding below 0, or NaN
        const int32_t w = c.slot[s];
        // Slot w holds the newest sample and the one after it the oldest, so a louder signal reads
        // more recent samples, while level 0 reads the current one. With n 441, w 400 and level
        // 0.25, p is 110 + 400 = 510 and wraps to 69. One subtraction is enough because both terms
        // are below n.
        float p = a.reach * level + static_cast<float>(w);
        if (p >= a.length) p -= a.length;
        const int32_t i = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(i);
        const int32_t j = i + 1 == a.n ? 0 : i + 1;
        const float ri = slotAt(a.ring, c.before, i, s, aheadOf(i, w, a.n, 1), m);
        const float rj = slotAt(a.ring, c.before, j, s, aheadOf(j, w, a.n, 1), m);
        const float tap = ri + (rj - ri) * f;
        x[s] = tap * a.mix + a.dry * x[s];
    }
}

#if ZEL_WIDE_VECTORS
// Eight reads at a time: the same operations.
__attribute__((target("avx2"))) int32_t chunkReadsAvx2(const AgeSettings& a, const AgeChunk& c,
                                                       float* x, int32_t m) {
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 inv = _mm256_set1_ps(a.invLength), reach = _mm256_set1_ps(a.reach);
    const __m256 length = _mm256_set1_ps(a.length), mix = _mm256_set1_ps(a.mix),
                 dry = _mm256_set1_ps(a.dry);
    const __m256i n = _mm256_set1_epi32(a.n), step = _mm256_set1_epi32(1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t s = 0;
    // Only whole groups of eight are done; the returned count is where chunkReads can take over.
    for (; s + 8 <= m; s += 8) {
        __m256 level = _mm256_mul_ps(_mm256_loadu_ps(c.levelSum + s), inv);
        level = _mm256_blendv_ps(level, one, _mm256_cmp_ps(level, one, _CMP_GT_OQ));
        // The comparison is false for negatives and NaN, so the mask turns those lanes to 0.
        level = _mm256_and_ps(level, _mm256_cmp_ps(level, zero, _CMP_GE_OQ));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.slot + s));
        __m256 p = _mm256_add_ps(_mm256_mul_ps(reach, level), _mm256_cvtepi32_ps(w));
        p = _mm256_blendv_ps(p, _mm256_sub_ps(p, length), _mm256_cmp_ps(p, length, _CMP_GE_OQ));
        const __m256i i = _mm256_cvttps_epi32(p);
        const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(i));
        __m256i j = _mm256_add_epi32(i, step);
        // Lanes where j has reached n become 0, the wrap of the second read.
        j = _mm256_andnot_si256(_mm256_cmpeq_epi32(j, n), j);
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(s), lanes);
        const __m256 ri = slotsAt(a.ring, c.before, i, at, aheadFrom(_mm256_sub_epi32(i, w), n), m);
        const __m256 rj = slotsAt(a.ring, c.before, j, at, aheadFrom(_mm256_sub_epi32(j, w), n), m);
        const __m256 tap = _mm256_add_ps(ri, _mm256_mul_ps(_mm256_sub_ps(rj, ri), f));
        _mm256_storeu_ps(x + s, _mm256_add_ps(_mm256_mul_ps(tap, mix),
                                              _mm256_mul_ps(dry, _mm256_loadu_ps(x + s))));
    }
    return s;
}
#endif

}  // namespace

void runAge(AgeState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* const ring = state.buffer;
    AgeSettings a;
    a.ring = ring;
    a.n = n;
    a.mix = state.mix;
    a.dry = 1.0f - state.mix;
    a.invLength = state.invLength;
    a.reach = static_cast<float>(n - 1);
    a.length = static_cast<float>(n);
    float levelSum = state.levelSum;
    int32_t w = state.writeIndex;
    // An index outside the ring restarts at slot 0.
    if (w < 0 || w >= n) w = 0;
    AgeChunk c;
    auto writeChunk = [&](const float* x, int32_t m) __attribute__((always_inline)) {
        for (int32_t s = 0; s < m; ++s) {
            const float in = x[s];
            // The old value must be saved and taken off the sum before the write destroys it.
            // Updating the sum this way avoids adding up the ring for each sample, but lets
            // rounding build up, hence the clamps on the level.
            c.before[s] = ring[w];
            levelSum -= std::fabs(ring[w]);
            ring[w] = in;
            levelSum += std::fabs(in);
            c.levelSum[s] = levelSum;
            c.slot[s] = w;
            if (++w == n) w = 0;
        }
    };
    runRingChunks(a, c, samples, count, writeChunk);
    state.levelSum = levelSum;
    state.writeIndex = w;
}

void freeAge(AgeState& state) {
    freeRing(state.buffer, state.capacity);
    // Zero length makes runAge, isAgeQuiet and skipAge treat the ring as not made until prepareAge
    // runs again.
    state.length = 0;
    state.writeIndex = 0;
}

// A ring not yet made is not run, and holds nothing.
bool isAgeQuiet(const AgeState& state) {
    if (state.length <= 0 || state.buffer == nullptr) return true;
    // levelSum needs no check: with every slot zero, a read gives zero at any level.
    return isModest(state.mix) && allZero(state.buffer, state.length);
}

// Silence written over a zero ring changes only the write position: from slot 400 of 441, 100
// samples lead to slot 59.
void skipAge(AgeState& state, int32_t count) {
    if (state.length > 0 && state.buffer != nullptr)
        state.writeIndex = ringForward(state.writeIndex, state.length, count);
}
