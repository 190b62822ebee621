#include "effects/table_oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/simd.h"

namespace {

void writeZeros(float* out, int32_t from, int32_t count) {
    for (int32_t j = from; j < count; ++j) out[j] = 0.0f;
}

}  // namespace

namespace {

// The reading runs in two passes: the positions first, one after the other
// (each is the previous one plus the step), then the table reads, which are
// independent. A step without rate modulation is rate x step x 1, which is
// rate x step exactly. Returns how many positions lay inside the table; the
// first one outside ends the call with silence.
template <bool Modulated, bool Store = true>
int32_t tracePositions(const TableOscillator& oscillator, const OscillatorReader& reader,
                       float& position) {
    float* const out = reader.output;
    const int32_t count = reader.count;
    const float end = static_cast<float>(oscillator.length);
    const float restart = static_cast<float>(oscillator.loopStart);
    const float step = reader.rateHz * oscillator.stepPerHz;
    const float* const modulation = reader.rateModulation;
    float p = position;
    if constexpr (!Modulated) {
        // A step that is a number from 0 up to what keeps a wrapped position
        // short of the end never leaves the table: no test needed per sample.
        if (p > -1.0f && p < end && restart >= 0.0f && step >= 0.0f && restart + step < end) {
            for (int32_t j = 0; j < count; ++j) {
                if constexpr (Store) out[j] = p;
                p += step;
                if (p >= end) p = p - end + restart;
            }
            position = p;
            return count;
        }
    }
    for (int32_t j = 0; j < count; ++j) {
        // A position outside the table (a step longer than the table, or a
        // position no caller should have left) ends the call with silence.
        // The float test comes first so that the conversion below is defined.
        if (!(p > -1.0f && p < end)) {
            position = p;
            return j;
        }
        if constexpr (Store) out[j] = p;
        if constexpr (Modulated)
            p += reader.rateHz * oscillator.stepPerHz * modulation[j];
        else
            p += step;
        if (p >= end) p = p - end + restart;
    }
    position = p;
    return count;
}

// Replaces positions out[from..count) by the table's values there.
template <bool Interpolate>
void lookUp(const TableOscillator& oscillator, float* out, int32_t from, int32_t count) {
    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    const int32_t loopStart = oscillator.loopStart;
    if (Interpolate && loopStart >= 0 && loopStart < length) {
        // Every neighbour is inside the table: no test but the jump.
        for (int32_t j = from; j < count; ++j) {
            const float position = out[j];
            const int32_t i = static_cast<int32_t>(position);
            const int32_t n = i + 1 >= length ? loopStart : i + 1;
            const float v = table[i];
            const float w = table[n];
            const float blend = (position - static_cast<float>(i)) * (w - v) + v;
            // Neighbours a whole unit apart are a jump of saw or pulse: keep it sharp.
            out[j] = std::fabs(v - w) < 1.0f ? blend : v;
        }
        return;
    }
    for (int32_t j = from; j < count; ++j) {
        const float position = out[j];
        const int32_t i = static_cast<int32_t>(position);
        const float v = table[i];
        float value = v;
        if constexpr (Interpolate) {
            const int32_t n = i + 1 >= length ? loopStart : i + 1;
            const float w = (n >= 0 && n < length) ? table[n] : 0.0f;
            // Neighbours a whole unit apart are a jump of saw or pulse: keep it sharp.
            if (std::fabs(v - w) < 1.0f) value = (position - static_cast<float>(i)) * (w - v) + v;
        }
        out[j] = value;
    }
}

#if ZEL_WIDE_VECTORS
// Eight positions at a time: the same operations. Each lane gathers its
// value and its neighbour as one pair; the last point of the table, whose
// neighbour is the loop start, is filled in separately.
__attribute__((target("avx2"))) int32_t lookUpInterpolatedAvx2(const TableOscillator& oscillator,
                                                               float* out, int32_t count) {
    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    const int32_t loopStart = oscillator.loopStart;
    const __m256i lastPoint = _mm256_set1_epi32(length - 1);
    const __m256 lastValue = _mm256_set1_ps(table[length - 1]);
    const __m256 wrapValue =
        _mm256_set1_ps(loopStart >= 0 && loopStart < length ? table[loopStart] : 0.0f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 unit = _mm256_set1_ps(1.0f);
    const double* const pairs = reinterpret_cast<const double*>(table);
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 position = _mm256_loadu_ps(out + j);
        const __m256i i = _mm256_cvttps_epi32(position);
        const __m256i atEnd = _mm256_cmpeq_epi32(i, lastPoint);
        const __m256i within = _mm256_xor_si256(atEnd, _mm256_set1_epi32(-1));
        const __m128i lowIndex = _mm256_castsi256_si128(i),
                      highIndex = _mm256_extracti128_si256(i, 1);
        const __m256d lowMask =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(within)));
        const __m256d highMask =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(within, 1)));
        const __m256 low = _mm256_castpd_ps(
            _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pairs, lowIndex, lowMask, 4));
        const __m256 high = _mm256_castpd_ps(
            _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pairs, highIndex, highMask, 4));
        // low = v0 w0 v1 w1 | v2 w2 v3 w3, high = v4 w4 v5 w5 | v6 w6 v7 w7
        const __m256 vs = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
        const __m256 ws = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
        const __m256 end = _mm256_castsi256_ps(atEnd);
        const __m256 v = _mm256_blendv_ps(vs, lastValue, end);
        const __m256 w = _mm256_blendv_ps(ws, wrapValue, end);
        const __m256 smooth =
            _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(v, w), magnitude), unit, _CMP_LT_OQ);
        const __m256 blend = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(position, _mm256_cvtepi32_ps(i)), _mm256_sub_ps(w, v)), v);
        _mm256_storeu_ps(out + j, _mm256_blendv_ps(v, blend, smooth));
    }
    return j;
}
#endif

}  // namespace

void readOscillator(const TableOscillator& oscillator, OscillatorReader& reader) {
    float* const out = reader.output;
    const int32_t count = reader.count;
    if (out == nullptr || count <= 0) return;
    if (oscillator.table == nullptr) {
        writeZeros(out, 0, count);
        return;
    }
    const int32_t inside = reader.rateModulation != nullptr
                               ? tracePositions<true>(oscillator, reader, reader.position)
                               : tracePositions<false>(oscillator, reader, reader.position);
    if ((oscillator.flags & kOscillatorInterpolate) != 0) {
        int32_t done = 0;
#if ZEL_WIDE_VECTORS
        if (kHaveAvx2) done = lookUpInterpolatedAvx2(oscillator, out, inside);
#endif
        lookUp<true>(oscillator, out, done, inside);
    } else {
        lookUp<false>(oscillator, out, 0, inside);
    }
    writeZeros(out, inside, count);
}

namespace {

// A reader whose positions cannot leave the table (see tracePositions).
bool steadyTrace(const TableOscillator& oscillator, const OscillatorReader& reader) {
    const float end = static_cast<float>(oscillator.length);
    const float restart = static_cast<float>(oscillator.loopStart);
    const float step = reader.rateHz * oscillator.stepPerHz;
    const float p = reader.position;
    return reader.output != nullptr && reader.count > 0 && oscillator.table != nullptr &&
           reader.rateModulation == nullptr && p > -1.0f && p < end && restart >= 0.0f &&
           step >= 0.0f && restart + step < end;
}

#if ZEL_SSE2_LANES
// Four positions at a time without gathers: each lane loads its value and
// its neighbour as one pair, the pair before the last for the table's last
// point, whose neighbour (the loop start, inside the table) is filled in.
int32_t lookUpPairs(const TableOscillator& oscillator, float* out, int32_t count) {
    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    if (length < 2) return 0;
    const __m128i lastPoint = _mm_set1_epi32(length - 1);
    const __m128 lastValue = _mm_set1_ps(table[length - 1]);
    const __m128 wrapValue = _mm_set1_ps(table[oscillator.loopStart]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 unit = _mm_set1_ps(1.0f);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128 position = _mm_loadu_ps(out + j);
        const __m128i i = _mm_cvttps_epi32(position);
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
        double pair[4];
        for (int l = 0; l < 4; ++l) {
            const int32_t at = index[l] < length - 1 ? index[l] : length - 2;
            std::memcpy(&pair[l], table + at, sizeof(double));
        }
        const __m128 p01 = _mm_castpd_ps(_mm_set_pd(pair[1], pair[0]));  // v0 w0 v1 w1
        const __m128 p23 = _mm_castpd_ps(_mm_set_pd(pair[3], pair[2]));  // v2 w2 v3 w3
        const __m128 end = _mm_castsi128_ps(_mm_cmpeq_epi32(i, lastPoint));
        const __m128 vs = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ws = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 v = _mm_or_ps(_mm_and_ps(end, lastValue), _mm_andnot_ps(end, vs));
        const __m128 w = _mm_or_ps(_mm_and_ps(end, wrapValue), _mm_andnot_ps(end, ws));
        const __m128 smooth = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(v, w), magnitude), unit);
        const __m128 blend =
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(position, _mm_cvtepi32_ps(i)), _mm_sub_ps(w, v)), v);
        _mm_storeu_ps(out + j, _mm_or_ps(_mm_and_ps(smooth, blend), _mm_andnot_ps(smooth, v)));
    }
    return j;
}
#endif

#if ZEL_WIDE_VECTORS
// lookUpPairs eight at a time.
__attribute__((target("avx2"))) int32_t lookUpPairsAvx2(const TableOscillator& oscillator,
                                                        float* out, int32_t count) {
    const float* const table = oscillator.table;
    const int32_t length = oscillator.length;
    if (length < 2) return 0;
    const __m256i lastPoint = _mm256_set1_epi32(length - 1);
    const __m256i lastPair = _mm256_set1_epi32(length - 2);
    const __m256 lastValue = _mm256_set1_ps(table[length - 1]);
    const __m256 wrapValue = _mm256_set1_ps(table[oscillator.loopStart]);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 unit = _mm256_set1_ps(1.0f);
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 position = _mm256_loadu_ps(out + j);
        const __m256i i = _mm256_cvttps_epi32(position);
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_min_epi32(i, lastPair));
        auto pairs = [&](int l) {  // the pairs of lanes l and l + 1
            double a, b;
            std::memcpy(&a, table + index[l], sizeof a);
            std::memcpy(&b, table + index[l + 1], sizeof b);
            return _mm_castpd_ps(_mm_set_pd(b, a));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(0)), pairs(4),
                                                1);  // v0 w0 v1 w1 | v4 w4 v5 w5
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(2)), pairs(6),
                                                 1);  // v2 w2 v3 w3 | v6 w6 v7 w7
        const __m256 end = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i, lastPoint));
        const __m256 v =
            _mm256_blendv_ps(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), lastValue, end);
        const __m256 w =
            _mm256_blendv_ps(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), wrapValue, end);
        const __m256 smooth =
            _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(v, w), magnitude), unit, _CMP_LT_OQ);
        const __m256 blend = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(position, _mm256_cvtepi32_ps(i)), _mm256_sub_ps(w, v)), v);
        _mm256_storeu_ps(out + j, _mm256_blendv_ps(v, blend, smooth));
    }
    return j;
}
#endif

// Table reads for a long buffer of positions.
void lookUpLong(const TableOscillator& oscillator, float* out, int32_t count) {
    if ((oscillator.flags & kOscillatorInterpolate) == 0) {
        lookUp<false>(oscillator, out, 0, count);
        return;
    }
    int32_t done = 0;
    if (oscillator.loopStart >= 0 && oscillator.loopStart < oscillator.length) {
#if ZEL_WIDE_VECTORS
        if (kHaveAvx2) done = lookUpPairsAvx2(oscillator, out, count);
#endif
#if ZEL_SSE2_LANES
        done += lookUpPairs(oscillator, out + done, count - done);
#endif
    }
    lookUp<true>(oscillator, out, done, count);
}

// Four position chains at once: each step waits for the one before only
// within its own chain, so the four keep the processor busy together. In
// chunks, so that the positions are still close at hand when the table
// reads replace them. The reads load pairs here: for buffers this long the
// gathers of lookUpInterpolatedAvx2 measured slower in wall time.
void readFour(const TableOscillator* const* o, OscillatorReader* const* r) {
    constexpr int32_t kChunk = 512;
    float p[4], step[4], end[4], restart[4];
    float* out[4];
    int32_t count[4];
    for (int l = 0; l < 4; ++l) {
        p[l] = r[l]->position;
        step[l] = r[l]->rateHz * o[l]->stepPerHz;
        end[l] = static_cast<float>(o[l]->length);
        restart[l] = static_cast<float>(o[l]->loopStart);
        out[l] = r[l]->output;
        count[l] = r[l]->count;
    }
    const int32_t shortest = std::min(std::min(count[0], count[1]), std::min(count[2], count[3]));
    for (int32_t base = 0; base < shortest; base += kChunk) {
        const int32_t stop = std::min(shortest, base + kChunk);
        int32_t j = base;
#if ZEL_SSE2_LANES
        // The four chains as the lanes of one vector, four steps at a time,
        // turned around so that each reader gets its four positions in one
        // store: the same adds and compares lane by lane.
        __m128 position = _mm_loadu_ps(p);
        const __m128 by = _mm_loadu_ps(step), at = _mm_loadu_ps(end), back = _mm_loadu_ps(restart);
        for (; j + 4 <= stop; j += 4) {
            __m128 rows[4];
            for (__m128& row : rows) {
                row = position;
                position = _mm_add_ps(position, by);
                // A wrap is rare: taken as a branch, it stays off the chain of adds.
                const __m128 wraps = _mm_cmpge_ps(position, at);
                if (_mm_movemask_ps(wraps) != 0) {
                    const __m128 wrapped = _mm_add_ps(_mm_sub_ps(position, at), back);
                    position =
                        _mm_or_ps(_mm_and_ps(wraps, wrapped), _mm_andnot_ps(wraps, position));
                }
            }
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
            for (int l = 0; l < 4; ++l) _mm_storeu_ps(out[l] + j, rows[l]);
        }
        _mm_storeu_ps(p, position);
#endif
        for (; j < stop; ++j) {
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l) {
                out[l][j] = p[l];
                p[l] += step[l];
                if (p[l] >= end[l]) p[l] = p[l] - end[l] + restart[l];
            }
        }
        for (int l = 0; l < 4; ++l) lookUpLong(*o[l], out[l] + base, stop - base);
    }
    for (int l = 0; l < 4; ++l) {
        for (int32_t j = shortest; j < count[l]; ++j) {
            out[l][j] = p[l];
            p[l] += step[l];
            if (p[l] >= end[l]) p[l] = p[l] - end[l] + restart[l];
        }
        if (count[l] > shortest) lookUpLong(*o[l], out[l] + shortest, count[l] - shortest);
        r[l]->position = p[l];
    }
}

}  // namespace

void readOscillators(const TableOscillator* const* oscillators, OscillatorReader* readers,
                     int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const TableOscillator* const o[4] = {oscillators[i], oscillators[i + 1], oscillators[i + 2],
                                             oscillators[i + 3]};
        OscillatorReader* const r[4] = {&readers[i], &readers[i + 1], &readers[i + 2],
                                        &readers[i + 3]};
        bool steady = true;
        for (int l = 0; l < 4; ++l) steady = steady && steadyTrace(*o[l], *r[l]);
        if (!steady) {
            for (int l = 0; l < 4; ++l) readOscillator(*o[l], *r[l]);
            continue;
        }
        readFour(o, r);
    }
    for (; i < count; ++i) readOscillator(*oscillators[i], readers[i]);
}

void advanceOscillator(const TableOscillator& oscillator, OscillatorReader& reader) {
    if (reader.output == nullptr || reader.count <= 0 || oscillator.table == nullptr) return;
    if (reader.rateModulation != nullptr)
        tracePositions<true, false>(oscillator, reader, reader.position);
    else
        tracePositions<false, false>(oscillator, reader, reader.position);
}
