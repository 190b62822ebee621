// The settings file read into a bare engine: real files in a fresh folder,
// the module path pointing into it, the built-in defaults filled in first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace fs = std::filesystem;

namespace {

// Everything readSettings may write.
struct Outcome {
    EngineSettings settings;
    // Stands for settings.viewScale, which set() overwrites with this value and read() copies back
    // here. A test that expects another scale changes only this field.
    float panelScale;
};

// The scale is given here explicitly and does not depend on what builtInSettings() holds for it.
Outcome defaults() { return Outcome{builtInSettings(), 1.5f}; }

// Compares field by field so that a failure names the drawbar or wheel. The viewScale inside
// settings is not looked at; panelScale carries that value.
void expectSame(const Outcome& expected, const Outcome& actual) {
    for (int d = 0; d < kDrawbarCount; ++d) {
        EXPECT_EQ(expected.settings.keyOffsets[d], actual.settings.keyOffsets[d]) << "offset " << d;
        EXPECT_EQ(expected.settings.drawbarControllers[d], actual.settings.drawbarControllers[d])
            << "controller " << d;
    }
    EXPECT_EQ(expected.settings.velocityCurveDefault, actual.settings.velocityCurveDefault);
    EXPECT_EQ(expected.settings.onOffsetDefaultUs, actual.settings.onOffsetDefaultUs);
    // Goes over the whole wheel table, not just the eight wheels a [TONE] line can tune, so that a
    // write to a wheel outside that range is noticed.
    for (int k = 0; k < kWheelCount; ++k) {
        EXPECT_EQ(expected.settings.wheelDefs[k].group, actual.settings.wheelDefs[k].group) << "wheel " << k;
        EXPECT_EQ(expected.settings.wheelDefs[k].frequency, actual.settings.wheelDefs[k].frequency)
            << "wheel " << k;
        EXPECT_EQ(expected.settings.wheelDefs[k].level, actual.settings.wheelDefs[k].level) << "wheel " << k;
    }
    EXPECT_EQ(expected.panelScale, actual.panelScale);
}

// Differs from the defaults in every field a settings line can reach.
Outcome scrambled() {
    // 99 is neither a default key offset (-12 to 36) nor a default controller (20 to 28), and 1.0
    // and 3.0 differ from the default frequencies and scale. A line that restates a default is
    // therefore visible when read over these values.
    Outcome o = defaults();
    for (int d = 0; d < kDrawbarCount; ++d) {
        o.settings.keyOffsets[d] = 99;
        o.settings.drawbarControllers[d] = 99;
    }
    for (int w = 0; w < 8; ++w) o.settings.wheelDefs[w].frequency = 1.0f;
    o.panelScale = 3.0f;
    return o;
}

// Gives each test its own temporary folder and an engine that has only a DspState, without running
// constructEngine. A test puts start values in with set(), writes a file, and calls read(), which
// runs readSettings over those values and returns the result. Values stay in the engine between
// reads, so a test that reads more than once has to call set() again before each read.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        // create_directory returns false when the folder already exists, so another random name is
        // tried until one is new. No test can then find a setting.txt left by an earlier run.
        do {
            folder = base / ("zel_settings_" + std::to_string(random()) + std::to_string(random()));
        } while (!fs::create_directory(folder));
        engine = new OrganEngine{};
        engine->dsp = new DspState{};
        set(defaults());
        // The module file itself is never created; only the folder part of its path matters for
        // finding setting.txt.
        setModulePath((folder / "zelOrgan.so").string());
    }

    void TearDown() override {
        // The engine holds the only pointer to its DspState here, so the state has to be deleted
        // before the engine.
        delete engine->dsp;
        delete engine;
        std::error_code ignored;
        // The overload with an error code does not throw when the folder can't be removed, so a
        // cleanup problem doesn't fail the test.
        fs::remove_all(folder, ignored);
    }

    // Bytes exactly as given: no newline translation, NULs kept.
    void writeFile(const std::string& bytes, const fs::path& name = "setting.txt") {
        // Opening for output truncates, so a second call with the same name replaces the previous
        // contents. This lets one test run many cases in one folder.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    void set(const Outcome& o) {
        engine->dsp->settings = o.settings;
        // Must follow the assignment of the whole settings, which would otherwise put back the
        // viewScale stored in o.settings.
        engine->dsp->settings.viewScale = o.panelScale;
    }

    void setModulePath(const std::string& path) { modulePath = path; }

    Outcome read() {
        // readSettings changes only what the file's lines give, so the result is the start state
        // plus those changes. Without a call to set() beforehand, the values of the previous read
        // would show through.
        readSettings(*engine, modulePath.c_str());
        return Outcome{engine->dsp->settings, engine->dsp->settings.viewScale};
    }

    std::string modulePath;

    fs::path folder;
    OrganEngine* engine = nullptr;
};

// One file and the change it should make. The test applies the change to a fresh set of defaults,
// so a case spells out only the fields that differ.
struct LineCase {
    const char* name;
    std::string file;
    void (*change)(Outcome&);  // from the defaults; null: nothing changes
};

// Pads lines to exact lengths for the cases about split reads. "#" and 257 fillers use up one read
// of 258 characters, so the [VIEW] that follows starts the next piece and counts as a line. With
// 256 fillers the "[" still falls into the first piece, and the remaining "VIEW],2.0" matches no
// tag.
std::string repeat(char c, size_t n) { return std::string(n, c); }

// A literal with its NULs kept.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the literal's own terminator, which is dropped. The explicit length keeps the inner
    // NULs, where a string built from the pointer alone would stop at the first one.
    return std::string(text, N - 1);
}

// The table is built once, on the first call, and the lambdas capture nothing, so they convert to
// plain function pointers. In the long controller lines, "[DBCC],0," takes 9 characters: with 246
// zeros, "70" and the newline the line has exactly 258. With 248 zeros the first piece ends after
// the 7, so the controller becomes 7, and the "0" left for the next piece is no tagged line.
const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases = {
        // Key offsets.
        {"key offsets, all nine", "[KEY_OFS],-24,5,1,11,18,23,27,30,35\n",
         [](Outcome& o) {
             // These nine values differ from the default at every position, so a skipped or
             // shifted value would be noticed.
             const int8_t v[] = {-24, 5, 1, 11, 18, 23, 27, 30, 35};
             std::memcpy(o.settings.keyOffsets, v, sizeof v);
         }},
        {"key offsets keep their low 8 bits, signed", "[KEY_OFS],200,-129,256,383,-256,1000,0,0,0\n",
         [](Outcome& o) {
             // Values wrap modulo 256 into the signed range: 200 becomes 200 - 256 = -56, -129
             // becomes 127, and 1000 leaves 232, which reads as -24.
             const int8_t v[] = {-56, 127, 0, 127, 0, -24, 0, 0, 0};
             std::memcpy(o.settings.keyOffsets, v, sizeof v);
         }},
        {"key offsets, blanks after commas", "[KEY_OFS], 1,\t2,  3,4,5,6,7,8,9\n",
         [](Outcome& o) {
             for (int d = 0; d < kDrawbarCount; ++d) o.settings.keyOffsets[d] = static_cast<int8_t>(d + 1);
         }},
        {"key offsets, two given keep the other seven", "[KEY_OFS],1,2\n",
         [](Outcome& o) {
             // The line ends after two values, so offsets 2 to 8 keep what they had.
             o.settings.keyOffsets[0] = 1;
             o.settings.keyOffsets[1] = 2;
         }},
        {"key offsets, a blank before a comma ends the line", "[KEY_OFS],1 ,2,3,4,5,6,7,8,9\n",
         [](Outcome& o) { o.settings.keyOffsets[0] = 1; }},
        {"key offsets without values", "[KEY_OFS]\n", nullptr},
        {"key offsets restated", "[KEY_OFS],-12,7,0,12,19,24,28,31,36\n", nullptr},

        // Wheel tuning.
        {"tone on wheel 0", "[TONE],0,0,65.5,1000\n",
         [](Outcome& o) { o.settings.wheelDefs[0].frequency = 65.5f; }},
        {"tone on wheel 7, group and level go nowhere", "[TONE],7,9,123.25,500\n",
         [](Outcome& o) { o.settings.wheelDefs[7].frequency = 123.25f; }},
        {"tone without a level", "[TONE],3,0,200.5\n",
         [](Outcome& o) { o.settings.wheelDefs[3].frequency = 200.5f; }},
        {"tone with blanks", "[TONE], 2, 0, 1e2, 996\n",
         [](Outcome& o) { o.settings.wheelDefs[2].frequency = 100.0f; }},
        {"tone on wheel 8 ignored", "[TONE],8,0,100.0,1000\n", nullptr},
        {"tone on wheel 78 ignored", "[TONE],78,0,100.0,1000\n", nullptr},
        {"tone on wheel -1 ignored", "[TONE],-1,0,100.0,1000\n", nullptr},
        {"tone with only a wheel", "[TONE],3\n", nullptr},
        {"tone with wheel and group only", "[TONE],3,0\n", nullptr},
        {"tone frequency 0 ignored", "[TONE],0,0,0,1000\n", nullptr},
        {"tone frequency negative ignored", "[TONE],0,0,-65.5,1000\n", nullptr},
        {"tone frequency nan ignored", "[TONE],0,0,nan,1000\n", nullptr},
        {"tone frequency inf ignored", "[TONE],0,0,inf,1000\n", nullptr},
        {"tone frequency beyond float ignored", "[TONE],0,0,1e50,1000\n", nullptr},

        // Drawbar controllers.
        {"controller for drawbar 0", "[DBCC],0,70\n", [](Outcome& o) { o.settings.drawbarControllers[0] = 70; }},
        {"controller for drawbar 8, low 8 bits", "[DBCC],8,300\n",
         [](Outcome& o) { o.settings.drawbarControllers[8] = 44; }},
        {"controller -1 is 255", "[DBCC],4,-1\n", [](Outcome& o) { o.settings.drawbarControllers[4] = 255; }},
        {"controller with a blank", "[DBCC], 2, 90\n", [](Outcome& o) { o.settings.drawbarControllers[2] = 90; }},
        {"controller for drawbar 9 ignored", "[DBCC],9,30\n", nullptr},
        {"controller for drawbar -1 ignored", "[DBCC],-1,30\n", nullptr},
        {"controller line without a controller", "[DBCC],3\n", nullptr},

        // Editor scale.
        {"view 1.0", "[VIEW],1.0\n", [](Outcome& o) { o.panelScale = 1.0f; }},
        {"view at the lower limit", "[VIEW],0.25\n", [](Outcome& o) { o.panelScale = 0.25f; }},
        {"view at the upper limit, integer text", "[VIEW],8\n", [](Outcome& o) { o.panelScale = 8.0f; }},
        {"view with a blank", "[VIEW], 2.0\n", [](Outcome& o) { o.panelScale = 2.0f; }},
        {"view 0 ignored", "[VIEW],0\n", nullptr},
        {"view 100 ignored", "[VIEW],100\n", nullptr},
        {"view nan ignored", "[VIEW],nan\n", nullptr},
        {"view negative ignored", "[VIEW],-2.0\n", nullptr},
        {"view just below the range ignored", "[VIEW],0.2\n", nullptr},
        {"view just above the range ignored", "[VIEW],8.5\n", nullptr},
        {"view without a value", "[VIEW],\n", nullptr},

        // Lines that are comments.
        {"leading blank", " [VIEW],2.0\n", nullptr},
        {"leading tab", "\t[DBCC],0,70\n", nullptr},
        {"lower-case tag", "[view],2.0\n", nullptr},
        {"mixed-case tag", "[Dbcc],0,70\n", nullptr},
        {"hash comment", "# [KEY_OFS],1,2,3,4,5,6,7,8,9\n", nullptr},
        {"unknown tag", "[SCALE],2.0\n", nullptr},
        {"empty lines and text", "\n\nhello\n\n", nullptr},
        {"empty file", "", nullptr},

        // Order and line ends.
        {"later controller wins", "[DBCC],0,70\n[DBCC],0,71\n",
         [](Outcome& o) { o.settings.drawbarControllers[0] = 71; }},
        {"later view wins", "[VIEW],2.0\n[VIEW],3.0\n", [](Outcome& o) { o.panelScale = 3.0f; }},
        {"ignored later line keeps the earlier one", "[VIEW],2.0\n[VIEW],0\n",
         [](Outcome& o) { o.panelScale = 2.0f; }},
        {"later partial key offsets over full ones", "[KEY_OFS],1,2,3,4,5,6,7,8,9\n[KEY_OFS],-1\n",
         [](Outcome& o) {
             // The second line carries a single value, so it replaces offset 0 and leaves the
             // other eight from the first line.
             const int8_t v[] = {-1, 2, 3, 4, 5, 6, 7, 8, 9};
             std::memcpy(o.settings.keyOffsets, v, sizeof v);
         }},
        {"all four kinds", "[KEY_OFS],0,0,0,0,0,0,0,0,0\n[TONE],1,0,70,998\n[DBCC],5,1\n[VIEW],1\n",
         [](Outcome& o) {
             // The four tags write to separate fields, so the order of these changes does not
             // matter, unlike repeated lines with the same tag.
             std::memset(o.settings.keyOffsets, 0, sizeof o.settings.keyOffsets);
             o.settings.wheelDefs[1].frequency = 70.0f;
             o.settings.drawbarControllers[5] = 1;
             o.panelScale = 1.0f;
         }},
        {"no final newline", "[DBCC],0,70\n[VIEW],2.5",
         [](Outcome& o) {
             // The last line ends with the file instead of a newline and must still be applied.
             o.settings.drawbarControllers[0] = 70;
             o.panelScale = 2.5f;
         }},
        {"CRLF line ends", "[DBCC],0,70\r\n[VIEW],2.0\r\n",
         [](Outcome& o) {
             // The file is written in binary, so the carriage returns really are in it. They must
             // not disturb the number in front of them or the line that follows.
             o.settings.drawbarControllers[0] = 70;
             o.panelScale = 2.0f;
         }},

        // Embedded NULs end the text of the line they are in.
        {"NUL after a complete line", bytes("[DBCC],0,70\0[VIEW],4\n[VIEW],2.0\n"),
         [](Outcome& o) {
             // The [VIEW],4 after the NUL belongs to the same line and is lost with it. Reading
             // resumes after the newline, so the scale comes from the second line.
             o.settings.drawbarControllers[0] = 70;
             o.panelScale = 2.0f;
         }},
        {"NUL inside a number", bytes("[VIEW],2\0.5\n"), [](Outcome& o) { o.panelScale = 2.0f; }},
        {"NUL first", bytes("\0[VIEW],2.0\n[DBCC],1,5\n"),
         [](Outcome& o) { o.settings.drawbarControllers[1] = 5; }},

        // Reads of at most 258 characters: a longer line arrives in pieces.
        {"tail of a 258-character comment is a line", "#" + repeat('x', 257) + "[VIEW],2.0\n",
         [](Outcome& o) { o.panelScale = 2.0f; }},
        {"tag split across pieces", "#" + repeat('x', 256) + "[VIEW],2.0\n", nullptr},
        {"line of 258 characters arrives whole", "[DBCC],0," + repeat('0', 246) + "70\n",
         [](Outcome& o) { o.settings.drawbarControllers[0] = 70; }},
        {"line of 259 characters leaves only its line end", "[DBCC],0," + repeat('0', 247) + "70\n",
         [](Outcome& o) { o.settings.drawbarControllers[0] = 70; }},
        {"line of 260 characters is cut after 258", "[DBCC],0," + repeat('0', 248) + "70\n",
         [](Outcome& o) { o.settings.drawbarControllers[0] = 7; }},
        {"third piece of a long comment", "#" + repeat('x', 2 * 258 - 1) + "[DBCC],6,99\n",
         [](Outcome& o) { o.settings.drawbarControllers[6] = 99; }},
    };
    return cases;
}

TEST_F(SettingsFileTest, LinesApplyAsDefined) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        set(defaults());
        writeFile(c.file);
        Outcome expected = defaults();
        // A null change leaves the defaults as the expectation: the line must be ignored without
        // side effects.
        if (c.change) c.change(expected);
        expectSame(expected, read());
    }
}

TEST_F(SettingsFileTest, ToneGroupAndLevelReachNoWheelDefinition) {
    // The groups and levels are far from the built-in ones, including negative numbers and a group
    // above 255, so one that got through would be seen.
    writeFile("[TONE],0,7,65.5,10\n[TONE],5,-3,90.0,-500\n[TONE],6,300,91.0,0\n");
    const Outcome o = read();
    for (int w : {0, 5, 6}) {
        EXPECT_EQ(0, o.settings.wheelDefs[w].group) << w;
        // Built-in levels are 1000 - 2 * wheel, for example 990 for wheel 5, and these low wheels
        // are all in group 0.
        EXPECT_EQ(static_cast<float>(1000 - 2 * w), o.settings.wheelDefs[w].level) << w;
    }
    EXPECT_EQ(65.5f, o.settings.wheelDefs[0].frequency);
    EXPECT_EQ(90.0f, o.settings.wheelDefs[5].frequency);
    EXPECT_EQ(91.0f, o.settings.wheelDefs[6].frequency);
}

TEST_F(SettingsFileTest, PartialLinesKeepWhatWasThereBefore) {
    // Not the defaults: a missing value keeps the current one, whatever it is.
    Outcome start = defaults();
    // Offsets 40 to 48 are outside the default set, so a reader that filled in defaults for
    // missing values would fail here.
    for (int d = 0; d < kDrawbarCount; ++d) start.settings.keyOffsets[d] = static_cast<int8_t>(40 + d);
    start.settings.drawbarControllers[3] = 99;
    start.settings.wheelDefs[3].frequency = 12.5f;
    start.panelScale = 3.0f;
    set(start);
    // Each line stops before it is complete. Only the two key offsets given have an effect; the
    // other three lines have no usable value and change nothing.
    writeFile("[KEY_OFS],1,2\n[DBCC],3\n[TONE],3,0\n[VIEW],\n");
    Outcome expected = start;
    expected.settings.keyOffsets[0] = 1;
    expected.settings.keyOffsets[1] = 2;
    expectSame(expected, read());
}

TEST_F(SettingsFileTest, NoFileLeavesTheDefaultsExactly) {
    expectSame(defaults(), read());
}

TEST_F(SettingsFileTest, FileOfAnotherNameIsNotRead) {
    writeFile("[VIEW],2.0\n", "Setting.txt.bak");
    expectSame(defaults(), read());
}

TEST_F(SettingsFileTest, FolderNamedLikeTheFileIsNotRead) {
    // A folder under the right name is a different case from a missing file: on Linux it can be
    // opened for reading, and only the read itself fails.
    fs::create_directory(folder / "setting.txt");
    expectSame(defaults(), read());
}

// Works in another folder for the life of a test, so that a relative path
// that should never be opened would find a file.
struct InFolder {
    // The old directory is stored before the change, so the destructor can return to it. The
    // working directory belongs to the whole process. As a local of the test body, this object is
    // destroyed before TearDown removes the folder it had entered.
    explicit InFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous); }
    fs::path previous;
};

TEST_F(SettingsFileTest, ModulePathWithoutSeparatorReadsNothing) {
    // Bait in the current folder: a bare "setting.txt" opened there would turn the scale into 2.0
    // and fail the comparison.
    writeFile("[VIEW],2.0\n");
#ifndef _WIN32
    // A backslash is an ordinary character here: "sub\setting.txt" is one name.
    writeFile("[VIEW],3.0\n", "sub\\setting.txt");
#endif
    InFolder inFolder(folder);
    for (const char* module : {"zelOrgan.so", "", "sub\\zelOrgan.so"}) {
#ifdef _WIN32
        // On Windows the backslash separates folders, so this module path does name a folder and
        // does not belong to this test.
        if (std::strchr(module, '\\')) continue;  // a real separator there
#endif
        SCOPED_TRACE(module);
        set(defaults());
        setModulePath(module);
        expectSame(defaults(), read());
    }
}

TEST_F(SettingsFileTest, ModuleFolderTooLongForTheSettingsPathReadsNothing) {
    // Cut to the room the settings path has, the folder would end in "aaa/".
    fs::create_directory(folder / "aaa");
    writeFile("[VIEW],2.0\n", fs::path("aaa") / "setting.txt");
    InFolder inFolder(folder);
    // The folder part has 304 characters before its last separator. The path is relative, so a
    // shortened version would be looked up from the current folder, where aaa/setting.txt is
    // waiting.
    setModulePath("aaa/" + std::string(300, 'a') + "/zelOrgan.so");
    expectSame(defaults(), read());
}

TEST_F(SettingsFileTest, ExampleFileChangesNothing) {
    setModulePath(std::string(ZEL_SOURCE_DIR) + "/dist/zelOrgan.so");
    // A missing file would leave the settings unchanged as well, so the comparison below means
    // something only when the file exists.
    ASSERT_TRUE(fs::exists(fs::path(ZEL_SOURCE_DIR) / "dist" / "setting.txt"));
    // Starting from the defaults alone would hide an active line that restates a default; the
    // scrambled start reveals it.
    for (const Outcome& start : {defaults(), scrambled()}) {
        set(start);
        expectSame(start, read());
    }
}

// Every example, once its "# " is removed, restates the built-in value: start
// from values that differ everywhere and see the line bring its defaults back.
TEST_F(SettingsFileTest, ExampleLinesEnabledParseToTheDefaults) {
    std::ifstream in(fs::path(ZEL_SOURCE_DIR) / "dist" / "setting.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    const Outcome start = scrambled();

    const Outcome built = defaults();
    int seen[4] = {};
    std::string line;
    while (std::getline(in, line)) {
        // The shipped file may hold only comments and empty lines. As it is read in binary, a
        // blank line with a carriage return would not count as empty.
        ASSERT_TRUE(line.empty() || line[0] == '#') << "not a comment: " << line;
        // A "# [" at the start marks an example; other comment lines are prose and are passed
        // over.
        if (line.rfind("# [", 0) != 0) continue;
        const std::string example = line.substr(2);
        SCOPED_TRACE(example);
        set(start);
        // Each example is tried alone, from the scrambled start, so its effect can't be mixed up
        // with that of another line.
        writeFile(example + "\n");
        const Outcome o = read();
        Outcome expected = start;
        if (example.rfind("[KEY_OFS],", 0) == 0) {
            ++seen[0];
            std::memcpy(expected.settings.keyOffsets, built.settings.keyOffsets, sizeof built.settings.keyOffsets);
        } else if (example.rfind("[TONE],", 0) == 0) {
            ++seen[1];
            // "[TONE]," has 7 characters, so the wheel number starts at offset 7. The range is
            // asserted before the number is used as an index.
            const int w = std::atoi(example.c_str() + 7);
            ASSERT_TRUE(w >= 0 && w < 8);
            expected.settings.wheelDefs[w].frequency = built.settings.wheelDefs[w].frequency;
            // The group and level shown are the built-in ones too.
            int wheel = -1, group = -1, level = -1;
            float frequency = 0.0f;
            // Four conversions are required, so an example that lacks its group or level fails
            // here. Reading it through readSettings would not show that, since those two values
            // are not applied.
            ASSERT_EQ(4, std::sscanf(example.c_str(), "[TONE],%d,%d,%f,%d", &wheel, &group, &frequency, &level));
            EXPECT_EQ(built.settings.wheelDefs[w].group, group);
            EXPECT_EQ(built.settings.wheelDefs[w].level, static_cast<float>(level));
        } else if (example.rfind("[DBCC],", 0) == 0) {
            ++seen[2];
            const int d = std::atoi(example.c_str() + 7);
            ASSERT_TRUE(d >= 0 && d < kDrawbarCount);
            expected.settings.drawbarControllers[d] = built.settings.drawbarControllers[d];
        } else if (example.rfind("[VIEW],", 0) == 0) {
            ++seen[3];
            expected.panelScale = built.panelScale;
        } else {
            // Catches an example whose tag has no branch above, so a new kind of line can't go
            // unchecked.
            ADD_FAILURE() << "unknown example";
        }
        expectSame(expected, o);
    }
    // Without these counts a file with no examples would pass. Expected are one line of key
    // offsets, one for each of the eight tunable wheels, one per drawbar and one scale.
    EXPECT_EQ(1, seen[0]);
    EXPECT_EQ(8, seen[1]);
    EXPECT_EQ(kDrawbarCount, seen[2]);
    EXPECT_EQ(1, seen[3]);
}

TEST(BuiltInSettingsTest, AreTheDocumentedDefaults) {
    const EngineSettings s = builtInSettings();
    const int8_t offsets[kDrawbarCount] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
    for (int d = 0; d < kDrawbarCount; ++d) {
        EXPECT_EQ(offsets[d], s.keyOffsets[d]) << d;
        // The default controllers run upwards from 20, so drawbar 8 listens to 28.
        EXPECT_EQ(20 + d, s.drawbarControllers[d]) << d;
    }
    EXPECT_EQ(0, s.velocityCurveDefault);
    EXPECT_EQ(5000, s.onOffsetDefaultUs);
    struct Wheel {
        int k;
        float frequency;
        float level;
        int group;
    };
    const Wheel wheels[] = {{0, 65.406395f, 1000, 0},  {9, 110.0f, 982, 0},        {10, 116.540939f, 980, 1},
                            {33, 440.0f, 934, 3},      {69, 3520.0f, 862, 6},      {70, 3729.310059f, 860, 7},
                            {78, 5919.910645f, 844, 7}};
    for (const Wheel& w : wheels) {
        // The frequencies must match exactly: the float literals here are the built-in values
        // themselves, not approximations of them.
        EXPECT_EQ(w.frequency, s.wheelDefs[w.k].frequency) << w.k;
        EXPECT_EQ(w.level, s.wheelDefs[w.k].level) << w.k;
        EXPECT_EQ(w.group, s.wheelDefs[w.k].group) << w.k;
    }
}

// The folder is the module path up to its last separator.
struct PathCase {
    const char* module;
    const char* expected;  // null: no file is looked for
};

TEST(SettingsPathTest, FileSitsInTheModulesFolder) {
    // A path that ends in a separator counts as a folder, so "/a.b/c/" keeps its last part. On
    // Windows the last separator of either kind decides, and the colon of a drive is not one.
    // Elsewhere a backslash is part of a name, so "a/b\c.so" is a file in folder a.
    const PathCase cases[] = {
        {"/usr/lib/vst/zelOrgan.so", "/usr/lib/vst/setting.txt"},
        {"/zelOrgan.so", "/setting.txt"},
        {"/a.b/c/", "/a.b/c/setting.txt"},
        {"rel/zelOrgan.so", "rel/setting.txt"},
        {"zelOrgan.so", nullptr},
        {"", nullptr},
#ifdef _WIN32
        {"C:\\Plugins\\zelOrgan.dll", "C:\\Plugins\\setting.txt"},
        {"C:\\Plugins/x\\zelOrgan.dll", "C:\\Plugins/x\\setting.txt"},
        {"C:/Plugins\\x/zelOrgan.dll", "C:/Plugins\\x/setting.txt"},
        {"a/b\\c.so", "a/b\\setting.txt"},
        {"C:zelOrgan.dll", nullptr},
#else
        {"C:\\Plugins\\zelOrgan.dll", nullptr},
        {"a/b\\c.so", "a/setting.txt"},
#endif
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.module);
        char out[260];
        // The fill leaves no terminator in the buffer, so the empty string expected after a
        // failure has to be written by settingsPathFor itself.
        std::memset(out, 'z', sizeof out);
        const bool found = settingsPathFor(c.module, out, sizeof out);
        EXPECT_EQ(c.expected != nullptr, found);
        EXPECT_STREQ(c.expected ? c.expected : "", out);
    }
}

TEST(SettingsPathTest, FileNameMustFitThePathBuffer) {
    // Folder plus separator plus "setting.txt" plus the end: 260 fits, 261 does not.
    for (size_t folderLength : {size_t{247}, size_t{248}}) {
        const std::string module = std::string(folderLength, 'd') + "/" + "zelOrgan.so";
        char out[260];
        const bool found = settingsPathFor(module.c_str(), out, sizeof out);
        if (folderLength == 247) {
            ASSERT_TRUE(found);
            EXPECT_EQ(std::string(247, 'd') + "/setting.txt", out);
            // 247 characters of folder, the separator and 11 for the file name make 259, and the
            // terminator takes the last of the 260 bytes.
            EXPECT_EQ(259u, std::strlen(out));
        } else {
            EXPECT_FALSE(found);
            // A path that doesn't fit gives an empty string instead of a cut one, which might name
            // some other file.
            EXPECT_STREQ("", out);
        }
    }
    // "/setting.txt" has 12 characters, so 12 bytes leave no room for the terminator and 13 are
    // just enough.
    char small[12];
    EXPECT_FALSE(settingsPathFor("/zelOrgan.so", small, sizeof small));
    char enough[13];
    EXPECT_TRUE(settingsPathFor("/zelOrgan.so", enough, sizeof enough));
    EXPECT_STREQ("/setting.txt", enough);
}

}  // namespace
