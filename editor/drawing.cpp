/*
 * Turns the panel's control list into Canvas calls. paintPanel is the way in: it puts aside the
 * pen, brush and font it finds selected, has drawControl paint either all controls or those of
 * changed parameters, then restores the three and copies the image out. drawControl scales the
 * control's geometry, fetches its value and picks the routine for its kind. The routines share the
 * canvas's current selection as state: each selects what it needs and deletes what that displaces,
 * so they may run only after the original objects have been put aside.
 */
#include "editor/drawing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "editor/panel.h"
#include "engine/shared_value.h"

namespace {

// Style flags sit above the low 24 bits of a font style; makeFont ignores the rest.
constexpr uint32_t kFontBold = 1u << 24;
constexpr uint32_t kFontItalic = 1u << 25;
constexpr uint32_t kFontUnderline = 1u << 26;
constexpr uint32_t kFontStrikeOut = 1u << 27;

constexpr uint32_t kRodMiddle = 0x333333;
constexpr uint32_t kRodEdge = 0xcccccc;
constexpr uint32_t kScaleNumbers = 0xcccccc;
constexpr uint32_t kKnobTrack = 0x555555;

// Rounds towards zero, so -0.5 becomes 0. The value must fit an int32_t, as the conversion is
// undefined otherwise.
int32_t trunc32(float v) { return static_cast<int32_t>(v); }

// Selects a new object and deletes the one it displaces, so nothing a paint
// creates outlives the next selection of its sort.
void replace(Canvas& canvas, CanvasObject object) {
    // Selection comes before deletion because GDI objects must not be deleted while selected.
    // Outside paintPanel's bracket the first call would delete an object the canvas's owner had
    // selected.
    CanvasObject displaced = canvas.selectObject(object);
    if (displaced) canvas.deleteObject(displaced);
}

void usePen(Canvas& canvas, int32_t width, uint32_t colour) {
    replace(canvas, canvas.createSolidPen(width, colour));
}

void useBrush(Canvas& canvas, uint32_t colour) {
    replace(canvas, canvas.createSolidBrush(colour));
}

void useFont(Canvas& canvas, int32_t height, uint32_t style) {
    replace(canvas, makeFont(canvas, height, style));
}

int32_t textLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

struct Geometry {
    int32_t L, T, W, H, R, B, F, P;
};

Geometry geometryOf(const PanelControl& c, float s) {
    const ScaledRect r = scaledRect(c, s);
    Geometry g{};
    g.L = r.left;
    g.T = r.top;
    g.W = r.width;
    g.H = r.height;
    // The far edges are sums of truncated parts, not scaled edges: x 5 and width 5 at scale 1.5
    // give 7 + 7 = 14, while a neighbour at x 10 starts at 15.
    g.R = g.L + g.W;
    g.B = g.T + g.H;
    g.F = scaledLength(static_cast<float>(c.fontSize), s);
    // Pen width of the knob's ring, and the inset of the body inside it.
    g.P = scaledLength(4.0f, s);
    return g;
}

void drawDrawbar(const Panel& panel, Canvas& canvas, const PanelControl& c,
                 const Geometry& g, float v) {
    usePen(canvas, 1, panel.penColour);
    useBrush(canvas, c.colours[0]);
    canvas.rectangle(g.L, g.T, g.R, g.B);  // the slot

    // The rod's cross-section as shares of the width: at 20 pixels m is 3, so the edges cover 3 to
    // 6 and 14 to 17 and the middle 6 to 14.
    const float m = 0.15f * static_cast<float>(g.W);
    const float half = 0.5f * static_cast<float>(g.W);
    const float L = static_cast<float>(g.L), R = static_cast<float>(g.R);
    // Top of the handle, a square of side W that travels H - W. With T 100, W 20 and H 180, v =
    // 0.5 puts it at 180, and v = 1 at 260, where its lower edge meets the slot's bottom at 280.
    const int32_t yb = trunc32(static_cast<float>(g.T) + static_cast<float>(g.H - g.W) * v);
    const float ybf = static_cast<float>(yb);

    useBrush(canvas, kRodMiddle);
    canvas.rectangle(trunc32(L + 2.0f * m), g.T, trunc32(R - 2.0f * m), yb);
    useBrush(canvas, kRodEdge);
    canvas.rectangle(trunc32(L + m), g.T, trunc32(L + 2.0f * m), yb);
    canvas.rectangle(trunc32(R - 2.0f * m), g.T, trunc32(R - m), yb);

    useBrush(canvas, c.colours[1]);
    // The handle is a flat upper half and a raised lower half.
    canvas.rectangle(g.L, yb, g.R, trunc32(ybf + half));
    drawRaisedBox(canvas, panel.penColour, g.L, trunc32(ybf + half), g.R, yb + g.W,
                  c.colours[1]);

    // Scale numbers above the handle: 1 nearest to it.
    canvas.setTextColour(kScaleNumbers);
    // One of eight equal steps of the travel: 20 pixels for a travel of 160.
    const float r = static_cast<float>((g.H - g.W) / 8);
    useFont(canvas, trunc32(0.8f * r), 0);
    // 8.9 rather than 8 makes number k appear slightly before v reaches k/8, so a value just under
    // a step still counts: 0.5 gives 4, 1 gives 8 and 0.1 none.
    const int32_t n = trunc32(8.9f * v);
    const float top = static_cast<float>(yb - trunc32(0.9f * r));
    for (int32_t k = n; k >= 1; --k) {
        const int32_t y = trunc32(top - static_cast<float>(k - 1) * r);
        // Numbers reaching the slot's top are left out. The loop goes from the highest down, so
        // the later ones lie lower and may still fit; hence continue, not break.
        if (y <= g.T) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%d", k);
        const int32_t length = textLength(number);
        const TextSize size = canvas.textExtent(number, length);
        canvas.textOut(g.L + (g.W - size.cx) / 2, y, number, length);
    }
}

void drawTrack(const Panel& panel, Canvas& canvas, const PanelControl& c,
               const Geometry& g) {
    usePen(canvas, 1, panel.penColour);
    useBrush(canvas, c.colours[0]);
    canvas.rectangle(g.L, g.T, g.R, g.B);
}

// A knob's or selector's text: its parameter's display text when it is
// bound, its own text otherwise; none at font size 0.
void drawValueText(const EditorState& editor, Canvas& canvas, const PanelControl& c,
                   const Geometry& g) {
    if (c.fontSize == 0) return;
    useFont(canvas, g.F, c.fontStyle);
    // describe is given no size, so its text must fit these 64 bytes; the last one is then forced
    // to zero, leaving at most 63 characters.
    char text[64] = {};
    const char* shown = c.text ? c.text : "";
    if (isBoundToParameter(c) && editor.describe) {
        editor.describe(editor.describeOwner, c.paramIndex, text);
        text[sizeof text - 1] = 0;
        shown = text;
    }
    drawCenteredText(canvas, g.L, g.T, g.W, g.H, shown, c.colours[1]);
}

void drawKnob(const EditorState& editor, Canvas& canvas, const PanelControl& c,
              const Geometry& g, float v) {
    const Panel& panel = *editor.panel;
    const int32_t cx = g.L + g.W / 2;
    const int32_t cy = g.T + g.W / 2;
    // The pen's stroke is centred on its path, so insetting the box by half the pen width keeps
    // the ring inside the control.
    const int32_t q = g.P / 2;
    const int32_t boxL = g.L + q, boxT = g.T + q, boxR = g.R - q, boxB = g.B - q;
    const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    const float w = static_cast<float>(g.W);

    // A point on the ray to the lower left, at 225 degrees, where both arcs end. It lies outside
    // the ring, since only its direction counts for an arc.
    const int32_t endX = trunc32(fx - 0.7071068f * w);
    const int32_t endY = trunc32(fy + 0.7071067f * w);
    usePen(canvas, g.P, kKnobTrack);
    canvas.arc(boxL, boxT, boxR, boxB, trunc32(fx + 0.70710665f * w),
               trunc32(fy + 0.57357657f * w), endX, endY);

    // v = 0 points to 225 degrees, 0.5 straight up at 90 and 1 to -45 at the lower right. The arc
    // runs counter-clockwise from here to 225, so it lengthens clockwise from the lower left as v
    // rises.
    const float degrees = 225.0f - 270.0f * v;
    const float a = static_cast<float>(static_cast<double>(degrees) * 3.141592653589793 *
                                       (1.0 / 180.0));
    const int32_t valueX = trunc32(fx + std::cos(a) * w);
    // Screen y grows downwards, hence the minus.
    const int32_t valueY = trunc32(fy - std::sin(a) * w);
    usePen(canvas, g.P, c.colours[1]);
    // GDI draws a whole ellipse when both rays coincide, so at v = 0, or so near it that both
    // points truncate alike, no value arc is drawn.
    if (valueX != endX || valueY != endY)
        canvas.arc(boxL, boxT, boxR, boxB, valueX, valueY, endX, endY);

    drawRoundBody(canvas, panel.penColour, g.L + g.P, g.T + g.P, g.R - g.P,
                  g.T + g.W - g.P, c.colours[0]);

    drawValueText(editor, canvas, c, g);
}

}  // namespace

int32_t scaledLength(float length, float scale) { return trunc32(length * scale); }

// One pixel of frame on each side: 40 leaves 38, and 2 or less leaves none.
int32_t textRoom(int32_t width) { return width > 2 ? width - 2 : 0; }

ScaledRect scaledRect(const PanelControl& control, float scale) {
    return ScaledRect{scaledLength(static_cast<float>(control.x), scale),
                      scaledLength(static_cast<float>(control.y), scale),
                      scaledLength(static_cast<float>(control.width), scale),
                      scaledLength(static_cast<float>(control.height), scale)};
}

// The three channels are treated alike, so their order doesn't matter; bits above 24 are dropped.
// factor must not be negative.
uint32_t scaleColour(uint32_t colour, float factor) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float channel = static_cast<float>((colour >> shift) & 0xFF);
        int32_t scaled = trunc32(channel * factor);
        // Without the cap a bright channel would carry into the next: 204 times 1.3 is 265, kept
        // at 255.
        if (scaled > 255) scaled = 255;
        result |= static_cast<uint32_t>(scaled) << shift;
    }
    return result;
}

// The caller owns the font and has to select it and later delete it.
CanvasObject makeFont(Canvas& canvas, int32_t height, uint32_t style) {
    FontRequest font{};
    font.height = height;
    font.weight = (style & kFontBold) ? 700 : 400;
    font.italic = (style & kFontItalic) != 0;
    font.underline = (style & kFontUnderline) != 0;
    font.strikeOut = (style & kFontStrikeOut) != 0;
    return canvas.createFont(font);
}

void drawCenteredText(Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                      const char* text, uint32_t colour) {
    if (!text) text = "";
    canvas.setTextColour(colour);
    const int32_t length = textLength(text);
    const TextSize size = canvas.textExtent(text, length);
    // Centred by the advance width; for a text wider than the box, x falls left of it.
    const int32_t x = left + (width - size.cx) / 2;
    const int32_t y = top + (height - size.cy) / 2;
    // Inside the box's one-pixel frame.
    const int32_t frameLeft = left + 1;
    const int32_t room = textRoom(width);
    const TextInk ink = canvas.textInk(text, length);
    // The test uses the ink, which may reach past the advance. In a box at 100 of width 40 the
    // columns are 101 up to 139: a text at x 102 with ink from -1 to 37 just fits, and one pixel
    // more is condensed.
    if (x + ink.left >= frameLeft && x + ink.right <= frameLeft + room) {
        canvas.textOut(x, y, text, length);
        return;
    }
    // Too wide for the face at hand: squeezed into the frame rather than
    // run over its edges and the neighbours.
    canvas.textOutCondensed(frameLeft, y, text, length, room);
}

void drawRaisedBox(Canvas& canvas, uint32_t penColour, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, uint32_t colour) {
    usePen(canvas, 1, penColour);
    useBrush(canvas, scaleColour(colour, 1.1f));
    canvas.rectangle(left, top, right, bottom);

    // The shadow runs along the bottom and up the right side, one pixel inside the frame.
    usePen(canvas, 1, scaleColour(colour, 0.8f));  // shadow
    canvas.moveTo(left + 1, bottom - 2);
    canvas.lineTo(right - 2, bottom - 2);
    canvas.lineTo(right - 2, top);

    usePen(canvas, 1, scaleColour(colour, 1.3f));  // light
    // Starts one row above the shadow's, leaving the shadow's first pixel alone.
    canvas.moveTo(left + 1, bottom - 3);
    canvas.lineTo(left + 1, top);
    canvas.lineTo(right - 2, top);
}

void drawRoundBody(Canvas& canvas, uint32_t penColour, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, uint32_t colour) {
    usePen(canvas, 1, penColour);
    useBrush(canvas, colour);
    canvas.ellipse(left, top, right, bottom);

    const int32_t d = right - left;
    const float cx = static_cast<float>(left + d / 2);
    const float cy = static_cast<float>(top + d / 2);
    const float D = static_cast<float>(d);

    usePen(canvas, 1, scaleColour(colour, 1.3f));  // light on the upper left
    // Counter-clockwise from 45 to 195 degrees; the shadow below covers 225 round to 15. Each
    // spans 150 degrees, with gaps of 30 between them where the plain body shows.
    canvas.arc(left + 1, top + 1, right - 1, bottom - 1, trunc32(cx + 0.70710677f * D),
               trunc32(cy - 0.70710677f * D), trunc32(cx - 0.9659258f * D),
               trunc32(cy + 0.25881907f * D));
    usePen(canvas, 1, scaleColour(colour, 0.8f));  // shadow on the lower right
    canvas.arc(left + 1, top + 1, right - 1, bottom - 1, trunc32(cx - 0.7071068f * D),
               trunc32(cy + 0.7071067f * D), trunc32(cx + 0.9659258f * D),
               trunc32(cy - 0.25881904f * D));
}

void drawControl(const EditorState& editor, Canvas& canvas, const PanelControl& c) {
    const Panel& panel = *editor.panel;
    const Geometry g = geometryOf(c, panel.scale);
    const float v = controlValue(panel, c);
    switch (c.kind) {
    case Drawbar: drawDrawbar(panel, canvas, c, g, v); break;
    case Selector:
        drawRaisedBox(canvas, panel.penColour, g.L, g.T, g.R, g.B, c.colours[0]);
        drawValueText(editor, canvas, c, g);  // the option's name
        break;
    case Knob: drawKnob(editor, canvas, c, g, v); break;
    case Caption:
        drawTrack(panel, canvas, c, g);
        useFont(canvas, g.F, c.fontStyle);  // captions show their text even at size 0
        drawCenteredText(canvas, g.L, g.T, g.W, g.H, c.text, c.colours[1]);
        break;
    default: break;  // inert
    }
}

void paintPanel(EditorState& editor, Canvas& canvas, bool full) {
    Panel& panel = *editor.panel;
    const float s = panel.scale;
    const int32_t width = scaledLength(static_cast<float>(panel.width), s);
    const int32_t height = scaledLength(static_cast<float>(panel.height), s);

    canvas.setBackgroundTransparent();
    // The three objects these displace are the only ones kept aside.
    CanvasObject keptPen = canvas.selectObject(canvas.createSolidPen(1, panel.penColour));
    CanvasObject keptBrush = canvas.selectObject(canvas.createSolidBrush(panel.fillColour));
    // Only holds the font's place; the routines that draw text select their own first.
    CanvasObject keptFont = canvas.selectObject(makeFont(canvas, 10, 0));

    if (full) {
        // Uses the panel's pen and fill brush selected above, so it must come before any control
        // replaces them. Controls then go on top in list order.
        canvas.rectangle(0, 0, width, height);
        for (const PanelControl* c = panel.controlList; c; c = c->next)
            drawControl(editor, canvas, *c);
    } else if (panel.currentValues && panel.drawnValues) {
        // The whole list is searched for each changed parameter, as several controls may share
        // one. Controls whose paramIndex lies outside this range are redrawn by a full paint only.
        for (int32_t i = 0; i < kParamCount; ++i) {
            // Remember the value compared, not a later one: a change that
            // lands while drawing then still differs at the next repaint.
            const float current = loadShared(panel.currentValues[i]);
            if (loadShared(panel.drawnValues[i]) == current) continue;
            for (const PanelControl* c = panel.controlList; c; c = c->next)
                if (c->paramIndex == i) drawControl(editor, canvas, *c);
            storeShared(panel.drawnValues[i], current);
        }
    }

    // Each replacement deleted its predecessor, so one created object of each sort is left.
    // Selecting the kept one hands it back for deletion.
    for (CanvasObject kept : {keptPen, keptBrush, keptFont}) {
        CanvasObject created = canvas.selectObject(kept);
        if (created) canvas.deleteObject(created);
    }
    canvas.copyToWindow(width, height);
}
