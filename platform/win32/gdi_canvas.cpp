#include "platform/win32/gdi_canvas.h"

CanvasObject GdiCanvas::createSolidPen(int32_t width, uint32_t colour) {
    return CreatePen(PS_SOLID, width, colour);
}

CanvasObject GdiCanvas::createSolidBrush(uint32_t colour) { return CreateSolidBrush(colour); }

CanvasObject GdiCanvas::createFont(const FontRequest& font) {
    // No face name: the system chooses the face; height and weight are ours.
    return CreateFontA(font.height, 0, 0, 0, font.weight, font.italic, font.underline,
                       font.strikeOut, 0, 0, 0, 0, 0, nullptr);
}

CanvasObject GdiCanvas::selectObject(CanvasObject object) {
    return object ? SelectObject(memory_, static_cast<HGDIOBJ>(object)) : nullptr;
}

void GdiCanvas::deleteObject(CanvasObject object) {
    if (object) DeleteObject(static_cast<HGDIOBJ>(object));
}

void GdiCanvas::setBackgroundTransparent() { SetBkMode(memory_, TRANSPARENT); }

void GdiCanvas::setTextColour(uint32_t colour) { SetTextColor(memory_, colour); }

void GdiCanvas::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Rectangle(memory_, left, top, right, bottom);
}

void GdiCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Ellipse(memory_, left, top, right, bottom);
}

void GdiCanvas::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                    int32_t yStart, int32_t xEnd, int32_t yEnd) {
    Arc(memory_, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

void GdiCanvas::moveTo(int32_t x, int32_t y) { MoveToEx(memory_, x, y, nullptr); }

void GdiCanvas::lineTo(int32_t x, int32_t y) { LineTo(memory_, x, y); }

TextSize GdiCanvas::textExtent(const char* text, int32_t length) {
    SIZE size{};
    GetTextExtentPoint32A(memory_, text, length, &size);
    return TextSize{size.cx, size.cy};
}

void GdiCanvas::textOut(int32_t x, int32_t y, const char* text, int32_t length) {
    TextOutA(memory_, x, y, text, length);
}

TextInk GdiCanvas::textInk(const char* text, int32_t length) {
    SIZE size{};
    if (length <= 0 || !GetTextExtentPoint32A(memory_, text, length, &size)) return TextInk{0, 0};
    TextInk ink{0, size.cx};
    // The black boxes of the first and the last glyph as the rasteriser
    // draws them; their ink may reach past the advances. Outline fonts only.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS first{}, last{};
    SIZE before{};  // the advance up to the last glyph
    const UINT a = static_cast<unsigned char>(text[0]);
    const UINT c = static_cast<unsigned char>(text[length - 1]);
    if (GetGlyphOutlineA(memory_, a, GGO_METRICS, &first, 0, nullptr, &identity) != GDI_ERROR &&
        GetGlyphOutlineA(memory_, c, GGO_METRICS, &last, 0, nullptr, &identity) != GDI_ERROR &&
        GetTextExtentPoint32A(memory_, text, length - 1, &before)) {
        ink.left = first.gmptGlyphOrigin.x;
        // Plus one: a rasteriser may place glyphs at unrounded positions,
        // a pixel off the whole advances summed here.
        ink.right = before.cx + last.gmptGlyphOrigin.x + static_cast<int32_t>(last.gmBlackBoxX) + 1;
        if (ink.right < ink.left) ink.right = ink.left;
    }
    return ink;
}

namespace {

// The selected font with its average character width set: GDI then draws
// every glyph narrower in proportion. Still no face name.
HFONT createNarrowFont(const LOGFONTA& f, LONG averageWidth) {
    return CreateFontA(f.lfHeight, averageWidth, 0, 0, f.lfWeight, f.lfItalic, f.lfUnderline,
                       f.lfStrikeOut, 0, 0, 0, 0, 0, nullptr);
}

}  // namespace

void GdiCanvas::textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                                 int32_t width) {
    if (width <= 0 || length <= 0) return;
    TextInk ink = textInk(text, length);
    int32_t inkWidth = ink.right - ink.left;
    if (inkWidth <= width) {
        TextOutA(memory_, x + (width - inkWidth) / 2 - ink.left, y, text, length);
        return;
    }
    LOGFONTA font{};
    TEXTMETRICA metrics{};
    GetObjectA(GetCurrentObject(memory_, OBJ_FONT), sizeof font, &font);
    GetTextMetricsA(memory_, &metrics);
    // Widths follow lfWidth only roughly (hinting rounds each glyph), so
    // start from the proportion and narrow until the ink fits.
    LONG average = metrics.tmAveCharWidth * width / inkWidth;
    if (average < 1) average = 1;
    HGDIOBJ kept = nullptr;
    for (;;) {
        HFONT narrow = createNarrowFont(font, average);
        if (!narrow) break;
        HGDIOBJ displaced = SelectObject(memory_, narrow);
        if (!kept) {
            kept = displaced;
        } else {
            DeleteObject(displaced);
        }
        ink = textInk(text, length);
        inkWidth = ink.right - ink.left;
        if (inkWidth <= width || average == 1) {
            TextOutA(memory_, x + (width - inkWidth) / 2 - ink.left, y, text, length);
            break;
        }
        --average;
    }
    if (kept) DeleteObject(SelectObject(memory_, kept));
}

void GdiCanvas::copyToWindow(int32_t width, int32_t height) {
    BitBlt(window_, 0, 0, width, height, memory_, 0, 0, SRCCOPY);
}
