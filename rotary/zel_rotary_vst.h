// The rotary effect plug-in: the cabinet of effects/rotary behind the VST 2.4
// interface.
//
// Threads. Parameters are atomics any thread may set (the host's automation
// or audio thread, while a block is processed); the audio thread reads them
// once per stretch between events and the cabinet smooths them per chunk.
// The cabinet's state is rebuilt only for a new sample rate and at resume:
// the control thread prepares a new state aside, swaps the published pointer, then waits
// for the audio thread to leave any block that may still hold the old one
// before freeing it. The audio thread never waits and never goes silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "effects/rotary/rotary.h"
#include "effects/rotary/speed_control.h"
#include "platform/vst/audio_effect.h"

constexpr int32_t kRotaryUniqueId = 0x717A7772;  // 'qzwr'
constexpr int32_t kRotaryVendorVersion = 1000;
constexpr int32_t kRotaryEventCapacity = 1024;  // events beyond this in one block are dropped
constexpr int32_t kRotaryTextLength = 16;

class zelRotaryVst : public vst::AudioEffectX {
public:
    explicit zelRotaryVst(vst::HostCallback host);
    ~zelRotaryVst() override;

    // Main thread.
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;

    // Audio thread.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t processEvents(vst::VstEvents* events) override;

    // Any thread.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;

    // Main thread.
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t canDo(const char* text) override;
    int32_t getPlugCategory() override;

private:
    struct Event {
        int32_t deltaFrames;
        uint8_t status, data1, data2;
    };
    RotarySettings currentSettings() const;
    void rebuild(float rate);

    std::atomic<float> values[kRotaryParamCount];
    std::atomic<RotaryState*> active{nullptr};
    std::atomic<bool> inBlock{false};
    std::atomic<bool> suspended{true};
    std::mutex changeMutex;  // control threads only, never the audio thread

    // Audio thread only.
    SpeedControl speed;
    float seenSpeedValue = -1.0f;
    Event events[kRotaryEventCapacity];
    int32_t eventCount = 0;
};
