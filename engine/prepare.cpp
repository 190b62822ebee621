// Everything that depends on the sample rate or the host's block size,
// derived in one fixed order. Runs on the audio thread between chunks, or on
// a control thread while the audio thread is held off (the shell decides).
#include "effects/delay_ring.h"
#include "engine/engine.h"

namespace {

// The LFO buffers hold at least the largest block size ever prepared.
void growLfoBuffers(DspState& dsp, int32_t blockSize) {
    if (blockSize <= dsp.lfoBufferCapacity) return;
    delete[] dsp.tremoloBuffer;
    delete[] dsp.sweepBuffer;
    dsp.tremoloBuffer = new float[blockSize]();
    dsp.sweepBuffer = new float[blockSize]();
    dsp.lfoBufferCapacity = blockSize;
    dsp.tremoloReader.output = dsp.tremoloBuffer;
    dsp.sweepReader.output = dsp.sweepBuffer;
}

}  // namespace

namespace {

void prepareWith(OrganEngine& engine, float sampleRate, int32_t blockSize, bool wheels) {
    DspState& dsp = *engine.dsp;

    // 1. Oscillator increments.
    if (sampleRate != 0.0f)
        for (TableOscillator& o : dsp.oscillators)
            o.stepPerHz = static_cast<float>(o.length) / (static_cast<float>(o.cycles) * sampleRate);

    // 2. Key timing.
    if (sampleRate != 0.0f)
        for (KeyVoice& key : dsp.keys) key.usPerSample = 1000000.0f / sampleRate;

    // 3.-5. Filter designs; each clears its filter's history.
    designBiquad(dsp.highPass, sampleRate, 0);
    designBiquad(dsp.lowPass, sampleRate, 0);
    designPhaserSets(dsp.phaserStage1, dsp.phaserStage2, dsp.highPass.frequency, sampleRate);
    designBiquad(dsp.eqA, sampleRate, 0);
    designBiquad(dsp.eqB, sampleRate, 0);

    // 6. Delay lines.
    prepareFlanger(dsp.flanger, sampleRate);
    prepareChorus(dsp.chorus, sampleRate);
    // Room for the longest Age ring of any program: a program change at this
    // rate (perhaps on the audio thread) then allocates nothing.
    for (const ToneProgram& program : dsp.programs) {
        const int32_t n = truncateToSamples(sampleRate * program.ageLengthMs * 0.001f);
        if (n > 0) resizeRing(dsp.age.buffer, dsp.age.capacity, n);
    }
    prepareAge(dsp.age, sampleRate);
    prepareEcho(dsp.echo, sampleRate);

    // 7.
    if (blockSize > 0) growLfoBuffers(dsp, blockSize);

    // 8.-10. The organ's own tables.
    if (wheels) rebuildWheelTables(dsp, sampleRate);
    for (int index = 0; index < 2; ++index) {
        buildEnvelopeTables(dsp.keys[0], sampleRate, index, dsp.envelopeTables[index]);
        smoothAttack(dsp.envelopeTables[index], sampleRate);
    }
    buildClickTable(dsp, sampleRate);
    buildContactBounce(dsp, sampleRate);

    // 11.
    dsp.onOffsetSamples =
        static_cast<int32_t>(static_cast<float>(dsp.onOffsetUs) * sampleRate * 0.000001f);
}

}  // namespace

void prepare(OrganEngine& engine, float sampleRate, int32_t blockSize) {
    prepareWith(engine, sampleRate, blockSize, true);
}

void prepareAllButWheels(OrganEngine& engine, float sampleRate, int32_t blockSize) {
    prepareWith(engine, sampleRate, blockSize, false);
}
