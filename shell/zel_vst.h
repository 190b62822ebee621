// The plug-in object: owns the engine, the event queue and the value arrays,
// and answers the host.
//
// Changes versus rendering. A parameter, program, sample-rate or block-size
// change must never overlap a chunk being rendered, and the audio thread must
// never wait. The protocol, with both flags sequentially consistent:
//   audio thread, per chunk or queued event: set chunkInProgress, then read
//     engineBusy; if it is raised, clear chunkInProgress and skip (a skipped
//     chunk is written as silence, a skipped event stays queued);
//     otherwise work, then clear chunkInProgress.
//   control threads: take changeMutex (changes from two threads serialise),
//     raise engineBusy, wait until chunkInProgress is clear, change, lower it.
// Whichever side raises its flag second sees the other's, so the two never
// run together.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/engine.h"
#include "platform/vst/audio_effect.h"
#include "shell/host_text.h"

struct QueuedEvent {
    int32_t deltaFrames;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

constexpr int32_t kInitialEventCapacity = 1024;
constexpr int32_t kEventSpare = 32;
constexpr float kMaxSampleRate = 768000.0f;
constexpr int32_t kMaxBlockSize = 65536;
constexpr int32_t kProgramNameLength = 24;
constexpr int32_t kVendorVersion = 1000;  // 1.0.0; the engine never sets its own

class zelVst : public vst::AudioEffectX {
public:
    explicit zelVst(vst::HostCallback host);
    ~zelVst() override;

    // Main thread.
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;

    // Audio thread.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t processEvents(vst::VstEvents* events) override;

    // Any host thread, and the editor's thread.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;

    // Main thread.
    void setProgram(int32_t index) override;
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t canDo(const char* text) override;

    OrganEngine& organEngine() { return engine; }
    bool wasResumed() const { return resumed.load(); }
    // The editor hands over where its window handle and repaint flag live.
    void attachEditorState(std::atomic<void*>* hwnd, std::atomic<bool>* repaintPending);

private:
    friend struct ChangeScope;
    int32_t renderStretch(float** outputs, int32_t from, int32_t to);
    bool applyQueuedEvent(const QueuedEvent& event);

    QueuedEvent* eventQueue = nullptr;
    int32_t eventCount = 0;
    int32_t eventCapacity = 0;
    int32_t cachedParamIndex = -1;
    float cachedParamValue = 0.0f;
    char cachedParamText[33] = {};
    std::atomic<bool> suspended{true};
    OrganEngine engine{};
    std::atomic<void*>* editorHwnd = nullptr;
    std::atomic<bool>* editorRepaintPending = nullptr;
    std::atomic<bool> resumed{false};
    std::atomic<bool> engineBusy{false};

    std::atomic<bool> chunkInProgress{false};
    std::mutex changeMutex;  // control threads only; never taken on the audio thread
};
