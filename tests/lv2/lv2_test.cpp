// The LV2 bundle against the VST 2.4 build: the port list read by lilv, the
// same audio for the same events and settings, state and presets.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/param_id.h"
#include "tools/lv2host/lv2_host.h"
#include "tools/host/vst_host.h"

namespace {

using lv2host::Instance;
using lv2host::Midi;

constexpr int kParams = 28;
// Ports 0 to 2 are the MIDI input and the two audio outputs, so parameter i sits at port
// kFirstControl + i, and a port index less kFirstControl is the VST parameter index.
constexpr uint32_t kFirstControl = 3;

// Derives a port symbol from a parameter name: letters and digits go to lower case, a run of other
// characters becomes one underscore, and underscores at either end are dropped. A name like "DB1
// (16')" would give "db1_16": the space adds the underscore, the bracket finds one already there,
// and the one from the closing quote is popped at the end.
std::string portSymbolOf(const std::string& name) {
    std::string s;
    for (char c : name) {
        // The casts to unsigned char matter: isalnum and tolower are undefined for negative
        // values, which a plain char can hold.
        if (std::isalnum(static_cast<unsigned char>(c)))
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
}

// Loads a separate plug-in object that is opened but not resumed, so each test chooses whether
// programs and parameters are set before or after resume(). A block of 0 skips setBlockSize, to
// match an LV2 host that announces no length.
host::Plugin newVst(float rate, int32_t block) {
    host::Plugin p = host::loadPlugin(host::defaultPluginPath());
    p.open();
    p.setSampleRate(rate);
    if (block > 0) p.setBlockSize(block);
    return p;
}

// What the VST 2.4 build displays for host value x, on a fresh object.
std::string displayAt(int32_t index, float x) {
    host::Plugin p = newVst(44100.0f, 512);
    p.setParameter(index, x);
    return p.parameterDisplay(index);
}

// These three parameters have ports that carry an option index 0, 1 or 2 instead of a displayed
// number. scaleOf and the range test both depend on this split.
bool isSelector(int32_t index) {
    const ParamId id = paramIdOf(index);
    return id == ParamId::Percussion || id == ParamId::WaveType || id == ParamId::VelocitySens;
}

// The port value that gives host value 1: the display there, or the last
// option's index for a selector.
float scaleOf(int32_t index) {
    // Cached because each miss loads and opens a whole plug-in object just to read one display.
    static std::map<int32_t, float> known;
    auto it = known.find(index);
    if (it != known.end()) return it->second;
    // A selector's display is the option's label, so its scale is fixed: port value 1 over 2 gives
    // host value 0.5, the middle option. For the others strtof takes the number the display starts
    // with.
    const float scale = isSelector(index) ? 2.0f : std::strtof(displayAt(index, 1.0f).c_str(), nullptr);
    known[index] = scale;
    return scale;
}

// One port setting, due at the block with that number, counted from 0 at the start of a render.
// The value is in port units, so the VST side must divide it by scaleOf first.
struct PortChange {
    int block;
    const char* symbol;
    float value;
};

// Light ports, selectors, wave ports (through the worker), "Age" beyond
// host value 1, and a port set back to where it was.
const std::vector<PortChange> kChanges = {
    {6, "db3_8", 3.0f},        {6, "chorus_freq", 12.5f}, {6, "percussion", 1.0f},
    {12, "wave_type", 1.0f},   {12, "wave_param0", 20.0f}, {12, "hp_filter", 200.0f},
    {18, "volume", 150.0f},    {18, "age", 180.0f},       {18, "velocity_sens", 2.0f},
    {24, "wave_param1", 7.0f}, {24, "chorus_delay", 4.5f}, {24, "tremolo_depth", 37.5f},
    {30, "db3_8", 8.0f},       {30, "lp_filter", 3000.0f}, {30, "on_offset", 12.25f},
};

// The ports whose changes pass through the worker in the LV2 build. renderVst uses this to decide
// on which side of a block a change belongs.
bool isWave(const std::string& symbol) {
    return symbol == "wave_type" || symbol == "wave_param0" || symbol == "wave_param1";
}

// Notes, a chord, controllers (volume, pan, a drawbar, all notes off) at
// frames inside and on the edges of blocks.
std::vector<Midi> scriptFor(int block, uint32_t frames) {
    // Both builds get their events from this function with the same arguments, so a difference in
    // sound can't come from the input. The helper drops an event whose frame lies past the end of
    // a short block, since it could not be placed there.
    std::vector<Midi> m;
    auto at = [&](uint32_t f, uint8_t a, uint8_t b, uint8_t c) {
        if (f < frames) m.push_back({f, {a, b, c}});
    };
    // The script repeats every 16 blocks. The chord of case 7 has no note-offs of its own and is
    // ended by the all-notes-off of case 13, while the notes of cases 9 and 13 are released in
    // case 15, each on its own channel.
    switch (block % 16) {
    case 1: at(0, 0x90, 60, 100); at(37, 0x90, 64, 80); break;
    case 3: at(frames - 1, 0x90, 67, 127); at(frames / 2, 0xB0, 10, 20); break;
    case 5: at(100, 0x80, 60, 0); at(101, 0xB0, 21, 90); break;
    case 7: at(5, 0x90, 48, 60); at(5, 0x90, 55, 61); at(5, 0x90, 72, 62); break;
    case 9: at(200, 0xB0, 7, 90); at(201, 0x91, 84, 127); break;
    case 11: at(3, 0x80, 64, 40); at(50, 0x80, 67, 10); break;
    case 13: at(0, 0xB0, 123, 0); at(1, 0x90, 36, 99); break;
    case 15: at(frames / 3, 0x80, 36, 0); at(frames / 3, 0x81, 84, 0); break;
    default: break;
    }
    // An LV2 event sequence must run in time order, and case 3 adds its last-frame note before the
    // controller in the middle of the block.
    std::sort(m.begin(), m.end(), [](const Midi& a, const Midi& b) { return a.frame < b.frame; });
    return m;
}

// Copies exactly three bytes and drops the size, so it suits only complete three-byte channel
// messages. Odd-sized events must be left out before the call.
std::vector<host::MidiMessage> asVst(const std::vector<Midi>& events) {
    std::vector<host::MidiMessage> out;
    for (const Midi& e : events)
        out.push_back({static_cast<int32_t>(e.frame), {e.bytes[0], e.bytes[1], e.bytes[2]}});
    return out;
}

// Holds the audio of a whole run, both channels being of equal length. Equality compares bits, not
// values, so even 0 against -0 counts as a difference: the two builds must compute the very same
// samples.
struct Render {
    std::vector<float> left, right;
    bool operator==(const Render& o) const {
        return left.size() == o.left.size() &&
               std::memcmp(left.data(), o.left.data(), left.size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), o.right.data(), right.size() * sizeof(float)) == 0;
    }
    // Sum of squares of the left channel, in double so that long renders don't lose small terms.
    // Tests check it because two silent renders would also compare equal.
    double energy() const {
        double e = 0;
        for (float v : left) e += static_cast<double>(v) * v;
        return e;
    }
};

// First differing sample, for the failure message.
std::string firstDifference(const Render& a, const Render& b) {
    // The index counts from the start of the render, so dividing by the block length finds the
    // block: with 512 frames, sample 3100 is frame 28 of block 6.
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return "sample " + std::to_string(i) + ": " + std::to_string(a.left[i]) + " vs " +
                   std::to_string(b.left[i]);
    return "lengths " + std::to_string(a.left.size()) + " vs " + std::to_string(b.left.size());
}

using Changes = std::vector<PortChange>;

// Runs the script from its block 0 on an instance that is already activated. The instance keeps
// its state between calls, so whatever was restored or played before carries into the render.
Render renderLv2(Instance& lv2, int blocks, uint32_t frames, const Changes& changes) {
    Render r;
    r.left.resize(static_cast<size_t>(blocks) * frames);
    r.right.resize(r.left.size());
    for (int b = 0; b < blocks; ++b) {
        // Ports are written before the block runs, as a host does, so run() sees the new values at
        // the start of block b.
        for (const PortChange& c : changes)
            if (c.block == b) lv2.setPort(c.symbol, c.value);
        lv2.run(scriptFor(b, frames), r.left.data() + b * frames, r.right.data() + b * frames,
                frames);
    }
    return r;
}

// The VST 2.4 build given what a host would: light values before the block
// in which the port changes, wave values after it (the worker's place).
Render renderVst(host::Plugin& vst, int blocks, uint32_t frames, const Changes& changes) {
    Render r;
    r.left.resize(static_cast<size_t>(blocks) * frames);
    r.right.resize(r.left.size());
    for (int b = 0; b < blocks; ++b) {
        // The first pass takes only light ports, and the wave ports wait for the pass after
        // process(). With the "wave_type" change at block 12, that block still plays the old wave
        // and block 13 is the first with the new one.
        for (const PortChange& c : changes)
            if (c.block == b && !isWave(c.symbol)) {
                const int32_t i = lv2host::portIndex(c.symbol) - kFirstControl;
                // Turns the port value back into a host value: "percussion" at 1 becomes 1 / 2 =
                // 0.5, and "age" at 180 comes out above 1, which that parameter accepts.
                vst.setParameter(i, c.value / scaleOf(i));
            }
        // Events go in before process(), because their frames are offsets into the block about to
        // be rendered.
        const auto events = asVst(scriptFor(b, frames));
        if (!events.empty()) vst.sendMidi(events);
        vst.process(r.left.data() + b * frames, r.right.data() + b * frames,
                    static_cast<int32_t>(frames));
        for (const PortChange& c : changes)
            if (c.block == b && isWave(c.symbol)) {
                const int32_t i = lv2host::portIndex(c.symbol) - kFirstControl;
                vst.setParameter(i, c.value / scaleOf(i));
            }
    }
    return r;
}

TEST(Lv2Ports, LayoutNamesAndKinds) {
    const LilvPlugin* plugin = lv2host::organPlugin();
    ASSERT_NE(plugin, nullptr) << "bundle not found in " ZEL_LV2_BUNDLE;
    LilvWorld* w = lv2host::world();
    EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
                 LV2_CORE__InstrumentPlugin);
    // lilv hands over ownership of this node, so it is freed here; the class URI above belongs to
    // the world and must not be.
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "zel000 Organ");
    lilv_node_free(name);
    // Fatal on failure, because the loops below look ports up by index and would otherwise get
    // null pointers.
    ASSERT_GE(lilv_plugin_get_num_ports(plugin), kFirstControl + kParams);

    LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
    LilvNode* output = lilv_new_uri(w, LV2_CORE__OutputPort);
    LilvNode* atomPort = lilv_new_uri(w, LV2_ATOM__AtomPort);
    LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
    LilvNode* midiEvent = lilv_new_uri(w, LV2_MIDI__MidiEvent);
    const LilvPort* midi = lilv_plugin_get_port_by_index(plugin, 0);
    EXPECT_TRUE(lilv_port_is_a(plugin, midi, input) && lilv_port_is_a(plugin, midi, atomPort));
    EXPECT_TRUE(lilv_port_supports_event(plugin, midi, midiEvent));
    EXPECT_EQ(lv2host::portSymbolAt(0), "midi_in");
    for (uint32_t i : {1u, 2u}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, output) && lilv_port_is_a(plugin, port, audio));
    }
    EXPECT_EQ(lv2host::portSymbolAt(1), "out_l");
    EXPECT_EQ(lv2host::portSymbolAt(2), "out_r");

    // Names are read from the VST build itself instead of a table here, so a renamed parameter has
    // to be renamed in the bundle too.
    host::Plugin vst = newVst(44100.0f, 512);
    for (int32_t i = 0; i < kParams; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, kFirstControl + i);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, input) && lilv_port_is_a(plugin, port, control));
        LilvNode* portName = lilv_port_get_name(plugin, port);
        EXPECT_EQ(lilv_node_as_string(portName), vst.parameterName(i));
        lilv_node_free(portName);
        EXPECT_EQ(lv2host::portSymbolAt(kFirstControl + i), portSymbolOf(vst.parameterName(i)));
    }
    for (LilvNode* n : {input, output, atomPort, audio, control, midiEvent}) lilv_node_free(n);
    // Two symbols are pinned as literals as well, independent of portSymbolOf. LV2 presets and
    // saved states refer to ports by symbol, so a change in the naming rule would break them.
    EXPECT_EQ(lv2host::portSymbolAt(kFirstControl + 0), "db1_16");
    EXPECT_EQ(lv2host::portSymbolAt(kFirstControl + 18), "chorus_freq");
}

// Ranges are the VST 2.4 build's displays at host values 0 and 1 ("Age"
// reaches 2); defaults are its values right after construction.
TEST(Lv2Ports, RangesDefaultsUnitsAndOptions) {
    const LilvPlugin* plugin = lv2host::organPlugin();
    ASSERT_NE(plugin, nullptr);
    LilvWorld* w = lv2host::world();
    const uint32_t n = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(n), maxs(n), defs(n);
    // Fills the arrays by port index, with NaN where a port states no value. NaN equals nothing,
    // so a missing range or default fails the comparisons below.
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
    LilvNode* integer = lilv_new_uri(w, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri(w, LV2_CORE__enumeration);
    LilvNode* unit = lilv_new_uri(w, LV2_UNITS__unit);
    // No parameter is set on this object, so getParameter keeps returning construction defaults;
    // displayAt works on objects of its own.
    host::Plugin fresh = newVst(44100.0f, 512);
    for (int32_t i = 0; i < kParams; ++i) {
        SCOPED_TRACE(fresh.parameterName(i));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, kFirstControl + i);
        const float x0 = fresh.getParameter(i);
        EXPECT_EQ(defs[kFirstControl + i], x0 * scaleOf(i));
        // Checks both directions: the integer property must be present when the display at host
        // value 1 has no decimal point or the port is a selector, and absent otherwise.
        EXPECT_TRUE(lilv_port_has_property(plugin, port, integer) ==
                    (isSelector(i) || displayAt(i, 1.0f).find('.') == std::string::npos));
        if (isSelector(i)) {
            EXPECT_TRUE(lilv_port_has_property(plugin, port, enumeration));
            EXPECT_EQ(mins[kFirstControl + i], 0.0f);
            EXPECT_EQ(maxs[kFirstControl + i], 2.0f);
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
            ASSERT_EQ(lilv_scale_points_size(points), 3u);
            LILV_FOREACH (scale_points, it, points) {
                const LilvScalePoint* p = lilv_scale_points_get(points, it);
                // Options 0, 1 and 2 stand for host values 0, 0.5 and 1, and each label must be
                // the text the VST build shows there.
                const float k = lilv_node_as_float(lilv_scale_point_get_value(p));
                EXPECT_EQ(lilv_node_as_string(lilv_scale_point_get_label(p)),
                          displayAt(i, k * 0.5f));
            }
            lilv_scale_points_free(points);
        } else {
            EXPECT_FALSE(lilv_port_has_property(plugin, port, enumeration));
            EXPECT_EQ(mins[kFirstControl + i], std::strtof(displayAt(i, 0.0f).c_str(), nullptr));
            const float largest = i == paramIndex(ParamId::Age) ? 2.0f : 1.0f;
            EXPECT_EQ(maxs[kFirstControl + i],
                      std::strtof(displayAt(i, largest).c_str(), nullptr));
        }
        const std::string label = fresh.parameterLabel(i);
        LilvNodes* units = lilv_port_get_value(plugin, port, unit);
        // A label outside these three leaves the expected URI empty, and the port must then
        // declare no unit at all.
        const std::string expected = label == "[%]"  ? LV2_UNITS__pc
                                     : label == "[ms]" ? LV2_UNITS__ms
                                     : label == "[Hz]" ? LV2_UNITS__hz
                                                       : "";
        if (expected.empty()) {
            EXPECT_EQ(lilv_nodes_size(units), 0u);
        } else {
            ASSERT_EQ(lilv_nodes_size(units), 1u);
            EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(units)), expected);
        }
        lilv_nodes_free(units);
    }
    EXPECT_EQ(maxs[kFirstControl + 25], 200.0f);  // "Age": "Sample2" puts it at 200
    for (LilvNode* node : {integer, enumeration, unit}) lilv_node_free(node);
}

// One host setup: the announced block length and the frames really run per call are separate, so
// that a host which announces nothing can be tested with 700-frame runs.
struct RateCase {
    float rate;
    int32_t block;  // 0: the host gives no block length
    uint32_t runFrames;
};

class Lv2Sound : public ::testing::TestWithParam<RateCase> {};

TEST_P(Lv2Sound, EqualsTheVstBuildSampleForSample) {
    const RateCase c = GetParam();
    // About one and a half seconds of audio, rounded down to whole blocks: 1.5 * 44100 / 512 gives
    // 129, and 1.5 * 48000 / 700 gives 102. Each case must stay well above 30, the block of the
    // last entry in kChanges.
    const int blocks = static_cast<int>(1.5f * c.rate / c.runFrames);
    Instance lv2(c.rate, c.block);
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    host::Plugin vst = newVst(c.rate, c.block);
    ASSERT_TRUE(vst);
    vst.resume();
    const Render a = renderLv2(lv2, blocks, c.runFrames, kChanges);
    const Render b = renderVst(vst, blocks, c.runFrames, kChanges);
    EXPECT_GT(a.energy(), 1.0);
    // Fails if a light port is routed through the worker, or if one wave change is scheduled
    // twice.
    EXPECT_EQ(lv2.jobsRun, 3u);  // the three wave changes, and only they
    EXPECT_TRUE(a == b) << firstDifference(a, b);
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2Sound,
                         ::testing::Values(RateCase{44100.0f, 512, 512},
                                           RateCase{48000.0f, 256, 256},
                                           RateCase{96000.0f, 1024, 1024},
                                           RateCase{48000.0f, 0, 700}));

// A change that differs from the VST build's would show: the same script
// without one port change is heard as a different render.
TEST(Lv2Sound, APortChangeIsHeard) {
    // Both instances get the same notes, and the change at block 4 is the only difference between
    // them. This shows that the bitwise comparison really notices a port.
    Instance with(48000.0, 512), without(48000.0, 512);
    with.activate();
    without.activate();
    const Changes one = {{4, "db1_16", 2.0f}};
    EXPECT_FALSE(renderLv2(with, 40, 512, one) == renderLv2(without, 40, 512, {}));
}

// More events in one block than the wrapper hands over at once, and events
// the VST 2.4 build never sees (system messages, odd sizes): the same audio
// as the VST 2.4 build given the playable events in one list.
TEST(Lv2Sound, CrowdedAndOddEventsInOneBlock) {
    constexpr uint32_t kFrames = 1024;
    std::vector<Midi> all, playable;
    for (uint32_t k = 0; k < 700; ++k) {
        // 37 and 1024 share no factor, so the 700 playable events land on 700 different frames,
        // out of order: k = 28 gives 1036 % 1024 = 12. No two of them tie, so their order after
        // sorting is fixed.
        const uint32_t frame = (k * 37) % kFrames;
        const uint8_t note = static_cast<uint8_t>(36 + (k * 7) % 79);
        const Midi m{frame, {static_cast<uint8_t>(k % 3 ? 0x90 : 0x80), note, 90, 0}};
        playable.push_back(m);
        all.push_back(m);
        // Happens for 14 values of k, adding 42 events that only the LV2 side receives, for 742 in
        // its block. The last field is the event's size in bytes.
        if (k % 50 == 0) {
            all.push_back({frame, {0xF8, 0, 0, 0}, 1});         // clock
            all.push_back({frame, {0xF0, 0x7E, 0x7F, 0xF7}, 4});  // system exclusive
            all.push_back({frame, {0xB0, 7, 100, 0}, 4});       // too long for a message
        }
    }
    auto byFrame = [](const Midi& a, const Midi& b) { return a.frame < b.frame; };
    // Stable, so the odd events stay right behind the playable one whose frame they share, in the
    // order they were added.
    std::stable_sort(all.begin(), all.end(), byFrame);
    std::stable_sort(playable.begin(), playable.end(), byFrame);

    // Both sides are given 256 as their block length, while each call below asks for 1024 frames.
    Instance lv2(48000.0, 256);
    lv2.activate();
    host::Plugin vst = newVst(48000.0f, 256);
    vst.resume();
    Render a, b;
    a.left.resize(kFrames * 8);
    a.right.resize(kFrames * 8);
    b.left.resize(kFrames * 8);
    b.right.resize(kFrames * 8);
    for (uint32_t block = 0; block < 8; ++block) {
        const std::vector<Midi> none;
        // All events fall in block 2. The blocks before it must match in their idle state, and the
        // five after it compare what rings on.
        lv2.run(block == 2 ? all : none, a.left.data() + block * kFrames,
                a.right.data() + block * kFrames, kFrames);
        if (block == 2) vst.sendMidi(asVst(playable));
        vst.process(b.left.data() + block * kFrames, b.right.data() + block * kFrames, kFrames);
    }
    EXPECT_GT(a.energy(), 1.0);
    EXPECT_TRUE(a == b) << firstDifference(a, b);
}

using lv2host::presetState;

class Lv2Presets : public ::testing::TestWithParam<int> {};

TEST_P(Lv2Presets, EachPresetEqualsItsProgram) {
    const int program = GetParam();
    LilvState* preset = presetState(program);
    ASSERT_NE(preset, nullptr);
    host::Plugin vst = newVst(48000.0f, 512);
    // lilv returns null for a state without a label. The substitute text makes that a readable
    // mismatch instead of a string built from a null pointer.
    const char* label = lilv_state_get_label(preset);
    EXPECT_EQ(label ? label : "(none)", vst.programNameIndexed(program));

    Instance lv2(48000.0, 512);
    // The preset is restored before activation and the program set before resume(), so both sides
    // start up with the sound already chosen.
    lv2.restore(preset);
    lv2.activate();
    vst.setProgram(program);
    vst.resume();
    const Render a = renderLv2(lv2, 120, 512, {});
    const Render b = renderVst(vst, 120, 512, {});
    EXPECT_GT(a.energy(), 1.0);
    EXPECT_TRUE(a == b) << firstDifference(a, b);
    lilv_state_free(preset);
}

INSTANTIATE_TEST_SUITE_P(Programs, Lv2Presets, ::testing::Values(0, 1, 2, 3));

// Presets differ from one another, so a preset that loaded nothing would show.
TEST(Lv2Presets, ProgramsSoundDifferent) {
    Instance a(48000.0, 512), b(48000.0, 512);
    LilvState* p1 = presetState(1);
    LilvState* p3 = presetState(3);
    a.restore(p1);
    b.restore(p3);
    a.activate();
    b.activate();
    EXPECT_FALSE(renderLv2(a, 60, 512, {}) == renderLv2(b, 60, 512, {}));
    lilv_state_free(p1);
    lilv_state_free(p3);
}

// A session's state: a program, ports set since it (a wave port among them,
// one set back to the program's value), saved through Turtle text.
const Changes kSessionChanges = {
    {0, "db1_16", 5.0f},       {0, "hp_filter", 250.0f}, {0, "wave_param1", 7.0f},
    {0, "chorus_delay", 4.5f}, {2, "age", 120.0f},
};

// Builds the session on a temporary instance and returns a state parsed back from text, which
// doesn't depend on that instance. The caller must free it.
LilvState* sessionState(int program) {
    Instance a(48000.0, 512);
    LilvState* preset = presetState(program);
    a.restore(preset);
    lilv_state_free(preset);
    a.activate();
    // Read before any change is rendered, while the port still holds the program's value. The
    // change added for block 4 then undoes the 4.5 set at block 0.
    const float programDelay = a.port("chorus_delay");
    Changes changes = kSessionChanges;
    changes.push_back({4, "chorus_delay", programDelay});
    // Six blocks, 0 to 5, so the change due at block 4 is reached and one more block follows it.
    renderLv2(a, 6, 512, changes);
    // The wave_param1 change goes through the worker, so its job is finished before the state is
    // saved.
    a.settle();
    LilvState* saved = a.save();
    LilvWorld* w = lv2host::world();
    char* text = lilv_state_to_string(w, lv2host::uridMap(), lv2host::uridUnmap(), saved,
                                      "urn:zel000:organ#session", nullptr);
    lilv_state_free(saved);
    LilvState* back = lilv_state_new_from_string(w, lv2host::uridMap(), text);
    lilv_free(text);
    return back;
}

// The VST 2.4 build given the same program and settings, in port order.
void applySession(host::Plugin& vst, int program, float programDelay) {
    // The program comes first because it sets the parameters as a whole and would overwrite the
    // single settings made after it.
    vst.setProgram(program);
    // Keeps only the final value of each parameter, in index order. "chorus_delay" is written
    // twice, and the program's own value replaces the 4.5.
    std::map<int32_t, float> last;
    Changes changes = kSessionChanges;
    changes.push_back({4, "chorus_delay", programDelay});
    for (const PortChange& c : changes) last[lv2host::portIndex(c.symbol) - kFirstControl] = c.value;
    for (const auto& [i, v] : last) vst.setParameter(i, v / scaleOf(i));
}

class Lv2State : public ::testing::TestWithParam<bool> {};

TEST_P(Lv2State, RestoresTheExactSound) {
    const bool afterActivation = GetParam();
    const int program = 2;
    LilvState* state = sessionState(program);
    ASSERT_NE(state, nullptr);

    Instance b(48000.0, 512);
    host::Plugin vst = newVst(48000.0f, 512);
    float programDelay;
    {
        // A throwaway instance reads the program's delay, so that b receives nothing but the saved
        // state and can't owe a correct sound to the preset.
        Instance probe(48000.0, 512);
        LilvState* preset = presetState(program);
        probe.restore(preset);
        lilv_state_free(preset);
        programDelay = probe.port("chorus_delay");
    }
    std::vector<float> l(512), r(512);
    // When restoring into a running instance, both sides first play one empty block, which keeps
    // their histories the same length. Its output is discarded.
    if (afterActivation) {
        b.activate();
        b.run({}, l.data(), r.data(), 512);
        vst.resume();
        vst.process(l.data(), r.data(), 512);
    }
    b.restore(state);
    applySession(vst, program, programDelay);
    if (!afterActivation) {
        b.activate();
        vst.resume();
    }
    const Render x = renderLv2(b, 100, 512, {});
    const Render y = renderVst(vst, 100, 512, {});
    // Checks that restoring also updates what the plug-in regards as the last seen port values;
    // otherwise the first run() would take the restored wave ports for changes and schedule jobs.
    EXPECT_EQ(b.jobsRun, 0u);  // restored values were not sent again
    EXPECT_GT(x.energy(), 1.0);
    EXPECT_TRUE(x == y) << firstDifference(x, y);
    lilv_state_free(state);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterActivation, Lv2State, ::testing::Bool());

// A wave change still on a slow worker when a preset is restored must not
// land after it.
TEST(Lv2State, AChangeSentBeforeARestoreIsDropped) {
    const int program = 1;
    LilvState* preset = presetState(program);
    ASSERT_NE(preset, nullptr);
    Instance lv2(48000.0, 512);
    lv2.activate();
    lv2.holdJobs = true;
    Instance probe(48000.0, 512);
    probe.restore(preset);
    // Picks an option other than the preset's, so that the old job would be audible if it took
    // effect after the restore.
    const float other = probe.port("wave_type") == 2.0f ? 1.0f : 2.0f;
    lv2.setPort("wave_type", other);
    std::vector<float> l(512), r(512);
    lv2.run({}, l.data(), r.data(), 512);
    // Confirms that the change was scheduled and is still waiting; without a pending job the rest
    // of the test would prove nothing.
    ASSERT_EQ(lv2.jobs.size(), 1u);
    lv2.restore(preset);
    // Only now does the held job run, after the restore. jobsRun must reach 1, which shows that
    // the job was executed and its result dropped, not that it never ran.
    lv2.holdJobs = false;
    lv2.settle();
    EXPECT_EQ(lv2.jobsRun, 1u);

    host::Plugin vst = newVst(48000.0f, 512);
    vst.resume();
    // Matches the one empty block the LV2 instance played before its restore, so the program
    // change falls at the same point on both sides.
    vst.process(l.data(), r.data(), 512);
    vst.setProgram(program);
    const Render a = renderLv2(lv2, 100, 512, {});
    const Render b = renderVst(vst, 100, 512, {});
    EXPECT_TRUE(a == b) << firstDifference(a, b);
    lilv_state_free(preset);
}

// setting.txt beside the bundle's binary is read as the VST 2.4 build reads
// the one beside its module: copies of both with the same file sound the
// same, and not as the build tree's bundle without one.
TEST(Lv2Settings, TheFileBesideTheBinary) {
    namespace fs = std::filesystem;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zel-lv2-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path bundle = root / "zelOrgan.lv2", vstFolder = root / "vst";
    fs::create_directories(bundle);
    fs::create_directories(vstFolder);
    for (const char* f : {"manifest.ttl", "zelOrgan.ttl", "zelOrgan.so"})
        fs::copy_file(fs::path(ZEL_LV2_BUNDLE) / f, bundle / f);
    // A copy at another path is loaded as a module of its own, so it looks for the settings in its
    // own folder even if the build tree's module is already loaded.
    fs::copy_file(host::defaultPluginPath(), vstFolder / "zelOrgan.so");
    // Written before either copy is loaded. The stream closes at the end of each pass, so the text
    // is on disk by then.
    for (const fs::path& folder : {bundle, vstFolder}) {
        std::ofstream settings(folder / "setting.txt");
        settings << "[KEY_OFS],0,7,0,12,19,24,28,31,36\n[TONE],0,0,65.5,1000\n";
    }

    // Declared before the instance that uses its plug-in, so it is destroyed after it.
    lv2host::BundleWorld copied(bundle.string());
    ASSERT_NE(copied.plugin, nullptr);
    Instance withFile(48000.0, 512, nullptr, copied.plugin), without(48000.0, 512);
    ASSERT_TRUE(withFile.ok());
    withFile.activate();
    without.activate();
    // newVst would load the default path, so its steps are repeated here for the copied module.
    host::Plugin vst = host::loadPlugin((vstFolder / "zelOrgan.so").string());
    ASSERT_TRUE(vst) << vst.error;
    vst.open();
    vst.setSampleRate(48000.0f);
    vst.setBlockSize(512);
    vst.resume();
    const Render a = renderLv2(withFile, 80, 512, kChanges);
    const Render b = renderVst(vst, 80, 512, kChanges);
    const Render c = renderLv2(without, 80, 512, kChanges);
    EXPECT_TRUE(a == b) << firstDifference(a, b);
    // Without this, the test would also pass if both builds ignored the file.
    EXPECT_FALSE(a == c);
    // The copied modules are still loaded here; on Linux, removing a mapped file leaves the
    // mapping usable until it is unloaded.
    fs::remove_all(root);
}

}  // namespace
