#include "rotary/zel_rotary_vst.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "shell/denormal_guard.h"
#include "shell/host_text.h"

namespace {

constexpr float kMaxSampleRate = 768000.0f;
constexpr int32_t kMaxBlockSize = 65536;

}  // namespace

// Main thread.
zelRotaryVst::zelRotaryVst(vst::HostCallback host) : AudioEffectX(host, 1, kRotaryParamCount) {
    for (int32_t i = 0; i < kRotaryParamCount; ++i) values[i].store(kRotaryDefaults[i]);
    setNumInputs(2);
    setNumOutputs(2);
    setFlag(vst::effFlagsCanReplacing, true);
    setUniqueID(kRotaryUniqueId);
    RotaryState* state = new RotaryState();
    prepareRotary(*state, getSampleRate(), currentSettings());
    active.store(state);
    setSpeedPosition(speed, currentSettings().speed);
    seenSpeedValue = values[kRotarySpeed].load();
}

// Main thread, after the host's last processing call.
zelRotaryVst::~zelRotaryVst() { delete active.exchange(nullptr); }

RotarySettings zelRotaryVst::currentSettings() const {
    float v[kRotaryParamCount];
    for (int32_t i = 0; i < kRotaryParamCount; ++i) v[i] = values[i].load(std::memory_order_relaxed);
    return rotarySettingsFrom(v);
}

// Main thread.
void zelRotaryVst::suspend() { suspended = true; }

// Main thread: a fresh cabinet that starts at the settings of the moment,
// so values set before playing are not glided to.
void zelRotaryVst::resume() {
    rebuild(getSampleRate());
    suspended = false;
}

// Main thread; may wait for the audio thread to leave its block.
void zelRotaryVst::setSampleRate(float rate) {
    // Not finite, not positive or absurd: keep the rate we have.
    if (!std::isfinite(rate) || rate < 1000.0f || rate > kMaxSampleRate) return;
    rebuild(rate);
}

// Main thread. The new state is built aside and published; the old one is
// freed once no block can still be using it.
void zelRotaryVst::rebuild(float rate) {
    std::lock_guard<std::mutex> serial(changeMutex);
    RotaryState* next = new RotaryState();
    prepareRotary(*next, rate, currentSettings());
    RotaryState* old = active.exchange(next);
    // A block that began before the exchange may still be using old.
    while (inBlock.load()) std::this_thread::yield();
    delete old;
    sampleRate_ = rate;
}

// Main thread. The cabinet works in chunks of its own, whatever the block.
void zelRotaryVst::setBlockSize(int32_t frames) {
    if (frames <= 0) return;
    blockSize_ = frames > kMaxBlockSize ? kMaxBlockSize : frames;
}

// Audio thread: queues this block's MIDI, without allocating.
int32_t zelRotaryVst::processEvents(vst::VstEvents* events) {
    if (suspended.load()) return 0;
    if (!events) return 1;
    vst::VstEvent* const* slots = events->events;
    for (int32_t i = 0; i < events->numEvents && eventCount < kRotaryEventCapacity; ++i) {
        const vst::VstEvent* e = slots[i];
        if (!e || e->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(e);
        this->events[eventCount++] = {midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                                      static_cast<uint8_t>(midi->midiData[1]),
                                      static_cast<uint8_t>(midi->midiData[2])};
    }
    return 1;
}

// Audio thread: the stretches between events, each with the settings of
// the moment; a speed change from MIDI is published as the parameter.
void zelRotaryVst::processReplacing(float** inputs, float** outputs, int32_t frames) {
    const int32_t queued = eventCount;
    eventCount = 0;
    if (frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
    DenormalGuard denormals;
    inBlock.store(true);
    RotaryState* state = active.load();
    const float* inL = inputs ? inputs[0] : nullptr;
    const float* inR = inputs ? inputs[1] : nullptr;
    int32_t done = 0;
    for (int32_t e = 0; e <= queued; ++e) {
        const int32_t at = e < queued ? std::min(std::max(events[e].deltaFrames, done), frames)
                                      : frames;
        if (at > done) {
            RotarySettings s = currentSettings();
            const float speedValue = values[kRotarySpeed].load();
            if (speedValue != seenSpeedValue) {
                setSpeedPosition(speed, s.speed);
                seenSpeedValue = speedValue;
            }
            s.speed = speedOf(speed);
            runRotary(*state, s, inL ? inL + done : nullptr, inR ? inR + done : nullptr,
                      outputs[0] + done, outputs[1] + done, at - done);
            done = at;
        }
        if (e < queued && events[e].data1 < 128 && events[e].data2 < 128 &&
            handleSpeedMidi(speed, events[e].status, events[e].data1, events[e].data2)) {
            seenSpeedValue = static_cast<float>(speedOf(speed)) * 0.5f;
            values[kRotarySpeed].store(seenSpeedValue);
        }
    }
    inBlock.store(false);
}

// Any thread.
void zelRotaryVst::setParameter(int32_t index, float value) {
    if (!isRotaryParam(index)) return;
    values[index].store(limitRotaryValue(value));
}

// Any thread: the value the last setting selects.
float zelRotaryVst::getParameter(int32_t index) {
    if (!isRotaryParam(index)) return 0.0f;
    return describeRotaryParam(index, values[index].load(), nullptr);
}

// Any thread.
void zelRotaryVst::getParameterDisplay(int32_t index, char* text) {
    if (!isRotaryParam(index)) {
        copyText(text, "", 0);
        return;
    }
    char shown[kRotaryTextLength + 1];
    describeRotaryParam(index, values[index].load(), shown);
    copyText(text, shown, kRotaryTextLength);
}

// Any thread.
void zelRotaryVst::getParameterName(int32_t index, char* text) {
    copyText(text, isRotaryParam(index) ? kRotaryParamTable.params[index].name : "",
             kRotaryTextLength);
}

// Any thread.
void zelRotaryVst::getParameterLabel(int32_t index, char* text) {
    copyText(text, isRotaryParam(index) ? kRotaryParamTable.params[index].label : "",
             kRotaryTextLength);
}

// Main thread: one program, named after the effect.
void zelRotaryVst::getProgramName(char* text) { copyText(text, "Default", 24); }

// Main thread.
bool zelRotaryVst::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (index != 0) {
        copyText(text, "", 0);
        return false;
    }
    copyText(text, "Default", 24);
    return true;
}

// Main thread.
bool zelRotaryVst::getEffectName(char* text) {
    copyText(text, kRotaryParamTable.effectName, 32);
    return true;
}

// Main thread.
bool zelRotaryVst::getVendorString(char* text) {
    copyText(text, kRotaryParamTable.vendor, kRotaryTextLength);
    return true;
}

// Main thread.
bool zelRotaryVst::getProductString(char* text) {
    copyText(text, kRotaryParamTable.product, kRotaryTextLength);
    return true;
}

// Main thread.
int32_t zelRotaryVst::getVendorVersion() { return kRotaryVendorVersion; }

// Main thread: hosts route MIDI to effects that ask for it.
int32_t zelRotaryVst::canDo(const char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}

// Main thread.
int32_t zelRotaryVst::getPlugCategory() { return vst::kPlugCategEffect; }
