// Wave changes made on a control thread while audio runs: the group and
// wheel tables are built on that thread into a private shadow of the wave
// state, then handed to the audio thread, which swaps the wheel buffers in
// (79 pointer exchanges and one copy of the group tables) at its next chunk
// boundary. The shadow keeps the buffers it got back for the next build.
//
// Ownership passes through `state`: Idle, the shadow is the control side's;
// Published, the audio thread may take it; Taking, the audio thread swaps.
// A control thread withdraws an untaken publication (Published -> Idle)
// before building again or before a program change.
#pragma once

#include <atomic>

#include "engine/engine.h"

enum WaveHandoverState : int { WaveIdle = 0, WavePublished = 1, WaveTaking = 2 };

struct WaveHandover {
    DspState* shadow = nullptr;  // wave settings, group oscillators, wheel buffers
    float rate = 0.0f;           // the rate the shadow's wheels were built at
    std::atomic<int> state{WaveIdle};
};

// At construction, from the engine just built (one thread).
void makeWaveHandover(WaveHandover& handover, const DspState& engine);
void destroyWaveHandover(WaveHandover& handover);

// Control side (its own mutex held): withdraws what is published and untaken,
// waiting out a swap in progress; then the shadow is the caller's.
void withdrawWaves(WaveHandover& handover);
// Control side: withdraws, then builds the tables for these settings; they
// are the audio thread's once published.
void buildWaves(WaveHandover& handover, float rate, int8_t waveType, int8_t waveParam0,
                int8_t waveParam1, const ToneProgram& program);
inline void publishWaves(WaveHandover& handover) { handover.state.store(WavePublished); }

// Audio side: takes a publication if there is one. When the engine's rate,
// wheel lengths or program mixes no longer match, the settings are applied
// and the tables rebuilt in place instead.
void takeWaves(WaveHandover& handover, OrganEngine& engine);
