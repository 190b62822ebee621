// The cost of the rotary effect beside an installed LV2 rotary measured as a
// peer: one second at 48000 Hz in 256-frame blocks, after a second of
// warm-up, with both rotors at fast.
//
//   zel_rotary_perf ours fast|drive   our module (drive 0, or drive 50 %)
//   zel_rotary_perf lv2 fast|drive    our LV2 bundle from the build tree, the same
//   zel_rotary_perf peer fast         the LV2 peer (its fast/fast motor setting)
//
// Under callgrind (run with --instr-atstart=no --collect-atstart=no) only the
// processing calls of the measured second are counted; natively it prints
// the wall time per second of audio too.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects/rotary/rotary_params.h"
#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"

#if defined(ZEL_HAVE_LILV)
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#endif

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

// Measures what a rotary effect costs by sending one generated signal through one of three
// backends. main picks the backend, which loads its plug-in, sets the rotors to fast and hands
// measure() a function that processes a single block. measure() owns the buffers, the clock and
// the callgrind switches, so the backends differ only in their setup and that function. The result
// is one printed line, and a backend that cannot start returns a non-zero exit code instead.
constexpr int32_t kBlock = 256;
constexpr int32_t kRate = 48000;
constexpr char kPeerUri[] = "http://gareus.org/oss/lv2/b_whirl#simple";

// An organ-like input: a chord of a few partials.
void fillInput(std::vector<float>& x, int64_t start) {
    for (size_t i = 0; i < x.size(); ++i) {
        // Time comes from the absolute sample number, so the sines continue without a jump between
        // blocks: the block that starts at 256 begins at 256 / 48000 s, about 5.3 ms.
        const double t = static_cast<double>(start + static_cast<int64_t>(i)) / kRate;
        double v = 0.0;
        // Six partials of 0.05 can add up to 0.3 at most, well below full scale.
        for (const double f : {220.0, 440.0, 660.0, 1320.0, 2640.0, 5280.0})
            v += 0.05 * std::sin(2.0 * 3.141592653589793 * f * t);
        x[i] = static_cast<float>(v);
    }
}

// Runs warm-up and measured seconds through process(inL, inR, left, right, n).
int measure(const std::function<void(float*, float*, float*, float*, int32_t)>& process) {
    std::vector<float> in(kBlock), inCopy(kBlock), left(kBlock), right(kBlock);
    double wall = 0.0;
    // Set by any non-zero output sample, warm-up included, so the printed line shows when a
    // plug-in gave nothing but silence.
    bool sounded = false;
    for (int second = 0; second < 2; ++second) {
        // Instrumentation is switched on once, after the warm-up, and stays on. Collection is
        // toggled around each call instead, which keeps fillInput() and the output check out of
        // the count.
        if (second == 1) CALLGRIND_START_INSTRUMENTATION;
        for (int64_t done = 0; done < kRate; done += kBlock) {
            fillInput(in, second * kRate + done);
            // Left and right get the same signal in separate buffers. Both are refilled for every
            // block, so a plug-in that writes to its input cannot affect the next one.
            inCopy = in;
            // The clock starts after the input is made, so wall does not include the sines.
            const auto start = std::chrono::steady_clock::now();
            if (second == 1) CALLGRIND_TOGGLE_COLLECT;
            process(in.data(), inCopy.data(), left.data(), right.data(), kBlock);
            if (second == 1) CALLGRIND_TOGGLE_COLLECT;
            if (second == 1)
                wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (int32_t i = 0; i < kBlock; ++i)
                if (left[i] != 0.0f || right[i] != 0.0f) sounded = true;
        }
    }
    std::printf("frames %d sounded %d wall %.6f\n", kRate, sounded ? 1 : 0, wall);
    return 0;
}

int ours(bool drive) {
    // Set before the load, so that the answer is in place if the plug-in asks for it while it is
    // being created.
    host::setVersionAnswer(2400);
    host::Plugin plugin = host::loadPlugin(host::siblingPluginPath("zelRotary"));
    if (!plugin) {
        std::fprintf(stderr, "zel_rotary_perf: %s\n", plugin.error.c_str());
        return 1;
    }
    plugin.open();
    // Rate and block size go in before resume(), because a VST 2 plug-in may prepare its
    // processing there and needs both by then.
    plugin.setSampleRate(kRate);
    plugin.setBlockSize(kBlock);
    plugin.setParameter(kRotarySpeed, 0.5f);
    // VST parameters run from 0 to 1, so 0.5 is the 50 % that ourLv2() writes to its port as 50.
    plugin.setParameter(kRotaryDrive, drive ? 0.5f : 0.0f);
    plugin.resume();
    return measure([&](float* inL, float* inR, float* l, float* r, int32_t n) {
        plugin.processEffect(inL, inR, l, r, n);
    });
}

#if defined(ZEL_HAVE_LILV)
// The peer is an installed plug-in, so the whole LV2 path is loaded to find it. Returning 2 means
// it is not installed, 1 that it would not instantiate.
int peer() {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kPeerUri);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!p) {
        std::fprintf(stderr, "zel_rotary_perf: the peer %s is not installed\n", kPeerUri);
        return 2;
    }
    LilvInstance* instance = lilv_plugin_instantiate(p, kRate, nullptr);
    if (!instance) return 1;
    const uint32_t ports = lilv_plugin_get_num_ports(p);
    std::vector<float> mins(ports), maxs(ports), defs(ports);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    std::vector<float> controls(ports, 0.0f);
    std::vector<const LilvPort*> audioIns, audioOuts;
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        if (lilv_port_is_a(p, port, audio)) {
            (lilv_port_is_a(p, port, input) ? audioIns : audioOuts).push_back(port);
            continue;
        }
        // lilv reports NaN for a port without a default; 0 takes its place so that no NaN reaches
        // the plug-in.
        controls[i] = std::isnan(defs[i]) ? 0.0f : defs[i];
        const LilvNode* symbol = lilv_port_get_symbol(p, port);
        // The top of this port's range is the fast/fast motor setting.
        if (std::strcmp(lilv_node_as_string(symbol), "rt_speed") == 0) controls[i] = maxs[i];
        lilv_instance_connect_port(instance, i, &controls[i]);
    }
    lilv_instance_activate(instance);
    // Audio ports are told apart by class, not by symbol. Each audio input gets the left buffer,
    // which loses nothing as both channels carry the same signal; the first output gets l and a
    // later one r.
    const int result = measure([&](float* inL, float*, float* l, float* r, int32_t n) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            if (!lilv_port_is_a(p, port, audio)) continue;
            if (lilv_port_is_a(p, port, input)) {
                lilv_instance_connect_port(instance, i, inL);
            } else {
                lilv_instance_connect_port(instance, i, k++ == 0 ? l : r);
            }
        }
        lilv_instance_run(instance, static_cast<uint32_t>(n));
    });
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(uri);
    lilv_world_free(world);
    return result;
}
// Our LV2 bundle from the build tree: the rotors at fast through the speed
// port, drive 0 or 50 %, as in ours().
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    // The handle is the list that ourLv2() owns, so ids belong to that one run. They start at 1,
    // as LV2 keeps 0 for "no URID". No pointer to the text is handed out, so a vector that moves
    // its strings as it grows will do.
    auto* uris = static_cast<std::vector<std::string>*>(handle);
    for (size_t i = 0; i < uris->size(); ++i)
        if ((*uris)[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris->emplace_back(uri);
    return static_cast<LV2_URID>(uris->size());
}

// Loads only the build tree's bundle, so an installed copy with the same URI cannot be measured in
// its place. A failed load returns 1; 2 is for a build without the bundle.
int ourLv2(bool drive) {
#if defined(ZEL_ROTARY_LV2_BUNDLE)
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, ZEL_ROTARY_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, "urn:zel000:rotary");
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!p) {
        std::fprintf(stderr, "zel_rotary_perf: no LV2 bundle at %s\n", ZEL_ROTARY_LV2_BUNDLE);
        return 1;
    }
    // The list, the map and the feature records stay on this stack frame until after
    // lilv_instance_free(), since a plug-in may keep the map and call it for as long as it lives.
    std::vector<std::string> uris;
    LV2_URID_Map map{&uris, mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(p, kRate, features);
    if (!instance) return 1;
    const uint32_t ports = lilv_plugin_get_num_ports(p);
    std::vector<float> controls(ports, 0.0f);
    // Fills in the defaults first; speed and drive are then overwritten below, and the other
    // controls keep theirs.
    lilv_plugin_get_port_ranges_float(p, nullptr, nullptr, controls.data());
    // An empty MIDI sequence.
    std::vector<uint64_t> sequence(8, 0);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
    seq->atom.type = map.map(map.handle, LV2_ATOM__Sequence);
    // An atom's size leaves out its own header but counts the sequence body's, so an empty
    // sequence has size 8, not 0.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    auto portOf = [&](const char* symbol) {
        LilvNode* s = lilv_new_string(world, symbol);
        const uint32_t index = lilv_port_get_index(p, lilv_plugin_get_port_by_symbol(p, s));
        lilv_node_free(s);
        return index;
    };
    controls[portOf("speed")] = 1.0f;  // fast
    controls[portOf("drive")] = drive ? 50.0f : 0.0f;
    // Counts on the ports from speed to the last one being controls. The MIDI and audio ports are
    // connected by symbol instead.
    for (uint32_t i = portOf("speed"); i < ports; ++i)
        lilv_instance_connect_port(instance, i, &controls[i]);
    lilv_instance_connect_port(instance, portOf("midi_in"), seq);
    // Looked up once before measuring, so that no symbol search falls inside the timed calls.
    const uint32_t inL = portOf("in_l"), inR = portOf("in_r"), outL = portOf("out_l"),
                   outR = portOf("out_r");
    lilv_instance_activate(instance);
    // The buffers arrive only with the call, so the audio ports are connected in each block before
    // run().
    const int result = measure([&](float* l0, float* r0, float* l, float* r, int32_t n) {
        lilv_instance_connect_port(instance, inL, l0);
        lilv_instance_connect_port(instance, inR, r0);
        lilv_instance_connect_port(instance, outL, l);
        lilv_instance_connect_port(instance, outR, r);
        lilv_instance_run(instance, static_cast<uint32_t>(n));
    });
    // The instance goes before the world, which owns the plug-in data it was made from.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(uri);
    lilv_node_free(bundle);
    lilv_world_free(world);
    return result;
#else
    (void)drive;
    std::fprintf(stderr, "zel_rotary_perf: built without the LV2 bundle\n");
    return 2;
#endif
}
#else
// Without lilv these two functions keep main unchanged: lv2 and peer report the reason and return
// 2, while ours still measures.
int ourLv2(bool) {
    std::fprintf(stderr, "zel_rotary_perf: built without lilv\n");
    return 2;
}

int peer() {
    std::fprintf(stderr, "zel_rotary_perf: built without lilv\n");
    return 2;
}
#endif

const char* kHelp =
    "usage: zel_rotary_perf ours fast|drive | lv2 fast|drive | peer fast\n"
    "\n"
    "Processes one second at 48000 Hz in 256-frame blocks, after a second of\n"
    "warm-up, with both rotors at fast: our rotary module built beside this\n"
    "tool (drive 0, or drive 50 %), the same through our LV2 bundle in the\n"
    "build tree (lv2), or the installed LV2 rotary b_whirl as a\n"
    "peer. Under callgrind (--instr-atstart=no --collect-atstart=no) only the\n"
    "processing calls of the measured second are counted. Prints the frames\n"
    "measured, whether the output sounded and the wall time.\n"
    "\n"
    "exit codes:\n"
    "  0  measured\n"
    "  1  bad command line, or the module failed to load\n"
    "  2  the peer is not installed (or this build has no lilv or no LV2 bundle)\n";

}  // namespace

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_rotary_perf", kHelp)) return 0;
    // With no second argument what becomes "fast", which leaves the drive at 0; only "drive" turns
    // it on.
    const std::string who = argc > 1 ? argv[1] : "", what = argc > 2 ? argv[2] : "fast";
    if (who == "ours") return ours(what == "drive");
    if (who == "lv2") return ourLv2(what == "drive");
    if (who == "peer") return peer();
    std::fputs(kHelp, stderr);
    return 1;
}
