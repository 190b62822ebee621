// What the voice renderer keeps between spans so that a held key past
// its attack costs only its terms: each settled key's terms, valid while
// the key stays held and every setting they were made from is unchanged.
// Only the renderer reads or writes it; a zeroed record is an empty cache.
#pragma once

#include <cstdint>

#include "engine/settled_keys.h"

constexpr int kCachedKeys = 79;
constexpr int kCachedWheels = 79;

// Everything a settled key's terms and its settledness depend on, apart from
// the key's own counter, velocity and percussion ownership.
struct VoiceSnapshot {
    const float* samples[kCachedWheels];
    int32_t length[kCachedWheels];
    float level[kCachedWheels];
    float drawbars[9];
    float heldValues[2];  // the envelopes' last attack values
    int32_t attackLengths[2];
    int32_t percussion;
    int32_t curve;
    int32_t onOffsetSamples;
    int32_t clickLength;
    int32_t bounceLength;
    int8_t keyWheels[kCachedKeys][9];
    int8_t percussionWheels[kCachedKeys][2];
};

struct CachedKey {
    uint32_t epoch;       // the snapshot it was made under; 0: none
    int32_t nextCounter;  // the key's counter at the start of the next span
    float velocityGain;
    int8_t velocity;
    int8_t owner;  // the key owned the percussion
    SettledTerms terms;
};

struct VoiceCache {
    uint32_t epoch;  // counts snapshot changes; 0 before the first span
    VoiceSnapshot snapshot;
    CachedKey keys[kCachedKeys];
};
