// An engine record with just what the panel needs: the DSP block holding the
// control records, the value arrays, the panel size and scale. Display texts
// come from a stand-in describe function ("P<index>", value from a table).
#pragma once

#include <cstdio>
#include <vector>

#include "editor/editor_state.h"
#include "editor/panel.h"
#include "shell/param_table.h"

struct EditorFixture {
    static inline float describedValues[kParamCount] = {};

    static float describe(OrganEngine&, int32_t index, char* text) {
        if (index < 0 || index >= kParamCount) return 0.0f;
        std::snprintf(text, 16, "P%d", index);
        return describedValues[index];
    }

    explicit EditorFixture(float scale = 1.5f) {
        engine.paramTable = &kParamTable;
        engine.paramCount = kParamCount;
        engine.panelWidth = 595;
        engine.panelHeight = 290;
        engine.panelScale = scale;
        engine.dsp = new DspState{};
        engine.currentValues = new float[kParamCount]();
        engine.drawnValues = new float[kParamCount]();
        for (float& v : describedValues) v = 0.0f;
        editor = EditorState{&engine, describe, nullptr, 0, 0};
    }
    ~EditorFixture() {
        delete engine.dsp;
        delete[] engine.currentValues;
        delete[] engine.drawnValues;
    }
    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    void open() { buildPanelWith(engine, describe); }

    std::vector<const PanelControl*> list() const {
        std::vector<const PanelControl*> out;
        for (const PanelControl* c = engine.controlList; c && out.size() < 1000; c = c->next)
            out.push_back(c);
        return out;
    }

    PanelControl& control(int p) { return engine.dsp->paramControls[p]; }
    PanelControl& caption(int p) { return engine.dsp->paramCaptions[p]; }
    PanelControl& control(ParamId id) { return control(paramIndex(id)); }
    PanelControl& caption(ParamId id) { return caption(paramIndex(id)); }

    OrganEngine engine{};
    EditorState editor{};
};
