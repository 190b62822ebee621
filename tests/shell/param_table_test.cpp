// The parameter rows: what each says about its parameter is what the plug-in
// does with it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/param_table.h"
#include "shell/parameter_settings.h"
#include "editor/panel_layout.h"
#include "tests/editor/editor_fixture.h"

namespace {

using enum ParamId;

// The tests below spell out their exceptions by hand through this search, so a row whose property
// changes fails until the list in its test is changed too.
bool oneOf(ParamId id, std::initializer_list<ParamId> ids) {
    for (ParamId i : ids)
        if (i == id) return true;
    return false;
}

}  // namespace

TEST(ParamRows, HostTextsAreTheRowsTexts) {
    for (int i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(kParamTable.params[i].name, kParamRows[i].name);
        EXPECT_STREQ(kParamTable.params[i].label, kParamRows[i].label);
    }
    // The loop only shows that two tables agree with each other; these literals pin four rows to
    // fixed texts, so a mistake shared by both tables still shows.
    EXPECT_STREQ(paramRow(Drawbar16).name, "DB1: 16'");
    EXPECT_STREQ(paramRow(Drawbar1).name, "DB9: 1'");
    EXPECT_STREQ(paramRow(Age).label, "[%]");
    EXPECT_STREQ(paramRow(ChorusRatio).name, "Chorus ratio");
}

TEST(ParamRows, OnlyTheThreeWaveSettingsRebuildWaves) {
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(isWaveParameter(i), oneOf(paramIdOf(i), {WaveType, WaveParam0, WaveParam1}))
            << i;
    // -1 and kParamCount are the first indices outside the table on either side, and both must
    // answer false.
    EXPECT_FALSE(isWaveParameter(-1));
    EXPECT_FALSE(isWaveParameter(kParamCount));
}

TEST(ParamRows, OnlyAgeReachesBeyondOne) {
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(largestParameterValue(i), paramIdOf(i) == Age ? 2.0f : 1.0f) << i;
    // An index outside the table gets the ordinary limit of 1, not Age's 2.
    EXPECT_EQ(largestParameterValue(-1), 1.0f);
    EXPECT_EQ(largestParameterValue(kParamCount), 1.0f);
}

// A program's settings overtake waiting host changes, except for the two it
// leaves alone.
TEST(ParamRows, AProgramLeavesVelocityAndOnOffsetAlone) {
    ToneProgram program{};
    for (int i = 0; i < kParamCount; ++i) {
        const bool held = oneOf(paramIdOf(i), {VelocitySens, OnOffset});
        EXPECT_EQ((heldByProgramMask() >> i) & 1u, held ? 1u : 0u) << i;
        // 123 is passed as the value held before the program loads. It must come back for the two
        // held parameters and for no other, whose settings come from the zeroed program.
        EXPECT_EQ(programSetting(program, i, 123.0f) == 123.0f, held) << i;
    }
    // Bit i stands for parameter i, so nothing may be set from bit kParamCount up. The shift also
    // needs a mask type with more than kParamCount bits.
    EXPECT_EQ(heldByProgramMask() >> kParamCount, 0u);
}

// A selector's display is one of its row's option texts, chosen by the
// host value's third; every other parameter shows a number.
TEST(ParamRows, SelectorsShowTheirRowsOptions) {
    for (int i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(i);
        const bool selector = oneOf(paramIdOf(i), {Percussion, WaveType, VelocitySens});
        // An assertion, not an expectation, because the branch below relies on it: option texts
        // are compared only for selectors.
        ASSERT_EQ(isSelector(i), selector);
        char text[kDescribeTextSize] = {};
        if (!selector) {
            describeSetting(i, hostSetting(i, 1.0f), text);
            EXPECT_TRUE(std::strchr("0123456789", text[0]) != nullptr) << text;
            continue;
        }
        // One host value from each third: 0 picks option 0, 0.5 option 1 and 1 option 2. The
        // description must also return exactly the host value that went in.
        const float xs[3] = {0.0f, 0.5f, 1.0f};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(describeSetting(i, hostSetting(i, xs[k]), text), xs[k]);
            EXPECT_STREQ(text, kParamRows[i].options[k]);
        }
    }
    EXPECT_STREQ(paramRow(WaveType).options[2], "Pulse");
}

// Checks three sources against each other for each index: the open editor's control, the panel
// row's place, and the parameter's own kind as selector or drawbar.
TEST(ParamRows, ThePanelPutsEachControlWhereItsRowSays) {
    EditorFixture f;
    f.open();
    for (int i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(i);
        const PanelPlace& place = kPanelRows[i].place;
        const PanelControl& c = f.control(i);
        EXPECT_EQ(c.paramIndex, i);
        EXPECT_EQ(c.kind, place.kind);
        EXPECT_EQ(c.kind == Selector, isSelector(i));
        EXPECT_EQ(c.kind == Drawbar, isDrawbar(paramIdOf(i)));
        EXPECT_EQ(c.x, place.x);
        EXPECT_EQ(c.y, place.y);
        EXPECT_EQ(c.width, place.width);
        EXPECT_EQ(c.height, place.height);
        EXPECT_EQ(c.colours[0], place.face);
        EXPECT_EQ(c.colours[1], place.accent);
        EXPECT_EQ(f.caption(i).x, place.captionX);
        EXPECT_EQ(f.caption(i).y, place.captionY);
        EXPECT_STREQ(f.caption(i).text, place.caption);
        // A drawbar's caption is its footage, the name after "DBn: ".
        if (isDrawbar(paramIdOf(i))) {
            // Skipping five characters turns "DB1: 16'" into "16'". This holds while the drawbar
            // number has a single digit.
            EXPECT_STREQ(place.caption, kParamRows[i].name + 5);
        }
    }
    EXPECT_STREQ(f.caption(paramIndex(Drawbar5_1_3)).text, "5 1/3'");
    EXPECT_STREQ(f.caption(paramIndex(VelocitySens)).text, "Velocity");
}
