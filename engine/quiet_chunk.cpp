// Exact silence in and zero state everywhere: every stage would compute
// zeros from zeros (a zero of either sign: no later value can tell them
// apart, and the saturation stage turns both into +0). What still moves is
// replayed exactly: the two LFO positions, the flanger phase, the chorus
// scan position, every write index and the wheel positions. Each stage
// answers for itself (its is-quiet and skip verbs in effects/); the checks
// ask for gains small enough that zero times them stays zero, so a stage
// given an absurd setting takes the full path.
#include "engine/quiet_chunk.h"

#include <algorithm>

#include "effects/silence.h"
#include "engine/engine.h"

namespace {

bool effectsQuiet(const DspState& dsp) {
    if (!isModest(dsp.tremoloDepth) || !isModest(dsp.volume)) return false;
    if (!isSaturationQuiet(dsp.saturation)) return false;
    // Filter histories first: while a tail rings they are the first to show it.
    if (!isChainQuiet(&dsp.phaserStage1)) return false;
    if (designsEqualiser(dsp.eqA) && !isChainQuiet(&dsp.eqA)) return false;
    if (designsEqualiser(dsp.eqB) && !isChainQuiet(&dsp.eqB)) return false;
    return isAgeQuiet(dsp.age) && isFlangerQuiet(dsp.flanger) && isChorusQuiet(dsp.chorus) &&
           isEchoQuiet(dsp.echo);
}

}  // namespace

bool renderQuietChunk(OrganEngine& engine, float** outputs, int32_t count) {
    DspState& dsp = *engine.dsp;
    for (const KeyVoice& key : dsp.keys)
        if (key.state != KeyIdle) return false;
    if (!effectsQuiet(dsp)) return false;
    // No key sounds (checked above): this only moves the wheels.

    aimLfoReaders(dsp, count);
    advanceOscillator(dsp.oscillators[kTremoloOscillator], dsp.tremoloReader);
    advanceOscillator(dsp.oscillators[kSweepOscillator], dsp.sweepReader);
    advanceSilentVoices(dsp, count);

    skipAge(dsp.age, count);
    skipFlanger(dsp.flanger, count);
    skipChorus(dsp.chorus, count);
    skipEcho(dsp.echo, count);

    // The saturation stage gives +0 for a zero; the output stage as always.
    const ChannelState& channel = engine.channels[0];
    const float a = channel.volume * 0.0f * channel.expression;
    std::fill_n(outputs[1], count, a * channel.panGain2);
    std::fill_n(outputs[0], count, a * channel.panGain1);
    return true;
}
