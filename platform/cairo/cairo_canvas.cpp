/*
 * Draws shapes and text with GDI's rules through one cairo context on the memory surface;
 * copyToWindow then paints the result onto the window surface. Pens, brushes and fonts share one
 * record type, and selectObject only changes which record a slot points to. The drawing calls read
 * the slots as they draw and set cairo's colour, line width and font anew each time, so a
 * selection needs no cairo call. Each drawing call also leaves cairo's path empty for the next.
 */
#include "platform/cairo/cairo_canvas.h"

#include <cmath>
#include <string>

#include "platform/cairo/font_family.h"

constexpr int32_t kDefaultFontHeight = 16;  // what a height of 0 gets

enum class Sort { Pen, Brush, Font };

// For a font, width holds the height with the default applied, and the text code reads that;
// font.height keeps what was asked.
struct CairoCanvas::Object {
    Sort sort;
    int32_t width;  // pen width, or font height
    uint32_t colour;
    FontRequest font;
    bool stock;
};

// The stock objects fill all three slots from the start, so drawing never meets a null one. The
// family pointer is kept, not copied: its string must outlive the canvas.
CairoCanvas::CairoCanvas(cairo_surface_t* memory, cairo_surface_t* window, const char* family)
    : cr_(cairo_create(memory)), family_(family ? family : panelFontFamily()), window_(window) {
    stock_[0] = pen_ = new Object{Sort::Pen, 1, 0x000000, {}, true};
    stock_[1] = brush_ = new Object{Sort::Brush, 0, 0xffffff, {}, true};
    stock_[2] = font_ = new Object{Sort::Font, kDefaultFontHeight, 0, {}, true};
    font_->font.height = 0;
    font_->font.weight = 400;
}

// Frees the stock objects only; created ones belong to the caller, even while selected.
CairoCanvas::~CairoCanvas() {
    for (Object* o : stock_) delete o;
    cairo_destroy(cr_);
}

CanvasObject CairoCanvas::createSolidPen(int32_t width, uint32_t colour) {
    ++live_;
    return new Object{Sort::Pen, width < 1 ? 1 : width, colour, {}, false};
}

CanvasObject CairoCanvas::createSolidBrush(uint32_t colour) {
    ++live_;
    return new Object{Sort::Brush, 0, colour, {}, false};
}

CanvasObject CairoCanvas::createFont(const FontRequest& font) {
    ++live_;
    return new Object{Sort::Font, font.height > 0 ? font.height : kDefaultFontHeight, 0, font,
                      false};
}

// Returns the displaced object so that the caller can select it back, which must happen before
// deleteObject will accept the one selected here.
CanvasObject CairoCanvas::selectObject(CanvasObject handle) {
    auto* o = static_cast<Object*>(handle);
    if (!o) return nullptr;
    Object** slot = o->sort == Sort::Pen ? &pen_ : o->sort == Sort::Brush ? &brush_ : &font_;
    Object* displaced = *slot;
    *slot = o;
    return displaced;
}

void CairoCanvas::deleteObject(CanvasObject handle) {
    auto* o = static_cast<Object*>(handle);
    // Like GDI: stock and selected objects are not deleted.
    if (!o || o->stock || o == pen_ || o == brush_ || o == font_) return;
    delete o;
    // Only a real deletion counts: an object refused while selected stays live and can be deleted
    // once displaced.
    --live_;
}

// Red is the low byte, as in a COLORREF: 0x0000FF gives (1, 0, 0), pure red.
void CairoCanvas::useColour(uint32_t c) {
    cairo_set_source_rgb(cr_, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
}

void CairoCanvas::strokeWithPen() {
    useColour(pen_->colour);
    cairo_set_line_width(cr_, pen_->width);
    cairo_stroke(cr_);
}

// GDI fills inside the outline and draws the outline within the box, the
// right and bottom edges excluded.
void CairoCanvas::rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr_, l, t, r - l, b - t);
    useColour(brush_->colour);
    cairo_fill(cr_);
    // Cairo centres the pen on the path, so the path moves in by half a pen. With pen 1 and a box
    // from 0 to 10, it starts at 0.5 and is 9 long, and the stroke covers 0 to 10 exactly.
    const double inset = pen_->width / 2.0;
    cairo_rectangle(cr_, l + inset, t + inset, r - l - pen_->width, b - t - pen_->width);
    strokeWithPen();
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

void CairoCanvas::ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    const double inset = pen_->width / 2.0;
    cairo_save(cr_);
    cairo_translate(cr_, (l + r) / 2.0, (t + b) / 2.0);
    cairo_scale(cr_, (r - l) / 2.0 - inset, (b - t) / 2.0 - inset);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // Path points are transformed as they are added, so the ellipse keeps its shape, while the
    // stroke below gets an unscaled pen of even width.
    cairo_restore(cr_);
    useColour(brush_->colour);
    cairo_fill_preserve(cr_);
    strokeWithPen();
}

// Counter-clockwise on the screen from the start ray to the end ray: with
// y pointing down that is the negative direction for cairo's angles.
void CairoCanvas::arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys,
                      int32_t xe, int32_t ye) {
    if (r <= l || b <= t) return;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // Dividing by the radii turns the ray into an angle on the unit circle that is drawn scaled.
    // In a box 20 by 10 at the origin, a start at (20, 5) gives 0 and an end at (10, 0) gives
    // -pi/2: the upper right quarter.
    const double a1 = std::atan2((ys - cy) / ry, (xs - cx) / rx);
    const double a2 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_new_path(cr_);
    if (a1 == a2)
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);  // equal rays: the whole ellipse
    else
        cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
    cairo_restore(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    strokeWithPen();
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

// The position is kept here because cairo forgets its own current point with each stroke.
void CairoCanvas::moveTo(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
}

// A one-pixel line on the pixel centres, its last point left out.
void CairoCanvas::lineTo(int32_t x, int32_t y) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    // Steps the end back half a pixel against the direction: from x 2 to x 6 the line runs from
    // 2.5 to 6.0, short of pixel 6's centre. With both ends equal nothing is drawn.
    const double dx = x > x_ ? -1 : x < x_ ? 1 : 0;
    const double dy = y > y_ ? -1 : y < y_ ? 1 : 0;
    cairo_move_to(cr_, x_ + 0.5, y_ + 0.5);
    cairo_line_to(cr_, x + 0.5 + dx * 0.5, y + 0.5 + dy * 0.5);
    strokeWithPen();
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    // The next line starts on the point left out here, so a chain of lines has no gaps.
    x_ = x;
    y_ = y;
}

// GDI's positive height is the cell height: ascent plus descent.
void CairoCanvas::useFont() {
    const FontRequest& f = font_->font;
    cairo_select_font_face(cr_, family_,
                           f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           f.weight >= 700 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Measured large: hinted metrics round to whole pixels, which at a
    // small size would make the cell twice too tall and the text tiny.
    constexpr double kReferenceSize = 256.0;
    cairo_set_font_size(cr_, kReferenceSize);
    cairo_font_extents_t reference;
    cairo_font_extents(cr_, &reference);
    // Cell height per unit of font size: if ascent and descent add up to 288 at size 256, cell is
    // 1.125, and a height of 18 needs size 16.
    const double cell = (reference.ascent + reference.descent) / kReferenceSize;
    cairo_set_font_size(cr_, cell > 0 ? font_->width / cell : font_->width);
}

TextSize CairoCanvas::textExtent(const char* text, int32_t length) {
    useFont();
    // The copy supplies the terminator cairo needs, so text may lack one; length must not be
    // negative.
    const std::string s(text, static_cast<size_t>(length));
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, s.c_str(), &extents);
    // The advance, unlike the ink, includes blanks at the ends.
    return TextSize{static_cast<int32_t>(std::lround(extents.x_advance)), font_->width};
}

void CairoCanvas::textOut(int32_t x, int32_t y, const char* text, int32_t length) {
    useFont();
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    const std::string s(text, static_cast<size_t>(length));
    useColour(textColour_);
    cairo_move_to(cr_, x, y + font.ascent);  // GDI places the cell's top at y
    cairo_show_text(cr_, s.c_str());
    // Showing text leaves a current point, from which the next ellipse would draw a joining line.
    cairo_new_path(cr_);
}

TextInk CairoCanvas::textInk(const char* text, int32_t length) {
    useFont();
    const std::string s(text, static_cast<size_t>(length));
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, s.c_str(), &extents);
    // Blank text has no ink. Otherwise the edges round outward: a bearing of 0.6 and a width of
    // 7.1 give columns 0 to 8.
    if (extents.width <= 0) return TextInk{0, 0};
    return TextInk{static_cast<int32_t>(std::floor(extents.x_bearing)),
                   static_cast<int32_t>(std::ceil(extents.x_bearing + extents.width))};
}

void CairoCanvas::textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                                   int32_t width) {
    if (width <= 0 || length <= 0) return;
    useFont();
    const std::string s(text, static_cast<size_t>(length));
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    cairo_text_extents_t ink;
    cairo_text_extents(cr_, s.c_str(), &ink);
    if (ink.width <= 0) return;  // nothing that shows
    // Glyphs are hinted for the squeeze they are drawn at, which moves
    // their edges a little: measured again squeezed until the ink fits.
    double squeeze = ink.width > width ? width / ink.width : 1.0;
    int32_t inkLeft = 0, inkRight = 0;  // whole columns from the origin
    for (int round = 0; round < 4; ++round) {
        cairo_save(cr_);
        cairo_scale(cr_, squeeze, 1.0);
        cairo_text_extents(cr_, s.c_str(), &ink);
        cairo_restore(cr_);
        inkLeft = static_cast<int32_t>(std::floor(squeeze * ink.x_bearing));
        inkRight = static_cast<int32_t>(std::ceil(squeeze * (ink.x_bearing + ink.width)));
        if (inkRight - inkLeft <= width) break;
        // Aims half a pixel under the width, as the edges round outward: 42 columns for a width of
        // 40 shrink the squeeze by 39.5/42.
        squeeze *= (width - 0.5) / (inkRight - inkLeft);
    }
    useColour(textColour_);
    cairo_save(cr_);
    // Centres the ink, not the advance: for ink columns 1 to 37 in a width of 40 the origin moves
    // by 2 - 1 = 1. Translating before the scale keeps this shift in unsqueezed pixels.
    cairo_translate(cr_, x + (width - (inkRight - inkLeft)) / 2 - inkLeft, y + font.ascent);
    cairo_scale(cr_, squeeze, 1.0);
    cairo_move_to(cr_, 0, 0);
    cairo_show_text(cr_, s.c_str());
    cairo_restore(cr_);
    cairo_new_path(cr_);
}

void CairoCanvas::copyToWindow(int32_t width, int32_t height) {
    // Pending drawing must reach the memory surface before it is read as a source.
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_t* window = cairo_create(window_);
    cairo_set_source_surface(window, cairo_get_target(cr_), 0, 0);
    cairo_rectangle(window, 0, 0, width, height);
    cairo_fill(window);
    cairo_destroy(window);
}
