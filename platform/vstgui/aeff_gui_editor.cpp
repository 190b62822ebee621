#include "platform/vstgui/aeff_gui_editor.h"

#if defined(_WIN32)
#include <windows.h>
#include <ole2.h>
#else
#include <chrono>
#endif

namespace vst {
namespace {

uint32_t tickCount() {
#if defined(_WIN32)
    return GetTickCount();
#else
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

}  // namespace

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    if (effect) effect->setEditor(this);  // editor pointer and has-editor flag
    frame_ = nullptr;
    createdTicks_ = tickCount();
#if defined(_WIN32)
    OleInitialize(nullptr);
#endif
}

AEffGUIEditor::~AEffGUIEditor() {
#if defined(_WIN32)
    OleUninitialize();
#endif
}

}  // namespace vst
