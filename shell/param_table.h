// The host parameters as data: one row per parameter, in host index order,
// with its texts, its value limits, how a change is applied and its place on
// the panel. Everything that treats parameters differently reads a row here
// rather than an index.
#pragma once

#include <cstdint>

#include "editor/panel_control.h"
#include "engine/engine.h"
#include "engine/param_id.h"

inline constexpr const char* kPercussionOptions[3] = {"OFF", "2nd", "3rd"};
inline constexpr const char* kWaveTypeOptions[3] = {"Sin", "Saw", "Pulse"};
inline constexpr const char* kVelocityCurveOptions[3] = {"Const", "Linear", "Sin"};

// Where a parameter's control and its caption sit on the panel.
struct PanelPlace {
    int8_t kind;  // ControlKind
    int32_t x, y, width, height;
    uint32_t face, accent;
    int8_t fontSize;
    const char* caption;  // null: the parameter's name without its "DBn: " prefix
    int32_t captionX, captionY;
    int8_t captionFontSize;
};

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
    PanelPlace panel;
};

namespace param_rows {
constexpr uint32_t kTeal = 0x335555, kTealDark = 0x113333, kPale = 0xbbbbbb, kDark = 0x222222;
constexpr uint32_t kRed = 0xff5555, kRedDark = 0x440808;
constexpr uint32_t kOlive = 0xaaaa55, kGreenDark = 0x084408;
constexpr uint32_t kBlue = 0x5555ff, kBlueDark = 0x080844;
// Drawbars stand in one row, told apart by the colour of their handles.
constexpr PanelPlace drawbarAt(int32_t x, uint32_t accent) {
    return {Drawbar, x, 30, 40, 180, kTeal, accent, 0, nullptr, x, 5, 17};
}
}  // namespace param_rows

inline constexpr ParamRow kParamRows[kParamCount] = {
    {ParamId::Drawbar16, "DB1: 16'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(5, param_rows::kTealDark)},
    {ParamId::Drawbar5_1_3, "DB2: 5 1/3'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(50, param_rows::kTealDark)},
    {ParamId::Drawbar8, "DB3: 8'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(95, param_rows::kPale)},
    {ParamId::Drawbar4, "DB4: 4'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(140, param_rows::kPale)},
    {ParamId::Drawbar2_2_3, "DB5: 2 2/3'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(185, param_rows::kDark)},
    {ParamId::Drawbar2, "DB6: 2'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(230, param_rows::kPale)},
    {ParamId::Drawbar1_3_5, "DB7: 1 3/5'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(275, param_rows::kDark)},
    {ParamId::Drawbar1_1_3, "DB8: 1 1/3'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(320, param_rows::kDark)},
    {ParamId::Drawbar1, "DB9: 1'", "", 1.0f, nullptr, false, true,
     param_rows::drawbarAt(365, param_rows::kPale)},
    {ParamId::Percussion, "Percussion", "", 1.0f, kPercussionOptions, false, true,
     {Selector, 5, 220, 40, 40, param_rows::kBlue, param_rows::kBlueDark, 16, "Perc.", 5, 265, 14}},
    {ParamId::Click, "Click", "[%]", 1.0f, nullptr, false, true,
     {Knob, 50, 220, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Click", 50, 265, 14}},
    {ParamId::WaveType, "Wave type", "", 1.0f, kWaveTypeOptions, true, true,
     {Selector, 95, 220, 40, 40, param_rows::kOlive, param_rows::kGreenDark, 16, "Wave", 95, 265,
      14}},
    {ParamId::WaveParam0, "Wave param0", "", 1.0f, nullptr, true, true,
     {Knob, 140, 220, 40, 40, param_rows::kOlive, param_rows::kGreenDark, 12, "Param1", 140, 265,
      12}},
    {ParamId::WaveParam1, "Wave param1", "", 1.0f, nullptr, true, true,
     {Knob, 185, 220, 40, 40, param_rows::kOlive, param_rows::kGreenDark, 12, "Param2", 185, 265,
      12}},
    {ParamId::VelocitySens, "Velocity sens", "", 1.0f, kVelocityCurveOptions, false, false,
     {Selector, 230, 220, 40, 40, param_rows::kBlue, param_rows::kBlueDark, 16, "Velocity", 230,
      265, 12}},
    {ParamId::OnOffset, "ON offset", "[ms]", 1.0f, nullptr, false, false,
     {Knob, 275, 220, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "On ofst", 275, 265, 12}},
    {ParamId::HighPass, "HP filter", "[Hz]", 1.0f, nullptr, false, true,
     {Knob, 415, 30, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "HP", 415, 75, 14}},
    {ParamId::LowPass, "LP filter", "[Hz]", 1.0f, nullptr, false, true,
     {Knob, 460, 30, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "LP", 460, 75, 14}},
    {ParamId::ChorusFreq, "Chorus freq.", "[Hz]", 1.0f, nullptr, false, true,
     {Knob, 415, 125, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Freq.", 415, 170, 14}},
    {ParamId::ChorusDelay, "Chorus delay", "[ms]", 1.0f, nullptr, false, true,
     {Knob, 460, 125, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Delay", 460, 170, 14}},
    {ParamId::ChorusDepth, "Chorus depth", "[ms]", 1.0f, nullptr, false, true,
     {Knob, 505, 125, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Depth", 505, 170, 14}},
    {ParamId::TremoloFreq, "Tremolo freq.", "[Hz]", 1.0f, nullptr, false, true,
     {Knob, 415, 220, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Freq.", 415, 265, 14}},
    {ParamId::TremoloDepth, "Tremolo depth", "[%]", 1.0f, nullptr, false, true,
     {Knob, 460, 220, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Depth", 460, 265, 14}},
    {ParamId::ReverbLevel, "Reverb level", "[%]", 1.0f, nullptr, false, true,
     {Knob, 505, 220, 40, 40, param_rows::kOlive, param_rows::kGreenDark, 12, "Level", 505, 265,
      14}},
    {ParamId::ReverbTime, "Reverb time", "[%]", 1.0f, nullptr, false, true,
     {Knob, 550, 220, 40, 40, param_rows::kOlive, param_rows::kGreenDark, 12, "Time", 550, 265,
      14}},
    {ParamId::Age, "Age", "[%]", 2.0f, nullptr, false, true,
     {Knob, 320, 220, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Age", 320, 265, 14}},
    {ParamId::Volume, "Volume", "[%]", 1.0f, nullptr, false, true,
     {Knob, 365, 220, 40, 40, param_rows::kBlue, param_rows::kBlueDark, 12, "Volume", 365, 265,
      12}},
    {ParamId::ChorusRatio, "Chorus ratio", "[%]", 1.0f, nullptr, false, true,
     {Knob, 550, 125, 40, 40, param_rows::kRed, param_rows::kRedDark, 12, "Ratio", 550, 170, 14}},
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
