// Renders MIDI files through the built plug-in binary with the renderer's
// host loop and checks the audio: notes start at their sample positions,
// the host block size changes nothing, the tail ends once the sound has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/param_id.h"
#include "tests/render/render_test_data.h"
#include "tools/host/vst_host.h"
#include "tools/render/midi_file.h"
#include "tools/render/midi_schedule.h"
#include "tools/render/playable_notes.h"
#include "tools/render/progress_text.h"
#include "tools/render/render.h"

namespace {

struct Rendered {
    std::vector<float> left, right;
    render::RenderLevels levels;
    int64_t musicEnd = 0;
};

// One fresh plug-in per render, started in host order.
void renderFile(const std::string& name, const render::RenderSettings& settings,
                const std::vector<std::string>& parameters, Rendered& out) {
    midi::MidiFile file;
    midi::MidiResult read = midi::readMidiFile(renderDataPath(name), file);
    ASSERT_EQ(read.status, midi::MidiStatus::ok) << read.message;
    midi::Schedule schedule;
    midi::scheduleMidi(file, settings.sampleRate, schedule);
    out.musicEnd = schedule.endFrame;

    host::setVersionAnswer(2400);
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    ASSERT_TRUE(plugin) << plugin.error;
    render::RenderSettings s = settings;
    for (const std::string& text : parameters) {
        render::ParameterValue p{};
        std::string error;
        ASSERT_EQ(render::parseParameter(plugin, text, p, error), render::ParameterParse::ok)
            << error;
        s.parameters.push_back(p);
    }
    render::startPlugin(plugin, s);
    bool ok = render::renderPiece(
        plugin, schedule, s,
        [&](const float* const* channel, int frames) {
            out.left.insert(out.left.end(), channel[0], channel[0] + frames);
            out.right.insert(out.right.end(), channel[1], channel[1] + frames);
            return true;
        },
        nullptr, out.levels);
    plugin.suspend();
    ASSERT_TRUE(ok);
    ASSERT_EQ(static_cast<int64_t>(out.left.size()), out.levels.frames);
}

float magnitudeAt(const Rendered& r, size_t i) {
    return std::max(std::fabs(r.left[i]), std::fabs(r.right[i]));
}

// --- onsets -------------------------------------------------------------

// Worked out by hand from the CSV source: 480 ticks a quarter, 120 bpm to
// tick 1920 (2 s), then 60 bpm; the tempo lives in track 1, the notes in
// tracks 2 and 3. Note-ons at ticks 480, 1440, 2400, 3000 and 3600.
const double kOnsetSeconds[] = {0.5, 1.5, 3.0, 4.25, 5.5};

// The organ's key contacts close a little after the note-on and the sound
// rises from there; anything later than this is a misplaced note.
constexpr double kAttackSeconds = 0.003;
constexpr float kAudible = 1e-5f;  // -100 dBFS, the level the tail calls silence

class Onsets : public ::testing::TestWithParam<int> {};

TEST_P(Onsets, NotesSoundAtTheirSamplePositions) {
    const int rate = GetParam();
    render::RenderSettings s;
    s.sampleRate = rate;
    s.blockSize = 512;
    Rendered r;
    // A dry sound, so one note's echo does not run into the next.
    renderFile("two_tracks_tempo.mid", s, {"Reverb level=0"}, r);
    ASSERT_GT(r.levels.peak, 0.01f) << "the plug-in renders silence";
    for (double seconds : kOnsetSeconds) {
        const int64_t note = static_cast<int64_t>(seconds * rate);
        const int64_t from = note - rate / 5;  // 200 ms before the note-on
        ASSERT_LT(note + rate / 10, static_cast<int64_t>(r.left.size()));
        int64_t onset = -1;
        for (int64_t i = from; i < note + rate / 10; ++i) {
            if (magnitudeAt(r, static_cast<size_t>(i)) >= kAudible) {
                onset = i;
                break;
            }
        }
        SCOPED_TRACE(std::to_string(rate) + " Hz, note at " + std::to_string(seconds) + " s");
        ASSERT_GE(onset, 0) << "no sound within 100 ms of the note-on";
        EXPECT_GE(onset, note) << "sound " << note - onset << " frames before the note-on";
        EXPECT_LE(onset, note + static_cast<int64_t>(kAttackSeconds * rate))
            << "sound starts " << onset - note << " frames after the note-on";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Onsets, ::testing::Values(44100, 48000, 88200, 96000));

// --- block sizes --------------------------------------------------------

struct BlockCase {
    const char* file;
    int rate;
    std::vector<int> blocks;  // the first is the reference
};

class BlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSizes, AudioIsBitIdenticalWhateverTheHostBlock) {
    const BlockCase c = GetParam();
    std::vector<Rendered> renders;
    const std::vector<int>& blocks = c.blocks;
    for (int block : blocks) {
        render::RenderSettings s;
        s.sampleRate = c.rate;
        s.blockSize = block;
        renders.emplace_back();
        renderFile(c.file, s, {}, renders.back());
        if (HasFatalFailure()) return;
    }
    ASSERT_GT(renders[0].levels.peak, 0.01f) << "the plug-in renders silence";
    for (size_t k = 1; k < renders.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(blocks[k]) + " against " +
                     std::to_string(blocks[0]));
        ASSERT_EQ(renders[k].left.size(), renders[0].left.size());
        size_t bytes = renders[0].left.size() * sizeof(float);
        size_t firstDiff = renders[0].left.size();
        for (size_t i = 0; i < renders[0].left.size(); ++i) {
            if (std::memcmp(&renders[k].left[i], &renders[0].left[i], sizeof(float)) != 0 ||
                std::memcmp(&renders[k].right[i], &renders[0].right[i], sizeof(float)) != 0) {
                firstDiff = i;
                break;
            }
        }
        EXPECT_EQ(firstDiff, renders[0].left.size())
            << "first difference at frame " << firstDiff << " of " << bytes / sizeof(float);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlockSizes,
    ::testing::Values(BlockCase{"demo.mid", 44100, {64, 512, 4096}},
                      // Odd sizes, down to one frame a block.
                      BlockCase{"two_tracks_tempo.mid", 44100, {64, 4096, 1000, 1}},
                      BlockCase{"two_tracks_tempo.mid", 96000, {64, 512, 4096, 333}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name + "_" + std::to_string(info.param.rate);
    });

// --- the tail -----------------------------------------------------------

// The file ends 0.5 s after the sound has died away below -100 dBFS: the
// last half second is quiet and the frame before it is not.
TEST(Tail, EndsHalfASecondAfterTheSoundDies) {
    render::RenderSettings s;
    Rendered r;
    renderFile("single_track.mid", s, {}, r);
    ASSERT_GT(r.levels.peak, 0.01f) << "the plug-in renders silence";
    const int64_t n = static_cast<int64_t>(r.left.size());
    const int64_t quiet = static_cast<int64_t>(s.silenceSeconds * s.sampleRate);
    ASSERT_GE(n, r.musicEnd);
    ASSERT_LT(n, r.musicEnd + static_cast<int64_t>(s.maxTailSeconds * s.sampleRate));
    for (int64_t i = n - quiet; i < n; ++i)
        ASSERT_LT(magnitudeAt(r, static_cast<size_t>(i)), s.silenceLevel) << i;
    if (n - quiet - 1 >= r.musicEnd) {
        EXPECT_GE(magnitudeAt(r, static_cast<size_t>(n - quiet - 1)), s.silenceLevel);
    }
}

// A tail limit shorter than the decay cuts the file at exactly that length.
TEST(Tail, NeverLongerThanTheLimit) {
    render::RenderSettings s;
    s.maxTailSeconds = 0.01;
    s.silenceSeconds = 5.0;  // never reached within the limit
    Rendered r;
    renderFile("single_track.mid", s, {}, r);
    EXPECT_EQ(static_cast<int64_t>(r.left.size()), r.musicEnd + 441);
}

// --- parameters by name or index -----------------------------------------

// The names are the plug-in's own, as effGetParamName reports them.
TEST(Parameters, FoundByReportedNameOrIndex) {
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    ASSERT_TRUE(plugin) << plugin.error;
    struct Case {
        const char* text;
        render::ParameterParse result;
        int32_t index;
        float value;
    };
    const Case cases[] = {
        {"Volume=0.5", render::ParameterParse::ok, 26, 0.5f},
        {"22=0.75", render::ParameterParse::ok, 22, 0.75f},
        {" reverb LEVEL =0", render::ParameterParse::ok, 23, 0.0f},
        {"DB1: 16'=1", render::ParameterParse::ok, 0, 1.0f},
        {"DB9: 1'=0.25", render::ParameterParse::ok, 8, 0.25f},
        {"Chorus ratio=0.125", render::ParameterParse::ok, 27, 0.125f},
        {"28=0.5", render::ParameterParse::unknown, -1, 0},
        {"Loudness=0.5", render::ParameterParse::unknown, -1, 0},
        {"Volume=1.5 dB", render::ParameterParse::malformed, -1, 0},
        {"Volume=half", render::ParameterParse::malformed, -1, 0},
        {"Volume", render::ParameterParse::malformed, -1, 0},
        {"=0.5", render::ParameterParse::malformed, -1, 0},
    };
    for (const Case& c : cases) {
        render::ParameterValue p{-1, -1.0f};
        std::string error;
        render::ParameterParse r = render::parseParameter(plugin, c.text, p, error);
        EXPECT_EQ(r, c.result) << c.text << ": " << error;
        if (c.result == render::ParameterParse::ok) {
            EXPECT_EQ(p.index, c.index) << c.text;
            EXPECT_EQ(p.value, c.value) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
        if (c.result == render::ParameterParse::unknown) {
            // The message lists what the plug-in has.
            EXPECT_NE(error.find("26 \"Volume\""), std::string::npos) << error;
        }
    }
}

// Values as the plug-in shows them become the host value that shows them;
// the plug-in's display of the chosen value is handed back.
TEST(Parameters, ShownValuesWithTheirUnits) {
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    ASSERT_TRUE(plugin) << plugin.error;
    struct Case {
        const char* text;
        render::ParameterParse result;
        int32_t index;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        {"Volume=130%", render::ParameterParse::ok, 26, 130.0f / 300.0f, "130 %"},
        {"Volume=130 %", render::ParameterParse::ok, 26, 130.0f / 300.0f, "130 %"},
        {"Volume=300", render::ParameterParse::ok, 26, 1.0f, "300 %"},
        {"Volume=0.5", render::ParameterParse::ok, 26, 0.5f, "150 %"},
        {"HP filter=200Hz", render::ParameterParse::ok, 16, 0.2f, "200 Hz"},
        {"HP filter=10 hz", render::ParameterParse::ok, 16, 0.01f, "10 Hz"},
        {"DB3: 8'=8", render::ParameterParse::ok, 2, 1.0f, "8"},
        {"DB3: 8'=4", render::ParameterParse::ok, 2, 0.5f, "4"},
        {"DB9: 1'=2", render::ParameterParse::ok, 8, 0.25f, "2"},
        {"ON offset=12.5ms", render::ParameterParse::ok, 15, 0.3125f, "12.50 ms"},
        {"Tremolo freq.=6Hz", render::ParameterParse::ok, 21, 0.2f, "6.00 Hz"},
        {"Wave param0=25", render::ParameterParse::ok, 12, 0.5f, "25"},
        {"Percussion=3rd", render::ParameterParse::ok, 9, 1.0f, "3rd"},
        {"Percussion=off", render::ParameterParse::ok, 9, 0.0f, "OFF"},
        {"Wave type=Saw", render::ParameterParse::ok, 11, 0.5f, "Saw"},
        {"Velocity sens=Linear", render::ParameterParse::ok, 14, 0.5f, "Linear"},
        {"Volume=301%", render::ParameterParse::malformed, -1, 0, ""},
        {"HP filter=9Hz", render::ParameterParse::malformed, -1, 0, ""},
        {"Volume=130Hz", render::ParameterParse::malformed, -1, 0, ""},
        {"DB3: 8'=9", render::ParameterParse::malformed, -1, 0, ""},
        {"DB3: 8'=8%", render::ParameterParse::malformed, -1, 0, ""},
        {"Percussion=4th", render::ParameterParse::malformed, -1, 0, ""},
        {"Volume=-5%", render::ParameterParse::malformed, -1, 0, ""},
    };
    for (const Case& c : cases) {
        render::ParameterValue p{-1, -1.0f};
        std::string error, shown;
        render::ParameterParse r = render::parseParameter(plugin, c.text, p, error, &shown);
        EXPECT_EQ(r, c.result) << c.text << ": " << error;
        if (c.result != render::ParameterParse::ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(p.index, c.index) << c.text;
        EXPECT_NEAR(p.value, c.value, 1e-6f) << c.text;
        EXPECT_EQ(shown, c.shown) << c.text;
        // The plug-in, set to the value chosen, shows what was asked for.
        plugin.setParameter(p.index, p.value);
        plugin.getParameter(p.index);
        std::string display = plugin.parameterDisplay(p.index);
        EXPECT_EQ(shown.substr(0, shown.find(' ')), display.substr(display.find_first_not_of(' ')))
            << c.text;
    }
}

// Only note-ons with a velocity, inside the keyboard, count as playable.
TEST(PlayableNotes, CountedInsideAndOutsideTheKeyboard) {
    auto message = [](uint8_t status, uint8_t note, uint8_t velocity) {
        return midi::TimedMessage{0, 3, {status, note, velocity}};
    };
    struct Case {
        std::vector<midi::TimedMessage> messages;
        int64_t playable, outside;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{message(0xB0, 20, 127), message(0xC0, 1, 0)}, 0, 0},
        {{message(0x90, 36, 1), message(0x9F, 114, 127)}, 2, 0},
        {{message(0x90, 35, 100), message(0x90, 115, 100)}, 0, 2},
        {{message(0x90, 60, 0), message(0x80, 60, 64)}, 0, 0},
        {{message(0x90, 60, 100), message(0x90, 20, 100), message(0x80, 60, 0)}, 1, 1},
    };
    for (const Case& c : cases) {
        midi::Schedule schedule;
        schedule.messages = c.messages;
        render::NoteCount count = render::countNotes(schedule);
        EXPECT_EQ(count.playable, c.playable);
        EXPECT_EQ(count.outside, c.outside);
    }
}

TEST(Progress, TimeLeftFromTheSpeedSoFar) {
    struct Case {
        double elapsed;
        int64_t done, music;
        const char* text;
    };
    const Case cases[] = {
        {0.5, 100, 1000, ""},            // too early to tell
        {2.0, 0, 1000, ""},              // nothing done yet
        {2.0, 1000, 1000, ""},           // the music is done
        {2.0, 500, 1000, "2 s left"},
        {1.0, 100, 1000, "9 s left"},
        {10.0, 100, 2000, "3:10 left"},
        {30.0, 1, 3, "1:00 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::timeLeftText(c.elapsed, c.done, c.music), c.text)
            << c.elapsed << " " << c.done << " " << c.music;
}

// Parameters are set after the program, so the program does not undo them.
TEST(Parameters, SetAfterTheProgram) {
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    ASSERT_TRUE(plugin) << plugin.error;
    render::RenderSettings s;
    s.program = 2;
    s.parameters = {{paramIndex(ParamId::Volume), 0.25f}, {paramIndex(ParamId::ReverbLevel), 0.0f}};
    render::startPlugin(plugin, s);
    EXPECT_EQ(plugin.program(), 2);
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::Volume)), 0.25f, 1e-6f);
    EXPECT_NEAR(plugin.getParameter(paramIndex(ParamId::ReverbLevel)), 0.0f, 1e-6f);
    plugin.suspend();
}

}  // namespace
