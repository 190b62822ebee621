/*
 * Checks the panel's drawing code by running it against a canvas that records each operation with
 * its coordinates, colours, pen and font instead of making pixels. Most tests open an
 * EditorFixture, set values in its panel, draw one control or the whole panel, and compare the
 * record with numbers worked out by hand. The coordinates are pixels at the default scale of 1.5
 * unless the fixture is given another scale. The later tests turn to whole paints: what a full and
 * a partial paint draw, which values they record, and whether they delete the objects they create.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "editor/drawing.h"
#include "engine/param_id.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/recording_canvas.h"

namespace {

// The first four numbers are left, top, right and bottom, for rectangles, ellipses and arcs alike.
// An arc carries its start point in a[4] and a[5] and its end point in a[6] and a[7].
bool rectIs(const Drawn& d, int32_t l, int32_t t, int32_t r, int32_t b) {
    return d.a[0] == l && d.a[1] == t && d.a[2] == r && d.a[3] == b;
}

// Returns a count rather than a yes or no, so a test expecting 1 also fails when the same
// rectangle is drawn twice. The pen is not compared.
int countRects(const RecordingCanvas& canvas, int32_t l, int32_t t, int32_t r, int32_t b,
               uint32_t brush) {
    int n = 0;
    for (const Drawn& d : canvas.of(Op::Rectangle))
        if (rectIs(d, l, t, r, b) && d.brushColour == brush) ++n;
    return n;
}

// The strings come in drawing order, which lets a test compare the whole list at once.
std::vector<std::string> texts(const RecordingCanvas& canvas) {
    std::vector<std::string> out;
    for (const Drawn& d : canvas.of(Op::TextOut)) out.push_back(d.text);
    return out;
}

TEST(Drawing, ColourScalingWorksPerChannelAndCapsAt255) {
    EXPECT_EQ(scaleColour(0x5555ff, 0.8f), 0x4444ccu);  // 85 -> 68, 255 -> 204
    EXPECT_EQ(scaleColour(0x5555ff, 1.3f), 0x6e6effu);  // 85 -> 110 (110.5 cut), 255 capped
    EXPECT_EQ(scaleColour(0x113333, 1.1f), 0x123838u);  // 17 -> 18, 51 -> 56
    // 255 * 1.1 is 280, more than a byte holds; without the cap the excess would carry into the
    // neighbouring channel.
    EXPECT_EQ(scaleColour(0xffffff, 1.1f), 0xffffffu);
    // Rounding instead of cutting would give 0x010202 here, so this input tells the two apart.
    EXPECT_EQ(scaleColour(0x010203, 0.8f), 0x000102u);  // 0.8, 1.6, 2.4 truncated
}

// Drawbar 1 (16') at the default scale: slot x 7..67, y 45..315, handle 60.
TEST(Drawing, DrawbarHandleAndScaleNumbersFollowTheValue) {
    struct Case {
        float v;
        int32_t handleTop;
        int numbers;
    };
    // The handle travels the slot's 270 less its own 60, that is 210: 0.5 puts its top at 45 + 105
    // = 150 and 1.0 at 255. One number shows for each eighth of the value, so 0.5 shows four.
    const Case cases[] = {{0.0f, 45, 0}, {0.5f, 150, 4}, {1.0f, 255, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EditorFixture f;
        f.open();
        f.panel.currentValues[paramIndex(ParamId::Drawbar16)] = c.v;
        RecordingCanvas canvas;
        drawControl(f.editor, canvas, f.control(ParamId::Drawbar16));

        EXPECT_EQ(countRects(canvas, 7, 45, 67, 315, 0x335555), 1);  // the slot
        // Upper half of the handle in the drawbar colour, lower half raised.
        EXPECT_EQ(countRects(canvas, 7, c.handleTop, 67, c.handleTop + 30, 0x113333), 1);
        EXPECT_EQ(countRects(canvas, 7, c.handleTop + 30, 67, c.handleTop + 60,
                             scaleColour(0x113333, 1.1f)),
                  1);
        if (c.v == 1.0f) {
            EXPECT_EQ(c.handleTop + 60, 315);  // flush with the slot's bottom
        }

        // The rod above the handle: dark middle between light edges (m = 9).
        if (c.handleTop > 45) {
            // The rod's outer edges lie m inside the slot, at 7 + 9 = 16 and 67 - 9 = 58, and its
            // dark middle lies 2m inside, at 25 and 49.
            EXPECT_EQ(countRects(canvas, 25, 45, 49, c.handleTop, 0x333333), 1);
            EXPECT_EQ(countRects(canvas, 16, 45, 25, c.handleTop, 0xcccccc), 1);
            EXPECT_EQ(countRects(canvas, 49, 45, 58, c.handleTop, 0xcccccc), 1);
        }

        const auto numbers = canvas.of(Op::TextOut);
        ASSERT_EQ(static_cast<int>(numbers.size()), c.numbers);
        // r = 210 / 8 = 26; number k stands at handleTop - 23 - (k - 1) * 26.
        for (int i = 0; i < c.numbers; ++i) {
            // The record begins with the number furthest from the handle. At 0.5 the first is "4",
            // at 150 - 23 - 3 * 26 = 49, still below the slot's top at 45.
            const int k = c.numbers - i;  // highest first
            EXPECT_EQ(numbers[i].text, std::to_string(k));
            EXPECT_EQ(numbers[i].a[1], c.handleTop - 23 - (k - 1) * 26);
            // A digit is 6 pixels wide on the recording canvas, so centring it in the 60 pixel
            // slot gives x = 34.
            EXPECT_EQ(numbers[i].a[0], 7 + (60 - 6) / 2);
            EXPECT_EQ(numbers[i].fontHeight, 20);
            EXPECT_EQ(numbers[i].textColour, 0xccccccu);
        }
    }
}

// Knob "Click" at the default scale: L 75, T 330, W 60, centre (105, 360),
// pen 6, arc box inset by 3.
TEST(Drawing, KnobArcsShowTheValue) {
    struct Case {
        float v;
        bool valueArc;
        int32_t fromX, fromY;
    };
    // The start point lies 60 from the centre and moves with the value. Half is straight up, at
    // 360 - 60 = 300. Full is 45 degrees below the right-hand side: 105 + 42.4 and 360 + 42.4, cut
    // to 147 and 402. At 0 the start would meet the fixed end at lower left, so no value arc is
    // expected.
    const Case cases[] = {{0.0f, false, 0, 0}, {0.5f, true, 105, 300}, {1.0f, true, 147, 402}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EditorFixture f;
        f.open();
        f.panel.currentValues[paramIndex(ParamId::Click)] = c.v;
        RecordingCanvas canvas;
        drawControl(f.editor, canvas, f.control(ParamId::Click));

        std::vector<Drawn> track, value;
        for (const Drawn& d : canvas.of(Op::Arc)) {
            // The body's light and shadow arcs land on the same canvas; the pen width of 6 singles
            // out the arcs of the scale.
            if (d.penWidth != 6) continue;
            EXPECT_TRUE(rectIs(d, 78, 333, 132, 387));
            (d.penColour == 0x555555 ? track : value).push_back(d);
        }
        ASSERT_EQ(track.size(), 1u);
        EXPECT_EQ(track[0].a[4], 147);  // about -35 degrees, lower right
        EXPECT_EQ(track[0].a[5], 394);
        EXPECT_EQ(track[0].a[6], 62);   // 225 degrees, lower left
        EXPECT_EQ(track[0].a[7], 402);
        ASSERT_EQ(value.size(), c.valueArc ? 1u : 0u);
        if (c.valueArc) {
            EXPECT_EQ(value[0].penColour, 0x440808u);
            EXPECT_EQ(value[0].a[4], c.fromX);
            EXPECT_EQ(value[0].a[5], c.fromY);
            EXPECT_EQ(value[0].a[6], 62);
            EXPECT_EQ(value[0].a[7], 402);
        }
        // The body inside the scale, and the value text in its middle.
        const auto bodies = canvas.of(Op::Ellipse);
        ASSERT_EQ(bodies.size(), 1u);
        // The body is inset by the full pen width, 75 + 6 = 81 and 135 - 6 = 129, so it begins
        // where the scale's stroke ends.
        EXPECT_TRUE(rectIs(bodies[0], 81, 336, 129, 384));
        EXPECT_EQ(bodies[0].brushColour, 0xff5555u);
        const auto text = canvas.of(Op::TextOut);
        ASSERT_EQ(text.size(), 1u);
        // The fixture describes a parameter as "P" and its index, and Click has index 10.
        EXPECT_EQ(text[0].text, "P10");
        EXPECT_EQ(text[0].fontHeight, 18);
        // This 18 is the width of three 6 pixel characters; the one on the next line is the font's
        // height.
        EXPECT_EQ(text[0].a[0], 75 + (60 - 18) / 2);
        EXPECT_EQ(text[0].a[1], 330 + (60 - 18) / 2);
        EXPECT_EQ(text[0].textColour, 0x440808u);
    }
}

TEST(Drawing, RoundBodyLightAndShadowArcs) {
    RecordingCanvas canvas;
    drawRoundBody(canvas, 0x555555, 81, 336, 129, 384, 0xff5555);
    const auto arcs = canvas.of(Op::Arc);
    ASSERT_EQ(arcs.size(), 2u);
    // D = 48, centre (105, 360).
    EXPECT_EQ(arcs[0].penColour, scaleColour(0xff5555, 1.3f));
    // The arc's box is the body's box drawn in by one pixel on each side, which keeps the light
    // inside the outline.
    EXPECT_TRUE(rectIs(arcs[0], 82, 337, 128, 383));
    // The end points lie D from the centre, outside the body, and only give directions: 48 * cos
    // 45 is 33.94, and 48 * cos 15 and 48 * sin 15 are 46.36 and 12.42. Running counterclockwise,
    // the light goes from 45 to 195 degrees, over the top and the left.
    EXPECT_EQ(arcs[0].a[4], 138);  // 105 + 33.94
    EXPECT_EQ(arcs[0].a[5], 326);  // 360 - 33.94
    EXPECT_EQ(arcs[0].a[6], 58);   // 105 - 46.36
    EXPECT_EQ(arcs[0].a[7], 372);  // 360 + 12.42
    EXPECT_EQ(arcs[1].penColour, scaleColour(0xff5555, 0.8f));
    // The shadow is the light arc turned by half a circle, so the same offsets appear with their
    // signs swapped: 105 - 33.94 is cut to 71 and 105 + 46.36 to 151.
    EXPECT_EQ(arcs[1].a[4], 71);
    EXPECT_EQ(arcs[1].a[5], 393);
    EXPECT_EQ(arcs[1].a[6], 151);
    EXPECT_EQ(arcs[1].a[7], 347);
}

TEST(Drawing, RaisedBoxBevelLines) {
    RecordingCanvas canvas;
    drawRaisedBox(canvas, 0x555555, 10, 20, 50, 60, 0x5555ff);
    ASSERT_EQ(canvas.of(Op::Rectangle).size(), 1u);
    EXPECT_EQ(canvas.of(Op::Rectangle)[0].brushColour, scaleColour(0x5555ff, 1.1f));
    EXPECT_EQ(canvas.of(Op::Rectangle)[0].penColour, 0x555555u);
    const auto moves = canvas.of(Op::MoveTo);
    const auto lines = canvas.of(Op::LineTo);
    ASSERT_EQ(moves.size(), 2u);
    ASSERT_EQ(lines.size(), 4u);
    // The shadow runs along the bottom and then up the right side. Right and bottom are excluded,
    // so the outline sits at 49 and 59 and the shadow just inside it, at 50 - 2 = 48 and 60 - 2 =
    // 58.
    EXPECT_EQ(moves[0].a[0], 11);
    EXPECT_EQ(moves[0].a[1], 58);
    EXPECT_EQ(lines[0].a[0], 48);
    EXPECT_EQ(lines[0].a[1], 58);
    EXPECT_EQ(lines[1].a[0], 48);
    EXPECT_EQ(lines[1].a[1], 20);
    EXPECT_EQ(lines[1].penColour, 0x4444ccu);  // shadow
    // The light line starts one row above the shadow's row 58, which leaves the lower left corner
    // to the shadow.
    EXPECT_EQ(moves[1].a[1], 57);
    EXPECT_EQ(lines[2].a[0], 11);
    EXPECT_EQ(lines[2].a[1], 20);
    EXPECT_EQ(lines[3].a[0], 48);
    EXPECT_EQ(lines[3].penColour, 0x6e6effu);  // light
}

TEST(Drawing, TextSizeZeroHidesControlTextButNotCaptionText) {
    EditorFixture f(1.0f);
    f.open();
    // The controls are copied before their font size is changed, so the fixture's own panel stays
    // as opened.
    PanelControl selector = f.control(ParamId::Percussion);
    selector.fontSize = 0;
    PanelControl knob = f.control(ParamId::Click);
    knob.fontSize = 0;
    PanelControl caption = f.caption(ParamId::Click);
    caption.fontSize = 0;
    RecordingCanvas canvas;
    drawControl(f.editor, canvas, selector);
    drawControl(f.editor, canvas, knob);
    EXPECT_TRUE(texts(canvas).empty());
    drawControl(f.editor, canvas, caption);
    EXPECT_EQ(texts(canvas), std::vector<std::string>{"Click"});
    ASSERT_FALSE(canvas.fonts.empty());
    EXPECT_EQ(canvas.fonts.back().height, 0);  // the system's default height
}

TEST(Drawing, SelectorsShowTheirParametersDisplayText) {
    EditorFixture f(1.0f);
    f.open();
    for (ParamId id : {ParamId::Percussion, ParamId::WaveType, ParamId::VelocitySens}) {
        RecordingCanvas canvas;
        drawControl(f.editor, canvas, f.control(id));
        EXPECT_EQ(texts(canvas), std::vector<std::string>{"P" + std::to_string(paramIndex(id))});
    }
    // Without a display source a selector shows its own text.
    EditorState bare = f.editor;
    // Only this copy of the editor state loses its display source; the fixture's editor keeps it.
    bare.describe = nullptr;
    PanelControl selector = f.control(ParamId::Percussion);
    selector.text = "own";
    RecordingCanvas canvas;
    drawControl(bare, canvas, selector);
    EXPECT_EQ(texts(canvas), std::vector<std::string>{"own"});
}

TEST(Drawing, CenteredTextTooWideForTheFrameIsCondensedIntoIt) {
    // The recording canvas' text is 6 pixels a character, its ink the same.
    struct Case {
        int32_t width;
        const char* text;
        int32_t x, condensedTo;  // condensedTo 0: drawn plain
    };
    // The frame is the width less one outline pixel on each side, and starts at x = 101. Text that
    // fits is centred in the full width: 100 + (40 - 36) / 2 = 102. Text wider than the frame
    // starts at 101 and is given the frame's width: in 37 pixels the frame is 35, one less than
    // the 36 that "abcdef" needs.
    const Case cases[] = {
        {40, "abcdef", 102, 0},    // 36 of the frame's 38: centred as measured
        {38, "abcdef", 101, 0},    // exactly the frame
        {37, "abcdef", 101, 35},   // would touch the outline
        {40, "abcdefg", 101, 38},  // 42: squeezed to the frame
        {40, "", 120, 0},
        {2, "a", 101, 0},          // no frame left: condensed to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        RecordingCanvas canvas;
        drawCenteredText(canvas, 100, 50, c.width, 20, c.text, 0x123456);
        const auto drawn = canvas.of(Op::TextOut);
        // Holds for the empty string too, which must still reach the canvas as one text operation,
        // at the middle: 100 + 40 / 2 = 120.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, c.text);
        EXPECT_EQ(drawn[0].a[0], c.x);
        EXPECT_EQ(drawn[0].a[1], 50 + (20 - 12) / 2);  // the stock font is 12 high
        EXPECT_EQ(drawn[0].a[2], c.condensedTo);
        EXPECT_EQ(drawn[0].textColour, 0x123456u);
    }
}

TEST(Drawing, FontStyleBitsAndHeights) {
    RecordingCanvas canvas;
    struct Case {
        uint32_t style;
        int32_t weight;
        bool italic, underline, strike;
    };
    // Bits 24 to 27 stand for bold, italic, underline and strike-out. Each is tried alone and then
    // all four together, so a bit that leaks into another attribute shows up.
    const Case cases[] = {{0, 400, false, false, false},
                          {1u << 24, 700, false, false, false},
                          {1u << 25, 400, true, false, false},
                          {1u << 26, 400, false, true, false},
                          {1u << 27, 400, false, false, true},
                          {0xF000000u, 700, true, true, true}};
    for (const Case& c : cases) {
        CanvasObject font = makeFont(canvas, 21, c.style);
        ASSERT_NE(font, nullptr);
        canvas.deleteObject(font);
        // The canvas keeps the request after the font is deleted, so it can still be read here.
        const FontRequest& r = canvas.fonts.back();
        EXPECT_EQ(r.height, 21);
        EXPECT_EQ(r.weight, c.weight);
        EXPECT_EQ(r.italic, c.italic);
        EXPECT_EQ(r.underline, c.underline);
        EXPECT_EQ(r.strikeOut, c.strike);
    }
    EXPECT_EQ(canvas.faults, 0);
}

TEST(Drawing, TextHeightsAtTheDefaultScale) {
    EditorFixture f;
    f.open();
    RecordingCanvas canvas;
    paintPanel(f.editor, canvas, true);
    // Starting from 0 makes the final check fail if the selector's text is not drawn at all.
    int32_t selectorHeight = 0;
    for (const Drawn& d : canvas.of(Op::TextOut)) {
        const std::string& t = d.text;
        // The record does not say which control drew a text, so controls are recognised by their
        // strings.
        if (t == "Perc." || t == "Click" || t == "Filter") {
            EXPECT_EQ(d.fontHeight, 21) << t;
        } else if (t == "16'" || t == "1'") {
            EXPECT_EQ(d.fontHeight, 25) << t;
        } else if (t == "Volume" || t == "Param1" || t == "P10") {
            EXPECT_EQ(d.fontHeight, 18) << t;
        } else if (t == "P9") {  // the "Percussion" selector
            selectorHeight = d.fontHeight;
        }
    }
    EXPECT_EQ(selectorHeight, 24);
}

TEST(Drawing, FullPaintFillsTheBackgroundThenEveryControlAndCopiesOnce) {
    struct Case {
        float scale;
        int32_t width, height;
    };
    // The sizes are 595 by 290 times the scale, cut to whole pixels: 595 * 1.5 = 892.5 becomes
    // 892.
    for (const Case& c : {Case{1.5f, 892, 435}, Case{1.0f, 595, 290}, Case{2.0f, 1190, 580}}) {
        SCOPED_TRACE(c.scale);
        EditorFixture f(c.scale);
        f.open();
        RecordingCanvas canvas;
        paintPanel(f.editor, canvas, true);
        EXPECT_TRUE(canvas.transparent);
        ASSERT_FALSE(canvas.drawn.empty());
        // The background covers the whole panel, so anything drawn before it would be lost.
        const Drawn& first = canvas.drawn.front();
        EXPECT_EQ(first.op, Op::Rectangle);
        EXPECT_TRUE(rectIs(first, 0, 0, c.width, c.height));
        EXPECT_EQ(first.brushColour, 0x888888u);
        EXPECT_EQ(first.penColour, 0x555555u);
        const auto copies = canvas.of(Op::Copy);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].a[0], c.width);
        EXPECT_EQ(copies[0].a[1], c.height);
        // The copy has to come last, because whatever is drawn after it would not reach the window
        // in this paint.
        EXPECT_EQ(canvas.drawn.back().op, Op::Copy);
        // 16 knobs each draw a body; 32 captions, 3 selectors and 16 knobs a text.
        EXPECT_EQ(canvas.of(Op::Ellipse).size(), 16u);
    }
}

TEST(Drawing, PartialPaintWithNothingChangedDrawsNothingButStillCopies) {
    EditorFixture f;
    f.open();
    // A partial paint compares the two arrays, so making them equal leaves no control to redraw.
    for (int p = 0; p < kParamCount; ++p) f.panel.drawnValues[p] = f.panel.currentValues[p];
    RecordingCanvas canvas;
    paintPanel(f.editor, canvas, false);
    // drawingCount leaves the copy out: it is 0 here although one copy is recorded.
    EXPECT_EQ(canvas.drawingCount(), 0u);
    const auto copies = canvas.of(Op::Copy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].a[0], 892);
    EXPECT_EQ(copies[0].a[1], 435);
}

TEST(Drawing, PartialPaintRedrawsOnlyChangedParametersAndRecordsThem) {
    EditorFixture f;
    f.open();
    for (int p = 0; p < kParamCount; ++p) f.panel.drawnValues[p] = f.panel.currentValues[p];
    f.panel.currentValues[paramIndex(ParamId::Click)] = 0.5f;  // the "Click" knob only
    RecordingCanvas canvas;
    paintPanel(f.editor, canvas, false);
    EXPECT_GT(canvas.drawingCount(), 0u);
    EXPECT_EQ(canvas.of(Op::Ellipse).size(), 1u);
    // The knob occupies x 75 to 135, so an arc outside that range would belong to a control that
    // did not change.
    for (const Drawn& d : canvas.of(Op::Arc)) EXPECT_TRUE(d.a[0] >= 75 && d.a[2] <= 135);
    // The knob's caption, "Click", is not drawn again: its text does not depend on the value.
    EXPECT_EQ(texts(canvas), std::vector<std::string>{"P10"});
    EXPECT_EQ(f.panel.drawnValues[paramIndex(ParamId::Click)], 0.5f);

    // Drawn now: the next partial paint finds nothing to do.
    canvas.clear();
    paintPanel(f.editor, canvas, false);
    EXPECT_EQ(canvas.drawingCount(), 0u);
}

TEST(Drawing, FullPaintLeavesDrawnValuesAlone) {
    EditorFixture f;
    f.open();
    f.panel.currentValues[paramIndex(ParamId::Drawbar4)] = 0.25f;
    f.panel.drawnValues[paramIndex(ParamId::Drawbar4)] = 0.75f;
    RecordingCanvas canvas;
    paintPanel(f.editor, canvas, true);
    // Recording drawn values is left to the partial paint, so after a full paint this drawbar
    // still counts as changed.
    EXPECT_EQ(f.panel.drawnValues[paramIndex(ParamId::Drawbar4)], 0.75f);
}

TEST(Drawing, InertKindsAreSkipped) {
    EditorFixture f;
    constexpr int kInert = 7;
    PanelControl inert[kInert]{};
    // Each of these kinds gets a real size, font and text, so one that was not skipped would leave
    // a trace in the record. The -1 covers a kind below zero.
    const int8_t kinds[kInert] = {0, 3, 4, 5, 6, 9, -1};
    for (int i = 0; i < kInert; ++i) {
        inert[i].kind = kinds[i];
        inert[i].x = 10;
        inert[i].y = 10;
        inert[i].width = 40;
        inert[i].height = 40;
        inert[i].fontSize = 12;
        inert[i].text = "x";
        inert[i].paramIndex = -1;
        inert[i].next = i + 1 < kInert ? &inert[i + 1] : nullptr;
    }
    // The fixture is not opened here, so the control list and both background colours are set by
    // hand.
    f.panel.controlList = &inert[0];
    f.panel.penColour = 0x555555;
    f.panel.fillColour = 0x888888;
    RecordingCanvas canvas;
    paintPanel(f.editor, canvas, true);
    EXPECT_EQ(canvas.drawingCount(), 1u);  // the background alone
}

TEST(Drawing, EveryObjectAPaintCreatesIsDeletedByItsEnd) {
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        EditorFixture f;
        for (int p = 0; p < kParamCount; ++p) EditorFixture::describedValues[p] = 0.5f;
        f.open();
        // The described values are 0.5 and the drawn ones 0, so the partial paint finds changes to
        // draw and is tested as thoroughly as the full one.
        for (int p = 0; p < kParamCount; ++p) f.panel.drawnValues[p] = 0.0f;
        RecordingCanvas canvas;
        paintPanel(f.editor, canvas, full);
        // Makes sure the paint created plenty of objects, since a paint that drew nothing would
        // pass the next check too.
        EXPECT_GT(canvas.created(), 100);
        EXPECT_EQ(canvas.liveCreated(), 0);
        EXPECT_EQ(canvas.faults, 0);  // never a selected or stock object deleted
        // GDI does not allow deleting an object while it is selected, so a paint has to select the
        // stock objects back before it deletes its own.
        EXPECT_TRUE(canvas.stockSelected());
    }
}

}  // namespace
