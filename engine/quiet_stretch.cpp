// Exact silence in and zero state everywhere: every stage would compute
// zeros from zeros (a zero of either sign: no later value can tell them
// apart, and the saturation stage turns both into +0). What still moves is
// replayed exactly: the two LFO positions, the flanger phase, the chorus
// scan position, every write index and the wheel positions. The checks ask
// for gains small enough that zero times them stays zero, so a stage given
// an absurd setting takes the full path.
#include "engine/quiet_stretch.h"

#include <algorithm>
#include <cstring>

#include "effects/cpu_features.h"
#include "effects/two_pi.h"
#include "engine/engine.h"

#if ZEL_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace {

constexpr float kModest = 1e30f;  // zero times this is zero, and sums of such stay finite

bool modest(float x) { return x <= kModest && x >= -kModest; }  // false for NaN

bool zerosFrom(const float* p, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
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

// Every value of p[0..n) is a zero of either sign.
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

bool historyZero(const BiquadHistory& h) {
    const float values[4] = {h.x1, h.x2, h.y1, h.y2};
    return zerosFrom(values, 0, 4);
}

// A chain whose every run filter holds zero history, with sets (no wild
// design since the sets were made) and mix that keep zero input at zero.
bool chainQuiet(const Biquad* head) {
    for (const Biquad* f = head; f != nullptr; f = f->next) {
        if (f->setCount <= 0) continue;  // not run
        if ((f->flags & kBiquadWild) != 0 || !modest(f->mix)) return false;
        if (!historyZero(f->first) || !historyZero(f->second)) return false;
    }
    return true;
}

bool flangerActive(const FlangerState& f) {
    return f.preparedRate != 0.0f && f.loopLength > 0 && f.buffer != nullptr;
}
bool chorusActive(const ChorusState& c) {
    return c.preparedRate != 0.0f && c.loopLength > 0 && c.buffer != nullptr;
}

bool effectsQuiet(const DspState& dsp) {
    if (!modest(dsp.tremoloDepth) || !modest(dsp.volume)) return false;
    if (dsp.saturation.table == nullptr || dsp.saturation.size <= 0) return false;
    // Filter histories first: while a tail rings they are the first to show it.
    if (!chainQuiet(&dsp.phaserStage1)) return false;
    if (designsEqualiser(dsp.eqA) && !chainQuiet(&dsp.eqA)) return false;
    if (designsEqualiser(dsp.eqB) && !chainQuiet(&dsp.eqB)) return false;
    const AgeState& age = dsp.age;
    if (age.length > 0 && age.buffer != nullptr &&
        (!modest(age.mix) || !allZero(age.buffer, age.length)))
        return false;
    const FlangerState& flanger = dsp.flanger;
    if (flangerActive(flanger) &&
        (!modest(flanger.feedback) || flanger.writeIndex < 0 ||
         flanger.writeIndex >= flanger.loopLength || !allZero(flanger.buffer, flanger.loopLength)))
        return false;
    const ChorusState& chorus = dsp.chorus;
    if (chorusActive(chorus) &&
        (!modest(chorus.mix) || chorus.writeIndex < 0 || chorus.writeIndex >= chorus.loopLength ||
         !allZero(chorus.buffer, chorus.loopLength)))
        return false;
    const EchoState& echo = dsp.echo;
    if (echo.length > 0 && echo.buffer != nullptr &&
        (!modest(echo.level) || !allZero(echo.buffer, echo.length)))
        return false;
    return true;
}

// A write index stepping forward (runAge, runEcho: an index outside the
// ring starts at 0) or backward (flanger, chorus) count times.
int32_t forward(int32_t w, int32_t n, int32_t count) {
    if (w < 0 || w >= n) w = 0;
    return static_cast<int32_t>((static_cast<int64_t>(w) + count) % n);
}
int32_t backward(int32_t w, int32_t n, int32_t count) {
    const int32_t back = static_cast<int32_t>(count % n);
    return w >= back ? w - back : w - back + n;
}

}  // namespace

bool renderQuietStretch(OrganEngine& engine, float** outputs, int32_t count) {
    DspState& dsp = *engine.dsp;
    for (const KeyVoice& key : dsp.keys)
        if (key.state != KeyIdle) return false;
    if (!effectsQuiet(dsp)) return false;
    // No key sounds (checked above): this only moves the wheels.

    dsp.tremoloReader.count = count;
    dsp.sweepReader.count = count;
    dsp.tremoloReader.output = dsp.tremoloBuffer;
    dsp.sweepReader.output = dsp.sweepBuffer;
    advanceOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    advanceOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);
    advanceSilentVoices(dsp, count);

    if (dsp.age.length > 0 && dsp.age.buffer != nullptr)
        dsp.age.writeIndex = forward(dsp.age.writeIndex, dsp.age.length, count);
    FlangerState& flanger = dsp.flanger;
    if (flangerActive(flanger)) {
        float phase = flanger.phase;
        const float step = flanger.phaseStep;
        for (int32_t s = 0; s < count; ++s) {
            phase += step;
            if (phase >= kTwoPiF) phase -= kTwoPiF;
        }
        flanger.phase = phase;
        flanger.writeIndex = backward(flanger.writeIndex, flanger.loopLength, count);
    }
    ChorusState& chorus = dsp.chorus;
    if (chorusActive(chorus)) {
        float position = chorus.scanPosition;
        const float step = chorus.scanStep, period = chorus.scanPeriod;
        for (int32_t s = 0; s < count; ++s) {
            position += step;
            if (position >= period) position -= period;
        }
        chorus.scanPosition = position;
        chorus.writeIndex = backward(chorus.writeIndex, chorus.loopLength, count);
    }
    if (dsp.echo.length > 0 && dsp.echo.buffer != nullptr)
        dsp.echo.writeIndex = forward(dsp.echo.writeIndex, dsp.echo.length, count);

    // The saturation stage gives +0 for a zero; the output stage as always.
    const ChannelState& channel = engine.channels[0];
    const float a = channel.volume * 0.0f * channel.expression;
    std::fill_n(outputs[1], count, a * channel.panGain2);
    std::fill_n(outputs[0], count, a * channel.panGain1);
    return true;
}
