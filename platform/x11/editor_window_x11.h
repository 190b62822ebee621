// What an embedding host other than a VST 2.4 one needs of the X11 editor
// window: its window id (LV2's X11 UI hands it over as the widget).
#pragma once

#include <cstdint>

class zelGui;

// The open editor's window, 0 while closed.
uintptr_t editorWindowId(zelGui& gui);
