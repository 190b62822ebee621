/*
 * Checks the panel that an opened editor holds: which records its list links and in what order,
 * and their geometry, colours, texts and values. The expected numbers and texts are written out by
 * hand here, so a layout change has to be made in these tables too. Tests make their own
 * EditorFixture and read the records only after open(), which is what fills them. The first test
 * walks the linked list; the later ones mostly pick records by parameter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/drawing.h"
#include "engine/param_id.h"
#include "tests/editor/editor_fixture.h"

namespace {

// What one record of the list is expected to be.
struct Expected {
    // Decides how a record is compared: a Caption by its text, the other kinds by their parameter
    // index.
    int8_t kind;
    int paramIndex;  // -1 for captions
    const char* text;  // caption text; null for controls
};

// Builds the list by hand in drawing order. The count is 9 drawbars with captions (18), 9
// captioned controls (18), then Filter 1 + 4, Chorus 1 + 8, Tremolo 1 + 4 and Echo 1 + 4, which
// makes 60.
std::vector<Expected> expectedOrder() {
    const char* footages[9] = {"16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'",
                               "1 1/3'", "1'"};
    std::vector<Expected> e;
    for (int d = 0; d < 9; ++d) {
        // A drawbar's caption comes before it, while the controls added further down come before
        // theirs.
        e.push_back({Caption, -1, footages[d]});
        e.push_back({Drawbar, paramIndex(drawbarParam(d)), nullptr});
    }
    struct Row {
        ParamId p;
        int8_t kind;
        const char* caption;
    };
    auto add = [&](std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            e.push_back({r.kind, paramIndex(r.p), nullptr});
            e.push_back({Caption, -1, r.caption});
        }
    };
    add({{ParamId::Percussion, Selector, "Perc."},
         {ParamId::Click, Knob, "Click"},
         {ParamId::WaveType, Selector, "Wave"},
         {ParamId::WaveParam0, Knob, "Param1"},
         {ParamId::WaveParam1, Knob, "Param2"},
         {ParamId::VelocitySens, Selector, "Velocity"},
         {ParamId::OnOffset, Knob, "On ofst"},
         {ParamId::Age, Knob, "Age"},
         {ParamId::Volume, Knob, "Volume"}});
    // A group caption belongs to no parameter and stands once, ahead of the controls of its group.
    e.push_back({Caption, -1, "Filter"});
    add({{ParamId::HighPass, Knob, "HP"}, {ParamId::LowPass, Knob, "LP"}});
    e.push_back({Caption, -1, "Chorus"});
    add({{ParamId::ChorusFreq, Knob, "Freq."},
         {ParamId::ChorusDelay, Knob, "Delay"},
         {ParamId::ChorusDepth, Knob, "Depth"},
         {ParamId::ChorusRatio, Knob, "Ratio"}});
    e.push_back({Caption, -1, "Tremolo"});
    add({{ParamId::TremoloFreq, Knob, "Freq."}, {ParamId::TremoloDepth, Knob, "Depth"}});
    e.push_back({Caption, -1, "Echo"});
    add({{ParamId::ReverbLevel, Knob, "Level"}, {ParamId::ReverbTime, Knob, "Time"}});
    return e;
}

// The second open on the same fixture must give the same 60 records: a list that was added to
// rather than rebuilt would be longer.
TEST(Panel, ListHoldsSixtyRecordsInDrawingOrderAfterTwoOpens) {
    EditorFixture f;
    const std::vector<Expected> expected = expectedOrder();
    ASSERT_EQ(expected.size(), 60u);
    for (int open = 0; open < 2; ++open) {
        f.open();
        const auto list = f.list();
        // Has to stop the test on a mismatch, since the loop indexes expected by the position in
        // list.
        ASSERT_EQ(list.size(), 60u) << "open " << open;
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i]->kind, expected[i].kind);
            if (expected[i].kind == Caption) {
                // A caption needs only some negative index here, not exactly -1.
                EXPECT_LT(list[i]->paramIndex, 0);
                EXPECT_STREQ(list[i]->text, expected[i].text);
            } else {
                EXPECT_EQ(list[i]->paramIndex, expected[i].paramIndex);
                // Controls are the records indexed by their parameter.
                EXPECT_EQ(list[i], &f.control(expected[i].paramIndex));
            }
        }
    }
}

TEST(Panel, ParameterControlsCarryTheirLayout) {
    EditorFixture f;
    f.open();
    struct Case {
        ParamId p;
        int8_t kind;
        int32_t x, y, w, h;
        uint32_t face, accent;
        int8_t fontSize;
        int32_t steps;
    };
    // Controls stand 45 apart from x = 5: Drawbar8 is the third drawbar, 5 + 2 * 45 = 95, and
    // Volume the ninth control of its row, 5 + 8 * 45 = 365. Selectors have 3 steps, knobs 200 and
    // drawbars 0.
    const Case cases[] = {
        {ParamId::Drawbar16, Drawbar, 5, 30, 40, 180, 0x335555, 0x113333, 0, 0},
        {ParamId::Drawbar8, Drawbar, 95, 30, 40, 180, 0x335555, 0xbbbbbb, 0, 0},
        {ParamId::Drawbar2_2_3, Drawbar, 185, 30, 40, 180, 0x335555, 0x222222, 0, 0},
        {ParamId::Drawbar1, Drawbar, 365, 30, 40, 180, 0x335555, 0xbbbbbb, 0, 0},
        {ParamId::Percussion, Selector, 5, 220, 40, 40, 0x5555ff, 0x080844, 16, 3},
        {ParamId::WaveType, Selector, 95, 220, 40, 40, 0xaaaa55, 0x084408, 16, 3},
        {ParamId::VelocitySens, Selector, 230, 220, 40, 40, 0x5555ff, 0x080844, 16, 3},
        {ParamId::Click, Knob, 50, 220, 40, 40, 0xff5555, 0x440808, 12, 200},
        {ParamId::ReverbTime, Knob, 550, 220, 40, 40, 0xaaaa55, 0x084408, 12, 200},
        {ParamId::Volume, Knob, 365, 220, 40, 40, 0x5555ff, 0x080844, 12, 200},
        {ParamId::ChorusRatio, Knob, 550, 125, 40, 40, 0xff5555, 0x440808, 12, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(paramIndex(c.p));
        const PanelControl& r = f.control(c.p);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.colours[0], c.face);
        EXPECT_EQ(r.colours[1], c.accent);
        EXPECT_EQ(r.fontSize, c.fontSize);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.fontStyle, 0u);
    }
    // One value for each of the selector's 3 steps. The three numbers are exact in a float, so
    // plain equality holds.
    const float* options = f.control(ParamId::Percussion).valueList;
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options[0], 0.0f);
    EXPECT_EQ(options[1], 0.5f);
    EXPECT_EQ(options[2], 1.0f);
    EXPECT_EQ(f.panel.penColour, 0x555555u);
    EXPECT_EQ(f.panel.fillColour, 0x888888u);
}

TEST(Panel, CaptionsCarryTheirTextColoursAndPlaces) {
    EditorFixture f;
    f.open();
    EXPECT_EQ(f.caption(ParamId::Percussion).colours[1], 0x773333u);  // "Perc." alone is redder
    for (int p = 0; p < kParamCount; ++p) {
        SCOPED_TRACE(p);
        const PanelControl& c = f.caption(p);
        EXPECT_EQ(c.width, 40);
        EXPECT_EQ(c.height, 20);
        EXPECT_EQ(c.colours[0], 0xbbbbbbu);
        // Index 9 follows the nine drawbars and is Percussion, whose own accent was checked above.
        if (p != 9) {
            EXPECT_EQ(c.colours[1], 0x553333u);
        }
        // Each caption stands 5 below its control, drawbars' captions above.
        const PanelControl& control = f.control(p);
        // Click, for example, stands at y = 220 and is 40 high, so its caption is at 265. A
        // drawbar's caption covers 5 to 25 and leaves 5 free above the drawbar at 30.
        const int32_t expectedY = p < 9 ? 5 : control.y + control.height + 5;
        EXPECT_EQ(c.y, expectedY);
        EXPECT_EQ(c.x, control.x);
    }
    EXPECT_EQ(f.caption(ParamId::WaveParam0).fontSize, 12);
    EXPECT_EQ(f.caption(ParamId::Click).fontSize, 14);
    EXPECT_EQ(f.caption(ParamId::Drawbar16).fontSize, 17);
    // Second of the group captions, after Filter. Its width spans four controls of 40 at a pitch
    // of 45: 3 * 45 + 40 = 175.
    const PanelControl& chorus = f.panel.groupCaptions[1];
    EXPECT_STREQ(chorus.text, "Chorus");
    EXPECT_EQ(chorus.x, 415);
    EXPECT_EQ(chorus.y, 100);
    EXPECT_EQ(chorus.width, 175);
    EXPECT_EQ(chorus.fontSize, 14);
}

// The right edge comes from controls at x = 550 with width 40, the bottom from captions at y = 265
// with height 20.
TEST(Panel, RightmostAndLowestRecordsStayInsideThePanel) {
    EditorFixture f;
    f.open();
    int32_t right = 0, bottom = 0;
    for (const PanelControl* c : f.list()) {
        right = std::max(right, c->x + c->width);
        bottom = std::max(bottom, c->y + c->height);
    }
    EXPECT_EQ(right, 590);
    EXPECT_EQ(bottom, 285);
}

TEST(Panel, ScaledGeometryTruncatesEachProduct) {
    struct Case {
        float scale;
        ParamId p;
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {1.0f, ParamId::Drawbar16, 5, 30, 45, 210},
        {1.5f, ParamId::Drawbar16, 7, 45, 67, 315},  // 7.5 -> 7, then plus 60
        {1.5f, ParamId::ReverbTime, 825, 330, 885, 390},
        {2.0f, ParamId::ReverbTime, 1100, 440, 1180, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EditorFixture f(c.scale);
        f.open();
        // The record keeps unscaled units even in a fixture made at 1.5, so the scale is applied
        // here and only once.
        const ScaledRect r = scaledRect(f.control(c.p), c.scale);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.left + r.width, c.right);
        EXPECT_EQ(r.top + r.height, c.bottom);
    }
}

// Each parameter is described with a different value, so a value stored under a wrong index shows
// up as well.
TEST(Panel, OpenRefreshesCurrentValuesFromTheEngine) {
    EditorFixture f;
    for (int p = 0; p < kParamCount; ++p) EditorFixture::describedValues[p] = 0.01f * p;
    // A stale value that open() must replace: a drawbar's index is below 9, so its described value
    // is at most 0.08.
    f.panel.currentValues[paramIndex(ParamId::Drawbar2)] = 0.77f;
    f.open();
    for (int p = 0; p < kParamCount; ++p) EXPECT_FLOAT_EQ(f.panel.currentValues[p], 0.01f * p);
}

}  // namespace
