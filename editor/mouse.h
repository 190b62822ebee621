// The left mouse button on the panel: presses select and click, moves drag,
// releases end the drag. Runs on the editor's user-interface thread.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "editor/pointer_event.h"

// A double click reaches no control: its first press did the click.
void onPointer(EditorState& editor, const ParameterPort& port, const PointerEvent& event);

// The first live control whose scaled box holds (x, y), edges included.
PanelControl* hitControl(const Panel& panel, int32_t x, int32_t y);

// Clamps u into 0..1 (NaN to 0) and hands it to the plug-in, or keeps it
// in the control when no parameter is bound.
void applyControlValue(const ParameterPort& port, PanelControl& control, float u);
