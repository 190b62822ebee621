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

void GdiCanvas::copyToWindow(int32_t width, int32_t height) {
    BitBlt(window_, 0, 0, width, height, memory_, 0, 0, SRCCOPY);
}
