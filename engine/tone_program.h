// One built-in program: a complete sound, loaded into the live settings.
#pragma once

#include <cstdint>

#include "engine/envelope.h"

struct EqualiserSettings {
    int8_t type;  // a BiquadType number
    float frequency;
    float q;
    float gainDb;
};

struct ToneProgram {
    const char* name;
    EnvelopeDefinition envelopes[2];  // 0 drawbars, 1 percussion
    float clickWave;
    float clickParam0;
    int8_t clickParam1;
    int8_t waveType;
    int8_t waveParam0;
    int8_t waveParam1;
    int8_t sineMix;  // thousandths
    int8_t subMix;
    int8_t dentDepth;
    float drawbars[9];
    float clickLevel;
    int32_t clickMs;
    int8_t percussion;
    float ageLengthMs;
    float ageMix;
    float highPassHz;
    float lowPassHz;
    float sweepRateHz;
    EqualiserSettings eqA;
    EqualiserSettings eqB;
    float phaserQ;
    float phaserSpreadHz;
    float chorusRateHz;
    // Both go to the chorus as they stand: 2 ms units, despite the names.
    float chorusDelayMs;
    float chorusDepthMs;
    float chorusMix;
    float flangerRateHz;
    float flangerDelay;  // 2 ms units
    float flangerDepth;  // 2 ms units
    float flangerFeedback;
    float tremoloRateHz;
    float tremoloDepth;
    float echoLevel;
    float echoFeedback;
    float volume;
};

constexpr int kProgramCount = 4;
extern const ToneProgram kBuiltInPrograms[kProgramCount];
