// A small LV2 host on lilv for the tests and the benchmark: loads the
// bundle from the build tree by URI, maps URIs, runs the worker between blocks (so that a wave
// change lands at a known block), builds MIDI sequences and saves and
// restores state.
#pragma once

#include <lilv/lilv.h>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace lv2host {

struct Midi {
    uint32_t frame;
    uint8_t bytes[4];
    uint32_t size = 3;  // up to 4: odd sizes test the plug-in's filter
};

// One world per program: the build tree's bundle and Debian's LV2 extension documents.
LilvWorld* world();
const LilvPlugin* organPlugin();
// The plug-in of a bundle copied elsewhere, in a world of its own; the
// world must outlive the instances made from it.
struct BundleWorld {
    explicit BundleWorld(const std::string& bundleFolder);
    ~BundleWorld();
    BundleWorld(const BundleWorld&) = delete;
    BundleWorld& operator=(const BundleWorld&) = delete;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};
LV2_URID_Map* uridMap();
LV2_URID_Unmap* uridUnmap();
LV2_URID mapUri(const char* uri);

struct Instance {
    // With a schedule of the caller's, its worker is the caller's too.
    // A plug-in from another world (BundleWorld) may be given.
    Instance(double rate, int32_t blockLength, LV2_Worker_Schedule* external = nullptr,
             const LilvPlugin* from = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return instance != nullptr; }
    void activate();
    void setPort(const std::string& symbol, float value);
    float port(const std::string& symbol) const;
    // One block: worker responses first, then run(), then the worker's jobs.
    void run(const std::vector<Midi>& events, float* left, float* right, uint32_t frames);
    // The same in two steps, so that a measurement can take run() alone.
    void prepareEvents(const std::vector<Midi>& events);
    void runPrepared(float* left, float* right, uint32_t frames);
    // Every job the plug-in scheduled, and their responses delivered now.
    void settle();

    LilvState* save();
    void restore(const LilvState* state);

    LilvInstance* instance = nullptr;
    std::vector<float> controls;  // by port index; audio and MIDI entries unused
    std::vector<uint64_t> sequence;  // 8-byte aligned atom sequence
    const LV2_Worker_Interface* worker = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::deque<std::vector<uint8_t>> jobs, responses;
    uint32_t jobsRun = 0;
    bool holdJobs = false;  // set: jobs wait for settle() (a slow worker)

private:
    void runJobs();
    void deliverResponses();
    LV2_Worker_Schedule schedule{};
    LV2_Feature scheduleFeature{}, mapFeature{}, optionsFeature{};
    int32_t blockLength;
    LV2_Options_Option options[3] = {};
    const LV2_Feature* features[4] = {};
};

// The bundle's preset for a program, its data read as a host reads it.
LilvState* presetState(int program);

uint32_t portIndex(const std::string& symbol);
std::string portSymbolAt(uint32_t index);

}  // namespace lv2host
