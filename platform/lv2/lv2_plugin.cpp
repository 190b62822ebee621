// The LV2 instrument: one zelVst behind the LV2 entry points, driven only
// through the operations a VST 2.4 host uses, so that both builds sound the
// same by construction.
//
// Threads. run() and work_response() are the host's audio thread; work()
// its worker thread; save() any thread, also during run(); the rest the
// host's instantiation class. A light control port goes to setParameter in
// the block in which it changes; the wave ports, whose change rebuilds the
// wheel tables, go to the worker and are heard from the first block after
// its response. While a worker job is out, light changes wait for it, so
// that the audio thread never meets a change the worker holds.
#include <atomic>
#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "platform/lv2/host_callback.h"
#include "platform/lv2/port_layout.h"
#include "platform/lv2/port_scales.h"
#include "shell/param_table.h"
#include "shell/parameters.h"
#include "shell/zel_vst.h"

static_assert(sizeof kPortScales / sizeof kPortScales[0] == kParamCount);

namespace {

// Events handed to the object per processEvents call: well inside its
// queue, so it never grows on the audio thread.
constexpr int32_t kEventsPerCall = 256;

struct EventList {  // VstEvents with room for kEventsPerCall slots
    int32_t numEvents;
    intptr_t reserved;
    vst::VstEvent* events[kEventsPerCall];
};

struct WorkMessage {
    int32_t index;
    float portValue;
    uint32_t generation;  // a restore since it was sent makes it stale
};

// What save() reads while run() may change it: a sequence counter, odd while
// the audio thread writes.
struct PublishedSettings {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> setMask{0};
    std::atomic<float> values[kParamCount];
};

struct Uris {
    LV2_URID midiEvent, atomInt, atomLong, atomFloat, program;
    LV2_URID params[kParamCount];
    LV2_URID nominalBlockLength, maxBlockLength;
};

struct Organ {
    zelVst* plugin = nullptr;
    Uris uris{};
    LV2_Worker_Schedule* schedule = nullptr;

    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {};
    const float* controls[kParamCount] = {};

    // Port values the object has, in port units: those it was given, or,
    // for the rest, what the program or the construction set.
    float applied[kParamCount] = {};
    float requested[kParamCount] = {};  // wave ports: the last value sent to the worker
    uint32_t setMask = 0;  // parameters given by port since the program, a bit each
    int32_t jobsOut = 0;
    std::atomic<uint32_t> generation{0};  // counts restores
    PublishedSettings published;

    vst::VstMidiEvent midi[kEventsPerCall] = {};
    EventList list{};
    int32_t listed = 0;
};

bool sameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void publish(Organ& o) {
    const uint32_t s = o.published.sequence.load(std::memory_order_relaxed);
    o.published.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    o.published.setMask.store(o.setMask, std::memory_order_relaxed);
    for (int32_t i = 0; i < kParamCount; ++i)
        o.published.values[i].store(o.applied[i], std::memory_order_relaxed);
    o.published.sequence.store(s + 2, std::memory_order_release);
}

void markApplied(Organ& o, int32_t index, float portValue) {
    o.applied[index] = portValue;
    o.setMask |= 1u << index;
}

// The object's values after a program, in port units.
void takeProgramValues(Organ& o) {
    char text[kDescribeTextSize];
    for (int32_t i = 0; i < kParamCount; ++i) {
        const float x = o.plugin->describeShown(i, text);
        o.applied[i] = o.requested[i] = portValueOf(x, kPortScales[i]);
    }
    o.setMask = 0;
}

// The wave settings rebuild the wheel tables: too heavy for run(), they go
// to the worker.
void applyControlPorts(Organ& o) {
    bool changed = false;
    if (o.jobsOut == 0) {
        for (int32_t i = 0; i < kParamCount; ++i) {
            if (!o.controls[i] || isWaveParameter(i)) continue;
            const float v = *o.controls[i];
            if (sameValue(v, o.applied[i])) continue;
            o.plugin->setParameter(i, hostValueOf(v, kPortScales[i]));
            markApplied(o, i, v);
            changed = true;
        }
    }
    for (int32_t i = 0; i < kParamCount; ++i) {
        if (!o.controls[i] || !isWaveParameter(i)) continue;
        const float v = *o.controls[i];
        if (sameValue(v, o.requested[i])) continue;
        const WorkMessage message{i, v, o.generation.load(std::memory_order_relaxed)};
        if (o.schedule->schedule_work(o.schedule->handle, sizeof message, &message) !=
            LV2_WORKER_SUCCESS)
            continue;  // tried again next block
        o.requested[i] = v;
        ++o.jobsOut;
    }
    if (changed) publish(o);
}

// Hands the listed events to the object and renders [from, to).
void renderStretch(Organ& o, uint32_t from, uint32_t to) {
    if (o.listed > 0) {
        o.list.numEvents = o.listed;
        o.plugin->processEvents(reinterpret_cast<vst::VstEvents*>(&o.list));
        o.listed = 0;
    }
    if (to <= from) return;
    float* outputs[2] = {o.outputs[0] + from, o.outputs[1] + from};
    o.plugin->processReplacing(nullptr, outputs, static_cast<int32_t>(to - from));
}

void listMidi(Organ& o, uint32_t deltaFrames, const uint8_t* bytes, uint32_t size) {
    vst::VstMidiEvent& e = o.midi[o.listed];
    e = {};
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = static_cast<int32_t>(deltaFrames);
    for (uint32_t b = 0; b < size; ++b) e.midiData[b] = static_cast<char>(bytes[b]);
    o.list.events[o.listed] = reinterpret_cast<vst::VstEvent*>(&e);
    ++o.listed;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (!std::strcmp(features[i]->URI, LV2_URID__map))
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        else if (!std::strcmp(features[i]->URI, LV2_WORKER__schedule))
            schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        else if (!std::strcmp(features[i]->URI, LV2_OPTIONS__options))
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    if (!map || !schedule || !(rate > 0.0) || rate > kMaxSampleRate) return nullptr;

    Organ* o = new Organ;
    o->schedule = schedule;
    Uris& u = o->uris;
    u.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    u.atomInt = map->map(map->handle, LV2_ATOM__Int);
    u.atomLong = map->map(map->handle, LV2_ATOM__Long);
    u.atomFloat = map->map(map->handle, LV2_ATOM__Float);
    u.program = map->map(map->handle, ZEL_LV2_PROGRAM_URI);
    for (int32_t i = 0; i < kParamCount; ++i)
        u.params[i] = map->map(
            map->handle,
            (ZEL_LV2_PARAM_PREFIX + portSymbol(kParamTable.params[i].name)).c_str());
    u.nominalBlockLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    u.maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);

    // The nominal block length where the host gives one, else its largest;
    // without either, the object's own default stands (any run length works).
    int32_t nominal = 0, largest = 0;
    for (const LV2_Options_Option* opt = options; opt && opt->key; ++opt) {
        if (opt->type != u.atomInt || opt->size != sizeof(int32_t) || !opt->value) continue;
        const int32_t v = *static_cast<const int32_t*>(opt->value);
        if (opt->key == u.nominalBlockLength) nominal = v;
        if (opt->key == u.maxBlockLength) largest = v;
    }

    o->plugin = new zelVst(lv2HostCallback);
    o->plugin->setSampleRate(static_cast<float>(rate));
    const int32_t block = nominal > 0 ? nominal : largest;
    if (block > 0) o->plugin->setBlockSize(block);
    for (int32_t i = 0; i < kParamCount; ++i)
        o->applied[i] = o->requested[i] = kPortRanges[i].initial;
    publish(*o);
    return o;
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    Organ& o = *static_cast<Organ*>(instance);
    if (port == kMidiInPort)
        o.midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == kOutLeftPort || port == kOutRightPort)
        o.outputs[port - kOutLeftPort] = static_cast<float*>(data);
    else if (port >= kFirstControlPort && port < kPortCount)
        o.controls[port - kFirstControlPort] = static_cast<const float*>(data);
}

void activate(LV2_Handle instance) { static_cast<Organ*>(instance)->plugin->resume(); }

void deactivate(LV2_Handle instance) { static_cast<Organ*>(instance)->plugin->suspend(); }

void run(LV2_Handle instance, uint32_t frames) {
    Organ& o = *static_cast<Organ*>(instance);
    if (!o.outputs[0] || !o.outputs[1]) return;
    // An empty event list first makes this the object's audio thread, so the
    // port changes below run in place, never through a control thread's lock.
    o.list.numEvents = 0;
    o.plugin->processEvents(reinterpret_cast<vst::VstEvents*>(&o.list));
    applyControlPorts(o);

    uint32_t from = 0;
    if (o.midiIn) {
        LV2_ATOM_SEQUENCE_FOREACH(o.midiIn, ev) {
            if (ev->body.type != o.uris.midiEvent) continue;
            const uint32_t size = ev->body.size;
            const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
            if (size == 0 || size > 3 || bytes[0] >= 0xF0) continue;  // system messages
            int64_t at = ev->time.frames;
            if (at < from) at = from;
            if (at > frames) at = frames;
            // A full list: render up to this event and start a new one there.
            if (o.listed == kEventsPerCall) {
                renderStretch(o, from, static_cast<uint32_t>(at));
                from = static_cast<uint32_t>(at);
            }
            listMidi(o, static_cast<uint32_t>(at) - from, bytes, size);
        }
    }
    renderStretch(o, from, frames);
}

void cleanup(LV2_Handle instance) {
    Organ* o = static_cast<Organ*>(instance);
    delete o->plugin;
    delete o;
}

// Worker thread: the heavy change, made while the audio thread renders on.
LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    Organ& o = *static_cast<Organ*>(instance);
    if (size != sizeof(WorkMessage)) return LV2_WORKER_ERR_UNKNOWN;
    WorkMessage message;
    std::memcpy(&message, data, sizeof message);
    if (message.index < 0 || message.index >= kParamCount) return LV2_WORKER_ERR_UNKNOWN;
    // A change sent before a restore would undo part of it; it is answered
    // all the same, so that run() knows it is done.
    if (message.generation == o.generation.load())
        o.plugin->setParameter(message.index,
                               hostValueOf(message.portValue, kPortScales[message.index]));
    return respond(handle, sizeof message, &message);
}

// Audio thread, between blocks.
LV2_Worker_Status workResponse(LV2_Handle instance, uint32_t size, const void* data) {
    Organ& o = *static_cast<Organ*>(instance);
    if (size != sizeof(WorkMessage)) return LV2_WORKER_ERR_UNKNOWN;
    WorkMessage message;
    std::memcpy(&message, data, sizeof message);
    if (o.jobsOut > 0) --o.jobsOut;
    if (message.index >= 0 && message.index < kParamCount &&
        message.generation == o.generation.load(std::memory_order_relaxed)) {
        markApplied(o, message.index, message.portValue);
        publish(o);
    }
    return LV2_WORKER_SUCCESS;
}

// The program and every parameter set by port since it; a restore sets the
// program and then those, so the sound comes back exactly, program-only
// settings included.
LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store,
                      LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
    Organ& o = *static_cast<Organ*>(instance);
    uint32_t mask;
    float values[kParamCount];
    for (;;) {
        const uint32_t before = o.published.sequence.load(std::memory_order_acquire);
        mask = o.published.setMask.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < kParamCount; ++i)
            values[i] = o.published.values[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && o.published.sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const int32_t program = o.plugin->getProgram();
    LV2_State_Status status =
        store(handle, o.uris.program, &program, sizeof program, o.uris.atomInt, flags);
    for (int32_t i = 0; i < kParamCount && status == LV2_STATE_SUCCESS; ++i)
        if (mask & (1u << i))
            status = store(handle, o.uris.params[i], &values[i], sizeof(float), o.uris.atomFloat,
                           flags);
    return status;
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
    Organ& o = *static_cast<Organ*>(instance);
    o.generation.fetch_add(1);
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    int32_t program = 0;  // an empty state is the first program
    if (const void* value = retrieve(handle, o.uris.program, &size, &type, &flags)) {
        if (type == o.uris.atomInt && size == sizeof(int32_t))
            program = *static_cast<const int32_t*>(value);
        else if (type == o.uris.atomLong && size == sizeof(int64_t))
            program = static_cast<int32_t>(*static_cast<const int64_t*>(value));
    }
    if (program < 0 || program >= o.plugin->getProgramCount()) program = 0;
    o.plugin->setProgram(program);
    takeProgramValues(o);
    for (int32_t i = 0; i < kParamCount; ++i) {
        const void* value = retrieve(handle, o.uris.params[i], &size, &type, &flags);
        if (!value || type != o.uris.atomFloat || size != sizeof(float)) continue;
        float v;
        std::memcpy(&v, value, sizeof v);
        o.plugin->setParameter(i, hostValueOf(v, kPortScales[i]));
        markApplied(o, i, v);
        o.requested[i] = v;
    }
    publish(o);
    return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    static const LV2_State_Interface state = {save, restore};
    if (!std::strcmp(uri, LV2_WORKER__interface)) return &worker;
    if (!std::strcmp(uri, LV2_STATE__interface)) return &state;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {
    ZEL_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
