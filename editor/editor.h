// What the editor layer offers a window backend or a tool: the panel record
// and how it is built (panel.h), painting it onto a Canvas (drawing.h,
// canvas.h), the pointer events a backend hands in (pointer_event.h,
// mouse.h) and the editor's state and ways out to the plug-in
// (editor_state.h, plugin_link.h). The host-facing editor object is
// zel_gui.h; the backend's half of it is editor_window.h.
#pragma once

#include "editor/canvas.h"
#include "editor/drawing.h"
#include "editor/editor_state.h"
#include "editor/mouse.h"
#include "editor/panel.h"
#include "editor/plugin_link.h"
#include "editor/pointer_event.h"
