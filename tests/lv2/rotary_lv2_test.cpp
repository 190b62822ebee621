// The rotary effect's LV2 bundle against its VST 2.4 build: the port list as
// lilv reads it, and the same samples for the same input, port changes and
// MIDI speed changes.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"
#include "tools/lv2host/lv2_host.h"

namespace {

constexpr uint32_t kParams = 16;
// Ports 0 to 4 are MIDI in, two audio inputs and two audio outputs, so parameter i is port 5 + i
// and the last one is port 20.
constexpr uint32_t kFirstControl = 5;
constexpr const char* kRotaryUri = "urn:zel000:rotary";

// Built at the first call and kept for the whole run, so the plugin and port pointers taken from
// it stay valid in every test. It isn't freed.
LilvWorld* rotaryWorld() {
    static LilvWorld* w = [] {
        LilvWorld* created = lilv_world_new();
        // Must come before the load, which reads it: the search is then held to this one
        // directory, and plugins installed elsewhere can't take part.
        setenv("LV2_PATH", "/usr/lib/lv2", 1);
        lilv_world_load_all(created);
        LilvNode* bundle =
            lilv_new_file_uri(created, nullptr, ZEL_ROTARY_LV2_BUNDLE "/");
        // Loaded by hand because the bundle under test is in the build's own directory. LV2 bundle
        // URIs end in a slash, hence the one added to the path.
        lilv_world_load_bundle(created, bundle);
        lilv_node_free(bundle);
        return created;
    }();
    return w;
}

// Null when the bundle didn't load. The plugin belongs to the world, so only the URI node is freed
// here.
const LilvPlugin* rotaryPlugin() {
    LilvNode* uri = lilv_new_uri(rotaryWorld(), kRotaryUri);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(rotaryWorld()), uri);
    lilv_node_free(uri);
    return p;
}

host::Plugin newVst(float rate, int32_t block) {
    // Set before the plugin is loaded, so the answer is in place if it asks for the host's version
    // while starting up.
    host::setVersionAnswer(2400);
    host::Plugin p = host::loadPlugin(host::siblingPluginPath("zelRotary"));
    // A failed load is handed back as it is, for the caller to test and to report its error text.
    if (!p) return p;
    p.open();
    p.setSampleRate(rate);
    p.setBlockSize(block);
    return p;
}

// Loads a new plugin for each call, so trying out a value can't disturb the instance a test is
// comparing or rendering with.
std::string vstDisplayAt(int32_t index, float x) {
    host::Plugin p = newVst(44100.0f, 512);
    p.setParameter(index, x);
    return p.parameterDisplay(index);
}

// The port value that gives host value 1: the display there, or the last
// option's index for the speed switch.
float scaleOf(int32_t index) {
    // The speed switch has options 0, 1 and 2, so host value 1 is port value 2. For the others
    // strtof() reads the number at the start of the display: if that were 100, a port value of 50
    // would be host value 0.5.
    return index == 0 ? 2.0f : std::strtof(vstDisplayAt(index, 1.0f).c_str(), nullptr);
}

// An LV2 instance with the memory its ports point to. The plugin keeps addresses into controls and
// sequence, so neither vector may be resized after the constructor and the object must stay where
// it was made. Callers check instance, set controls, activate, then call run() for each block; the
// destructor deactivates and frees.
struct Lv2Rotary {
    Lv2Rotary(double rate) {
        mapFeature = {LV2_URID__map, lv2host::uridMap()};
        // The second entry stays null from its initialiser and ends the list.
        features[0] = &mapFeature;
        instance = lilv_plugin_instantiate(rotaryPlugin(), rate, features);
        if (!instance) return;
        // Sized before the ports are connected, because growing the vector later would move the
        // floats the plugin reads.
        controls.resize(kParams);
        std::vector<float> defaults(kFirstControl + kParams);
        // Only the defaults are wanted, so minimum and maximum are passed as null. The array is
        // indexed by port and not by parameter.
        lilv_plugin_get_port_ranges_float(rotaryPlugin(), nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < kParams; ++i) {
            controls[i] = defaults[kFirstControl + i];
            lilv_instance_connect_port(instance, kFirstControl + i, &controls[i]);
        }
        // 4096 words of 8 bytes, or 32768 bytes. The 64-bit element type gives the alignment that
        // LV2 atoms need.
        sequence.assign(4096, 0);
        lilv_instance_connect_port(instance, 0, sequence.data());
    }
    ~Lv2Rotary() {
        if (!instance) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }

    // Builds the block's MIDI sequence from nothing, connects the audio buffers and runs. Events
    // must come in rising frame order, as they are appended in the order given. Input and output
    // may be the same memory, which the in-place test uses.
    void run(const std::vector<lv2host::Midi>& events, float* inL, float* inR, float* outL,
             float* outR, uint32_t frames) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
        seq->atom.type = lv2host::mapUri(LV2_ATOM__Sequence);
        // Empties the last block's events. Without it they would be played again and the sequence
        // would go on growing.
        lv2_atom_sequence_clear(seq);
        for (const lv2host::Midi& m : events) {
            // The message bytes must follow the event header directly in memory, as the append
            // copies header and body in one piece. The array holds messages of up to 8 bytes.
            struct {
                LV2_Atom_Event event;
                uint8_t bytes[8];
            } e{};
            e.event.time.frames = m.frame;
            e.event.body.type = lv2host::mapUri(LV2_MIDI__MidiEvent);
            e.event.body.size = m.size;
            std::memcpy(e.bytes, m.bytes, m.size);
            // The capacity is given in bytes, hence the factor of 8. Should the sequence be full,
            // the event is left out.
            lv2_atom_sequence_append_event(seq, sequence.size() * sizeof(uint64_t), &e.event);
        }
        // Connected again for each block because the callers' buffers can change between calls.
        lilv_instance_connect_port(instance, 1, inL);
        lilv_instance_connect_port(instance, 2, inR);
        lilv_instance_connect_port(instance, 3, outL);
        lilv_instance_connect_port(instance, 4, outR);
        lilv_instance_run(instance, frames);
    }

    LilvInstance* instance = nullptr;
    LV2_Feature mapFeature{};
    const LV2_Feature* features[2] = {};
    std::vector<float> controls;
    std::vector<uint64_t> sequence;
};

bool hasClass(const LilvPort* port, const char* uri) {
    // A port has several classes, such as input and audio, so the whole set is searched. It
    // belongs to the port and isn't freed here.
    const LilvNodes* classes = lilv_port_get_classes(rotaryPlugin(), port);
    LILV_FOREACH (nodes, it, classes)
        if (!std::strcmp(lilv_node_as_uri(lilv_nodes_get(classes, it)), uri)) return true;
    return false;
}

bool hasProperty(const LilvPort* port, const char* uri) {
    LilvNode* node = lilv_new_uri(rotaryWorld(), uri);
    const bool has = lilv_port_has_property(rotaryPlugin(), port, node);
    lilv_node_free(node);
    return has;
}

std::string unitOf(const LilvPort* port) {
    LilvNode* predicate = lilv_new_uri(rotaryWorld(), LV2_UNITS__unit);
    // No unit at all gives an empty string. The text is copied before the nodes that own it are
    // freed.
    LilvNodes* units = lilv_port_get_value(rotaryPlugin(), port, predicate);
    std::string unit = units ? lilv_node_as_uri(lilv_nodes_get_first(units)) : "";
    lilv_nodes_free(units);
    lilv_node_free(predicate);
    return unit;
}

TEST(RotaryLv2Ports, IdentityAndAudioPorts) {
    const LilvPlugin* plugin = rotaryPlugin();
    // The lilv calls below need a real plugin, so a missing bundle has to end the test here.
    ASSERT_NE(plugin, nullptr) << "bundle not found in " ZEL_ROTARY_LV2_BUNDLE;
    EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
                 LV2_CORE__ModulatorPlugin);
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "zel000 Rotary");
    lilv_node_free(name);
    // 5 fixed ports and 16 controls make 21.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kFirstControl + kParams);
    LilvNode* hardRt = lilv_new_uri(rotaryWorld(), LV2_CORE__hardRTCapable);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, hardRt));
    lilv_node_free(hardRt);

    struct Expected {
        const char* symbol;
        const char* direction;
        const char* kind;
    };
    // Listed by port index. Lv2Rotary connects its buffers by these same numbers, so a port that
    // changed place would send audio to the wrong buffer.
    const Expected expected[kFirstControl] = {
        {"midi_in", LV2_CORE__InputPort, LV2_ATOM__AtomPort},
        {"in_l", LV2_CORE__InputPort, LV2_CORE__AudioPort},
        {"in_r", LV2_CORE__InputPort, LV2_CORE__AudioPort},
        {"out_l", LV2_CORE__OutputPort, LV2_CORE__AudioPort},
        {"out_r", LV2_CORE__OutputPort, LV2_CORE__AudioPort},
    };
    for (uint32_t i = 0; i < kFirstControl; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), expected[i].symbol);
        EXPECT_TRUE(hasClass(port, expected[i].direction)) << i;
        EXPECT_TRUE(hasClass(port, expected[i].kind)) << i;
    }
    LilvNode* midi = lilv_new_uri(rotaryWorld(), LV2_MIDI__MidiEvent);
    EXPECT_TRUE(lilv_port_supports_event(plugin, lilv_plugin_get_port_by_index(plugin, 0), midi));
    lilv_node_free(midi);
}

// Names, ranges, defaults and units against what the VST 2.4 build names and
// displays; the speed switch as an enumeration of its option texts.
TEST(RotaryLv2Ports, ControlsFollowTheVstParameters) {
    const LilvPlugin* plugin = rotaryPlugin();
    ASSERT_NE(plugin, nullptr);
    host::Plugin fresh = newVst(44100.0f, 512);
    ASSERT_TRUE(fresh) << fresh.error;
    // All three arrays cover the 21 ports, so parameter i is read at kFirstControl + i.
    std::vector<float> minimum(kFirstControl + kParams), maximum(minimum.size()),
        initial(minimum.size());
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), initial.data());
    for (uint32_t i = 0; i < kParams; ++i) {
        // Adds the parameter's name to any failure inside the loop.
        SCOPED_TRACE(fresh.parameterName(i));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, kFirstControl + i);
        EXPECT_TRUE(hasClass(port, LV2_CORE__ControlPort));
        EXPECT_TRUE(hasClass(port, LV2_CORE__InputPort));
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(lilv_node_as_string(name), fresh.parameterName(i));
        lilv_node_free(name);

        const float scale = scaleOf(i);
        // Compared with a few rounding steps of slack, because the product may not be an exact
        // float. The division that follows is held to exact equality, as renderVst() turns port
        // values into host values in that way.
        EXPECT_FLOAT_EQ(initial[kFirstControl + i], fresh.getParameter(i) * scale);
        // The default is the VST 2.4 default host value, exactly.
        EXPECT_EQ(initial[kFirstControl + i] / scale, fresh.getParameter(i));

        if (i == 0) {
            EXPECT_TRUE(hasProperty(port, LV2_CORE__enumeration));
            EXPECT_TRUE(hasProperty(port, LV2_CORE__integer));
            EXPECT_EQ(minimum[kFirstControl], 0.0f);
            EXPECT_EQ(maximum[kFirstControl], 2.0f);
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(lilv_scale_points_size(points), 3u);
            LILV_FOREACH (scale_points, it, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, it);
                // The options 0, 1 and 2 are the host values 0, 0.5 and 1, whose displayed texts
                // must be the labels.
                const float k = lilv_node_as_float(lilv_scale_point_get_value(point));
                EXPECT_EQ(lilv_node_as_string(lilv_scale_point_get_label(point)),
                          vstDisplayAt(0, k / 2.0f));
            }
            lilv_scale_points_free(points);
            // The switch displays words, so the numeric range and unit checks below don't apply to
            // it.
            continue;
        }
        // The ends of the range are the numbers that the VST build displays at host values 0 and
        // 1.
        EXPECT_EQ(minimum[kFirstControl + i], std::strtof(vstDisplayAt(i, 0.0f).c_str(), nullptr));
        EXPECT_EQ(maximum[kFirstControl + i], std::strtof(vstDisplayAt(i, 1.0f).c_str(), nullptr));
        const std::string label = fresh.parameterLabel(i);
        // A label other than the three named here is expected to be degrees, and a different unit
        // on the port would fail the check.
        const std::string unit = label == "[Hz]"  ? LV2_UNITS__hz
                                 : label == "[%]" ? LV2_UNITS__pc
                                 : label == "[s]" ? LV2_UNITS__s
                                                  : LV2_UNITS__degree;
        EXPECT_EQ(unitOf(port), unit);
        // A parameter whose top value is displayed without a decimal point must be declared an
        // integer port.
        const bool whole = vstDisplayAt(i, 1.0f).find('.') == std::string::npos;
        EXPECT_EQ(hasProperty(port, LV2_CORE__integer), whole);
    }
}

// Takes effect before the given block is rendered. renderLv2() writes the value to the port as it
// stands, while renderVst() divides it by scaleOf(): a speed of 1 becomes host value 0.5.
struct PortChange {
    int block;
    uint32_t param;
    float value;  // in port units
};

// Dividing by a finite scale leaves NaN as NaN and infinity as infinity, so both builds are given
// the same absurd value.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Every parameter moves, the speed switch both ways, and absurd values.
const std::vector<PortChange> kChanges = {
    {4, 0, 1.0f},     {4, 13, 60.0f},    {4, 9, 1200.0f},  {10, 12, 90.0f},  {10, 10, 150.0f},
    {16, 2, 9.0f},    {16, 5, 0.05f},    {16, 11, 40.0f},  {22, 0, 2.0f},    {22, 8, 0.5f},
    {28, 1, 1.5f},    {28, 14, 70.0f},   {28, 15, 120.0f}, {34, 0, 0.0f},    {34, 3, 1.1f},
    {34, 4, 4.0f},    {40, 6, 1.0f},     {40, 7, 2.0f},    {46, 13, kNaN},   {46, 9, -500.0f},
    {52, 15, kInf},   {52, 12, 1e9f},    {58, 15, 100.0f}, {58, 13, 0.0f},   {64, 0, 1.0f},
};

// Modulation wheel, sustain and sostenuto presses on several channels, on
// block edges and inside blocks; a note and a two-byte message pass by.
std::vector<lv2host::Midi> midiFor(int block, uint32_t frames) {
    std::vector<lv2host::Midi> m;
    // Drops an event that would fall past the end of the block, so the fixed frame numbers hold
    // for short blocks too.
    auto at = [&](uint32_t f, uint8_t a, uint8_t b, uint8_t c) {
        if (f < frames) m.push_back({f, {a, b, c}});
    };
    // Each block with MIDI has b % 6 == 1 and is therefore 100 frames long: block 13 has its event
    // at frame 50, block 31 at frames 2 and 33. They come three blocks after a port change, so the
    // two kinds of change alternate up to block 49.
    switch (block) {
    case 7: at(0, 0xB0, 1, 100); break;                         // fast
    case 13: at(frames / 2, 0xB3, 1, 10); break;                // slow
    case 19: at(1, 0xB0, 64, 127); at(frames - 1, 0xB0, 64, 0); break;  // toggle: fast
    case 25: at(30, 0xB5, 66, 127); at(31, 0x90, 60, 100); break;       // stop
    case 31: at(2, 0xB5, 66, 0); at(frames / 3, 0xB0, 66, 100); break;  // still stopped: a press toggles
    case 37: at(frames / 4, 0xB0, 66, 127); break;              // released before: a press leaves stop
    // The program change is pushed directly because it has to state its size of 2, which at()
    // doesn't set.
    case 43: at(0, 0xB2, 64, 100); m.push_back({5, {0xC0, 3, 0}, 2}); break;
    case 49: at(frames - 1, 0xBF, 1, 64); break;
    default: break;
    }
    return m;
}

// The VST message here has three data bytes, so a two-byte one gets a zero as its third.
std::vector<host::MidiMessage> asVst(const std::vector<lv2host::Midi>& events) {
    std::vector<host::MidiMessage> out;
    for (const lv2host::Midi& e : events)
        out.push_back({static_cast<int32_t>(e.frame),
                       {e.bytes[0], e.bytes[1], e.size > 2 ? e.bytes[2] : uint8_t{0}}});
    return out;
}

// A sine in the drum band on the left, one in the horn band plus noise on
// the right, starting loud.
void inputFor(size_t at, uint32_t frames, float rate, float* left, float* right) {
    // The noise is seeded from the position alone, so both renders get the same input at the same
    // place without sharing any state. Unsigned arithmetic wraps round, which the generator relies
    // on.
    uint32_t seed = static_cast<uint32_t>(at) * 2654435761u + 1u;
    for (uint32_t i = 0; i < frames; ++i) {
        // Time counts from the start of the render, so the sines run on smoothly across blocks of
        // different lengths.
        const double t = static_cast<double>(at + i) / rate;
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits give 0 to 16777215, which a float holds exactly; divided by 8388608
        // and less 1, that is -1 up to just under 1.
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        left[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 300.0 * t));
        right[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 3000.0 * t)) + 0.1f * noise;
    }
}

struct Render {
    std::vector<float> left, right;
};

uint32_t blockAt(int b) {
    // Uneven lengths, down to a single sample, bring out state that wrongly depends on the block
    // size. One round is 1266 samples, so 72 blocks make 12 rounds or 15192 samples. A length
    // above 512 would exceed the block size that renderVst() sets.
    static const uint32_t lengths[] = {256, 100, 512, 1, 333, 64};
    return lengths[b % 6];
}

constexpr int kBlocks = 72;

// Must go step by step with renderVst(): the same block lengths, changes, input and MIDI in the
// same order, or the comparison would report a difference that isn't the plugin's. Without an
// instance it returns an empty render.
Render renderLv2(float rate) {
    Render r;
    Lv2Rotary lv2(rate);
    EXPECT_NE(lv2.instance, nullptr);
    if (!lv2.instance) return r;
    lilv_instance_activate(lv2.instance);
    size_t at = 0;
    for (int b = 0; b < kBlocks; ++b) {
        const uint32_t n = blockAt(b);
        // Ports are written between runs, so a change holds from the first sample of its block.
        for (const PortChange& c : kChanges)
            if (c.block == b) lv2.controls[c.param] = c.value;
        std::vector<float> inL(n), inR(n), outL(n), outR(n);
        inputFor(at, n, rate, inL.data(), inR.data());
        lv2.run(midiFor(b, n), inL.data(), inR.data(), outL.data(), outR.data(), n);
        r.left.insert(r.left.end(), outL.begin(), outL.end());
        r.right.insert(r.right.end(), outR.begin(), outR.end());
        at += n;
    }
    return r;
}

Render renderVst(float rate) {
    Render r;
    host::Plugin vst = newVst(rate, 512);
    EXPECT_TRUE(vst) << vst.error;
    if (!vst) return r;
    float scales[kParams];
    // Worked out once before the loop, since scaleOf() loads a plugin for each parameter but the
    // first.
    for (uint32_t i = 0; i < kParams; ++i) scales[i] = scaleOf(static_cast<int32_t>(i));
    // The VST counterpart of activating the LV2 instance, done after rate and block size are set.
    vst.resume();
    size_t at = 0;
    for (int b = 0; b < kBlocks; ++b) {
        const uint32_t n = blockAt(b);
        for (const PortChange& c : kChanges)
            if (c.block == b) vst.setParameter(static_cast<int32_t>(c.param), c.value / scales[c.param]);
        std::vector<float> inL(n), inR(n), outL(n), outR(n);
        inputFor(at, n, rate, inL.data(), inR.data());
        const auto events = asVst(midiFor(b, n));
        // Events are sent ahead of the process call they belong to, with frames counted from the
        // start of that block.
        if (!events.empty()) vst.sendMidi(events);
        vst.processEffect(inL.data(), inR.data(), outL.data(), outR.data(), static_cast<int32_t>(n));
        r.left.insert(r.left.end(), outL.begin(), outL.end());
        r.right.insert(r.right.end(), outR.begin(), outR.end());
        at += n;
    }
    return r;
}

// Gives the first sample where either channel differs, npos when there is none, or the shorter
// length when one render just ends early. Bits are compared and not values: equal NaNs count as
// the same, while 0.0 and -0.0 count as different. Each render's right channel must be as long as
// its left.
size_t firstDifference(const Render& a, const Render& b) {
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)))
            return i;
    return a.left.size() == b.left.size() ? std::string::npos : std::min(a.left.size(), b.left.size());
}

// The sample rate is the parameter, so each rate renders both builds afresh.
class RotaryLv2Audio : public testing::TestWithParam<float> {};

TEST_P(RotaryLv2Audio, EqualsTheVstBuildSampleForSample) {
    const float rate = GetParam();
    const Render lv2 = renderLv2(rate);
    const Render vst = renderVst(rate);
    // Two empty renders would compare as equal, so the LV2 one must hold samples.
    ASSERT_FALSE(lv2.left.empty());
    const size_t at = firstDifference(lv2, vst);
    EXPECT_EQ(at, std::string::npos)
        << "first difference at sample " << at << ": " << lv2.left[at] << " vs " << vst.left[at];
    // Not silence: the comparison means something.
    double energy = 0;
    for (float v : lv2.right) energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, RotaryLv2Audio, testing::Values(44100.0f, 48000.0f, 96000.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             // Test names may not contain a dot, so the rate is written as a whole
                             // number, such as 44100.
                             return std::to_string(static_cast<int>(info.param));
                         });

// Hosts may hand run() the same buffer for input and output.
TEST(RotaryLv2Buffers, InPlaceEqualsSeparateBuffers) {
    constexpr float kRate = 48000.0f;
    constexpr uint32_t kBlock = 300;
    Lv2Rotary apart(kRate), inPlace(kRate);
    ASSERT_NE(apart.instance, nullptr);
    ASSERT_NE(inPlace.instance, nullptr);
    // Set alike on both instances before they are activated, so that the buffers are the one thing
    // that differs.
    apart.controls[0] = inPlace.controls[0] = 1.0f;     // fast
    apart.controls[13] = inPlace.controls[13] = 40.0f;  // drive
    lilv_instance_activate(apart.instance);
    lilv_instance_activate(inPlace.instance);
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    size_t at = 0;
    for (int b = 0; b < 50; ++b) {
        // Needed in every block, because the in-place run leaves its output in these buffers.
        inputFor(at, kBlock, kRate, inL.data(), inR.data());
        // Has to run first: the call after it overwrites the input that both instances must read.
        apart.run({}, inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
        inPlace.run({}, inL.data(), inR.data(), inL.data(), inR.data(), kBlock);
        // By now inL holds the output of the in-place run, so this compares the two outputs.
        ASSERT_EQ(inL, outL) << "block " << b;
        ASSERT_EQ(inR, outR) << "block " << b;
        at += kBlock;
    }
}

// MIDI's speed holds while the speed port stays; the port moving wins: the
// wheel's fast at frame 0 sounds as the port's fast from the start.
TEST(RotaryLv2Speed, MidiChoiceHoldsUntilThePortMoves) {
    constexpr float kRate = 48000.0f;
    // A tenth of a second for each block, so 40 blocks are 4 seconds and the port moves after 2,
    // which leaves the rotor time to change speed.
    constexpr uint32_t kBlock = 4800;
    struct Plan {
        bool wheel;        // CC 1 = 127 at frame 0 of the first block
        float portFirst;   // the speed port from the first block
        float portLater;   // and from block 20
    };
    // A new instance for each plan, so no speed or rotor position carries over from the one
    // before. It returns the right channel of the whole run.
    auto play = [&](Plan plan) {
        Lv2Rotary lv2(kRate);
        EXPECT_NE(lv2.instance, nullptr);
        lilv_instance_activate(lv2.instance);
        std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), all;
        size_t at = 0;
        for (int b = 0; b < 40; ++b) {
            // Written for every block, even when unchanged, so this also shows that rewriting the
            // same value doesn't count as a move and leaves the wheel's choice standing.
            lv2.controls[0] = b < 20 ? plan.portFirst : plan.portLater;
            inputFor(at, kBlock, kRate, inL.data(), inR.data());
            std::vector<lv2host::Midi> midi;
            if (plan.wheel && b == 0) midi.push_back({0, {0xB0, 1, 127}});
            lv2.run(midi, inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
            all.insert(all.end(), outR.begin(), outR.end());
            at += kBlock;
        }
        return all;
    };
    const std::vector<float> slow = play({false, 0.0f, 0.0f});
    const std::vector<float> wheelFast = play({true, 0.0f, 0.0f});
    // Shows that the wheel is heard at all. If MIDI were ignored, the comparisons in which the
    // port itself asks for fast could still pass.
    EXPECT_NE(wheelFast, slow);
    EXPECT_EQ(wheelFast, play({false, 1.0f, 1.0f}));
    // Stopped by the port after the wheel's fast, as after the port's fast.
    EXPECT_EQ(play({true, 0.0f, 2.0f}), play({false, 1.0f, 2.0f}));
    // Back to slow by the port: it had to move away from slow first.
    EXPECT_EQ(play({true, 1.0f, 0.0f}), play({false, 1.0f, 0.0f}));
}

}  // namespace
