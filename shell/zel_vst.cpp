/*
 * Builds the engine and everything around it, takes it down again, and sorts each change by the
 * thread that asks for it. The audio thread claims the engine through enterAudio and works in
 * place; a control thread posts to atomics while audioRunning holds, and otherwise opens a
 * DirectChange. Both routes call applyMailbox before their own work, so earlier requests land
 * first. The constructor's order matters: the settings, the wave shadow and the editor link all
 * read engine.dsp, which exists only after constructEngine.
 */
#include "shell/zel_vst.h"

#include <cmath>
#include <cstring>

#include "editor/zel_gui.h"
#include "platform/os/module_path.h"
#include "shell/change_scope.h"
#include "shell/parameter_settings.h"
#include "shell/param_table.h"

zelVst::zelVst(vst::HostCallback host) : AudioEffectX(host, kProgramCount, kParamCount) {
    eventCount = 0;
    eventQueue = new QueuedEvent[kInitialEventCapacity];
    eventCapacity = kInitialEventCapacity;
    resumed = false;
    suspended = true;

    engine.sampleRate = getSampleRate();
    engine.blockSize = getBlockSize();
    engine.currentProgram = 0;
    engine.dsp = nullptr;
    identity = organIdentity();
    for (ChannelState& channel : engine.channels) {
        std::memset(channel.noteVelocities, 0, sizeof channel.noteVelocities);
        channel.volume = 1.0f;
        channel.expression = 1.0f;
        channel.panGain2 = 0.5f;
        channel.panGain1 = 0.5f;
    }

    moduleFilePath(modulePath, sizeof modulePath);

    constructEngine(engine, modulePath);

    setNumInputs(publishedChannelCount(identity.inputCount));
    setNumOutputs(publishedChannelCount(identity.outputCount));
    setFlag(vst::effFlagsIsSynth, identity.isSynth != 0);
    setFlag(vst::effFlagsCanReplacing, true);
    setUniqueID(identity.uniqueId);
    setProgramCount(identity.programCount);
    setParamCount(identity.paramCount);

    for (int32_t i = 0; i < kParamCount; ++i) settings[i] = engineSetting(*engine.dsp, i);
    makeWaveHandover(waves, *engine.dsp);
    // Both start equal to the engine's values, because changePreparation posts the pair even when
    // the host changes just one of them.
    controlRate = engine.sampleRate;
    controlBlockSize = engine.blockSize;

    // The editor, where this build has a window backend; it registers itself.
    if (identity.flags & HasEditor) attachEditor(*this, editorLink());

    suspended = true;
}

zelVst::~zelVst() {
    suspended = true;
    destroyWaveHandover(waves);
    destroyEngine(engine);
    delete[] eventQueue;
}

namespace {

// These callbacks cast back from void*, so the pointer must be the zelVst* that editorLink stores
// in the port.
bool pluginResumed(void* plugin) { return static_cast<zelVst*>(plugin)->wasResumed(); }

void pluginSetParameter(void* plugin, int32_t index, float value) {
    static_cast<zelVst*>(plugin)->setParameter(index, value);
}

// The panel's texts and values come from the shared settings.
float pluginDescribe(void* plugin, int32_t index, char* text) {
    return static_cast<zelVst*>(plugin)->describeShown(index, text);
}

void pluginAttach(void* plugin, std::atomic<void*>* repaintTarget,
                  std::atomic<bool>* repaintPending) {
    static_cast<zelVst*>(plugin)->attachEditorState(repaintTarget, repaintPending);
}

}  // namespace

PluginLink zelVst::editorLink() {
    return PluginLink{ParameterPort{this, pluginResumed, pluginSetParameter},
                      pluginDescribe,
                      engine.dsp->settings.viewScale,
                      shownValues,
                      paintedValues,
                      pluginAttach};
}

void zelVst::attachEditorState(std::atomic<void*>* repaintTarget,
                               std::atomic<bool>* repaintPending) {
    editorRepaintTarget = repaintTarget;
    editorRepaintPending = repaintPending;
}

bool zelVst::audioRunning() const {
    return !suspended.load() && audioThread.load() != 0;
}

// Only a direct change on a control thread, which happens while the audio
// thread should not be running at all, holds the audio thread here.
bool zelVst::enterAudio(bool wait) {
    // The claim on audioInside is made before directChange is read. A control thread that raises
    // directChange and then looks at audioInside therefore cannot be missed by both sides at once.
    for (;;) {
        if (!audioInside.exchange(true)) {
            if (!directChange.load()) return true;
            // The claim is given back before waiting: the control thread is itself waiting for
            // audioInside to clear, and holding it would stall both. This wait happens with wait
            // false too, which only declines a second claimant.
            audioInside.store(false);
            while (directChange.load()) std::this_thread::yield();
            continue;
        }
        // Two processing calls at once: a host fault.
        if (!wait) return false;
        std::this_thread::yield();
    }
}

// Lock-free: for a set that cannot change the engine in place.
void zelVst::postToMailbox(int32_t index, float x) {
    // The value goes in before its bit, so whoever takes the bit finds the value there. Index 3
    // sets bit value 8; the 32-bit mask limits indices to 0..31.
    storeShared(pendingValues[index], x);
    pendingMask.fetch_or(1u << index);
}

// The audio thread, or a control thread inside a DirectChange.
void zelVst::applyMailbox() {
    // The flag is cleared before the values are read, so a request arriving in between raises it
    // again and is not lost. Preparation precedes the program because runProgram prepares at the
    // engine's current rate and block size.
    if (pendingPrepare.exchange(false)) runPrepare(pendingRate.load(), pendingBlockSize.load());
    const int32_t program = pendingProgram.exchange(-1);
    if (program >= 0) runProgram(program);
    // Picks up a wave knob's tables when no program came with them; after a program, runProgram
    // may already have taken the publication.
    takeWaves(waves, engine);
    uint32_t mask = pendingMask.exchange(0);
    while (mask) {
        const int32_t i = __builtin_ctz(mask);
        // Clears the lowest set bit, the one just found: mask 10 (binary 1010) gives i = 1, then
        // 3, then ends. The loop condition also keeps zero away from __builtin_ctz, which is
        // undefined for it.
        mask &= mask - 1;
        applySet(i, loadShared(pendingValues[i]));
    }
}

void zelVst::runPrepare(float rate, int32_t frames) {
    prepare(engine, rate, frames);
    sampleRate_ = rate;
    blockSize_ = frames;
    engine.sampleRate = rate;
    engine.blockSize = frames;
}

void zelVst::reserveEvents(int32_t capacity) {
    if (eventCapacity >= capacity) return;
    QueuedEvent* larger = new QueuedEvent[capacity];
    // Events already queued keep their order and count, so growing in the middle of a block loses
    // none.
    if (eventCount) std::memcpy(larger, eventQueue, sizeof(QueuedEvent) * eventCount);
    delete[] eventQueue;
    eventQueue = larger;
    eventCapacity = capacity;
}

// Control thread; whatever waits in the mailbox is applied first.
void zelVst::suspend() {
    std::lock_guard<std::mutex> lock(controlMutex);
    DirectChange change(*this);
    applyMailbox();
    suspended = true;
}

// Control thread. The audio thread is learnt again from its first call.
void zelVst::resume() {
    std::lock_guard<std::mutex> lock(controlMutex);
    DirectChange change(*this);
    applyMailbox();
    reserveEvents(kReservedEventCapacity);
    // With no key stored audioRunning is false, so until the first processing call control threads
    // still change the engine directly.
    audioThread.store(0);
    suspended = false;
    resumed = true;
}

// Control thread (while suspended), or the audio thread.
void zelVst::setSampleRate(float rate) {
    // Not finite, negative or absurd: keep the rate we have.
    if (!std::isfinite(rate) || rate < 0.0f || rate > kMaxSampleRate) return;
    changePreparation(rate, std::nullopt);
}

// As setSampleRate.
void zelVst::setBlockSize(int32_t frames) {
    if (frames <= 0) return;  // a zero chunk length would never finish a block
    if (frames > kMaxBlockSize) frames = kMaxBlockSize;
    changePreparation(std::nullopt, frames);
}

void zelVst::changePreparation(std::optional<float> rate, std::optional<int32_t> frames) {
    if (onAudioThread() && enterAudio(false)) {
        applyMailbox();
        // The value not given stays as the engine has it: a block size of 512 at 44100 Hz prepares
        // for 44100 and 512.
        runPrepare(rate.value_or(engine.sampleRate), frames.value_or(engine.blockSize));
        // Kept in step because control threads build wheel tables at controlRate, not at the
        // engine's own field.
        if (rate) controlRate.store(*rate);
        if (frames) controlBlockSize.store(*frames);
        leaveAudio();
        return;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    if (rate) controlRate = *rate;
    if (frames) controlBlockSize = *frames;
    if (audioRunning()) {
        pendingRate.store(controlRate);
        pendingBlockSize.store(controlBlockSize);
        // Raised last, since applyMailbox reads the two values once it sees the flag. A rate and a
        // block size set before the same block end in one preparation with the latest of both.
        pendingPrepare.store(true);
        return;
    }
    DirectChange change(*this);
    applyMailbox();
    runPrepare(controlRate, controlBlockSize);
}

bool zelVst::getEffectName(char* text) {
    copyText(text, identity.paramTable->effectName, 32);
    return true;
}

bool zelVst::getVendorString(char* text) {
    copyText(text, identity.paramTable->vendor, identity.vendorTextLength);
    return true;
}

bool zelVst::getProductString(char* text) {
    copyText(text, identity.paramTable->product, identity.productTextLength);
    return true;
}

int32_t zelVst::getVendorVersion() { return identity.vendorVersion; }

int32_t zelVst::canDo(const char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0)
        return (identity.flags & ReceivesEvents) ? 1 : -1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0)
        return (identity.flags & ReceivesMidi) ? 1 : -1;
    // Any other question gets -1, a plain no in VST 2, where 0 would mean "don't know".
    return -1;
}
