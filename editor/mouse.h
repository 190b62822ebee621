// The left mouse button on the panel: presses select and click, moves drag,
// releases end the drag. Runs on the editor's user-interface thread.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

constexpr uint32_t kMouseMove = 0x0200;       // WM_MOUSEMOVE
constexpr uint32_t kLeftButtonDown = 0x0201;  // WM_LBUTTONDOWN
constexpr uint32_t kLeftButtonUp = 0x0202;    // WM_LBUTTONUP

// lParam carries x in its low and y in its high 16 bits, both signed.
void onMouse(EditorState& editor, const ParameterPort& port, uint32_t message, intptr_t lParam);

// The first live control whose scaled box holds (x, y), edges included.
PanelControl* hitControl(const OrganEngine& engine, int32_t x, int32_t y);

// Clamps u into 0..1 (NaN to 0) and hands it to the plug-in, or keeps it
// in the control when no parameter is bound.
void applyControlValue(const OrganEngine& engine, const ParameterPort& port,
                       PanelControl& control, float u);
