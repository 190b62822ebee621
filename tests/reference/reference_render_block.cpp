// The sample-by-sample formulation the engine had before its renderers were
// reorganised for speed, kept unchanged as the yardstick the equivalence
// tests hold the engine's output to.
#include "engine/engine.h"
#include "tests/reference/reference.h"

namespace {

bool isDesignedEqualiser(const Biquad& filter) {
    return filter.type >= HighPass && filter.type <= LowShelf;
}

}  // namespace

void referenceRenderBlock(OrganEngine& engine, float** outputs, int32_t count) {
    if (count <= 0) return;
    DspState& dsp = *engine.dsp;

    dsp.tremoloReader.count = count;
    dsp.sweepReader.count = count;
    dsp.tremoloReader.output = dsp.tremoloBuffer;
    dsp.sweepReader.output = dsp.sweepBuffer;
    referenceReadOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    referenceReadOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);

    float* signal = outputs[0];
    for (int32_t i = 0; i < count; ++i) {
        float s = referenceRenderVoices(dsp);
        signal[i] = (1.0f - dsp.tremoloBuffer[i] * dsp.tremoloDepth) * s * dsp.volume;
    }

    referenceRunAge(dsp.age, signal, count);
    // An equaliser slot whose type designs nothing is not run.
    if (isDesignedEqualiser(dsp.eqA)) referenceRunFilterChain(&dsp.eqA, signal, count);
    if (isDesignedEqualiser(dsp.eqB)) referenceRunFilterChain(&dsp.eqB, signal, count);
    referenceRunFlanger(dsp.flanger, signal, count);
    referenceRunChorus(dsp.chorus, signal, count);
    referenceRunEcho(dsp.echo, signal, count);
    referenceRunFilterChain(&dsp.phaserStage1, signal, count);
    referenceRunSaturation(dsp.saturation, signal, count);

    const ChannelState& channel = engine.channels[0];
    float* second = outputs[1];
    for (int32_t i = 0; i < count; ++i) {
        float a = channel.volume * signal[i] * channel.expression;
        second[i] = a * channel.panGain2;
        signal[i] = a * channel.panGain1;
    }
}
