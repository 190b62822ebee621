// The host parameters as data: one row per parameter, in host index order,
// with its texts, its value limits and how a change is applied. Everything
// that treats parameters differently reads a row here rather than an index.
// The panel keeps its own row per parameter (editor/panel_layout.h).
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/param_id.h"

inline constexpr const char* kPercussionOptions[3] = {"OFF", "2nd", "3rd"};
inline constexpr const char* kWaveTypeOptions[3] = {"Sin", "Saw", "Pulse"};
inline constexpr const char* kVelocityCurveOptions[3] = {"Const", "Linear", "Sin"};

struct ParamRow {
    ParamId id;
    const char* name;
    const char* label;
    // The largest normalised value the parameter answers (a program can put
    // "Age" beyond what host value 1 reaches).
    float largest;
    // A selector's three option texts, or null.
    const char* const* options;
    // A change rebuilds the wave tables: too heavy for the audio thread.
    bool rebuildsWaves;
    // Loading a program sets it (the others keep what the host last set).
    bool setByProgram;
};

inline constexpr ParamRow kParamRows[kParamCount] = {
    {ParamId::Drawbar16, "DB1: 16'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar5_1_3, "DB2: 5 1/3'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar8, "DB3: 8'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar4, "DB4: 4'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar2_2_3, "DB5: 2 2/3'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar2, "DB6: 2'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar1_3_5, "DB7: 1 3/5'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar1_1_3, "DB8: 1 1/3'", "", 1.0f, nullptr, false, true},
    {ParamId::Drawbar1, "DB9: 1'", "", 1.0f, nullptr, false, true},
    {ParamId::Percussion, "Percussion", "", 1.0f, kPercussionOptions, false, true},
    {ParamId::Click, "Click", "[%]", 1.0f, nullptr, false, true},
    {ParamId::WaveType, "Wave type", "", 1.0f, kWaveTypeOptions, true, true},
    {ParamId::WaveParam0, "Wave param0", "", 1.0f, nullptr, true, true},
    {ParamId::WaveParam1, "Wave param1", "", 1.0f, nullptr, true, true},
    {ParamId::VelocitySens, "Velocity sens", "", 1.0f, kVelocityCurveOptions, false, false},
    {ParamId::OnOffset, "ON offset", "[ms]", 1.0f, nullptr, false, false},
    {ParamId::HighPass, "HP filter", "[Hz]", 1.0f, nullptr, false, true},
    {ParamId::LowPass, "LP filter", "[Hz]", 1.0f, nullptr, false, true},
    {ParamId::ChorusFreq, "Chorus freq.", "[Hz]", 1.0f, nullptr, false, true},
    {ParamId::ChorusDelay, "Chorus delay", "[ms]", 1.0f, nullptr, false, true},
    {ParamId::ChorusDepth, "Chorus depth", "[ms]", 1.0f, nullptr, false, true},
    {ParamId::TremoloFreq, "Tremolo freq.", "[Hz]", 1.0f, nullptr, false, true},
    {ParamId::TremoloDepth, "Tremolo depth", "[%]", 1.0f, nullptr, false, true},
    {ParamId::ReverbLevel, "Reverb level", "[%]", 1.0f, nullptr, false, true},
    {ParamId::ReverbTime, "Reverb time", "[%]", 1.0f, nullptr, false, true},
    {ParamId::Age, "Age", "[%]", 2.0f, nullptr, false, true},
    {ParamId::Volume, "Volume", "[%]", 1.0f, nullptr, false, true},
    {ParamId::ChorusRatio, "Chorus ratio", "[%]", 1.0f, nullptr, false, true},
};

constexpr bool rowsInIndexOrder() {
    for (int i = 0; i < kParamCount; ++i)
        if (paramIndex(kParamRows[i].id) != i) return false;
    return true;
}
static_assert(rowsInIndexOrder(), "a row's place is its parameter's host index");
static_assert(paramIndex(ParamId::Drawbar1) == kDrawbarCount - 1, "drawbar d is parameter d");

constexpr const ParamRow& paramRow(ParamId id) { return kParamRows[paramIndex(id)]; }

constexpr bool isWaveParameter(int32_t index) {
    return isParamIndex(index) && kParamRows[index].rebuildsWaves;
}
constexpr bool isSelector(int32_t index) {
    return isParamIndex(index) && kParamRows[index].options != nullptr;
}

// One bit per parameter a program leaves alone.
constexpr uint32_t heldByProgramMask() {
    uint32_t mask = 0;
    for (const ParamRow& row : kParamRows)
        if (!row.setByProgram) mask |= 1u << paramIndex(row.id);
    return mask;
}

// The static texts the host sees: effect, vendor and product names, and the
// name and label of each parameter (a copy of the rows' texts).
struct ParamNames {
    const char* name;
    const char* label;
};

struct ParamTable {
    const char* effectName;
    const char* vendor;
    const char* product;
    ParamNames params[kParamCount];
};

extern const ParamTable kParamTable;
