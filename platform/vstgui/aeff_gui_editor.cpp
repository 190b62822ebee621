#include "platform/vstgui/aeff_gui_editor.h"

namespace vst {

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    if (effect) effect->setEditor(this);  // editor pointer and has-editor flag
}

AEffGUIEditor::~AEffGUIEditor() = default;

}  // namespace vst
