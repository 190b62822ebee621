// The panel: its size and scale, its colours, the control records and the
// value arrays it draws from. The plug-in owns the value arrays (shared with
// its parameter setters, read and written as atomics); the editor owns the
// rest.
#pragma once

#include <cstdint>

#include "editor/panel_control.h"
#include "engine/param_id.h"

constexpr int kGroupCaptionCount = 4;
constexpr int32_t kPanelWidth = 595;  // unscaled pixels
constexpr int32_t kPanelHeight = 290;
constexpr float kDefaultPanelScale = 1.5f;

struct Panel {
    int32_t width, height;  // unscaled
    float scale;
    uint32_t penColour, fillColour;
    float* currentValues;  // by parameter; null: controls show their own values
    float* drawnValues;    // what the last paint showed
    PanelControl* controlList;
    PanelControl paramControls[kParamCount];
    PanelControl paramCaptions[kParamCount];
    PanelControl groupCaptions[kGroupCaptionCount];
};
