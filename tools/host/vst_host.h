// A small VST 2.4 host of our own: loads a plug-in binary (dlopen on Linux,
// LoadLibrary on Windows), creates it through VSTPluginMain and wraps the
// dispatcher, parameters, events and processing. Used by the integration
// tests, the renderer and the benchmarks, so they speak to the plug-in only
// as a host would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst/aeffect.h"

namespace host {

struct MidiMessage {
    int32_t deltaFrames;
    uint8_t bytes[3];
};

// What the host answers to audioMasterVersion while a plug-in is created.
void setVersionAnswer(intptr_t version);

struct Plugin {
    void* library = nullptr;
    vst::AEffect* effect = nullptr;
    std::string error;  // why loading failed

    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    Plugin(Plugin&& other) noexcept;
    Plugin& operator=(Plugin&& other) noexcept;
    ~Plugin();  // closes the effect and unloads the library

    explicit operator bool() const { return effect != nullptr; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;
    void open() const { dispatch(vst::effOpen); }
    void setSampleRate(float rate) const { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t frames) const { dispatch(vst::effSetBlockSize, 0, frames); }
    void resume() const { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() const { dispatch(vst::effMainsChanged, 0, 0); }
    void setProgram(int32_t index) const { dispatch(vst::effSetProgram, 0, index); }
    int32_t program() const { return static_cast<int32_t>(dispatch(vst::effGetProgram)); }

    void setParameter(int32_t index, float value) const;
    float getParameter(int32_t index) const;
    // Text answers: the buffer given to the plug-in is large and pre-filled,
    // so an over-long write shows up in the result's length.
    std::string text(int32_t opcode, int32_t index = 0, intptr_t value = 0) const;
    std::string parameterName(int32_t index) const { return text(vst::effGetParamName, index); }
    std::string parameterLabel(int32_t index) const { return text(vst::effGetParamLabel, index); }
    std::string parameterDisplay(int32_t index) const {
        return text(vst::effGetParamDisplay, index);
    }
    std::string programName() const { return text(vst::effGetProgramName); }
    std::string programNameIndexed(int32_t index, int32_t category = -1) const {
        return text(vst::effGetProgramNameIndexed, index, category);
    }
    int32_t canDo(const char* capability) const;

    // Hands the plug-in one event list (MIDI only, or with raw VstEvents).
    intptr_t sendMidi(const std::vector<MidiMessage>& messages) const;
    intptr_t sendEvents(vst::VstEvent* const* events, int32_t count) const;

    void process(float* left, float* right, int32_t frames) const;
    // An effect's processing: these inputs (which may be the outputs).
    void processEffect(float* inLeft, float* inRight, float* left, float* right,
                       int32_t frames) const;

private:
    mutable std::vector<float> silence;  // the inputs, never read by an instrument
};

// Loads the binary and creates one plug-in; on failure the result is empty
// and carries the reason in error.
Plugin loadPlugin(const std::string& path);

// The plug-in binary built beside the calling executable (tests, tools).
std::string defaultPluginPath();

// The plug-in binary named baseName (without suffix) beside the calling executable.
std::string siblingPluginPath(const char* baseName);

}  // namespace host
