// Everything the editor needs of the plug-in that creates it, handed over
// once at creation: the editor includes no plug-in header.
#pragma once

#include <atomic>

#include "editor/editor_state.h"

struct PluginLink {
    ParameterPort port;  // value changes, and whether the plug-in runs
    DescribeFn describe;  // display texts and values, called with port.plugin
    float viewScale;  // the panel's scale from the settings file
    float* currentValues;  // the plug-in's value arrays (see Panel)
    float* drawnValues;
    // Tells the plug-in where the editor's repaint target and flag live, so
    // a parameter change can ask for a repaint.
    void (*attach)(void* plugin, std::atomic<void*>* repaintTarget,
                   std::atomic<bool>* repaintPending);
};
