// "setting.txt" beside a real copy of the plug-in binary, read when a host
// creates the plug-in.
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/param_id.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/render_helpers.h"

namespace fs = std::filesystem;

namespace {

// A folder holding a copy of the plug-in and, optionally, a settings file.
struct PluginFolder {
    // A null settings pointer leaves the folder without a file, which is different from an empty
    // file.
    explicit PluginFolder(const char* settings) {
        // A random suffix keeps folders that exist at the same time, as in the tests with two of
        // them, apart.
        std::random_device seed;
        folder = fs::temp_directory_path() / ("zel-settings-" + std::to_string(seed()));
        fs::create_directories(folder);
        fs::path source = host::defaultPluginPath();
        copy = folder / source.filename();
        fs::copy_file(source, copy);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before load() runs.
        if (settings) std::ofstream(folder / "setting.txt") << settings;
    }
    ~PluginFolder() {
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    host::Plugin load() const {
        // Set before loading, so the answer is in place if the plug-in asks while it is being
        // created.
        host::setVersionAnswer(2400);
        host::Plugin plugin = host::loadPlugin(copy.string());
        EXPECT_TRUE(plugin) << plugin.error;
        plugin.resume();
        return plugin;
    }
    fs::path folder, copy;
};

// Renders eight samples after the message, so that the change has passed through a process call
// before the caller reads the parameter. The audio is discarded.
void controller(const host::Plugin& plugin, uint8_t number, uint8_t value) {
    float l[8], r[8];
    plugin.sendMidi({{0, {0xB0, number, value}}});
    plugin.process(l, r, 8);
}

// Upward zero crossings per second of the left output.
double pitchOf(const StereoAudio& audio, int64_t from, int64_t to, float sampleRate) {
    int crossings = 0;
    int64_t first = -1, last = -1;
    for (int64_t i = from + 1; i < to; ++i)
        if (audio.left[i - 1] < 0.0f && audio.left[i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
    // N crossings span N - 1 periods: 5 crossings over 2696 samples at 44100 give 4 * 44100 /
    // 2696, about 65.4 Hz. Fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / static_cast<double>(last - first) : 0.0;
}

StereoAudio renderOnlyEightFoot(const host::Plugin& plugin, uint8_t note) {
    // Only index 2, the 8' drawbar, stays out, so that pitchOf counts the crossings of one wheel
    // rather than of a mixture.
    for (int d = 0; d < 9; ++d) plugin.setParameter(d, d == 2 ? 1.0f : 0.0f);
    plugin.setParameter(paramIndex(ParamId::Percussion), 0.0f);    // no percussion
    plugin.setParameter(paramIndex(ParamId::TremoloDepth), 0.0f);  // no tremolo
    return renderThrough(plugin, {{0, {0x90, note, 127}}}, 88200, 512);
}

}  // namespace

TEST(SettingsFile, ControllerLinesMoveTheDrawbars) {
    // Each line gives a drawbar index, then its controller. Drawbar 8 joins the 5 1/3' drawbar,
    // which has no line here, on controller 21; index 9 is past the last of the nine drawbars.
    PluginFolder folder("[DBCC],0,70\n[DBCC],8,21\n[DBCC],9,30\n");
    host::Plugin plugin = folder.load();
    controller(plugin, 70, 0);
    EXPECT_EQ(plugin.getParameter(paramIndex(ParamId::Drawbar16)), 0.0f)
        << "the 16' drawbar follows controller 70";
    // The drawbar is at 0 by now, so a controller 20 still connected would visibly pull it out.
    controller(plugin, 20, 127);
    EXPECT_EQ(plugin.getParameter(paramIndex(ParamId::Drawbar16)), 0.0f)
        << "and no longer controller 20";
    controller(plugin, 21, 0);
    EXPECT_EQ(plugin.getParameter(paramIndex(ParamId::Drawbar1)), 0.0f)
        << "two drawbars share controller 21";
    EXPECT_EQ(plugin.getParameter(paramIndex(ParamId::Drawbar5_1_3)), 0.0f);
    controller(plugin, 30, 0);
    EXPECT_EQ(plugin.getParameter(paramIndex(ParamId::Drawbar8)), 1.0f)
        << "a line for drawbar 9 changes nothing";
}

TEST(SettingsFile, ToneLineRetunesTheLowestWheel) {
    // Note 36 sounds wheel 0, so it moves from 65.4 to 70 Hz. Note 44 sounds wheel 8 and stays at
    // 103.8 Hz in both folders, which shows that the second line has no effect.
    PluginFolder retuned("[TONE],0,0,70.0,1000\n[TONE],8,0,100.0,1000\n");
    PluginFolder plain(nullptr);
    const struct {
        const PluginFolder& folder;
        uint8_t note;
        double hz;
    } cases[] = {{retuned, 36, 70.0}, {plain, 36, 65.4}, {retuned, 44, 103.8}, {plain, 44, 103.8}};
    for (const auto& c : cases) {
        host::Plugin plugin = c.folder.load();  // one note per instance
        // Measuring starts half a second in, past the attack, and the remaining 1.5 seconds hold
        // about 98 periods of the lowest note.
        EXPECT_NEAR(pitchOf(renderOnlyEightFoot(plugin, c.note), 22050, 88200, 44100.0f), c.hz, 0.5)
            << int(c.note);
    }
}

TEST(SettingsFile, KeyOffsetLineMovesADrawbarsWheel) {
    // The 8' drawbar one octave up: note 48 then sounds wheel 24.
    PluginFolder folder("[KEY_OFS],-12,7,12,12,19,24,28,31,36\n");
    host::Plugin plugin = folder.load();
    // 48 - 36 + 12 = 24, two octaves above wheel 0: 65.4 * 4 = 261.6 Hz. With no offset it would
    // be 130.8 Hz.
    EXPECT_NEAR(pitchOf(renderOnlyEightFoot(plugin, 48), 22050, 88200, 44100.0f), 261.6, 1.5);
}

TEST(SettingsFile, NoFileAndAnIgnoredFileSoundLikeTheDefaults) {
    PluginFolder none(nullptr);
    // A leading space, lower case and a leading # each keep a line from counting, and the last
    // line addresses wheel 8, which cannot be retuned this way.
    PluginFolder comments(" [VIEW],2.0\n[view],2.0\n# [DBCC],0,70\n[TONE],8,0,100.0,1000\n");
    host::Plugin a = none.load(), b = comments.load(), c = loadBuiltPlugin();
    // load() has already resumed the other two instances.
    c.resume();
    std::vector<TimedMidi> chord = {{0, {0x90, 48, 100}}, {10, {0x90, 55, 90}}, {20, {0x90, 64, 80}}};
    StereoAudio x = renderThrough(a, chord, 20000, 512);
    StereoAudio y = renderThrough(b, chord, 20000, 512);
    StereoAudio z = renderThrough(c, chord, 20000, 512);
    EXPECT_EQ(x.left, y.left);
    EXPECT_EQ(x.left, z.left);
    // Three silent renders would also be equal, so the chord has to be heard.
    EXPECT_GT(energy(x.left, 0, 20000), 1.0);
}
