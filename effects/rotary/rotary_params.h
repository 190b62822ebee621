// The rotary effect's host parameters, free of any host interface: names,
// labels, how a normalised value becomes a setting, and the display text and
// normalised value computed back from that setting. The VST shell and any
// other wrapper share this table.
#pragma once

#include <cstdint>

enum RotaryParam : int32_t {
    kRotarySpeed,
    kRotaryHornSlow,
    kRotaryHornFast,
    kRotaryDrumSlow,
    kRotaryDrumFast,
    kRotaryHornUp,
    kRotaryHornDown,
    kRotaryDrumUp,
    kRotaryDrumDown,
    kRotaryCrossover,
    kRotaryHornLevel,
    kRotaryDrumLevel,
    kRotaryMicAngle,
    kRotaryDrive,
    kRotaryMix,
    kRotaryOutput,
    kRotaryParamCount
};

// The three positions of the speed switch.
enum RotarySpeed : int8_t { kSpeedSlow = 0, kSpeedFast = 1, kSpeedStop = 2 };

struct RotaryParamNames {
    const char* name;
    const char* label;
};

struct RotaryParamTable {
    const char* effectName;
    const char* vendor;
    const char* product;
    RotaryParamNames params[kRotaryParamCount];
};

extern const RotaryParamTable kRotaryParamTable;
extern const char* const kRotarySpeedOptions[3];

// Normalised values of a fresh instance.
extern const float kRotaryDefaults[kRotaryParamCount];

// Everything the cabinet needs, in engine units.
struct RotarySettings {
    int8_t speed;
    float hornSlowHz, hornFastHz, drumSlowHz, drumFastHz;
    float hornUpS, hornDownS, drumUpS, drumDownS;
    float crossoverHz;
    float hornLevel, drumLevel;
    float micAngleDeg;
    float drive;
    float mix;
    float output;
};

bool isRotaryParam(int32_t index);

// Whatever a host sends becomes a value the parameter can take: not a
// number or below 0 becomes 0, above 1 becomes 1.
float limitRotaryValue(float x);

// The speed switch position a normalised value selects.
int8_t rotarySpeedFrom(float x);

// Writes the setting of parameter index for the (limited) value x.
void applyRotaryParam(RotarySettings& settings, int32_t index, float x);

// All settings from one normalised value per parameter.
RotarySettings rotarySettingsFrom(const float values[kRotaryParamCount]);

// Display text (at most 16 characters and a terminator; text may be null)
// and normalised value of parameter index, both from the setting x selects.
float describeRotaryParam(int32_t index, float x, char* text);
