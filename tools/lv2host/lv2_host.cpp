/*
 * Runs an LV2 plug-in inside the calling program, with lilv to find and load it and this code to
 * supply the host features: a URID map, a worker and block length options. The URI list is shared
 * by all instances, and so is one lilv world unless a BundleWorld is used. The constructor wires
 * the control and MIDI ports once; a block then goes through prepareEvents() and runPrepared(),
 * which also drive the worker queues. activate() has to come before the first block. Saved port
 * values go out of and back into the controls array by port symbol.
 */
#include "tools/lv2host/lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#ifndef ZEL_LV2_BUNDLE
#error "ZEL_LV2_BUNDLE names the bundle folder in the build tree"
#endif

namespace lv2host {

namespace {

constexpr const char* kUri = "urn:zel000:organ";

// A deque because unmap() hands out c_str() pointers that must survive later additions. A vector
// would move its strings as it grows, and a short string usually keeps its text inside the object.
std::deque<std::string>& uris() {
    static std::deque<std::string> list;  // its strings never move
    return list;
}

// Any thread may map, as with a real host's map.
std::mutex& mapLock() {
    static std::mutex m;
    return m;
}

// An id is the position in the list plus one, since LV2 keeps 0 for "no URID": the first URI
// mapped gets 1, the second 2, and mapping the first again finds index 0 and returns 1. Entries
// are never removed, so an id holds for the life of the process.
LV2_URID map(LV2_URID_Map_Handle, const char* uri) {
    std::lock_guard<std::mutex> hold(mapLock());
    auto& list = uris();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == uri) return static_cast<LV2_URID>(i + 1);
    list.emplace_back(uri);
    return static_cast<LV2_URID>(list.size());
}

// The inverse of map(): id 1 reads list[0]. Id 0 and ids past the end give null.
const char* unmap(LV2_URID_Map_Handle, LV2_URID urid) {
    std::lock_guard<std::mutex> hold(mapLock());
    auto& list = uris();
    return urid >= 1 && urid <= list.size() ? list[urid - 1].c_str() : nullptr;
}

LV2_URID_Map mapRecord{nullptr, map};
LV2_URID_Unmap unmapRecord{nullptr, unmap};

// The plug-in calls this from within run(), so the job is only queued and runJobs() does it later.
// The bytes are copied because the plug-in's buffer need not outlive the call.
LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size,
                               const void* data) {
    auto* self = static_cast<Instance*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(data);
    self->jobs.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Reached from work() inside runJobs(). The answer waits in the queue until deliverResponses()
// hands it over, before the next block or in settle().
LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Instance*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(data);
    self->responses.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// lilv's callback while saving. It gets a pointer into controls, not a copy.
const void* portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    auto* self = static_cast<Instance*>(user);
    *size = sizeof(float);
    *type = mapUri(LV2_ATOM__Float);
    return &self->controls[portIndex(symbol)];
}

// lilv's callback while restoring. The ports are floats, so a double or an int is converted: an
// Int of 3 is stored as 3.0f. The port is connected to this array element, so the plug-in reads
// the new value in its next run().
void setPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                  uint32_t type) {
    auto* self = static_cast<Instance*>(user);
    if (type == mapUri(LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&self->controls[portIndex(symbol)], value, sizeof(float));
    else if (type == mapUri(LV2_ATOM__Double) && size == sizeof(double))
        self->controls[portIndex(symbol)] =
            static_cast<float>(*static_cast<const double*>(value));
    else if (type == mapUri(LV2_ATOM__Int) && size == sizeof(int32_t))
        self->controls[portIndex(symbol)] =
            static_cast<float>(*static_cast<const int32_t*>(value));
    else
        throw std::runtime_error(std::string("port value of unknown type for ") + symbol);
}

}  // namespace

// Built on first use by the initialiser of a static, which C++ runs once even when several threads
// arrive together. This world is never freed, so plug-in pointers taken from it stay good until
// the program ends.
LilvWorld* world() {
    static LilvWorld* w = [] {
        LilvWorld* created = lilv_world_new();
        // Debian's extension documents (for plug-in classes), then our bundle.
        setenv("LV2_PATH", "/usr/lib/lv2", 1);
        lilv_world_load_all(created);
        // lilv expects a bundle's URI to end in a slash.
        std::string path = std::string(ZEL_LV2_BUNDLE) + "/";
        LilvNode* bundle = lilv_new_file_uri(created, nullptr, path.c_str());
        lilv_world_load_bundle(created, bundle);
        lilv_node_free(bundle);
        return created;
    }();
    return w;
}

// Null when the world holds no plug-in with this URI. The result belongs to the world, so only the
// lookup node is freed.
const LilvPlugin* organPlugin() {
    LilvNode* uri = lilv_new_uri(world(), kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
    lilv_node_free(uri);
    return plugin;
}

// Same steps as world(), but in a separate world: the copy has the same URI as the build tree's
// plug-in, and a lookup in a shared world could not tell them apart. plugin stays null if the
// folder does not provide it.
BundleWorld::BundleWorld(const std::string& bundleFolder) : world(lilv_world_new()) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    lilv_world_load_all(world);
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, (bundleFolder + "/").c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, kUri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
}

BundleWorld::~BundleWorld() { lilv_world_free(world); }

LV2_URID_Map* uridMap() { return &mapRecord; }
LV2_URID_Unmap* uridUnmap() { return &unmapRecord; }
LV2_URID mapUri(const char* uri) { return map(nullptr, uri); }

// Looks the symbol up in the shared world's plug-in, even for an Instance made from a BundleWorld,
// so a copied bundle must number its ports the same way. An unknown symbol throws.
uint32_t portIndex(const std::string& symbol) {
    LilvNode* s = lilv_new_string(world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(organPlugin(), s);
    lilv_node_free(s);
    if (!port) throw std::runtime_error("no port " + symbol);
    return lilv_port_get_index(organPlugin(), port);
}

std::string portSymbolAt(uint32_t index) {
    const LilvPort* port = lilv_plugin_get_port_by_index(organPlugin(), index);
    return lilv_node_as_string(lilv_port_get_symbol(organPlugin(), port));
}

// On failure instance stays null and ok() returns false, whether the plug-in was missing or would
// not instantiate. The feature records point into this object, so it must stay at one address,
// which the deleted copy operations help to ensure.
Instance::Instance(double rate, int32_t blockLength, LV2_Worker_Schedule* external,
                   const LilvPlugin* from)
    : plugin(from ? from : organPlugin()), blockLength(blockLength) {
    if (!plugin) return;
    // This handle is how scheduleWork() finds its Instance. With an external schedule the
    // plug-in's jobs go elsewhere and the jobs queue here stays empty.
    schedule = {this, scheduleWork};
    scheduleFeature = {LV2_WORKER__schedule, external ? external : &schedule};
    mapFeature = {LV2_URID__map, &mapRecord};
    // The options point to the member through this->, not to the parameter of the same name, which
    // is gone once the constructor returns.
    options[0] = {LV2_OPTIONS_INSTANCE, 0, mapUri(LV2_BUF_SIZE__nominalBlockLength),
                  sizeof(int32_t), mapUri(LV2_ATOM__Int), &this->blockLength};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, mapUri(LV2_BUF_SIZE__maxBlockLength),
                  sizeof(int32_t), mapUri(LV2_ATOM__Int), &this->blockLength};
    // A zeroed entry ends the options array.
    options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    optionsFeature = {LV2_OPTIONS__options, options};
    features[0] = &mapFeature;
    features[1] = &scheduleFeature;
    // A length of 0 or less leaves the options out; the null here then ends the list one place
    // early.
    features[2] = blockLength > 0 ? &optionsFeature : nullptr;
    features[3] = nullptr;
    instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!instance) return;
    worker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    // Sized once, before any port is connected: the plug-in keeps pointers to the elements, and a
    // later resize could move them.
    controls.assign(count, 0.0f);
    std::vector<float> defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    sequence.assign(32768, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // By the class's text: the plug-in may come from another world.
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        bool control = false;
        const LilvNodes* classes = lilv_port_get_classes(plugin, port);
        LILV_FOREACH (nodes, it, classes)
            control = control || !std::strcmp(lilv_node_as_uri(lilv_nodes_get(classes, it)),
                                               LV2_CORE__ControlPort);
        if (control) {
            controls[i] = defaults[i];
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
    }
    // Port 0 takes the MIDI sequence; ports 1 and 2 are the audio outputs, which runPrepared()
    // connects for each block.
    lilv_instance_connect_port(instance, 0, sequence.data());
}

Instance::~Instance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

void Instance::activate() { lilv_instance_activate(instance); }

void Instance::setPort(const std::string& symbol, float value) {
    controls[portIndex(symbol)] = value;
}

float Instance::port(const std::string& symbol) const { return controls[portIndex(symbol)]; }

// Loops until the queue is empty, so a job scheduled by a running job is done in the same call.
// Each job is taken off the queue before work() sees it.
void Instance::runJobs() {
    while (!jobs.empty()) {
        std::vector<uint8_t> job = std::move(jobs.front());
        jobs.pop_front();
        worker->work(lilv_instance_get_handle(instance), respond, this,
                     static_cast<uint32_t>(job.size()), job.data());
        ++jobsRun;
    }
}

// LV2 wants work_response() in the same context as run(), so this happens between blocks and never
// during one.
void Instance::deliverResponses() {
    while (!responses.empty()) {
        std::vector<uint8_t> r = std::move(responses.front());
        responses.pop_front();
        worker->work_response(lilv_instance_get_handle(instance),
                              static_cast<uint32_t>(r.size()), r.data());
    }
}

void Instance::settle() {
    runJobs();
    deliverResponses();
}

void Instance::run(const std::vector<Midi>& events, float* left, float* right, uint32_t frames) {
    prepareEvents(events);
    runPrepared(left, right, frames);
}

// The sequence is cleared first, so no event from the block before is played again. Events are
// appended in the order given, and LV2 wants them in time order, so callers pass them sorted by
// frame.
void Instance::prepareEvents(const std::vector<Midi>& events) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
    const uint32_t capacity = static_cast<uint32_t>(sequence.size() * sizeof(uint64_t));
    seq->atom.type = mapUri(LV2_ATOM__Sequence);
    lv2_atom_sequence_clear(seq);
    const LV2_URID midiType = mapUri(LV2_MIDI__MidiEvent);
    for (const Midi& m : events) {
        // An LV2 event's data follows its header directly, so header and bytes sit in one struct
        // and the append can copy both in one go.
        struct {
            LV2_Atom_Event event;
            uint8_t bytes[8];
        } e{};
        e.event.time.frames = m.frame;
        e.event.body.type = midiType;
        e.event.body.size = m.size;
        std::memcpy(e.bytes, m.bytes, m.size);
        if (!lv2_atom_sequence_append_event(seq, capacity, &e.event))
            throw std::runtime_error("MIDI sequence full");
    }
}

// The order fixes when a job's result takes effect: a job scheduled in block 5 runs after block 5,
// and its response arrives just before block 6. With holdJobs set it stays queued past the block.
void Instance::runPrepared(float* left, float* right, uint32_t frames) {
    deliverResponses();
    lilv_instance_connect_port(instance, 1, left);
    lilv_instance_connect_port(instance, 2, right);
    lilv_instance_run(instance, frames);
    if (!holdJobs) runJobs();
}

// Program 2 is read from urn:zel000:organ#program2. The resource is loaded first because a
// bundle's manifest may only refer to the file that holds the preset's data. The caller frees the
// state with lilv_state_free().
LilvState* presetState(int program) {
    LilvNode* uri =
        lilv_new_uri(world(), (std::string(kUri) + "#program" + std::to_string(program)).c_str());
    lilv_world_load_resource(world(), uri);
    LilvState* state = lilv_state_new_from_world(world(), uridMap(), uri);
    lilv_node_free(uri);
    return state;
}

// Port values are fetched through portValue(). The caller owns the returned state.
LilvState* Instance::save() {
    return lilv_state_new_from_instance(plugin, instance, &mapRecord, nullptr, nullptr,
                                        nullptr, nullptr, portValue, this, 0, nullptr);
}

void Instance::restore(const LilvState* state) {
    lilv_state_restore(state, instance, setPortValue, this, 0, nullptr);
}

}  // namespace lv2host
