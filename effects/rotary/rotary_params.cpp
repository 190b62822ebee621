/*
 * Converts normalised 0..1 values into engine settings, and those settings back into display text
 * and a normalised value. One row of kMappings per parameter drives both directions, so
 * applyRotaryParam and describeRotaryParam agree on the setting a value selects. Both turn away an
 * index out of range, limit the value, then split: the speed switch becomes one of three
 * positions, the rest go through settingOf. Names, defaults and mappings are matched to parameters
 * by position alone, so a change to the RotaryParam order has to be made in each table.
 */
#include "effects/rotary/rotary_params.h"

#include <cmath>
#include <cstdio>

const RotaryParamTable kRotaryParamTable = {
    "zel000 Rotary",
    "zel",
    "Rotary",
    {
        {"Speed", ""},
        {"Horn slow", "[Hz]"},
        {"Horn fast", "[Hz]"},
        {"Drum slow", "[Hz]"},
        {"Drum fast", "[Hz]"},
        {"Horn up", "[s]"},
        {"Horn down", "[s]"},
        {"Drum up", "[s]"},
        {"Drum down", "[s]"},
        {"Crossover", "[Hz]"},
        {"Horn level", "[%]"},
        {"Drum level", "[%]"},
        {"Mic angle", "[deg]"},
        {"Drive", "[%]"},
        {"Mix", "[%]"},
        {"Output level", "[%]"},
    },
};

// Indexed by the position rotarySpeedFrom returns, so the order follows RotarySpeed.
const char* const kRotarySpeedOptions[3] = {"Slow", "Fast", "Stop"};

// Slow, 0.67 and 7.0 Hz horn, 0.60 and 5.9 Hz drum, 0.16/0.32 s and
// 4.1/1.4 s, 800 Hz, equal levels, 180 degrees, clean, all wet, unity.
const float kRotaryDefaults[kRotaryParamCount] = {
    0.0f, 0.335f, 0.7f, 0.3f, 0.59f, 0.08f, 0.16f, 0.41f, 0.14f,
    0.4f, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.5f,
};

namespace {

constexpr float kOne180th = static_cast<float>(1.0 / 180.0);

float atLeast(float v, float least) { return v < least ? least : v; }

// How each continuous parameter maps: setting = x * scale, at least least;
// normalised value = setting * back; the display shows setting * shown.
struct Mapping {
    // back is the reciprocal of scale, so apart from rounding a value comes back unchanged unless
    // least raised it: crossover 0.4 gives 800 Hz, and 800 * 0.0005 is 0.4 again.
    float scale, least, back, shown;
    bool whole;  // "%d" of the truncated shown value, else "%2.2f"
};

const Mapping kMappings[kRotaryParamCount] = {
    {0.0f, 0.0f, 0.0f, 0.0f, false},          // speed: an option
    {2.0f, 0.1f, 0.5f, 1.0f, false},          // horn slow, Hz
    {10.0f, 1.0f, 0.1f, 1.0f, false},         // horn fast, Hz
    {2.0f, 0.1f, 0.5f, 1.0f, false},          // drum slow, Hz
    {10.0f, 1.0f, 0.1f, 1.0f, false},         // drum fast, Hz
    {2.0f, 0.01f, 0.5f, 1.0f, false},         // horn up, s
    {2.0f, 0.01f, 0.5f, 1.0f, false},         // horn down, s
    {10.0f, 0.01f, 0.1f, 1.0f, false},        // drum up, s
    {10.0f, 0.01f, 0.1f, 1.0f, false},        // drum down, s
    {2000.0f, 200.0f, 0.0005f, 1.0f, true},   // crossover, Hz
    {2.0f, 0.0f, 0.5f, 100.0f, true},         // horn level, %
    {2.0f, 0.0f, 0.5f, 100.0f, true},         // drum level, %
    {180.0f, 0.0f, kOne180th, 1.0f, true},    // mic angle, degrees
    {1.0f, 0.0f, 1.0f, 100.0f, true},         // drive, %
    {1.0f, 0.0f, 1.0f, 100.0f, true},         // mix, %
    {2.0f, 0.0f, 0.5f, 100.0f, true},         // output level, %
};

// Expects a valid index and an x already limited to 0..1, since neither is checked here. Crossover
// 0.05 gives 100 Hz, which is raised to 200.
float settingOf(int32_t index, float x) {
    const Mapping& m = kMappings[index];
    return atLeast(x * m.scale, m.least);
}

}  // namespace

bool isRotaryParam(int32_t index) { return index >= 0 && index < kRotaryParamCount; }

float limitRotaryValue(float x) {
    // NaN needs its own test: it fails both comparisons and would otherwise reach the integer
    // conversions.
    if (std::isnan(x) || x < 0.0f) return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// Scaling by 2.9 keeps 1.0 at position 2, where a factor of 3 would index past the options. Fast
// begins near 0.345 and Stop near 0.69.
int8_t rotarySpeedFrom(float x) { return static_cast<int8_t>(limitRotaryValue(x) * 2.9f); }

void applyRotaryParam(RotarySettings& s, int32_t index, float x) {
    if (!isRotaryParam(index)) return;
    x = limitRotaryValue(x);
    if (index == kRotarySpeed) {
        s.speed = rotarySpeedFrom(x);
        return;
    }
    const float v = settingOf(index, x);
    switch (index) {
    case kRotaryHornSlow: s.hornSlowHz = v; break;
    case kRotaryHornFast: s.hornFastHz = v; break;
    case kRotaryDrumSlow: s.drumSlowHz = v; break;
    case kRotaryDrumFast: s.drumFastHz = v; break;
    case kRotaryHornUp: s.hornUpS = v; break;
    case kRotaryHornDown: s.hornDownS = v; break;
    case kRotaryDrumUp: s.drumUpS = v; break;
    case kRotaryDrumDown: s.drumDownS = v; break;
    case kRotaryCrossover: s.crossoverHz = v; break;
    case kRotaryHornLevel: s.hornLevel = v; break;
    case kRotaryDrumLevel: s.drumLevel = v; break;
    case kRotaryMicAngle: s.micAngleDeg = v; break;
    case kRotaryDrive: s.drive = v; break;
    case kRotaryMix: s.mix = v; break;
    case kRotaryOutput: s.output = v; break;
    default: break;
    }
}

RotarySettings rotarySettingsFrom(const float values[kRotaryParamCount]) {
    RotarySettings s{};
    for (int32_t i = 0; i < kRotaryParamCount; ++i) applyRotaryParam(s, i, values[i]);
    return s;
}

float describeRotaryParam(int32_t index, float x, char* text) {
    if (!isRotaryParam(index)) return 0.0f;
    x = limitRotaryValue(x);
    char local[40];
    float normalised;
    if (index == kRotarySpeed) {
        const int8_t option = rotarySpeedFrom(x);
        std::snprintf(local, sizeof local, "%s", kRotarySpeedOptions[option]);
        // Positions 0, 1 and 2 become 0, 0.5 and 1, and each selects itself when fed back: 0.5 *
        // 2.9 is 1.45, truncated to 1.
        normalised = static_cast<float>(option) * 0.5f;
    } else {
        const Mapping& m = kMappings[index];
        const float v = settingOf(index, x);
        if (m.whole)
            std::snprintf(local, sizeof local, "%d", static_cast<int32_t>(v * m.shown));
        else
            std::snprintf(local, sizeof local, "%2.2f", static_cast<double>(v * m.shown));
        // Derived from the setting and not from x, so a raised minimum shows: crossover 0.05
        // returns 200 * 0.0005 = 0.1.
        normalised = v * m.back;
    }
    if (text) {
        int32_t n = 0;
        // The copy stops at 16 characters, so text needs room for 17.
        for (; n < 16 && local[n]; ++n) text[n] = local[n];
        text[n] = 0;
    }
    return normalised;
}
