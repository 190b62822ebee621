/*
 * Builds wave tables in a spare DspState, the shadow, so that an engine they fit can take them
 * without computing them. The atomic state decides who may touch the shadow: the builder while it
 * is WaveIdle, takeWaves while it is WaveTaking, and neither while it is WavePublished, until one
 * side claims it by compare-and-swap. buildWaves leaves the state idle, so its caller has to
 * publish the result.
 */
#include "shell/wave_handover.h"

#include <cstring>
#include <thread>
#include <utility>

void makeWaveHandover(WaveHandover& handover, const DspState& engine) {
    DspState* shadow = new DspState{};
    shadow->settings = engine.settings;
    for (int w = 0; w < kWheelCount; ++w) {
        shadow->wheels[w].group = engine.wheels[w].group;
        shadow->wheels[w].level = engine.wheels[w].level;
    }
    for (int g = 0; g < kGroupCount; ++g) {
        shadow->oscillators[g] = engine.oscillators[g];
        // The copied pointer would still aim at the engine's storage; the shadow's oscillators
        // must use its own tables.
        shadow->oscillators[g].table = shadow->groupTables[g];
    }
    handover.shadow = shadow;
    handover.rate = 0.0f;
    handover.state.store(WaveIdle);
}

void destroyWaveHandover(WaveHandover& handover) {
    if (!handover.shadow) return;
    // After a swap these arrays may be ones the engine held before, so both sides must allocate
    // them with new[].
    for (Tonewheel& wheel : handover.shadow->wheels) delete[] wheel.samples;
    delete handover.shadow;
    handover.shadow = nullptr;
}

// Returns once the state is idle: a published set is taken back, and a take in progress is waited
// out.
void withdrawWaves(WaveHandover& handover) {
    int expected = WavePublished;
    if (handover.state.compare_exchange_strong(expected, WaveIdle)) return;
    while (handover.state.load() != WaveIdle) std::this_thread::yield();
}

void buildWaves(WaveHandover& handover, float rate, int8_t waveType, int8_t waveParam0,
                int8_t waveParam1, const ToneProgram& program) {
    withdrawWaves(handover);
    DspState& shadow = *handover.shadow;
    shadow.waveType = waveType;
    shadow.waveParam0 = waveParam0;
    shadow.waveParam1 = waveParam1;
    shadow.sineMix = program.sineMix;
    shadow.subMix = program.subMix;
    shadow.dentDepth = program.dentDepth;
    // As the preparation sets the group oscillators for this rate.
    for (int g = 0; g < kGroupCount; ++g) {
        TableOscillator& o = shadow.oscillators[g];
        if (rate != 0.0f)
            o.stepPerHz = static_cast<float>(o.length) / (static_cast<float>(o.cycles) * rate);
    }
    rebuildGroupTables(shadow);
    rebuildWheelTables(shadow, rate);
    handover.rate = rate;
}

namespace {

bool fitsEngine(const DspState& shadow, float shadowRate, const OrganEngine& engine) {
    const DspState& dsp = *engine.dsp;
    if (shadowRate != engine.sampleRate) return false;
    if (shadow.sineMix != dsp.sineMix || shadow.subMix != dsp.subMix ||
        shadow.dentDepth != dsp.dentDepth)
        return false;
    for (int w = 0; w < kWheelCount; ++w) {
        // The swap exchanges only the sample pointers, so lengths must match and null must meet
        // null.
        if (shadow.wheels[w].length != dsp.wheels[w].length) return false;
        if ((shadow.wheels[w].samples == nullptr) != (dsp.wheels[w].samples == nullptr)) return false;
    }
    return true;
}

}  // namespace

void takeWaves(WaveHandover& handover, OrganEngine& engine) {
    int expected = WavePublished;
    if (!handover.state.compare_exchange_strong(expected, WaveTaking)) return;
    DspState& shadow = *handover.shadow;
    DspState& dsp = *engine.dsp;
    const bool fits = fitsEngine(shadow, handover.rate, engine);
    dsp.waveType = shadow.waveType;
    dsp.waveParam0 = shadow.waveParam0;
    dsp.waveParam1 = shadow.waveParam1;
    if (fits) {
        for (int w = 0; w < kWheelCount; ++w) std::swap(dsp.wheels[w].samples, shadow.wheels[w].samples);
        // Copied, not swapped, because these tables lie inside DspState.
        std::memcpy(dsp.groupTables, shadow.groupTables, sizeof dsp.groupTables);
    } else {
        // The shadow's waves suit another rate, mix or wheel layout, so the engine computes its
        // own here, at full cost to the calling thread.
        rebuildGroupTables(dsp);
        rebuildWheelTables(dsp, engine.sampleRate);
    }
    // Must come last: the builder may write the shadow as soon as it sees idle.
    handover.state.store(WaveIdle);
}
