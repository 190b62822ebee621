// The rotary cabinet: mono sum, optional drive, a crossover, and two rotors
// (treble horn, bass drum) each moving its source on a circle past two
// microphones: a time-varying delay for the Doppler shift and a gain for
// the rotating mouth's directivity. Stereo in, stereo out, with a dry/wet mix.
//
// prepareRotary allocates (control thread); runRotary never allocates,
// locks or waits (audio thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/rotary/crossover.h"
#include "effects/rotary/drive.h"
#include "effects/rotary/rotary_params.h"
#include "effects/rotary/rotor_motion.h"

// Settings are read and smoothed once per chunk of at most this many frames.
constexpr int32_t kRotaryChunk = 32;

// The horn's delay reads: windowed-sinc taps from a table of phases,
// linearly interpolated between neighbouring phases.
constexpr int32_t kFractionTaps = 16;
constexpr int32_t kFractionPhases = 256;

struct FractionTable {
    // Taps in ring order (oldest first) for fractions p / kFractionPhases.
    alignas(32) float taps[kFractionPhases + 1][kFractionTaps];
    alignas(32) float steps[kFractionPhases][kFractionTaps];  // to the next phase
};

// A power-of-two ring stored twice in a row, so every read is contiguous.
struct DelayRing {
    std::vector<float> samples;
    int32_t size = 0;
    int32_t mask = 0;
    int32_t write = 0;  // where the next sample goes (0..size-1)
};

struct Rotor {
    RotorMotion motion;
    float radiusSamples;  // the circle's radius as a delay in samples
    float depth;          // the directivity's depth
    DelayRing ring;
};

struct RotaryState {
    float sampleRate = 0.0f;
    int32_t parkedDelay = 0;  // the whole-sample delay of both bands at rest
    float smoothing = 0.0f;   // one-pole coefficient per chunk
    float crossoverSmoothing = 0.0f;

    // Smoothed settings.
    float crossoverTowardHz;
    float crossoverHz, hornLevel, drumLevel, micAngleDeg, drive, mix, output;
    bool driveOn;

    Crossover crossover;
    Drive driveStage;
    Rotor horn, drum;
    std::unique_ptr<FractionTable> fractions;

    // Chunk scratch.
    alignas(16) float mono[kRotaryChunk];
    alignas(16) float low[kRotaryChunk];
    alignas(16) float high[kRotaryChunk];
    alignas(16) float hornL[kRotaryChunk], hornR[kRotaryChunk];
    alignas(16) float drumL[kRotaryChunk], drumR[kRotaryChunk];
};

// Sizes the rings for sampleRate and starts from settings: rotors turning
// at the selected speed (or parked for stop), smoothing at its targets.
void prepareRotary(RotaryState& state, float sampleRate, const RotarySettings& settings);

// Processes count frames. Null inputs are silence; inputs and outputs may
// be the same buffers.
void runRotary(RotaryState& state, const RotarySettings& settings, const float* inL,
               const float* inR, float* outL, float* outR, int32_t count);

// The rotor speeds a setting selects (Hz); 0 when stopped.
double hornTargetHz(const RotarySettings& s);
double drumTargetHz(const RotarySettings& s);
