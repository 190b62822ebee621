#include "effects/chorus_flanger.h"

#include <algorithm>
#include <cmath>

#include "effects/delay_ring.h"
#include "effects/ring_history.h"
#include "effects/silence.h"
#include "effects/simd.h"
#include "effects/two_pi.h"

namespace {

constexpr float kPi = 3.14159265f;

// Loop and minimum delay in samples, kept inside the ring whatever rounding
// or an oversized delay would give.
void deriveLoop(float totalIn2Ms, float delayIn2Ms, float sampleRate, int32_t capacity,
                int32_t& loopLength, int32_t& minDelaySamples) {
    int32_t n = truncateToSamples(totalIn2Ms * sampleRate * 0.002f);
    int32_t m = truncateToSamples(sampleRate * delayIn2Ms * 0.002f);
    if (n > capacity) n = capacity;
    if (m > n) m = n;
    loopLength = n;
    minDelaySamples = m;
}

// The delay line both stages prepare alike: delay plus depth limited to a
// span, a ring for the whole span made anew at a new rate, the loop, and a
// write index inside it. False, with the stage inactive, when the rate,
// delay or depth is no positive number.
template <typename State>
bool prepareDelayLine(State& state, float sampleRate, float spanIn2Ms) {
    // The ring for the whole span is held even while the stage is off, so
    // that switching it on later (a knob, on the audio thread) never allocates.
    if (sampleRate > 0.0f)
        resizeRing(state.buffer, state.capacity, truncateToSamples(sampleRate * 0.002f * spanIn2Ms));
    if (!(sampleRate > 0.0f) || !(state.delay > 0.0f) || !(state.depth > 0.0f)) {
        state.preparedRate = 0.0f;
        return false;
    }
    float totalIn2Ms = state.delay + state.depth;
    if (totalIn2Ms > spanIn2Ms) {
        state.depth = spanIn2Ms - state.delay;
        totalIn2Ms = spanIn2Ms;
    }
    if (sampleRate != state.preparedRate) {
        const int32_t ringLength = truncateToSamples(sampleRate * 0.002f * spanIn2Ms);
        resizeRing(state.buffer, state.capacity, ringLength);
        clearRing(state.buffer, state.capacity);
        state.preparedRate = sampleRate;
    }
    deriveLoop(totalIn2Ms, state.delay, sampleRate, state.capacity, state.loopLength,
               state.minDelay);
    if (state.writeIndex >= state.loopLength || state.writeIndex < 0) state.writeIndex = 0;
    return true;
}

constexpr float kFlangerSpanIn2Ms = 10.0f;  // 20 ms
constexpr float kChorusSpanIn2Ms = 100.0f;  // 200 ms

}  // namespace

void prepareFlanger(FlangerState& state, float sampleRate) {
    if (!prepareDelayLine(state, sampleRate, kFlangerSpanIn2Ms)) return;
    if (state.feedback > 1.0f) state.feedback = 1.0f;
    if (state.feedback < -1.0f) state.feedback = -1.0f;
    state.phaseStep = static_cast<float>(static_cast<double>(state.rateHz) * kTwoPi /
                                         static_cast<double>(sampleRate));
    // Also catches a phase that is no number at all.
    if (!(state.phase < kTwoPiF)) state.phase = 0.0f;
}

namespace {

// One chunk of a delay line: what each write replaced, where it went, and
// per sample the cosine it needs (two for the chorus) and the chorus's tap.
struct RingChunk {
    float before[kRingChunk];
    int32_t slot[kRingChunk];
    float cosine[kRingChunk];
    float cosine2[kRingChunk];
    int32_t tap[kRingChunk];
};

struct FlangerSettings {
    const float* ring;
    int32_t n;
    float dry, span, minDelay, length;  // span, minDelay and length in samples
};

// Flanger reads of samples from..m-1, one at a time.
void chunkReads(const FlangerSettings& f, const RingChunk& c, float* x, int32_t from, int32_t m) {
    for (int32_t s = from; s < m; ++s) {
        const int32_t w = c.slot[s];
        float p = (1.0f - c.cosine[s]) * 0.5f * f.span + f.minDelay + static_cast<float>(w);
        if (p >= f.length) p -= f.length;
        const int32_t i = static_cast<int32_t>(p);
        const float frac = p - static_cast<float>(i);
        const int32_t j = i + 1 >= f.n ? 0 : i + 1;
        const float ri = slotAt(f.ring, c.before, i, s, aheadOf(i, w, f.n, -1), m);
        const float rj = slotAt(f.ring, c.before, j, s, aheadOf(j, w, f.n, -1), m);
        x[s] = (rj - ri) * frac + (f.dry * x[s] + ri);
    }
}

#if ZEL_WIDE_VECTORS
__attribute__((target("avx2"))) int32_t chunkReadsAvx2(const FlangerSettings& f,
                                                       const RingChunk& c, float* x, int32_t m) {
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 span = _mm256_set1_ps(f.span), minDelay = _mm256_set1_ps(f.minDelay);
    const __m256 length = _mm256_set1_ps(f.length), dry = _mm256_set1_ps(f.dry);
    const __m256i n = _mm256_set1_epi32(f.n), step = _mm256_set1_epi32(1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t s = 0;
    for (; s + 8 <= m; s += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.slot + s));
        __m256 p = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_sub_ps(one, _mm256_loadu_ps(c.cosine + s)), half), span);
        p = _mm256_add_ps(_mm256_add_ps(p, minDelay), _mm256_cvtepi32_ps(w));
        p = _mm256_blendv_ps(p, _mm256_sub_ps(p, length), _mm256_cmp_ps(p, length, _CMP_GE_OQ));
        const __m256i i = _mm256_cvttps_epi32(p);
        const __m256 frac = _mm256_sub_ps(p, _mm256_cvtepi32_ps(i));
        __m256i j = _mm256_add_epi32(i, step);
        j = _mm256_andnot_si256(_mm256_cmpgt_epi32(j, _mm256_sub_epi32(n, step)), j);
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(s), lanes);
        const __m256 ri = slotsAt(f.ring, c.before, i, at, aheadFrom(_mm256_sub_epi32(w, i), n), m);
        const __m256 rj = slotsAt(f.ring, c.before, j, at, aheadFrom(_mm256_sub_epi32(w, j), n), m);
        const __m256 in = _mm256_loadu_ps(x + s);
        _mm256_storeu_ps(x + s, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(rj, ri), frac),
                                              _mm256_add_ps(_mm256_mul_ps(dry, in), ri)));
    }
    return s;
}
#endif

}  // namespace

void runFlanger(FlangerState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    // Settings in locals: the ring stores could otherwise alias them.
    float* const ring = state.buffer;
    const float g = state.feedback;
    FlangerSettings f;
    f.ring = ring;
    f.n = n;
    f.dry = 1.0f - g;
    f.span = static_cast<float>(n - state.minDelay - 1);
    f.minDelay = static_cast<float>(state.minDelay);
    f.length = static_cast<float>(n);
    const float step = state.phaseStep;
    float phase = state.phase;
    int32_t w = state.writeIndex;
    // In chunks: the phases, their cosines in a loop of calls alone (a call
    // in the main loop would cost every register it holds), the writes in
    // order, then the reads.
    RingChunk c;
    auto writeChunk = [&](const float* x, int32_t m) __attribute__((always_inline)) {
        for (int32_t s = 0; s < m; ++s) {
            c.cosine[s] = phase;
            phase += step;
            if (phase >= kTwoPiF) phase -= kTwoPiF;
        }
        for (int32_t s = 0; s < m; ++s) c.cosine[s] = std::cos(c.cosine[s]);
        for (int32_t s = 0; s < m; ++s) {
            c.before[s] = ring[w];
            ring[w] = ring[w] * g + f.dry * x[s];
            c.slot[s] = w;
            w -= 1;
            if (w < 0) w = n - 1;
        }
    };
    runRingChunks(f, c, samples, count, writeChunk);
    state.phase = phase;
    state.writeIndex = w;
}

void prepareChorus(ChorusState& state, float sampleRate) {
    if (!prepareDelayLine(state, sampleRate, kChorusSpanIn2Ms)) return;
    if (state.mix > 1.0f) state.mix = 1.0f;
    if (state.mix < -1.0f) state.mix = -1.0f;
    state.scanStep = state.rateHz / sampleRate;

    // Sixteen taps rising in fifteenths of the span and falling back: the
    // scan across them gives a stepped triangle of delays.
    state.scanPeriod = 1.0f;
    const int32_t m = state.minDelay;
    const int32_t span = state.loopLength - m - 1;
    state.taps[0] = m;
    for (int32_t k = 1; k <= 7; ++k)
        state.taps[k] =
            static_cast<int32_t>(static_cast<float>(k * span) * 0.06666667f + static_cast<float>(m));
    for (int32_t k = 8; k <= 15; ++k)
        state.taps[k] = static_cast<int32_t>(static_cast<float>((15 - k) * span) * 0.06666667f +
                                             static_cast<float>(m));
}

namespace {

struct ChorusSettings {
    const float* ring;
    int32_t n;
    float mix, dry;
    int32_t taps[16];
};

// Chorus reads of samples from..m-1, one at a time.
void chunkReads(const ChorusSettings& h, const RingChunk& c, float* x, int32_t from, int32_t m) {
    for (int32_t s = from; s < m; ++s) {
        const int32_t w = c.slot[s];
        const int32_t t = c.tap[s];
        const int32_t t1 = t + 1 > 15 ? 15 : t + 1;
        const float weight0 = (c.cosine[s] + 1.0f) * 0.5f;
        const float weight1 = (c.cosine2[s] + 1.0f) * 0.5f;
        int32_t r0 = w + h.taps[t];
        if (r0 >= h.n) r0 -= h.n;
        int32_t r1 = w + h.taps[t1];
        if (r1 >= h.n) r1 -= h.n;
        const float v0 = slotAt(h.ring, c.before, r0, s, aheadOf(r0, w, h.n, -1), m);
        const float v1 = slotAt(h.ring, c.before, r1, s, aheadOf(r1, w, h.n, -1), m);
        const float sum = v0 * weight0 + v1 * weight1;
        x[s] = sum * h.mix * 1.4f + h.dry * x[s];
    }
}

#if ZEL_WIDE_VECTORS
__attribute__((target("avx2"))) int32_t chunkReadsAvx2(const ChorusSettings& h, const RingChunk& c,
                                                       float* x, int32_t m) {
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 mix = _mm256_set1_ps(h.mix), dry = _mm256_set1_ps(h.dry),
                 gain = _mm256_set1_ps(1.4f);
    const __m256i n = _mm256_set1_epi32(h.n), step = _mm256_set1_epi32(1),
                  last = _mm256_set1_epi32(15);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i top = _mm256_sub_epi32(n, step);
    int32_t s = 0;
    for (; s + 8 <= m; s += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.slot + s));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.tap + s));
        const __m256i t1 = _mm256_min_epi32(_mm256_add_epi32(t, step), last);
        const __m256 weight0 =
            _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(c.cosine + s), one), half);
        const __m256 weight1 =
            _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(c.cosine2 + s), one), half);
        __m256i r0 = _mm256_add_epi32(w, _mm256_i32gather_epi32(h.taps, t, 4));
        r0 = _mm256_sub_epi32(r0, _mm256_and_si256(_mm256_cmpgt_epi32(r0, top), n));
        __m256i r1 = _mm256_add_epi32(w, _mm256_i32gather_epi32(h.taps, t1, 4));
        r1 = _mm256_sub_epi32(r1, _mm256_and_si256(_mm256_cmpgt_epi32(r1, top), n));
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(s), lanes);
        const __m256 v0 =
            slotsAt(h.ring, c.before, r0, at, aheadFrom(_mm256_sub_epi32(w, r0), n), m);
        const __m256 v1 =
            slotsAt(h.ring, c.before, r1, at, aheadFrom(_mm256_sub_epi32(w, r1), n), m);
        const __m256 sum = _mm256_add_ps(_mm256_mul_ps(v0, weight0), _mm256_mul_ps(v1, weight1));
        _mm256_storeu_ps(x + s, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sum, mix), gain),
                                              _mm256_mul_ps(dry, _mm256_loadu_ps(x + s))));
    }
    return s;
}
#endif

}  // namespace

void runChorus(ChorusState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    // Settings in locals: the ring stores could otherwise alias them.
    float* const ring = state.buffer;
    ChorusSettings h;
    h.ring = ring;
    h.n = n;
    h.mix = state.mix;
    h.dry = 1.0f - state.mix;
    for (int t = 0; t < 16; ++t) h.taps[t] = state.taps[t];
    const float step = state.scanStep;
    const float period = state.scanPeriod;
    float position = state.scanPosition;
    int32_t w = state.writeIndex;
    // In chunks: the scan positions and the taps they pick, the two cosines
    // per sample in a loop of calls alone, the writes, then the reads.
    RingChunk c;
    auto writeChunk = [&](const float* x, int32_t m) __attribute__((always_inline)) {
        for (int32_t s = 0; s < m; ++s) {
            float b = 15.0f * position;
            if (!(b >= 0.0f)) b = 0.0f;  // keeps the tap choice inside the table
            if (b > 15.0f) b = 15.0f;
            const int32_t t = static_cast<int32_t>(b);
            c.tap[s] = t;
            c.cosine[s] = (b - static_cast<float>(t)) * kPi;
            c.cosine2[s] = (static_cast<float>(t + 1) - b) * kPi;
            position += step;
            if (position >= period) position -= period;
        }
        for (int32_t s = 0; s < m; ++s) {
            c.cosine[s] = std::cos(c.cosine[s]);
            c.cosine2[s] = std::cos(c.cosine2[s]);
        }
        for (int32_t s = 0; s < m; ++s) {
            c.before[s] = ring[w];
            ring[w] = x[s];
            c.slot[s] = w;
            w -= 1;
            if (w < 0) w = n - 1;
        }
    };
    runRingChunks(h, c, samples, count, writeChunk);
    state.scanPosition = position;
    state.writeIndex = w;
}

void freeFlanger(FlangerState& state) {
    freeRing(state.buffer, state.capacity);
    state.preparedRate = 0.0f;
}

void freeChorus(ChorusState& state) {
    freeRing(state.buffer, state.capacity);
    state.preparedRate = 0.0f;
}

namespace {

// Prepared at a rate, with a ring: the stage runs.
bool flangerRuns(const FlangerState& f) {
    return f.preparedRate != 0.0f && f.loopLength > 0 && f.buffer != nullptr;
}
bool chorusRuns(const ChorusState& c) {
    return c.preparedRate != 0.0f && c.loopLength > 0 && c.buffer != nullptr;
}

}  // namespace

bool isFlangerQuiet(const FlangerState& state) {
    if (!flangerRuns(state)) return true;
    return isModest(state.feedback) && state.writeIndex >= 0 &&
           state.writeIndex < state.loopLength && allZero(state.buffer, state.loopLength);
}

void skipFlanger(FlangerState& state, int32_t count) {
    if (!flangerRuns(state)) return;
    float phase = state.phase;
    const float step = state.phaseStep;
    for (int32_t s = 0; s < count; ++s) {
        phase += step;
        if (phase >= kTwoPiF) phase -= kTwoPiF;
    }
    state.phase = phase;
    state.writeIndex = ringBackward(state.writeIndex, state.loopLength, count);
}

bool isChorusQuiet(const ChorusState& state) {
    if (!chorusRuns(state)) return true;
    return isModest(state.mix) && state.writeIndex >= 0 && state.writeIndex < state.loopLength &&
           allZero(state.buffer, state.loopLength);
}

void skipChorus(ChorusState& state, int32_t count) {
    if (!chorusRuns(state)) return;
    float position = state.scanPosition;
    const float step = state.scanStep, period = state.scanPeriod;
    for (int32_t s = 0; s < count; ++s) {
        position += step;
        if (position >= period) position -= period;
    }
    state.scanPosition = position;
    state.writeIndex = ringBackward(state.writeIndex, state.loopLength, count);
}
