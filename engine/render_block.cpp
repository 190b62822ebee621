// One chunk of audio: the LFOs, the voice sum with tremolo and volume, the
// effect stages in their fixed order, and the stereo output stage. The path
// is mono, in place in the first output, until the output stage.
#include "effects/filter_pipeline.h"
#include "effects/simd.h"
#include "engine/quiet_chunk.h"
#include "engine/engine.h"

namespace {

// signal = (1 - tremolo x depth) x signal x volume, multiplied in that order.
void applyTremolo(float* signal, const float* tremolo, float depth, float volume, int32_t count) {
    int32_t i = 0;
#if ZEL_SSE2_LANES
    const __m128 d = _mm_set1_ps(depth), v = _mm_set1_ps(volume), one = _mm_set1_ps(1.0f);
    for (; i + 4 <= count; i += 4) {
        const __m128 factor = _mm_sub_ps(one, _mm_mul_ps(_mm_loadu_ps(tremolo + i), d));
        _mm_storeu_ps(signal + i, _mm_mul_ps(_mm_mul_ps(factor, _mm_loadu_ps(signal + i)), v));
    }
#endif
    for (; i < count; ++i) signal[i] = (1.0f - tremolo[i] * depth) * signal[i] * volume;
}

// a = volume x x x expression; the second output gets a x pan gain 2, the
// first a x pan gain 1.
void writeOutputs(const ChannelState& channel, float* first, float* second, int32_t count) {
    const float volume = channel.volume, expression = channel.expression;
    const float pan1 = channel.panGain1, pan2 = channel.panGain2;
    int32_t i = 0;
#if ZEL_SSE2_LANES
    const __m128 v = _mm_set1_ps(volume), e = _mm_set1_ps(expression);
    const __m128 p1 = _mm_set1_ps(pan1), p2 = _mm_set1_ps(pan2);
    for (; i + 4 <= count; i += 4) {
        const __m128 a = _mm_mul_ps(_mm_mul_ps(v, _mm_loadu_ps(first + i)), e);
        _mm_storeu_ps(second + i, _mm_mul_ps(a, p2));
        _mm_storeu_ps(first + i, _mm_mul_ps(a, p1));
    }
#endif
    for (; i < count; ++i) {
        const float a = volume * first[i] * expression;
        second[i] = a * pan2;
        first[i] = a * pan1;
    }
}

}  // namespace

void aimLfoReaders(DspState& dsp, int32_t count) {
    dsp.tremoloReader.count = count;
    dsp.sweepReader.count = count;
    dsp.tremoloReader.output = dsp.tremoloBuffer;
    dsp.sweepReader.output = dsp.sweepBuffer;
}

void renderBlock(OrganEngine& engine, float** outputs, int32_t count) {
    if (count <= 0) return;
    if (renderQuietChunk(engine, outputs, count)) return;
    DspState& dsp = *engine.dsp;

    aimLfoReaders(dsp, count);
    readOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    readOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);

    float* signal = outputs[0];
    renderVoiceBlock(dsp, signal, count);
    applyTremolo(signal, dsp.tremoloBuffer, dsp.tremoloDepth, dsp.volume, count);

    runAge(dsp.age, signal, count);
    // An equaliser slot whose type designs nothing is not run.
    Biquad* const eqA = designsEqualiser(dsp.eqA) ? &dsp.eqA : nullptr;
    Biquad* const eqB = designsEqualiser(dsp.eqB) ? &dsp.eqB : nullptr;
    if (!runFixedChains(eqA, eqB, signal, count)) {
        if (eqA != nullptr) runFilterChain(eqA, signal, count);
        if (eqB != nullptr) runFilterChain(eqB, signal, count);
    }
    runFlanger(dsp.flanger, signal, count);
    runChorus(dsp.chorus, signal, count);
    runEcho(dsp.echo, signal, count);
    runFilterChain(&dsp.phaserStage1, signal, count);
    runSaturation(dsp.saturation, signal, count);

    writeOutputs(engine.channels[0], signal, outputs[1], count);
}
