#include "editor/zel_gui.h"

// The one place that decides whether the plug-in gets an editor: only a
// build with a window backend offers one (and so sets the has-editor flag).
// Without it the host's editor requests find no editor and answer 0.
void attachEditor(vst::AudioEffect& effect, const PluginLink& plugin) {
#if defined(_WIN32) || defined(ZEL_X11_EDITOR)
    new zelGui(effect, plugin);  // the plug-in base owns and deletes it
#else
    (void)effect;
    (void)plugin;
#endif
}
