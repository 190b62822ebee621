// The rotary effect as an LV2 plug-in: the cabinet of effects/rotary behind
// LV2's ports. The same stretches between MIDI events and the same settings
// as the VST 2.4 build, so both give the same samples.
//
// Threads. instantiate, activate and cleanup allocate (LV2's instantiation
// class); run() only reads ports and runs the cabinet.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "effects/rotary/rotary.h"
#include "effects/rotary/speed_control.h"
#include "platform/lv2/rotary/rotary_port_layout.h"
#include "platform/lv2/rotary/rotary_port_scales.h"
#include "shell/denormal_guard.h"

namespace {

constexpr double kLeastRate = 1000.0;
constexpr double kLargestRate = 768000.0;

struct RotaryLv2 {
    float sampleRate = 44100.0f;
    LV2_URID midiEvent = 0;
    std::unique_ptr<RotaryState> state;
    SpeedControl speed;
    float seenSpeedValue = 0.0f;  // the speed port's last host value applied

    const LV2_Atom_Sequence* midiIn = nullptr;
    const float* in[2] = {};
    float* out[2] = {};
    const float* controls[kRotaryParamCount] = {};
};

// The host values the VST 2.4 build would hold for the ports as they are.
void hostValuesOf(const RotaryLv2& p, float values[kRotaryParamCount]) {
    for (int32_t i = 0; i < kRotaryParamCount; ++i)
        values[i] = p.controls[i] ? limitRotaryValue(*p.controls[i] / kRotaryPortScales[i])
                                  : kRotaryDefaults[i];
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
            map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (!map || !(rate >= kLeastRate && rate <= kLargestRate)) return nullptr;

    auto* p = new RotaryLv2();
    p->sampleRate = static_cast<float>(rate);
    p->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    p->state = std::make_unique<RotaryState>();
    RotarySettings initial = rotarySettingsFrom(kRotaryDefaults);
    prepareRotary(*p->state, p->sampleRate, initial);
    setSpeedPosition(p->speed, initial.speed);
    p->seenSpeedValue = kRotaryDefaults[kRotarySpeed];
    return p;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* p = static_cast<RotaryLv2*>(handle);
    switch (port) {
    case kRotaryMidiInPort: p->midiIn = static_cast<const LV2_Atom_Sequence*>(data); return;
    case kRotaryInLeftPort: p->in[0] = static_cast<const float*>(data); return;
    case kRotaryInRightPort: p->in[1] = static_cast<const float*>(data); return;
    case kRotaryOutLeftPort: p->out[0] = static_cast<float*>(data); return;
    case kRotaryOutRightPort: p->out[1] = static_cast<float*>(data); return;
    default:
        if (port >= kRotaryFirstControlPort && port < kRotaryPortCount)
            p->controls[port - kRotaryFirstControlPort] = static_cast<const float*>(data);
        return;
    }
}

// A fresh cabinet at the settings of the moment, as the VST 2.4 build's
// resume: values set before playing are not glided to.
void activate(LV2_Handle handle) {
    auto* p = static_cast<RotaryLv2*>(handle);
    float values[kRotaryParamCount];
    hostValuesOf(*p, values);
    RotarySettings s = rotarySettingsFrom(values);
    // A speed chosen by MIDI holds until the port moves.
    if (values[kRotarySpeed] == p->seenSpeedValue) s.speed = speedOf(p->speed);
    auto next = std::make_unique<RotaryState>();
    prepareRotary(*next, p->sampleRate, s);
    p->state = std::move(next);
}

// The stretches between MIDI events, each with the settings of the ports;
// a speed port that moved since the last block sets the switch first.
void run(LV2_Handle handle, uint32_t frames) {
    auto* p = static_cast<RotaryLv2*>(handle);
    if (frames == 0 || !p->out[0] || !p->out[1]) return;
    DenormalGuard denormals;
    float values[kRotaryParamCount];
    hostValuesOf(*p, values);
    RotarySettings s = rotarySettingsFrom(values);
    if (values[kRotarySpeed] != p->seenSpeedValue) {
        setSpeedPosition(p->speed, s.speed);
        p->seenSpeedValue = values[kRotarySpeed];
    }
    const float* inL = p->in[0];
    const float* inR = p->in[1];
    const int64_t length = frames;
    int64_t done = 0;
    auto runTo = [&](int64_t at) {
        if (at <= done) return;
        s.speed = speedOf(p->speed);
        const auto n = static_cast<int32_t>(at - done);
        runRotary(*p->state, s, inL ? inL + done : nullptr, inR ? inR + done : nullptr,
                  p->out[0] + done, p->out[1] + done, n);
        done = at;
    };
    if (p->midiIn) {
        LV2_ATOM_SEQUENCE_FOREACH (p->midiIn, ev) {
            if (ev->body.type != p->midiEvent || ev->body.size == 0) continue;
            runTo(std::min(std::max(ev->time.frames, done), length));
            const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
            const uint8_t data1 = ev->body.size > 1 ? bytes[1] : 0;
            const uint8_t data2 = ev->body.size > 2 ? bytes[2] : 0;
            if (data1 < 128 && data2 < 128) handleSpeedMidi(p->speed, bytes[0], data1, data2);
        }
    }
    runTo(length);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<RotaryLv2*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    ZEL_ROTARY_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
