/*
 * Builds the synthesis block an engine plays from and tears it down again. Construction runs in a
 * fixed order: built-in defaults, then the settings file, then the filters, program, wheels and
 * LFOs derived from them, and prepare last. The engine's sample rate and block size must be set
 * beforehand, because the oscillator steps and LFO buffers come from them. The block owns its heap
 * buffers, and destroyEngine releases them before the block itself.
 */
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/engine.h"

namespace {

// Curve 0 ignores velocity, curve 1 is linear and curve 2 is a quarter sine, whose factor is π/2
// divided by 127. Velocity 64 gives 1, about 0.504 and about 0.711; at 127 all three reach 1.
void fillVelocityCurves(DspState& dsp) {
    for (int v = 0; v < 128; ++v) {
        dsp.velocityCurves[0][v] = 1.0f;
        dsp.velocityCurves[1][v] = static_cast<float>(v) * 0.007874016f;
        dsp.velocityCurves[2][v] = std::sin(static_cast<float>(v * 0.012368475014133044));
    }
}

void initialiseDspState(DspState& dsp) {
    for (KeyVoice& key : dsp.keys) {
        key.stages = nullptr;
        key.levels = nullptr;
        key.releaseLevels = nullptr;
        key.envelopeCount = 0;
        key.state = KeyIdle;
        key.note = key.velocity = key.releaseVelocity = 0;
    }
    for (TableOscillator& oscillator : dsp.oscillators) {
        oscillator.cycles = 1;
        oscillator.length = 0;
        oscillator.loopStart = 0;
        oscillator.table = nullptr;
    }
    for (Biquad* filter : {&dsp.highPass, &dsp.lowPass, &dsp.phaserStage1, &dsp.phaserStage2,
                           &dsp.eqA, &dsp.eqB})
        initBiquad(*filter);
}

// The filters' types and links, and the effect records' first configuration.
void configureEffects(DspState& dsp) {
    dsp.highPass.type = HighPass4;
    dsp.highPass.q = 0.9f;
    dsp.highPass.mix = 1.0f;
    dsp.highPass.next = &dsp.lowPass;
    dsp.lowPass.type = LowPass4;
    dsp.lowPass.q = 0.707f;
    dsp.lowPass.mix = 1.0f;
    dsp.lowPass.next = nullptr;
    for (Biquad* stage : {&dsp.phaserStage1, &dsp.phaserStage2}) {
        stage->type = AllPass;
        stage->mix = 0.5f;
        // Passes the address of the pointer, not the buffer: setUpLfos allocates sweepBuffer only
        // later. The address holds because the block stays where it was allocated.
        resizeCoefficientSets(*stage, kPhaserSetCount, &dsp.sweepBuffer);
    }
    // Completes one chain: phaser stage 1, stage 2, high pass, low pass. Entering at highPass
    // leaves the phaser out.
    dsp.phaserStage1.next = &dsp.phaserStage2;
    dsp.phaserStage2.next = &dsp.highPass;
    dsp.eqA.mix = 1.0f;
    dsp.eqB.mix = 1.0f;
    dsp.echo.lengthMs = 100;
}

void setUpGroupOscillators(DspState& dsp, float sampleRate) {
    for (int g = 0; g < kGroupCount; ++g) {
        TableOscillator& o = dsp.oscillators[g];
        o.table = dsp.groupTables[g];
        o.cycles = 4;
        o.flags = kOscillatorInterpolate;
        o.length = kGroupTableLength;
        o.loopStart = 0;
        // Points per period over the sample rate. With 512 points per period at 48000 Hz, a 440 Hz
        // reading moves about 4.69 points per sample. A zero rate would make the step infinite, so
        // the field is then left alone.
        if (sampleRate != 0.0f) o.stepPerHz = kGroupTableLength / (4 * sampleRate);
    }
}

void setUpLfos(DspState& dsp, float sampleRate, int32_t blockSize) {
    generateWave(0, 25, 1, kLfoTableLength, dsp.sweepTable);
    generateWave(0, 25, 1, kLfoTableLength, dsp.tremoloTable);
    // Maps -1..1 onto 0..1, so 0 becomes 0.5. The sweep table keeps its sign; sweepPosition clamps
    // the negative half to the lowest set.
    for (float& x : dsp.tremoloTable) x = (x + 1.0f) * 0.5f;

    // A zero or negative block size still yields one zeroed sample, keeping the allocation valid
    // and the recorded capacity true.
    const int32_t bufferLength = blockSize > 0 ? blockSize : 1;
    dsp.tremoloBuffer = new float[bufferLength]();
    dsp.sweepBuffer = new float[bufferLength]();
    dsp.lfoBufferCapacity = bufferLength;

    struct Lfo {
        TableOscillator& oscillator;
        const float* table;
        OscillatorReader& reader;
        float* buffer;
    };
    // Lfo holds references, so writes through the loop's copy land in the block's own oscillators
    // and readers.
    for (Lfo lfo : {Lfo{dsp.oscillators[kTremoloOscillator], dsp.tremoloTable, dsp.tremoloReader,
                        dsp.tremoloBuffer},
                    Lfo{dsp.oscillators[kSweepOscillator], dsp.sweepTable, dsp.sweepReader,
                        dsp.sweepBuffer}}) {
        lfo.oscillator.table = lfo.table;
        lfo.oscillator.cycles = 1;
        lfo.oscillator.flags = kOscillatorInterpolate;
        lfo.oscillator.length = kLfoTableLength;
        lfo.oscillator.loopStart = 0;
        if (sampleRate != 0.0f) lfo.oscillator.stepPerHz = kLfoTableLength / sampleRate;
        lfo.reader.position = 0.0f;  // rateHz came with the program
        lfo.reader.rateModulation = nullptr;
        lfo.reader.output = lfo.buffer;
        // readOscillator returns at once on a zero count, so nothing is written until a caller
        // sets one.
        lfo.reader.count = 0;
    }
}

}  // namespace

// Folds a wheel number past either end back by whole octaves, keeping the note name. Below zero it
// lands in 0..11: -1 gives 11, -12 gives 0, -13 gives 11 again. Past the top it lands in 67..78,
// which must be existing wheels.
int wheelForKey(int key, int offset) {
    int w = key + offset;
    if (w < 0) return 11 - ((-w - 1) % 12);
    if (w > kWheelCount - 1) return 67 + ((w - 67) % 12);
    return w;
}

void constructEngine(OrganEngine& engine, const char* modulePath) {
    // 1. The host identity is the shell's.

    // 2. The synthesis block and its initialiser.
    DspState* dsp = new DspState{};
    initialiseDspState(*dsp);
    // Set before the steps below that are handed only the engine, such as readSettings, which
    // reach the block through it.
    engine.dsp = dsp;

    // 3. Cleared regions (the block starts zeroed; this keeps the order visible).
    std::memset(dsp->groupTables, 0, sizeof dsp->groupTables);
    std::memset(dsp->drawbarEnvelopeValues, 0, sizeof dsp->drawbarEnvelopeValues);
    std::memset(dsp->percussionWheels, 0, sizeof dsp->percussionWheels);
    // No key owns the percussion yet, so a chord on the very first sample
    // sounds it like any later one.
    dsp->percussionOwner = -1;
    dsp->onOffsetUs = dsp->onOffsetSamples = 0;
    dsp->volume = 0.0f;

    // 4. Built-in settings and the four programs.
    dsp->settings = builtInSettings();
    for (int p = 0; p < kProgramCount; ++p) dsp->programs[p] = kBuiltInPrograms[p];

    // 5. Settings that survive program changes.
    dsp->velocityCurve = dsp->settings.velocityCurveDefault;
    dsp->onOffsetUs = dsp->settings.onOffsetDefaultUs;

    // 6.
    fillVelocityCurves(*dsp);

    // 7. The settings file beside the module.
    readSettings(engine, modulePath);

    // 8.
    configureEffects(*dsp);

    // 9. One period of a group wave is 512 table points.
    setUpGroupOscillators(*dsp, engine.sampleRate);

    // 10.
    loadProgram(engine, dsp->programs[0]);

    // 11. Wheels and the key maps.
    for (int k = 0; k < kWheelCount; ++k) {
        Tonewheel& wheel = dsp->wheels[k];
        wheel.group = static_cast<int8_t>(dsp->settings.wheelDefs[k].group & 0xFF);
        // Levels are stored in thousandths: the built-in 934 of wheel 33 becomes 0.934.
        wheel.level = dsp->settings.wheelDefs[k].level * 0.001f;
        wheel.samples = nullptr;
        wheel.length = 0;
        wheel.position = 0;
        for (int d = 0; d < kDrawbarCount; ++d)
            wheel.keyWheels[d] = static_cast<int8_t>(wheelForKey(k, dsp->settings.keyOffsets[d]));
        // Percussion borrows the wheels of drawbars 3 and 4, so the loop above must have filled
        // them. With the built-in offsets of 12 and 19, key 0 gets wheels 12 and 19.
        dsp->percussionWheels[k][0] = wheel.keyWheels[3];
        dsp->percussionWheels[k][1] = wheel.keyWheels[4];
    }

    // 12.
    setUpLfos(*dsp, engine.sampleRate, engine.blockSize);

    // 13.
    dsp->contactBounce = nullptr;
    dsp->click = nullptr;
    for (EnvelopeTable& table : dsp->envelopeTables) table = EnvelopeTable{};
    buildSaturationTable(dsp->saturation);

    // 14.
    prepare(engine, engine.sampleRate, engine.blockSize);
}

// Clearing engine.dsp at the end makes a second call return early. The oscillators' tables are
// arrays inside the block or point to them, so they need no delete of their own.
void destroyEngine(OrganEngine& engine) {
    DspState* dsp = engine.dsp;
    if (!dsp) return;
    for (Tonewheel& wheel : dsp->wheels) delete[] wheel.samples;
    for (KeyVoice& key : dsp->keys) freeEnvelopeSet(key);
    for (EnvelopeTable& table : dsp->envelopeTables) freeEnvelopeTable(table);
    delete[] dsp->click;
    delete[] dsp->clickWindow;
    delete[] dsp->contactBounce;
    delete[] dsp->tremoloBuffer;
    delete[] dsp->sweepBuffer;
    freeAge(dsp->age);
    freeEcho(dsp->echo);
    freeChorus(dsp->chorus);
    freeFlanger(dsp->flanger);
    freeSaturationTable(dsp->saturation);
    for (Biquad* filter : {&dsp->highPass, &dsp->lowPass, &dsp->phaserStage1, &dsp->phaserStage2,
                           &dsp->eqA, &dsp->eqB})
        freeBiquad(*filter);
    delete dsp;
    engine.dsp = nullptr;
}
