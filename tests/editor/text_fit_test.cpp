// Every text of the panel stays inside its control's frame, whatever the
// scale, the values shown and the face: a text wider than its box is drawn
// condensed to the box, every glyph kept. Measured from pixels: each
// control is drawn alone on the panel's ground with and without its text,
// and the pixels that differ are the text's ink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/drawing.h"
#include "editor/panel.h"
#include "engine/engine.h"
#include "shell/parameters.h"
#include "tests/editor/picture_canvas.h"

namespace {

// Passes every call on, the text ones only while the gate is open.
class TextGate : public Canvas {
public:
    // Keeps a reference, so the inner canvas must outlive the gate. Whether text passes is fixed
    // for the gate's whole life.
    TextGate(Canvas& inner, bool open) : inner_(inner), open_(open) {}
    CanvasObject createSolidPen(int32_t w, uint32_t c) override {
        return inner_.createSolidPen(w, c);
    }
    CanvasObject createSolidBrush(uint32_t c) override {
        return inner_.createSolidBrush(c);
    }
    CanvasObject createFont(const FontRequest& f) override { return inner_.createFont(f); }
    CanvasObject selectObject(CanvasObject o) override { return inner_.selectObject(o); }
    void deleteObject(CanvasObject o) override { inner_.deleteObject(o); }
    void setBackgroundTransparent() override { inner_.setBackgroundTransparent(); }
    void setTextColour(uint32_t c) override { inner_.setTextColour(c); }
    void rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
        inner_.rectangle(l, t, r, b);
    }
    void ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override {
        inner_.ellipse(l, t, r, b);
    }
    void arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2) override {
        inner_.arc(l, t, r, b, x1, y1, x2, y2);
    }
    void moveTo(int32_t x, int32_t y) override { inner_.moveTo(x, y); }
    void lineTo(int32_t x, int32_t y) override { inner_.lineTo(x, y); }
    // Measuring is passed on even when the gate is closed, so the drawing code gets the same sizes
    // and takes the same path with and without text.
    TextSize textExtent(const char* t, int32_t n) override { return inner_.textExtent(t, n); }
    TextInk textInk(const char* t, int32_t n) override { return inner_.textInk(t, n); }
    void textOut(int32_t x, int32_t y, const char* t, int32_t n) override {
        // A closed gate drops the call, leaving the pixels under the text as the other calls
        // painted them.
        if (open_) inner_.textOut(x, y, t, n);
    }
    void textOutCondensed(int32_t x, int32_t y, const char* t, int32_t n, int32_t w) override {
        if (open_) inner_.textOutCondensed(x, y, t, n, w);
    }
    void copyToWindow(int32_t w, int32_t h) override { inner_.copyToWindow(w, h); }

private:
    Canvas& inner_;
    bool open_;
};

// Gives describeParameter the form of a callback with an untyped context. The pointer must be that
// of an OrganEngine, as the cast can't check it.
float describe(void* engine, int32_t index, char* text) {
    return describeParameter(*static_cast<OrganEngine*>(engine), index, text);
}

// The engine as the plug-in builds it (program 0), its panel at a scale.
struct RealPanel {
    OrganEngine engine{};
    // One float per parameter in each array, handed to setUpPanel as the panel's working storage.
    float values[kParamCount] = {};
    float drawn[kParamCount] = {};
    Panel panel{};
    EditorState editor{};
    int32_t width = 0, height = 0;

    explicit RealPanel(float scale) {
        // The rate, block size and channel states are filled in before constructEngine, which gets
        // the engine with them in place.
        engine.sampleRate = 44100.0f;
        engine.blockSize = 1024;
        for (ChannelState& c : engine.channels) c = ChannelState{{}, 1.0f, 1.0f, 0.5f, 0.5f};
        constructEngine(engine);
        setUpPanel(panel, scale, values, drawn);
        // The describe callback and &engine belong together: describe casts this context back to
        // OrganEngine.
        editor = EditorState{&panel, describe, &engine, nullptr, 0, 0};
        // The scaled size in pixels, used both for the pictures and for the ground painted in
        // them.
        width = scaledLength(static_cast<float>(panel.width), scale);
        height = scaledLength(static_cast<float>(panel.height), scale);
    }
    ~RealPanel() { destroyEngine(engine); }
    // The editor member points at this object's own panel and engine. A copy would keep pointing
    // at the original, and its destructor would destroy the same engine contents a second time.
    RealPanel(const RealPanel&) = delete;
    RealPanel& operator=(const RealPanel&) = delete;
};

// Selects the controls worth measuring. Captions and drawbars count whatever their font size,
// selectors and knobs only with a size other than 0.
bool drawsText(const PanelControl& c) {
    switch (c.kind) {
    case Drawbar:
    case Caption: return true;
    case Selector:
    case Knob: return c.fontSize != 0;
    default: return false;
    }
}

// The control alone on the panel's ground, as a paint draws it.
void drawAlone(PictureCanvas& picture, const RealPanel& panel, const PanelControl& c,
               bool withText) {
    TextGate canvas(picture.canvas(), withText);
    // selectObject returns the object that was selected before, which is kept so that it can be
    // put back at the end.
    CanvasObject pen = canvas.selectObject(canvas.createSolidPen(1, panel.panel.penColour));
    CanvasObject brush =
        canvas.selectObject(canvas.createSolidBrush(panel.panel.fillColour));
    CanvasObject font = canvas.selectObject(makeFont(canvas, 10, 0));
    canvas.setBackgroundTransparent();
    // Repaints the whole ground, wiping the control drawn before it, as one picture serves for the
    // entire list.
    canvas.rectangle(0, 0, panel.width, panel.height);
    drawControl(panel.editor, canvas, c);
    // Selecting the earlier object hands back the one made here, which is deleted only once it is
    // no longer selected. GDI requires that order.
    for (CanvasObject kept : {pen, brush, font}) canvas.deleteObject(canvas.selectObject(kept));
    // Needed before any at() call, since pixels are read from the window side.
    canvas.copyToWindow(panel.width, panel.height);
}

struct Ink {
    long inside = 0, outside = 0;
};

// Ink inside the frame (the box less its one-pixel outline) and outside it,
// looked for over the box and as far again on every side.
Ink compare(PictureCanvas& with, PictureCanvas& without, const ScaledRect& r, int32_t width,
            int32_t height) {
    Ink ink;
    // Three box widths, cut at the picture's edges. A box at left 5 with width 40 would start at
    // -35, so columns 0 to 84 are searched.
    const int32_t x0 = std::max(0, r.left - r.width), x1 = std::min(width, r.left + 2 * r.width);
    const int32_t y0 = std::max(0, r.top - r.height), y1 = std::min(height, r.top + 2 * r.height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            if (with.at(x, y) == without.at(x, y)) continue;
            // The outline itself counts as outside: for left 5 and width 40 the frame's inside is
            // x = 6 to 43, while 5 and 44 are the outline.
            const bool inFrame = x > r.left && x < r.left + r.width - 1 && y > r.top &&
                                 y < r.top + r.height - 1;
            ++(inFrame ? ink.inside : ink.outside);
        }
    return ink;
}

// Supplies the label for a failure message and takes no part in the measuring. A bound knob is
// labelled with the text its parameter has at that moment.
std::string shownText(RealPanel& panel, const PanelControl& c) {
    if (c.kind == Knob && isBoundToParameter(c)) {
        // Zeroed first, so it reads as an empty string if nothing is written to it.
        char text[kDescribeTextSize] = {};
        describeParameter(panel.engine, c.paramIndex, text);
        return text;
    }
    if (c.kind == Drawbar) return "drawbar " + std::to_string(c.paramIndex);
    return c.text ? c.text : "";
}

// Runs through each face, scale and set of values, with a fresh engine and panel every time so
// that no setting carries over.
TEST(PanelText, EveryTextsInkStaysInsideItsControlsFrame) {
    struct Values {
        const char* name;
        float value;  // every parameter set to it; below 0: program 0 as built
    };
    const Values valueSets[] = {{"program 0", -1.0f}, {"all 0", 0.0f}, {"all 0.5", 0.5f},
                                {"all 1", 1.0f}};
    for (const char* family : testedFontFamilies()) {
        for (float scale : {1.0f, 1.5f, 2.0f}) {
            for (const Values& values : valueSets) {
                SCOPED_TRACE(std::string(family ? family : "system face") + ", scale " +
                             std::to_string(scale) + ", " + values.name);
                RealPanel panel(scale);
                // Values go into the engine before buildPanel, which is handed describe and the
                // engine to read them from.
                if (values.value >= 0.0f)
                    for (int32_t i = 0; i < kParamCount; ++i)
                        applyParameter(panel.engine, i, values.value);
                buildPanel(panel.panel, describe, &panel.engine);
                // Both pictures have the same size and face, so a pixel that differs can only come
                // from the text calls.
                auto with = makePictureCanvas(panel.width, panel.height, family);
                auto without = makePictureCanvas(panel.width, panel.height, family);
                int checked = 0;
                for (const PanelControl* c = panel.panel.controlList; c; c = c->next) {
                    if (!drawsText(*c)) continue;
                    drawAlone(*with, panel, *c, true);
                    drawAlone(*without, panel, *c, false);
                    const Ink ink = compare(*with, *without, scaledRect(*c, scale), panel.width,
                                            panel.height);
                    const std::string text = shownText(panel, *c);
                    EXPECT_EQ(ink.outside, 0) << '"' << text << '"';
                    // A drawbar must have no ink outside but may have none inside either. For the
                    // other kinds, missing ink would let the outside check pass without any text
                    // drawn.
                    if (c->kind != Drawbar) {
                        EXPECT_GT(ink.inside, 0) << '"' << text << '"';
                    }
                    ++checked;
                }
                // Guards against skipped records: a knob or selector whose font size became 0
                // would be passed over above and leave the count short.
                EXPECT_EQ(checked, 60);  // 32 captions, 9 drawbars, 3 selectors, 16 knobs
            }
        }
    }
}

// Dark pixels across one row, counted as runs: one per vertical stroke.
int strokesAcross(PictureCanvas& picture, int32_t y, int32_t from, int32_t to, int32_t* first,
                  int32_t* last) {
    // Adds one at the start of each dark run: light, dark, dark, light, dark gives 2, with first =
    // 1 and last = 4 when from is 0. Both ends stay -1 if the row has no dark pixel.
    int strokes = 0;
    bool inStroke = false;
    *first = -1;
    *last = -1;
    for (int32_t x = from; x < to; ++x) {
        // Reads the middle byte, green in 0x00bbggrr. With black text on white, the halfway level
        // also sorts the grey edge pixels into dark or light.
        const bool dark = ((picture.at(x, y) >> 8) & 0xFF) < 128;
        if (dark && !inStroke) ++strokes;
        if (dark) {
            if (*first < 0) *first = x;
            *last = x;
        }
        inStroke = dark;
    }
    return strokes;
}

TEST(CondensedText, KeepsEveryGlyphWithinItsWidth) {
    const char* text = "IIIIIIII";  // eight plain vertical strokes
    const int32_t length = 8, size = 40, left = 20, top = 10;
    for (const char* family : testedFontFamilies()) {
        SCOPED_TRACE(family ? family : "system face");
        auto picture = makePictureCanvas(400, 80, family);
        Canvas& canvas = picture->canvas();
        // White pen and white brush, so that rectangle() erases the picture completely, border
        // included, between the drawings.
        CanvasObject pen = canvas.selectObject(canvas.createSolidPen(1, 0xffffff));
        CanvasObject brush = canvas.selectObject(canvas.createSolidBrush(0xffffff));
        CanvasObject font =
            canvas.selectObject(canvas.createFont({size, 400, false, false, false}));
        canvas.setBackgroundTransparent();
        canvas.setTextColour(0x000000);
        canvas.rectangle(0, 0, 400, 80);
        const int32_t natural = canvas.textExtent(text, length).cx;
        // Three fifths of the natural width, in whole pixels: 200 becomes 120. The text can't fit
        // without being condensed.
        const int32_t width = natural * 3 / 5;
        canvas.textOutCondensed(left, top, text, length, width);
        canvas.copyToWindow(400, 80);
        int32_t first = 0, last = 0;
        // Looks along row 30, halfway down the 40-high font. A dropped glyph, or two strokes run
        // together, would give fewer than 8.
        EXPECT_EQ(strokesAcross(*picture, top + size / 2, 0, 400, &first, &last), 8);
        EXPECT_GE(first, left);
        // last is the column of a dark pixel itself, hence strictly less than the right edge.
        EXPECT_LT(last, left + width);
        EXPECT_GT(last - first, width * 3 / 4);  // squeezed to the width, not shrunk whole

        // Given room for its ink, the same as plain text.
        canvas.rectangle(0, 0, 400, 80);
        canvas.textOut(left, top, text, length);
        canvas.copyToWindow(400, 80);
        // Holds the plain drawing row by row, since the same picture is painted over for the
        // comparison.
        std::vector<uint32_t> plain;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 400; ++x) plain.push_back(picture->at(x, y));
        canvas.rectangle(0, 0, 400, 80);
        const TextInk ink = canvas.textInk(text, length);
        // The condensed call places the ink rather than the text origin. With ink from 3 to 97,
        // the text is asked for at 23 in a width of 94, which lands it where textOut put it.
        canvas.textOutCondensed(left + ink.left, top, text, length, ink.right - ink.left);
        canvas.copyToWindow(400, 80);
        size_t differing = 0;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 400; ++x)
                if (picture->at(x, y) != plain[static_cast<size_t>(y) * 400 + x]) ++differing;
        EXPECT_EQ(differing, 0u);

        for (CanvasObject kept : {pen, brush, font}) canvas.deleteObject(canvas.selectObject(kept));
    }
}

}  // namespace
