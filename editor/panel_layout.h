// Where each parameter's control and its caption sit on the panel, and how
// they look: one row per parameter, in host index order like the shell's
// parameter table, so a row's place is its parameter's index.
#pragma once

#include <cstdint>

#include "editor/panel_control.h"
#include "engine/param_id.h"

// A row is constant data in unscaled panel pixels. fillParamControl and fillParamCaption copy it
// into the panel's records, so the scale is applied later, when a box is used.
struct PanelPlace {
    int8_t kind;  // ControlKind
    // Boxes should stay inside the 595 by 290 panel; the rightmost control starts at 550 and ends
    // at 590.
    int32_t x, y, width, height;
    uint32_t face, accent;
    int8_t fontSize;
    // The record keeps this pointer, so it must name text that lives as long as the program, as a
    // literal does.
    const char* caption;
    // Only the corner is set here, because parameter captions share one size, 40 by 20. Captions
    // below a control start 45 under its top: 220 gives 265.
    int32_t captionX, captionY;
    int8_t captionFontSize;
};

// The id has no part in the layout; it lets panelRowsInIndexOrder check the row's place.
struct PanelRow {
    ParamId id;
    PanelPlace place;
};

namespace panel_rows {
constexpr uint32_t kTeal = 0x335555, kTealDark = 0x113333, kPale = 0xbbbbbb, kDark = 0x222222;
constexpr uint32_t kRed = 0xff5555, kRedDark = 0x440808;
constexpr uint32_t kOlive = 0xaaaa55, kGreenDark = 0x084408;
constexpr uint32_t kBlue = 0x5555ff, kBlueDark = 0x080844;
// Drawbars stand in one row, told apart by the colour of their handles; the
// caption is the footage.
constexpr PanelPlace drawbarAt(int32_t x, uint32_t accent, const char* footage) {
    // Only the column, handle colour and footage differ. The box runs from y 30 to 210, and its
    // height less its width leaves 140 pixels of travel at scale 1.
    return {Drawbar, x, 30, 40, 180, kTeal, accent, 0, footage, x, 5, 17};
}

// Columns are 45 apart, a 40-pixel control and a gap of 5. Host index, not position, decides the
// order: ChorusRatio is last although it sits beside ChorusDepth. To move a control, change its
// coordinates, not its row.
inline constexpr PanelRow kPanelRows[kParamCount] = {
    {ParamId::Drawbar16, drawbarAt(5, kTealDark, "16'")},
    {ParamId::Drawbar5_1_3, drawbarAt(50, kTealDark, "5 1/3'")},
    {ParamId::Drawbar8, drawbarAt(95, kPale, "8'")},
    {ParamId::Drawbar4, drawbarAt(140, kPale, "4'")},
    {ParamId::Drawbar2_2_3, drawbarAt(185, kDark, "2 2/3'")},
    {ParamId::Drawbar2, drawbarAt(230, kPale, "2'")},
    {ParamId::Drawbar1_3_5, drawbarAt(275, kDark, "1 3/5'")},
    {ParamId::Drawbar1_1_3, drawbarAt(320, kDark, "1 1/3'")},
    {ParamId::Drawbar1, drawbarAt(365, kPale, "1'")},
    {ParamId::Percussion, {Selector, 5, 220, 40, 40, kBlue, kBlueDark, 16, "Perc.", 5, 265, 14}},
    {ParamId::Click, {Knob, 50, 220, 40, 40, kRed, kRedDark, 12, "Click", 50, 265, 14}},
    {ParamId::WaveType, {Selector, 95, 220, 40, 40, kOlive, kGreenDark, 16, "Wave", 95, 265, 14}},
    {ParamId::WaveParam0, {Knob, 140, 220, 40, 40, kOlive, kGreenDark, 12, "Param1", 140, 265, 12}},
    {ParamId::WaveParam1, {Knob, 185, 220, 40, 40, kOlive, kGreenDark, 12, "Param2", 185, 265, 12}},
    {ParamId::VelocitySens, {Selector, 230, 220, 40, 40, kBlue, kBlueDark, 16, "Velocity", 230, 265, 12}},
    {ParamId::OnOffset, {Knob, 275, 220, 40, 40, kRed, kRedDark, 12, "On ofst", 275, 265, 12}},
    {ParamId::HighPass, {Knob, 415, 30, 40, 40, kRed, kRedDark, 12, "HP", 415, 75, 14}},
    {ParamId::LowPass, {Knob, 460, 30, 40, 40, kRed, kRedDark, 12, "LP", 460, 75, 14}},
    {ParamId::ChorusFreq, {Knob, 415, 125, 40, 40, kRed, kRedDark, 12, "Freq.", 415, 170, 14}},
    {ParamId::ChorusDelay, {Knob, 460, 125, 40, 40, kRed, kRedDark, 12, "Delay", 460, 170, 14}},
    {ParamId::ChorusDepth, {Knob, 505, 125, 40, 40, kRed, kRedDark, 12, "Depth", 505, 170, 14}},
    {ParamId::TremoloFreq, {Knob, 415, 220, 40, 40, kRed, kRedDark, 12, "Freq.", 415, 265, 14}},
    {ParamId::TremoloDepth, {Knob, 460, 220, 40, 40, kRed, kRedDark, 12, "Depth", 460, 265, 14}},
    {ParamId::ReverbLevel, {Knob, 505, 220, 40, 40, kOlive, kGreenDark, 12, "Level", 505, 265, 14}},
    {ParamId::ReverbTime, {Knob, 550, 220, 40, 40, kOlive, kGreenDark, 12, "Time", 550, 265, 14}},
    {ParamId::Age, {Knob, 320, 220, 40, 40, kRed, kRedDark, 12, "Age", 320, 265, 14}},
    {ParamId::Volume, {Knob, 365, 220, 40, 40, kBlue, kBlueDark, 12, "Volume", 365, 265, 12}},
    {ParamId::ChorusRatio, {Knob, 550, 125, 40, 40, kRed, kRedDark, 12, "Ratio", 550, 170, 14}},
};
}  // namespace panel_rows
using panel_rows::kPanelRows;

// Evaluated at compile time. With Click and WaveType swapped, place 10 would hold the id with
// index 11, and the answer would be false.
constexpr bool panelRowsInIndexOrder() {
    for (int i = 0; i < kParamCount; ++i)
        if (paramIndex(kPanelRows[i].id) != i) return false;
    return true;
}
// fillParamControl uses a row's place as the control's paramIndex, so a misplaced row would make a
// control change another parameter.
static_assert(panelRowsInIndexOrder(), "a panel row's place is its parameter's host index");
