#include "editor/zel_gui.h"

#include "editor/drawing.h"
#include "editor/editor_window.h"
#include "editor/panel.h"
#include "platform/os/repaint_request.h"
#include "shell/zel_vst.h"

namespace {

bool pluginResumed(void* plugin) { return static_cast<zelVst*>(plugin)->wasResumed(); }

void pluginSetParameter(void* plugin, int32_t index, float value) {
    static_cast<zelVst*>(plugin)->setParameter(index, value);
}

}  // namespace

vst::ERect editorRect(const OrganEngine& engine) {
    vst::ERect rect{};
    rect.top = 0;
    rect.left = 0;
    rect.right = static_cast<int16_t>(
        scaledLength(static_cast<float>(engine.panelWidth), engine.panelScale));
    rect.bottom = static_cast<int16_t>(
        scaledLength(static_cast<float>(engine.panelHeight), engine.panelScale));
    return rect;
}

zelGui::zelGui(zelVst& owner) : AEffGUIEditor(&owner), plugin(&owner) {
    enterEditorThread();
    state.engine = &owner.organEngine();
    state.describe = describeCurrent;
    state.dragControl = nullptr;
    owner.attachEditorState(&hwnd, &repaintPending);
    hwnd = nullptr;
    repaintPending = false;
    // The scale was read from the settings file before; the rectangle stays.
    rect_ = editorRect(*state.engine);
}

zelGui::~zelGui() {
    destroyEditorWindow(*this);
    leaveEditorThread();
}

bool zelGui::open(void* parentWindow) {
    AEffGUIEditor::open(parentWindow);
    OrganEngine& engine = *state.engine;
    buildPanelWith(engine, describeCurrent);
    // The full paint that follows an open shows these values; a partial
    // repaint must not take them for already drawn when they are not.
    if (engine.currentValues && engine.drawnValues)
        for (int32_t i = 0; i < engine.paramCount; ++i)
            storeShared(engine.drawnValues[i], loadShared(engine.currentValues[i]));
    state.dragControl = nullptr;
    if (openEditorWindow(*this, parentWindow)) return true;
    AEffGUIEditor::close();  // nothing is open after a refusal
    return false;
}

void zelGui::close() {
    closeEditorWindow(*this);
    state.dragControl = nullptr;
    AEffGUIEditor::close();
}

// A change made on the audio thread raises the repaint flag without posting
// (a post may be a system call): the editor's own thread posts for it here.
void zelGui::idle() {
    if (repaintPending.load()) {
        void* window = hwnd.load();
        if (window) postRepaint(window, RepaintRequest::ChangedControls);
    }
    idleEditorWindow(*this);
}

ParameterPort zelGui::parameterPort() {
    return ParameterPort{plugin, pluginResumed, pluginSetParameter};
}
