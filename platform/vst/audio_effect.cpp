/*
 * Connects the host's C calls to the plug-in's virtual methods. The constructor puts free
 * functions into the AEffect record; a host call enters one of them, which recovers the C++ object
 * from the record and forwards the call. Opcodes go to the virtual dispatcher, where AudioEffectX
 * tries its own cases first and leaves the rest to AudioEffect. The object owns both record and
 * editor, and effClose ends the life of all three, so it must be the host's last call.
 */
#include "platform/vst/audio_effect.h"

#include <cstring>

namespace vst {
namespace {

// The constructor stores an AudioEffect pointer, so the cast from void must name that same type,
// not a derived class.
AudioEffect* objectOf(AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The answer is taken before the delete, so close() still runs on a whole object. After effClose
// the record pointer dangles as well, being a member of the deleted object.
intptr_t dispatchEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                       float opt) {
    AudioEffect* effect = objectOf(e);
    if (!effect) return 0;
    intptr_t answer = effect->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) delete effect;  // the record dies with its object
    return answer;
}

void processEntry(AEffect*, float**, float**, int32_t) {}  // accumulating: not offered

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    if (AudioEffect* effect = objectOf(e)) effect->processReplacing(inputs, outputs, frames);
}

void processDoubleEntry(AEffect*, double**, double**, int32_t) {}  // not offered

void setParameterEntry(AEffect* e, int32_t index, float value) {
    if (AudioEffect* effect = objectOf(e)) effect->setParameter(index, value);
}

float getParameterEntry(AEffect* e, int32_t index) {
    AudioEffect* effect = objectOf(e);
    return effect ? effect->getParameter(index) : 0.0f;
}

// A host's float option as a whole number, truncated; 0 where it holds none
// (not a number, or beyond what int32 holds), since that conversion is undefined.
int32_t wholeOption(float opt) {
    // Both comparisons are false for a NaN, so the negated test catches it too. The bounds are
    // powers of two and exact as floats, while 2147483647 would round up. 65.9 gives 65.
    if (!(opt > -2147483648.0f && opt < 2147483648.0f)) return 0;
    return static_cast<int32_t>(opt);
}

}  // namespace

AudioEffect::AudioEffect(HostCallback host, int32_t programCount, int32_t paramCount)
    : host_(host), programCount_(programCount) {
    // Leaves the flags, unique ID, delay and reserved fields at zero until a derived class sets
    // what it needs.
    std::memset(&cEffect_, 0, sizeof cEffect_);
    cEffect_.magic = kEffectMagic;
    cEffect_.dispatcher = dispatchEntry;
    cEffect_.process = processEntry;
    cEffect_.setParameter = setParameterEntry;
    cEffect_.getParameter = getParameterEntry;
    cEffect_.numPrograms = programCount;
    cEffect_.numParams = paramCount;
    // Starting values; derived classes change them through setNumInputs and setNumOutputs.
    cEffect_.numInputs = 1;
    cEffect_.numOutputs = 2;
    cEffect_.ioRatio = 1.0f;
    cEffect_.object = this;
    cEffect_.version = 1;
    cEffect_.processReplacing = processReplacingEntry;
    cEffect_.processDoubleReplacing = processDoubleEntry;
}

// The derived plug-in's part is already destroyed here, so an editor's destructor must not reach
// into it through effect_.
AudioEffect::~AudioEffect() {
    delete editor_;
}

// Keeps pointer and flag in step, so the host is told of an editor exactly when the dispatcher has
// one. A replaced editor is not deleted here.
void AudioEffect::setEditor(AEffEditor* editor) {
    editor_ = editor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(int32_t flag, bool on) {
    if (on)
        cEffect_.flags |= flag;
    else
        cEffect_.flags &= ~flag;
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
    return host_ ? host_(&cEffect_, opcode, index, value, ptr, opt) : 0;
}

// Text opcodes with a null buffer are skipped, and editor opcodes without an editor answer 0 or do
// nothing.
intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // Checked at full width before narrowing: 4294967296 would otherwise become program 0. An
        // index out of range leaves the current program as it is.
        if (value >= 0 && value < programCount_) setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effGetProgramName: if (text) getProgramName(text); return 0;
    case effGetParamLabel: if (text) getParameterLabel(index, text); return 0;
    case effGetParamDisplay: if (text) getParameterDisplay(index, text); return 0;
    case effGetParamName: if (text) getParameterName(index, text); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        return editor_ && ptr ? editor_->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen: return editor_ ? editor_->open(ptr) : 0;
    case effEditClose: if (editor_) editor_->close(); return 0;
    case effEditIdle: if (editor_) editor_->idle(); return 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    default: return 0;
    }
}

// A case here hides one for the same opcode in the base.
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effGetProgramNameIndexed:
        // The category travels in value and the program in index. A null buffer answers 0 without
        // calling the method.
        return text && getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // One opcode carries both settings, frames in value and rate in opt, and uses the same
        // virtuals as the separate opcodes.
        setBlockSize(static_cast<int32_t>(value));
        setSampleRate(opt);
        return 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return text ? canDo(text) : 0;
    case effGetVstVersion: return getVstVersion();
    // Cannot be mistaken for a program index, as the default 0 could.
    case effGetCurrentMidiProgram: return -1;
    case effEditKeyDown:
        // The third key argument arrives in the float slot, hence wholeOption.
        return editor_ && editor_->onKeyDown(index, static_cast<int32_t>(value),
                                             wholeOption(opt)) ? 1 : 0;
    case effEditKeyUp:
        return editor_ && editor_->onKeyUp(index, static_cast<int32_t>(value),
                                           wholeOption(opt)) ? 1 : 0;
    case effSetEditKnobMode:
        return editor_ && editor_->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace vst
