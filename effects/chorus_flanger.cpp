#include "effects/chorus_flanger.h"

#include <algorithm>
#include <cmath>

#include "effects/delay_ring.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
constexpr int32_t kChunk = 256;

// Loop and minimum delay in samples for delay settings in 2 ms units, kept
// inside the ring whatever rounding or an oversized delay would give.
void deriveLoop(float total, float delay, float sampleRate, int32_t capacity,
                int32_t& loopLength, int32_t& minDelay) {
    int32_t n = truncateToSamples(total * sampleRate * 0.002f);
    int32_t m = truncateToSamples(sampleRate * delay * 0.002f);
    if (n > capacity) n = capacity;
    if (m > n) m = n;
    loopLength = n;
    minDelay = m;
}

}  // namespace

void prepareFlanger(FlangerState& state, float sampleRate) {
    if (!(sampleRate > 0.0f) || !(state.delay > 0.0f) || !(state.depth > 0.0f)) {
        state.preparedRate = 0.0f;
        return;
    }
    float total = state.delay + state.depth;
    if (total > 10.0f) {
        state.depth = 10.0f - state.delay;
        total = 10.0f;
    }
    if (state.feedback > 1.0f) state.feedback = 1.0f;
    if (state.feedback < -1.0f) state.feedback = -1.0f;
    if (sampleRate != state.preparedRate) {
        const int32_t ringLength = truncateToSamples(sampleRate * 0.002f * 10.0f);
        resizeRing(state.buffer, state.capacity, ringLength);
        clearRing(state.buffer, state.capacity);
        state.preparedRate = sampleRate;
    }
    deriveLoop(total, state.delay, sampleRate, state.capacity, state.loopLength, state.minDelay);
    state.phaseStep = static_cast<float>(static_cast<double>(state.rateHz) * 6.283185307179586 /
                                         static_cast<double>(sampleRate));
    // Also catches a phase that is no number at all.
    if (!(state.phase < kTwoPi)) state.phase = 0.0f;
    if (state.writeIndex >= state.loopLength || state.writeIndex < 0) state.writeIndex = 0;
}

void runFlanger(FlangerState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    // Settings in locals: the ring stores could otherwise alias them.
    float* const ring = state.buffer;
    const float g = state.feedback;
    const float span = static_cast<float>(n - state.minDelay - 1);
    const float minDelay = static_cast<float>(state.minDelay);
    const float length = static_cast<float>(n);
    const float step = state.phaseStep;
    const float dry = 1.0f - g;
    float phase = state.phase;
    int32_t w = state.writeIndex;
    // In chunks: the phases, then their cosines in a loop of calls alone
    // (a call in the main loop would cost every register it holds), then
    // the ring.
    float cosines[kChunk];
    for (int32_t base = 0; base < count; base += kChunk) {
        const int32_t m = std::min(kChunk, count - base);
        float* const x = samples + base;
        for (int32_t s = 0; s < m; ++s) {
            cosines[s] = phase;
            phase += step;
            if (phase >= kTwoPi) phase -= kTwoPi;
        }
        for (int32_t s = 0; s < m; ++s) cosines[s] = std::cos(cosines[s]);
        for (int32_t s = 0; s < m; ++s) {
            const float in = x[s];
            ring[w] = ring[w] * g + dry * in;
            float p = (1.0f - cosines[s]) * 0.5f * span + minDelay + static_cast<float>(w);
            if (p >= length) p -= length;
            const int32_t i = static_cast<int32_t>(p);
            const float f = p - static_cast<float>(i);
            const int32_t j = i + 1 >= n ? 0 : i + 1;
            x[s] = (ring[j] - ring[i]) * f + (dry * in + ring[i]);
            w -= 1;
            if (w < 0) w = n - 1;
        }
    }
    state.phase = phase;
    state.writeIndex = w;
}

void prepareChorus(ChorusState& state, float sampleRate) {
    if (!(sampleRate > 0.0f) || !(state.delay > 0.0f) || !(state.depth > 0.0f)) {
        state.preparedRate = 0.0f;
        return;
    }
    float total = state.delay + state.depth;
    if (total > 100.0f) {
        state.depth = 100.0f - state.delay;
        total = 100.0f;
    }
    if (state.mix > 1.0f) state.mix = 1.0f;
    if (state.mix < -1.0f) state.mix = -1.0f;
    if (sampleRate != state.preparedRate) {
        const int32_t ringLength = truncateToSamples(sampleRate * 0.002f * 100.0f);
        resizeRing(state.buffer, state.capacity, ringLength);
        clearRing(state.buffer, state.capacity);
        state.preparedRate = sampleRate;
    }
    deriveLoop(total, state.delay, sampleRate, state.capacity, state.loopLength, state.minDelay);
    state.scanStep = state.rateHz / sampleRate;
    if (state.writeIndex >= state.loopLength || state.writeIndex < 0) state.writeIndex = 0;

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

void runChorus(ChorusState& state, float* samples, int32_t count) {
    const int32_t n = state.loopLength;
    if (state.preparedRate == 0.0f || count <= 0 || n <= 0 || state.buffer == nullptr) return;
    // Settings in locals: the ring stores could otherwise alias them.
    float* const ring = state.buffer;
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    const float step = state.scanStep;
    const float period = state.scanPeriod;
    int32_t taps[16];
    for (int t = 0; t < 16; ++t) taps[t] = state.taps[t];
    float position = state.scanPosition;
    int32_t w = state.writeIndex;
    // In chunks: the scan positions and the taps they pick, then the two
    // cosines per sample in a loop of calls alone, then the ring.
    float rising[kChunk], falling[kChunk];
    int32_t tap[kChunk];
    for (int32_t base = 0; base < count; base += kChunk) {
        const int32_t m = std::min(kChunk, count - base);
        float* const x = samples + base;
        for (int32_t s = 0; s < m; ++s) {
            float b = 15.0f * position;
            if (!(b >= 0.0f)) b = 0.0f;  // keeps the tap choice inside the table
            if (b > 15.0f) b = 15.0f;
            const int32_t c = static_cast<int32_t>(b);
            tap[s] = c;
            rising[s] = (b - static_cast<float>(c)) * kPi;
            falling[s] = (static_cast<float>(c + 1) - b) * kPi;
            position += step;
            if (position >= period) position -= period;
        }
        for (int32_t s = 0; s < m; ++s) {
            rising[s] = std::cos(rising[s]);
            falling[s] = std::cos(falling[s]);
        }
        for (int32_t s = 0; s < m; ++s) {
            const float in = x[s];
            ring[w] = in;
            const int32_t c = tap[s];
            const int32_t c1 = c + 1 > 15 ? 15 : c + 1;
            const float weight0 = (rising[s] + 1.0f) * 0.5f;
            const float weight1 = (falling[s] + 1.0f) * 0.5f;
            int32_t r0 = w + taps[c];
            if (r0 >= n) r0 -= n;
            int32_t r1 = w + taps[c1];
            if (r1 >= n) r1 -= n;
            const float sum = ring[r0] * weight0 + ring[r1] * weight1;
            x[s] = sum * mix * 1.4f + dry * in;
            w -= 1;
            if (w < 0) w = n - 1;
        }
    }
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
