// One stretch of audio: the LFOs, the voice sum with tremolo and volume, the
// effect stages in their fixed order, and the stereo output stage. The path
// is mono, in place in the first output, until the output stage.
#include "engine/engine.h"

namespace {

bool isDesignedEqualiser(const Biquad& filter) {
    return filter.type >= HighPass && filter.type <= LowShelf;
}

}  // namespace

void renderBlock(OrganEngine& engine, float** outputs, int32_t count) {
    if (count <= 0) return;
    DspState& dsp = *engine.dsp;

    dsp.tremoloReader.count = count;
    dsp.sweepReader.count = count;
    dsp.tremoloReader.output = dsp.tremoloBuffer;
    dsp.sweepReader.output = dsp.sweepBuffer;
    readOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    readOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);

    float* signal = outputs[0];
    renderVoiceBlock(dsp, signal, count);
    const float* const tremolo = dsp.tremoloBuffer;
    const float depth = dsp.tremoloDepth;
    const float volume = dsp.volume;
    for (int32_t i = 0; i < count; ++i) signal[i] = (1.0f - tremolo[i] * depth) * signal[i] * volume;

    runAge(dsp.age, signal, count);
    // An equaliser slot whose type designs nothing is not run.
    if (isDesignedEqualiser(dsp.eqA)) runFilterChain(&dsp.eqA, signal, count);
    if (isDesignedEqualiser(dsp.eqB)) runFilterChain(&dsp.eqB, signal, count);
    runFlanger(dsp.flanger, signal, count);
    runChorus(dsp.chorus, signal, count);
    runEcho(dsp.echo, signal, count);
    runFilterChain(&dsp.phaserStage1, signal, count);
    runSaturation(dsp.saturation, signal, count);

    const ChannelState& channel = engine.channels[0];
    float* second = outputs[1];
    for (int32_t i = 0; i < count; ++i) {
        float a = channel.volume * signal[i] * channel.expression;
        second[i] = a * channel.panGain2;
        signal[i] = a * channel.panGain1;
    }
}
