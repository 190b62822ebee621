// The plug-in object: owns the engine, the event queue and the value arrays,
// and answers the host.
//
// Threads. The audio thread (the one that last called processReplacing or
// processEvents since the last resume) owns the engine: only it renders and
// only it changes engine state while the plug-in runs. Shared with the other
// threads, all lock-free:
//   settings: every parameter's engine setting, written by whichever thread
//     sets it (or a program, or a MIDI drawbar controller); the getters and
//     the editor compute value and text from it alone (parameter_settings.h).
//   the mailbox: a control thread's change while audio runs is left there
//     (latest value per parameter, the latest program, the latest rate and
//     block size) and the audio thread applies it before the first chunk of
//     its next processReplacing: rate and block size, program, wave tables,
//     then parameters. A change that returned before a processReplacing call
//     starts is thus in effect from its first sample, and nothing is ever
//     skipped or silenced.
//   the wave handover (wave_handover.h): for a wave knob or a program, the
//     calling thread builds the wheel tables into a shadow and publishes it;
//     the audio thread swaps the buffers in and leaves the old ones in the
//     shadow, which the control side reuses (nothing is freed on either side).
//   currentValues and drawnValues (the editor's), read and written as atomics.
// Control threads serialise among themselves on controlMutex; the audio
// thread never takes it. On the audio thread itself a set, a program change
// or a preparation runs in place. While suspended, or before the audio thread
// is known, a control thread changes the engine directly inside a
// DirectChange (change_scope.h), which waits for the audio thread to leave
// any call it is in; only a host processing while suspended would make the
// audio thread wait for one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "editor/plugin_link.h"
#include "engine/engine.h"
#include "engine/shared_value.h"
#include "platform/os/current_thread.h"
#include "platform/vst/audio_effect.h"
#include "shell/host_identity.h"
#include "shell/host_text.h"
#include "shell/parameters.h"
#include "shell/wave_handover.h"

struct QueuedEvent {
    int32_t deltaFrames;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

constexpr int32_t kInitialEventCapacity = 1024;
constexpr int32_t kEventSpare = 32;
// Reserved at resume: blocks of up to this many events never allocate.
constexpr int32_t kReservedEventCapacity = 4096;
constexpr float kMaxSampleRate = 768000.0f;
constexpr int32_t kMaxBlockSize = 65536;
constexpr int32_t kProgramNameLength = 24;

class zelVst : public vst::AudioEffectX {
public:
    explicit zelVst(vst::HostCallback host);
    ~zelVst() override;

    // Control threads (the host calls them while suspended); each may wait for
    // the audio thread to leave its current call.
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;

    // Audio thread: never lock, wait, allocate or call the system.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t processEvents(vst::VstEvents* events) override;

    // Any host thread, the audio thread and the editor's thread. A set on the
    // audio thread runs in place; elsewhere it goes through the mailbox.
    void setParameter(int32_t index, float value) override;
    // Any thread: computed from the parameter's shared setting.
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;

    // Any host thread or the audio thread, as setParameter.
    void setProgram(int32_t index) override;
    // Any thread.
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t canDo(const char* text) override;

    OrganEngine& organEngine() { return engine; }
    // Any thread: a parameter's display text and value from its shared setting.
    float describeShown(int32_t index, char* text) { return describeCurrent(settings, index, text); }
    const HostIdentity& hostIdentity() const { return identity; }
    // The editor's value arrays: the value each parameter shows now, and the
    // one its control was last painted at (shared; see above).
    float* currentValues() { return shownValues; }
    float* drawnValues() { return paintedValues; }
    bool wasResumed() const { return resumed.load(); }
    // The editor hands over where its repaint target and flag live.
    void attachEditorState(std::atomic<void*>* repaintTarget, std::atomic<bool>* repaintPending);
    // What an editor of this plug-in is handed at creation.
    PluginLink editorLink();

private:
    friend struct DirectChange;
    bool onAudioThread() const { return audioThread.load() == currentThreadKey(); }
    bool audioRunning() const;
    // Claims the engine for the audio side; without wait, false when another
    // thread (a host's other audio thread) holds it.
    bool enterAudio(bool wait = true);
    void postToMailbox(int32_t index, float x);
    void leaveAudio() { audioInside.store(false); }
    void applyMailbox();
    void applySet(int32_t index, float x);
    void runProgram(int32_t index);
    void runPrepare(float rate, int32_t frames);
    // A new rate or block size (the other as it is), on whatever thread calls.
    void changePreparation(std::optional<float> rate, std::optional<int32_t> frames);
    void publishProgramValues(int32_t index, bool drawnToo);
    void noteSetting(int32_t index, float setting) { storeShared(settings[index], setting); }
    void renderStretch(float** outputs, int32_t from, int32_t to);
    void applyQueuedEvent(const QueuedEvent& event);
    void reserveEvents(int32_t capacity);

    QueuedEvent* eventQueue = nullptr;
    int32_t eventCount = 0;
    int32_t eventCapacity = 0;
    std::atomic<bool> suspended{true};
    OrganEngine engine{};
    HostIdentity identity{};
    char modulePath[260] = {};
    float shownValues[kParamCount] = {};    // shared
    float paintedValues[kParamCount] = {};  // shared
    std::atomic<void*>* editorRepaintTarget = nullptr;
    std::atomic<bool>* editorRepaintPending = nullptr;
    std::atomic<bool> resumed{false};

    float settings[kParamCount] = {};  // shared; see above
    std::atomic<int32_t> programIndex{0};

    // The mailbox, written under controlMutex, emptied by the audio thread.
    float pendingValues[kParamCount] = {};  // shared
    std::atomic<uint32_t> pendingMask{0};  // bit i: pendingValues[i] waits
    std::atomic<int32_t> pendingProgram{-1};
    std::atomic<float> pendingRate{0.0f};
    std::atomic<int32_t> pendingBlockSize{0};
    std::atomic<bool> pendingPrepare{false};
    // The rate and block size last asked for, on the control side.
    std::atomic<float> controlRate{0.0f};
    std::atomic<int32_t> controlBlockSize{0};

    WaveHandover waves;  // wave-knob tables built aside (wave_handover.h)

    std::atomic<uint64_t> audioThread{0};  // currentThreadKey of the audio thread; 0: not yet seen
    std::atomic<bool> audioInside{false};  // the audio thread is inside a call
    std::atomic<bool> directChange{false};  // a control thread changes the engine itself
    std::mutex controlMutex;  // control threads only; never taken on the audio thread
};
