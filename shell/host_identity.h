// What the plug-in tells a host about itself: its identifier, version,
// channel and parameter counts, the lengths of its texts, what it accepts.
#pragma once

#include <cstdint>

#include "engine/param_id.h"
#include "engine/tone_program.h"

struct ParamTable;

enum HostFlags : uint32_t {
    ReceivesEvents = 1,
    ReceivesMidi = 2,
    HasEditor = 4,
};

struct HostIdentity {
    int32_t uniqueId;
    int32_t vendorVersion;
    uint32_t flags;  // HostFlags
    int32_t programCount;
    int32_t paramCount;
    uint8_t inputCount;
    uint8_t outputCount;
    uint8_t vendorTextLength;
    uint8_t productTextLength;
    uint8_t paramTextLength;
    uint8_t isSynth;
    const ParamTable* paramTable;  // names and labels
};


// The organ's identity: unique ID 'qzwn', version 1.0.0, two outputs, a synth with
// an editor.
HostIdentity organIdentity();
