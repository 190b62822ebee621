// A small base playing the part of the SDK's plug-in base classes: it fills
// the AEffect record, turns the dispatcher's opcodes into virtual operations
// and answers the rest with the interface's defaults.
//
// Threads: the dispatcher's name, capability, program and editor operations
// come from the host's main or user-interface thread; effProcessEvents and the
// processing entries from its audio thread; setParameter and getParameter
// from any host thread.
#pragma once

#include "platform/vst/aeff_editor.h"
#include "platform/vst/aeffect.h"

namespace vst {

class AudioEffect {
public:
    AudioEffect(HostCallback host, int32_t programCount, int32_t paramCount);
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &cEffect_; }
    AEffEditor* getEditor() { return editor_; }
    void setEditor(AEffEditor* editor);  // the base deletes it on destruction

    // Host calls, default answers.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate_ = rate; }
    virtual void setBlockSize(int32_t frames) { blockSize_ = frames; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    virtual void setParameter(int32_t, float) {}
    virtual float getParameter(int32_t) { return 0.0f; }
    virtual void setProgram(int32_t index) { currentProgram_ = index; }
    virtual int32_t getProgram() { return currentProgram_; }
    virtual void getProgramName(char* text) { if (text) text[0] = 0; }
    virtual void getParameterLabel(int32_t, char* text) { if (text) text[0] = 0; }
    virtual void getParameterDisplay(int32_t, char* text) { if (text) text[0] = 0; }
    virtual void getParameterName(int32_t, char* text) { if (text) text[0] = 0; }
    virtual bool canParameterBeAutomated(int32_t) { return true; }

    // The dispatcher: one opcode in, one answer out.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

    float getSampleRate() const { return sampleRate_; }
    int32_t getBlockSize() const { return blockSize_; }
    int32_t getProgramCount() const { return programCount_; }

protected:
    void setNumInputs(int32_t n) { cEffect_.numInputs = n; }
    void setNumOutputs(int32_t n) { cEffect_.numOutputs = n; }
    void setUniqueID(int32_t id) { cEffect_.uniqueID = id; }
    void setFlag(int32_t flag, bool on);
    bool hasFlag(int32_t flag) const { return (cEffect_.flags & flag) != 0; }
    void setProgramCount(int32_t n) { programCount_ = n; cEffect_.numPrograms = n; }
    void setParamCount(int32_t n) { cEffect_.numParams = n; }
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    HostCallback host_;
    AEffect cEffect_;
    AEffEditor* editor_ = nullptr;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 1024;
    int32_t programCount_;
    int32_t currentProgram_ = 0;
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    virtual bool getProgramNameIndexed(int32_t, int32_t, char* text) {
        if (text) text[0] = 0;
        return false;
    }
    virtual int32_t processEvents(VstEvents*) { return 0; }
    virtual bool getEffectName(char* text) { if (text) text[0] = 0; return false; }
    virtual bool getVendorString(char* text) { if (text) text[0] = 0; return false; }
    virtual bool getProductString(char* text) { if (text) text[0] = 0; return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual int32_t canDo(const char*) { return 0; }
    virtual int32_t getPlugCategory() {
        return hasFlag(effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
    }
    virtual int32_t getVstVersion() { return 2400; }

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override;
};

}  // namespace vst
