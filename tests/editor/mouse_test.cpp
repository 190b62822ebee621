/*
 * Drives the editor's pointer handling with made-up presses, moves and releases and checks which
 * parameter values reach the plug-in. Each event goes through onPointer with a port onto a fake
 * plug-in, which logs the call and writes the value into the panel, so the next event starts from
 * it. A press picks the control that later moves act on, and a release ends that. Coordinates are
 * window pixels at the fixture's default scale of 1.5, so the numbers in the tests hold only for
 * that scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editor/mouse.h"
#include "engine/param_id.h"
#include "tests/editor/editor_fixture.h"

namespace {

constexpr PointerAction kPress = PointerAction::Press;
constexpr PointerAction kMove = PointerAction::Move;
constexpr PointerAction kRelease = PointerAction::Release;
constexpr PointerAction kDoubleClick = PointerAction::DoubleClick;

// Stands in for the plug-in: records each call and, like its setParameter,
// stores the value in currentValues.
struct FakePlugin {
    // Must be set before the first set() call, which writes through it without a check.
    Panel* panel = nullptr;
    bool resumed = true;
    struct Call {
        int32_t index;
        float value;
    };
    // Kept in order of arrival, repeats included, so tests can count calls as well as compare
    // values.
    std::vector<Call> calls;

    static bool isResumed(void* p) { return static_cast<FakePlugin*>(p)->resumed; }
    static void set(void* p, int32_t index, float value) {
        auto* self = static_cast<FakePlugin*>(p);
        self->calls.push_back({index, value});
        // Without this write a second selector click would start from the old value again, and
        // knob drags would not add up. The index is not checked here.
        self->panel->currentValues[index] = value;
    }
    // The port carries the address of this object, so the object must stay in place while the port
    // is in use.
    ParameterPort port() { return ParameterPort{this, isResumed, set}; }
};

struct MouseFixture : EditorFixture {
    MouseFixture() {
        // The controls have to be built before any event is sent, or there would be nothing to
        // hit.
        open();
        plugin.panel = &panel;
    }
    void send(PointerAction action, int32_t x, int32_t y) {
        onPointer(editor, plugin.port(), PointerEvent{action, x, y});
    }
    void click(int32_t x, int32_t y) {
        send(kPress, x, y);
        send(kRelease, x, y);
    }
    FakePlugin plugin;
};

// Percussion selector at the default scale: x 7..67, y 330..390.
TEST(Mouse, ScaledEdgePixelsHitAndTheGapBesideDoesNot) {
    MouseFixture f;
    struct Case {
        int32_t x, y;
        const PanelControl* expected;
    };
    // Both edges belong to the control: 5 * 1.5 is cut to 7, and 7 + 60 = 67 still hits. The next
    // control starts at 50 * 1.5 = 75, so 68 falls in the gap.
    const Case cases[] = {
        {7, 330, &f.control(ParamId::Percussion)},
        {67, 390, &f.control(ParamId::Percussion)},
        {67, 330, &f.control(ParamId::Percussion)},
        {7, 390, &f.control(ParamId::Percussion)},
        {68, 360, nullptr},
        {6, 360, nullptr},
        {37, 329, nullptr},
        {75, 330, &f.control(ParamId::Click)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitControl(f.panel, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(Mouse, ThePressOnTheRightEdgePixelClicksTheSelector) {
    MouseFixture f;
    // The value already changes on the press; no release is needed. The corner pixel shows that
    // onPointer uses the same inclusive edges as hitControl.
    f.send(kPress, 67, 390);
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    EXPECT_EQ(f.plugin.calls[0].index, paramIndex(ParamId::Percussion));
    EXPECT_EQ(f.plugin.calls[0].value, 0.5f);
}

TEST(Mouse, SelectorStepsThroughItsValuesAndWrapsAround) {
    MouseFixture f;
    // The selector starts at 0, so the first click gives the second entry, and the third wraps
    // from 1 back to 0.
    const float expected[] = {0.5f, 1.0f, 0.0f, 0.5f};
    for (float e : expected) {
        f.click(37, 360);
        EXPECT_EQ(f.panel.currentValues[paramIndex(ParamId::Percussion)], e);
    }
}

TEST(Mouse, SelectorHoldingAForeignValueGoesToTheFirstEntry) {
    MouseFixture f;
    // Set by the host, not in the list.
    f.panel.currentValues[paramIndex(ParamId::WaveType)] = 0.3f;
    f.send(kPress, 172, 360);  // wave selector: x 142..202
    ASSERT_FALSE(f.plugin.calls.empty());
    EXPECT_EQ(f.plugin.calls[0].index, paramIndex(ParamId::WaveType));
    EXPECT_EQ(f.plugin.calls[0].value, 0.0f);
}

TEST(Mouse, ReleaseOfAClickHandsTheSameValueAgain) {
    MouseFixture f;
    f.click(37, 360);
    // One call comes from the press and one from the release. The release repeats the value
    // instead of stepping on, which would have given 1.
    ASSERT_EQ(f.plugin.calls.size(), 2u);
    EXPECT_EQ(f.plugin.calls[1].index, paramIndex(ParamId::Percussion));
    EXPECT_EQ(f.plugin.calls[1].value, f.plugin.calls[0].value);
}

TEST(Mouse, DoubleClickAdvancesTheSelectorOnce) {
    MouseFixture f;
    f.send(kPress, 37, 360);
    f.send(kRelease, 37, 360);
    // The second press of a double click arrives as its own action. Treated as a plain press it
    // would step the selector from 0.5 to 1.
    f.send(kDoubleClick, 37, 360);
    f.send(kRelease, 37, 360);
    EXPECT_EQ(f.panel.currentValues[paramIndex(ParamId::Percussion)], 0.5f);
    for (const FakePlugin::Call& c : f.plugin.calls) EXPECT_EQ(c.value, 0.5f);
    EXPECT_EQ(f.editor.dragControl, nullptr);
}

TEST(Mouse, CaptionsNeverReact) {
    MouseFixture f;
    const float before = f.panel.currentValues[paramIndex(ParamId::Drawbar16)];
    const PanelControl groupBefore = f.panel.groupCaptions[0];
    // The "16'" caption (x 7..67, y 7..37) and the "Filter" group caption.
    for (auto [x, y] : {std::pair{30, 20}, std::pair{700, 20}}) {
        f.send(kPress, x, y);
        // The offsets are large enough to move a drawbar or knob, had the press captured one; from
        // (30, 20) this one ends at (80, 220), over the second drawbar.
        f.send(kMove, x + 50, y + 200);
        f.send(kMove, x - 80, y - 300);
        f.send(kRelease, x, y);
    }
    EXPECT_TRUE(f.plugin.calls.empty());
    EXPECT_EQ(f.panel.currentValues[paramIndex(ParamId::Drawbar16)], before);
    EXPECT_EQ(f.panel.groupCaptions[0].ownValue, groupBefore.ownValue);
    EXPECT_EQ(f.editor.dragControl, nullptr);
}

TEST(Mouse, PressOnNothingLeavesTheEditorIdle) {
    MouseFixture f;
    f.send(kPress, 891, 434);
    EXPECT_EQ(f.editor.dragControl, nullptr);
    // This point lies over the second drawbar, so the move shows that passing over a control
    // without having pressed on it does nothing.
    f.send(kMove, 100, 100);
    f.send(kRelease, 100, 100);
    EXPECT_TRUE(f.plugin.calls.empty());
}

// Drawbar 1 at the default scale: T 45, H 270, handle W 60: the handle's
// middle runs from y 75 (value 0) to y 285 (value 1), 210 pixels.
TEST(Mouse, DrawbarHandleFollowsThePointer) {
    struct Case {
        int32_t y;
        float value;
    };
    // The value follows from the pointer's position alone, not from where the handle was grabbed:
    // y 96 gives (96 - 75) / 210 = 0.1 although the press was at 200. Results outside 0 to 1 are
    // clamped.
    const Case cases[] = {
        {75, 0.0f},   {285, 1.0f},  {180, 0.5f},  {96, 0.1f},
        {40, 0.0f},   {-200, 0.0f},  // above the slot, above the window
        {600, 1.0f},  {32000, 1.0f}, // below the slot, below the window
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the count at one call: the press on a drawbar sends
        // nothing, the move sends the value.
        MouseFixture f;
        f.send(kPress, 37, 200);
        f.send(kMove, 37, c.y);
        ASSERT_EQ(f.plugin.calls.size(), 1u) << c.y;
        EXPECT_EQ(f.plugin.calls[0].index, paramIndex(ParamId::Drawbar16));
        EXPECT_FLOAT_EQ(f.plugin.calls[0].value, c.value) << c.y;
    }
}

TEST(Mouse, DrawbarDivisionIsSinglePrecisionOfIntegerDifferences) {
    MouseFixture f;
    f.send(kPress, 37, 200);
    f.send(kMove, 37, 76);  // (76 - 30 - 45) / 210
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    // Compared exactly, not with a tolerance, so a change in the order or precision of the
    // arithmetic would show up here.
    EXPECT_EQ(f.plugin.calls[0].value, 1.0f / 210.0f);
}

TEST(Mouse, MovesWithoutAPressChangeNothing) {
    MouseFixture f;
    f.send(kMove, 37, 200);
    f.send(kRelease, 37, 200);
    EXPECT_TRUE(f.plugin.calls.empty());
}

// The "Click" knob: x 75..135, y 330..390, 200 pixels for the range.
TEST(Mouse, KnobDragTakesTheLargerOfTheTwoMoves) {
    struct Case {
        float start;
        int32_t dx, dy;  // screen direction: positive dy is down
        float expected;
    };
    // The larger move in pixels wins, with up counted as positive, and is divided by 200 and added
    // to the start value. For (20, -30) that is 30 / 200 = 0.15; for (0, 40) it is 0.5 - 40 / 200
    // = 0.3.
    const Case cases[] = {
        {0.0f, 200, 0, 1.0f},    // right
        {0.0f, 0, -200, 1.0f},   // up
        {0.0f, 100, 30, 0.5f},   // 100 right beats 30 down
        {0.0f, 20, -30, 0.15f},  // 30 up beats 20 right
        {0.0f, 20, 20, 0.1f},    // equal: the horizontal move counts
        {0.5f, 0, 40, 0.3f},     // down lowers
        {0.5f, -60, 10, 0.2f},   // left lowers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        MouseFixture f;
        f.panel.currentValues[paramIndex(ParamId::Click)] = c.start;
        f.send(kPress, 100, 360);
        f.send(kMove, 100 + c.dx, 360 + c.dy);
        ASSERT_EQ(f.plugin.calls.size(), 1u);
        EXPECT_EQ(f.plugin.calls[0].index, paramIndex(ParamId::Click));
        EXPECT_FLOAT_EQ(f.plugin.calls[0].value, c.expected);
    }
}

TEST(Mouse, KnobStopsAtItsEndAndTurnsBackAtOnce) {
    MouseFixture f;
    f.panel.currentValues[paramIndex(ParamId::Click)] = 0.9f;
    f.send(kPress, 100, 360);
    f.send(kMove, 200, 360);  // +0.5: stops at 1
    f.send(kMove, 300, 360);  // still 1
    // Each move counts from the previous pointer position and the clamped value, so the overshoot
    // is forgotten: 1 - 20 / 200 = 0.9. Measured from the press, 180 pixels to the right would
    // still give 1.
    f.send(kMove, 280, 360);  // back by 20 pixels
    ASSERT_EQ(f.plugin.calls.size(), 3u);
    EXPECT_EQ(f.plugin.calls[0].value, 1.0f);
    EXPECT_EQ(f.plugin.calls[1].value, 1.0f);
    EXPECT_FLOAT_EQ(f.plugin.calls[2].value, 0.9f);
    f.send(kRelease, 280, 360);
    EXPECT_EQ(f.plugin.calls.size(), 3u);  // a drag's release adds nothing
}

TEST(Mouse, KnobWithoutStepsTravelsThreeWidths) {
    MouseFixture f;
    // With zero steps the range comes from the scaled width, which also avoids a division by zero:
    // 90 / 180 = 0.5.
    f.control(ParamId::Click).steps = 0;  // 3 x 60 pixels
    f.send(kPress, 100, 360);
    f.send(kMove, 190, 360);
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    EXPECT_FLOAT_EQ(f.plugin.calls[0].value, 0.5f);
}

TEST(Mouse, ChangesBeforeTheFirstResumeAreDropped) {
    MouseFixture f;
    f.plugin.resumed = false;
    // Each of the three gestures would change a value if the plug-in were resumed: the selector to
    // 0.5, the drawbar to 1 and the knob to 0.5.
    f.click(37, 360);                    // selector
    f.send(kPress, 37, 200);    // drawbar drag
    f.send(kMove, 37, 285);
    f.send(kRelease, 37, 285);
    f.send(kPress, 100, 360);   // knob drag
    f.send(kMove, 200, 360);
    f.send(kRelease, 200, 360);
    EXPECT_TRUE(f.plugin.calls.empty());
    EXPECT_EQ(f.panel.currentValues[paramIndex(ParamId::Percussion)], 0.0f);

    f.plugin.resumed = true;
    // The step is again from 0 to 0.5, so the dropped click left nothing behind that would be
    // caught up later.
    f.click(37, 360);
    EXPECT_EQ(f.panel.currentValues[paramIndex(ParamId::Percussion)], 0.5f);
}

TEST(Mouse, ValuesAreClampedAndNotANumberBecomesZero) {
    MouseFixture f;
    struct Case {
        float u, expected;
    };
    const Case cases[] = {{-0.5f, 0.0f},
                          {1.5f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {-std::numeric_limits<float>::infinity(), 0.0f},
                          {0.25f, 0.25f}};
    for (const Case& c : cases) {
        f.plugin.calls.clear();
        // Called directly, since pointer events cannot produce a NaN or an infinity here. NaN
        // needs its own case because it compares false with both limits.
        applyControlValue(f.plugin.port(), f.control(ParamId::Drawbar4), c.u);
        ASSERT_EQ(f.plugin.calls.size(), 1u);
        EXPECT_EQ(f.plugin.calls[0].value, c.expected) << c.u;
    }
}

TEST(Mouse, AControlWithoutAParameterKeepsItsOwnValue) {
    MouseFixture f;
    PanelControl knob{};
    knob.kind = Knob;
    knob.width = 40;
    knob.height = 40;
    knob.steps = 100;
    // With no parameter the value has to live in the control itself. The drag of 50 pixels over
    // 100 steps gives 0.5, so steps are window pixels and are not scaled.
    knob.paramIndex = -1;
    knob.next = f.panel.controlList;
    // The list now points at a local variable, which must outlive the events sent below.
    f.panel.controlList = &knob;  // first in the list: hit before the caption
    f.send(kPress, 3, 3);
    f.send(kMove, 53, 3);
    EXPECT_EQ(knob.ownValue, 0.5f);
    f.send(kRelease, 53, 3);
    EXPECT_EQ(knob.ownValue, 0.5f);
    EXPECT_TRUE(f.plugin.calls.empty());
}

TEST(Mouse, KindsOutsideTheSetAreNeverHit) {
    // (891, 434) at scale 1.5 lies on no placed control.
    for (int8_t kind : {0, 3, 4, 5, 6, 9, -1}) {
        SCOPED_TRACE(int{kind});
        MouseFixture f;
        // Scaled, this control covers x 870 to 915 and y 420 to 465, so the point lies inside it
        // and only the kind can make the hit fail. It carries a real parameter index so that a
        // wrong hit would show up as a call.
        PanelControl inert{};
        inert.kind = kind;
        inert.x = 580;
        inert.y = 280;
        inert.width = 30;
        inert.height = 30;
        inert.paramIndex = paramIndex(ParamId::Drawbar16);
        inert.next = f.panel.controlList;
        f.panel.controlList = &inert;
        EXPECT_EQ(hitControl(f.panel, 891, 434), nullptr);
        f.send(kPress, 891, 434);
        f.send(kMove, 900, 300);
        f.send(kRelease, 900, 300);
        EXPECT_EQ(f.editor.dragControl, nullptr);
        EXPECT_TRUE(f.plugin.calls.empty());
    }
}

TEST(Mouse, NegativePositionsDuringACaptureAreSigned) {
    MouseFixture f;
    f.send(kPress, 37, 200);
    // The position above the window gives (-3 - 75) / 210, which clamps to 0. Read as an unsigned
    // number, -3 would be huge and give 1.
    f.send(kMove, -5, -3);
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    EXPECT_EQ(f.plugin.calls[0].value, 0.0f);
}

}  // namespace
