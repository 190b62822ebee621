// One drawn element of the editor panel. The list of these records is the
// whole description of the panel: drawing and mouse handling only walk it.
#pragma once

#include <cstdint>

enum ControlKind : int8_t {
    Drawbar = 1,
    Selector = 2,
    Knob = 7,
    Caption = 8,
};

struct PanelControl {
    int8_t kind;  // any value outside ControlKind makes the control inert
    int8_t fontSize;  // unscaled pixels
    const char* text;  // static, not owned
    uint32_t fontStyle;  // bit 24 bold, 25 italic, 26 underline, 27 strike-out
    int32_t x, y, width, height;  // unscaled panel pixels
    uint32_t colours[2];  // 0x00bbggrr: face, accent
    int32_t paramIndex;  // not a parameter's index: none
    int32_t steps;
    float ownValue;
    const float* valueList;
    PanelControl* next;
};
