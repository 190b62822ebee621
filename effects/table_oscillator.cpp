#include "effects/table_oscillator.h"

#include <cmath>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32)
#include <immintrin.h>
#define ZEL_AVX2 1
#endif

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
int32_t tracePositions(const TableOscillator& oscillator, const OscillatorReader& reader, float& position) {
    float* const out = reader.output;
    const int32_t count = reader.count;
    const float end = static_cast<float>(oscillator.length);
    const float restart = static_cast<float>(oscillator.loopStart);
    const float step = reader.rateHz * oscillator.stepPerHz;
    const float* const modulation = reader.rateModulation;
    float p = position;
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

#if ZEL_AVX2
// Eight positions at a time with gathered table values: the same operations.
__attribute__((target("avx2"))) int32_t lookUpInterpolatedAvx2(const TableOscillator& oscillator, float* out,
                                                               int32_t count) {
    const float* const table = oscillator.table;
    const __m256i length = _mm256_set1_epi32(oscillator.length);
    const __m256i loopStart = _mm256_set1_epi32(oscillator.loopStart);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 unit = _mm256_set1_ps(1.0f);
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 position = _mm256_loadu_ps(out + j);
        const __m256i i = _mm256_cvttps_epi32(position);
        const __m256 v = _mm256_i32gather_ps(table, i, 4);
        __m256i n = _mm256_add_epi32(i, one);
        const __m256i wraps = _mm256_or_si256(_mm256_cmpgt_epi32(n, length), _mm256_cmpeq_epi32(n, length));
        n = _mm256_blendv_epi8(n, loopStart, wraps);
        const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(n, none), _mm256_cmpgt_epi32(length, n));
        const __m256 w = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), table, n, _mm256_castsi256_ps(inside), 4);
        const __m256 smooth = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(v, w), magnitude), unit, _CMP_LT_OQ);
        const __m256 blend = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(position, _mm256_cvtepi32_ps(i)), _mm256_sub_ps(w, v)), v);
        _mm256_storeu_ps(out + j, _mm256_blendv_ps(v, blend, smooth));
    }
    return j;
}

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Decided once when the module loads, never on the audio thread.
const bool kHaveAvx2 = detectAvx2();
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
    const int32_t inside = reader.rateModulation != nullptr ? tracePositions<true>(oscillator, reader, reader.position)
                                                            : tracePositions<false>(oscillator, reader, reader.position);
    if ((oscillator.flags & kOscillatorInterpolate) != 0) {
        int32_t done = 0;
#if ZEL_AVX2
        if (kHaveAvx2) done = lookUpInterpolatedAvx2(oscillator, out, inside);
#endif
        lookUp<true>(oscillator, out, done, inside);
    } else {
        lookUp<false>(oscillator, out, 0, inside);
    }
    writeZeros(out, inside, count);
}

void advanceOscillator(const TableOscillator& oscillator, OscillatorReader& reader) {
    if (reader.output == nullptr || reader.count <= 0 || oscillator.table == nullptr) return;
    if (reader.rateModulation != nullptr) {
        tracePositions<true, false>(oscillator, reader, reader.position);
        return;
    }
    // A step that is a number from 0 up to what keeps a wrapped position
    // short of the end never leaves the table: no test needed per sample.
    const float end = static_cast<float>(oscillator.length);
    const float restart = static_cast<float>(oscillator.loopStart);
    const float step = reader.rateHz * oscillator.stepPerHz;
    float p = reader.position;
    if (p > -1.0f && p < end && restart >= 0.0f && step >= 0.0f && restart + step < end) {
        for (int32_t j = 0; j < reader.count; ++j) {
            p += step;
            if (p >= end) p = p - end + restart;
        }
        reader.position = p;
        return;
    }
    tracePositions<false, false>(oscillator, reader, reader.position);
}
