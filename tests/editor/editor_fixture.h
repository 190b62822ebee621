// A panel with its own value arrays, and a stand-in describe function
// ("P<index>", value from a table) for display texts.
#pragma once

#include <cstdio>
#include <vector>

#include "editor/editor_state.h"
#include "editor/panel.h"

// Wires a panel and an editor state to arrays held in the same object, so tests can run panel code
// without a plug-in. Construction only sets up; open() then builds the controls that list() walks.
// The described values are static, so each new fixture zeroes them for all.
struct EditorFixture {
    static inline float describedValues[kParamCount] = {};

    static float describe(void*, int32_t index, char* text) {
        // An index out of range leaves the text buffer untouched.
        if (index < 0 || index >= kParamCount) return 0.0f;
        std::snprintf(text, 16, "P%d", index);
        return describedValues[index];
    }

    explicit EditorFixture(float scale = 1.5f) {
        setUpPanel(panel, scale, currentValues, drawnValues);
        for (float& v : describedValues) v = 0.0f;
        editor = EditorState{&panel, describe, nullptr, nullptr, 0, 0};
    }
    // The editor points at this object's own panel; a copy would still point at the original's.
    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    void open() { buildPanel(panel, describe, nullptr); }

    std::vector<const PanelControl*> list() const {
        std::vector<const PanelControl*> out;
        // The cap ends the walk even if the list loops.
        for (const PanelControl* c = panel.controlList; c && out.size() < 1000; c = c->next)
            out.push_back(c);
        return out;
    }

    PanelControl& control(int p) { return panel.paramControls[p]; }
    PanelControl& caption(int p) { return panel.paramCaptions[p]; }
    PanelControl& control(ParamId id) { return control(paramIndex(id)); }
    PanelControl& caption(ParamId id) { return caption(paramIndex(id)); }

    float currentValues[kParamCount] = {};
    float drawnValues[kParamCount] = {};
    Panel panel{};
    EditorState editor{};
};
