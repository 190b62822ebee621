#include "editor/zel_gui.h"

#include "editor/drawing.h"
#include "editor/editor_window.h"
#include "editor/panel.h"
#include "engine/shared_value.h"
#include "platform/os/repaint_request.h"

vst::ERect editorRect(const Panel& panel) {
    vst::ERect rect{};
    rect.top = 0;
    rect.left = 0;
    rect.right = static_cast<int16_t>(
        scaledLength(static_cast<float>(panel.width), panel.scale));
    rect.bottom = static_cast<int16_t>(
        scaledLength(static_cast<float>(panel.height), panel.scale));
    return rect;
}

zelGui::zelGui(vst::AudioEffect& effect, const PluginLink& plugin)
    : AEffGUIEditor(&effect), link(plugin) {
    enterEditorThread();
    setUpPanel(panel, link.viewScale, link.currentValues, link.drawnValues);
    state.panel = &panel;
    state.describe = link.describe;
    state.describeOwner = link.port.plugin;
    state.dragControl = nullptr;
    if (link.attach) link.attach(link.port.plugin, &window.repaintTarget, &window.repaintPending);
    window.repaintTarget = nullptr;
    window.repaintPending = false;
    // The rectangle stays for the editor's life.
    rect_ = editorRect(panel);
}

zelGui::~zelGui() {
    destroyEditorWindow(*this);
    leaveEditorThread();
}

bool zelGui::open(void* parentWindow) {
    AEffGUIEditor::open(parentWindow);
    buildPanel(panel, link.describe, link.port.plugin);
    // The full paint that follows an open shows these values; a partial
    // repaint must not take them for already drawn when they are not.
    if (panel.currentValues && panel.drawnValues)
        for (int32_t i = 0; i < kParamCount; ++i)
            storeShared(panel.drawnValues[i], loadShared(panel.currentValues[i]));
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
    if (window.repaintPending.load()) {
        void* target = window.repaintTarget.load();
        if (target) postRepaint(target, RepaintRequest::ChangedControls);
    }
    idleEditorWindow(*this);
}

ParameterPort zelGui::parameterPort() { return link.port; }
