// What the editor's portable half works on: its panel, the state of a mouse
// press, and the two ways out to the plug-in (display texts and value
// changes). The window backend owns one of these per editor.
#pragma once

#include <cstdint>

#include "editor/panel_record.h"

// Writes a parameter's display text and answers its normalised value; the
// plug-in passes one that answers from its shared settings.
using DescribeFn = float (*)(void* owner, int32_t index, char* text);

struct EditorState {
    Panel* panel;
    DescribeFn describe;
    void* describeOwner;  // handed back to describe
    PanelControl* dragControl;  // held by the left button; null when idle
    int32_t lastMouseX, lastMouseY;  // last pointer position of a knob drag
};

// The plug-in as the mouse handling sees it: a value change goes through
// the plug-in's own setParameter, and only once the host has resumed it.
struct ParameterPort {
    void* plugin;
    bool (*resumed)(void* plugin);
    void (*setParameter)(void* plugin, int32_t index, float value);
};
