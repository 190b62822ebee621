// The plug-in's editor: a window of its own inside the host's, painted from
// the panel's control list into an off-screen bitmap. The host drives it
// through the editor operations (rectangle, open, close, idle) on its
// user-interface thread; the plug-in asks it to repaint through the repaint
// target and flag it hands over at construction.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/editor_state.h"
#include "editor/editor_window.h"
#include "editor/plugin_link.h"
#include "platform/vstgui/aeff_gui_editor.h"

class zelGui : public vst::AEffGUIEditor {
public:
    // Thread that creates the plug-in; registers with it and hands over the
    // repaint target and flag.
    zelGui(vst::AudioEffect& effect, const PluginLink& plugin);
    // Thread that destroys the plug-in: destroys a window still alive and
    // unregisters the class.
    ~zelGui() override;

    // Host's user-interface thread.
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;

    ParameterPort parameterPort();

    Panel panel{};
    EditorState state{};  // the panel, held control and last pointer position
    PluginLink link;
    EditorWindowState window;
};

// The editor rectangle: the panel size times the scale, each truncated.
vst::ERect editorRect(const Panel& panel);

// Creates the plug-in's editor where this build has a window backend; the
// editor registers itself with the plug-in. Elsewhere the plug-in has none.
void attachEditor(vst::AudioEffect& effect, const PluginLink& plugin);
