// Host-facing editor interface: the base that routes the editor opcodes of
// the dispatcher. Called on the host's user-interface thread.
#pragma once

#include "platform/vst/aeffect.h"

namespace vst {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
    virtual ~AEffEditor() = default;

    virtual AudioEffect* getEffect() { return effect_; }
    // Hands the host a rectangle that stays valid after the call.
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = &rect_;
        return rect != nullptr;
    }
    virtual bool open(void* parentWindow) {
        systemWindow_ = parentWindow;
        return true;
    }
    virtual void close() { systemWindow_ = nullptr; }
    virtual bool isOpen() { return systemWindow_ != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(int32_t, int32_t, int32_t) { return false; }
    virtual bool onKeyUp(int32_t, int32_t, int32_t) { return false; }
    virtual bool onWheel(float) { return false; }
    virtual bool setKnobMode(int32_t) { return false; }

protected:
    AudioEffect* effect_;
    void* systemWindow_ = nullptr;
    ERect rect_{0, 0, 0, 0};
};

}  // namespace vst
