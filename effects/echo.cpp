#include "effects/echo.h"

#include <algorithm>

#include "effects/delay_ring.h"
#include "effects/silence.h"
#include "effects/simd.h"

void prepareEcho(EchoState& state, float sampleRate) {
    const int32_t n =
        truncateToSamples(static_cast<float>(state.lengthMs) * sampleRate * 0.001f);
    if (n != 0) resizeRing(state.buffer, state.capacity, n);
    state.length = n <= state.capacity ? n : state.capacity;
    clearRing(state.buffer, state.length);
    state.writeIndex = 0;
}

namespace {

// One run of the ring without a wrap: every slot is read before it is
// written and no slot is met twice, so the samples are independent.
void echoRun(float* __restrict x, float* __restrict ring, int32_t count, float level, float g) {
    int32_t j = 0;
#if ZEL_SSE2_LANES
    const __m128 l = _mm_set1_ps(level), k = _mm_set1_ps(g);
    for (; j + 4 <= count; j += 4) {
        const __m128 in = _mm_loadu_ps(x + j);
        const __m128 d = _mm_loadu_ps(ring + j);
        _mm_storeu_ps(x + j, _mm_add_ps(in, _mm_mul_ps(d, l)));
        _mm_storeu_ps(ring + j, _mm_add_ps(_mm_mul_ps(d, k), in));
    }
#endif
    for (; j < count; ++j) {
        const float in = x[j];
        const float d = ring[j];
        x[j] = in + d * level;
        ring[j] = d * g + in;
    }
}

}  // namespace

void runEcho(EchoState& state, float* samples, int32_t count) {
    const int32_t n = state.length;
    if (count <= 0 || n <= 0 || state.buffer == nullptr) return;
    float* ring = state.buffer;
    const float level = state.level;
    // The parameters give at most 0.4; holding the loop gain there keeps the
    // ring bounded even if a caller stores more.
    float g = state.feedback;
    if (g > 0.4f) g = 0.4f;
    else if (g < -0.4f) g = -0.4f;
    else if (!(g == g)) g = 0.0f;
    int32_t w = state.writeIndex;
    if (w < 0 || w >= n) w = 0;
    for (int32_t s = 0; s < count;) {
        const int32_t run = std::min(count - s, n - w);
        echoRun(samples + s, ring + w, run, level, g);
        s += run;
        w += run;
        if (w == n) w = 0;
    }
    state.writeIndex = w;
}

void freeEcho(EchoState& state) {
    freeRing(state.buffer, state.capacity);
    state.length = 0;
    state.writeIndex = 0;
}

// A ring not yet made is not run, and holds nothing.
bool isEchoQuiet(const EchoState& state) {
    if (state.length <= 0 || state.buffer == nullptr) return true;
    return isModest(state.level) && allZero(state.buffer, state.length);
}

void skipEcho(EchoState& state, int32_t count) {
    if (state.length > 0 && state.buffer != nullptr)
        state.writeIndex = ringForward(state.writeIndex, state.length, count);
}
