// The GUI-kit editor base: the host-facing editor operations of AEffEditor
// plus what the kit adds (a parameter notice and a draw call). It registers
// itself as the plug-in's editor. No kit frame is ever made: editors built
// on this base draw their own windows.
#pragma once

#include <cstdint>

#include "platform/vst/aeff_editor.h"
#include "platform/vst/audio_effect.h"

namespace vst {

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // Host-side parameter notice; editors that follow the plug-in's own
    // repaint requests leave it empty.
    virtual void setParameter(int32_t, float) {}
    virtual void draw(ERect*) {}
};

}  // namespace vst
