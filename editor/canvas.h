// The drawing surface the panel is painted on: the handful of GDI calls the
// drawing uses, so the same drawing runs on Windows GDI, on cairo for
// pictures and on a recorder in the tests. One Canvas stands for the memory
// device context with the off-screen bitmap selected into it.
#pragma once

#include <cstdint>

using CanvasObject = void*;  // a pen, brush or font; null when creation failed

struct FontRequest {
    int32_t height;  // pixels; 0 lets the system choose
    int32_t weight;  // 400 normal, 700 bold
    bool italic;
    bool underline;
    bool strikeOut;
};

struct TextSize {
    int32_t cx, cy;
};

// The columns a text's glyphs cover when drawn at x = 0: from left up to
// right (excluded). Glyphs may reach past the advance the extent counts.
struct TextInk {
    int32_t left, right;
};

struct Canvas {
    virtual ~Canvas() = default;

    // Object creation and selection. selectObject answers the object of the
    // same sort that the new one displaces.
    virtual CanvasObject createSolidPen(int32_t width, uint32_t colour) = 0;
    virtual CanvasObject createSolidBrush(uint32_t colour) = 0;
    virtual CanvasObject createFont(const FontRequest& font) = 0;
    virtual CanvasObject selectObject(CanvasObject object) = 0;
    virtual void deleteObject(CanvasObject object) = 0;

    virtual void setBackgroundTransparent() = 0;  // SetBkMode TRANSPARENT
    virtual void setTextColour(uint32_t colour) = 0;

    // Outlined with the pen and filled with the brush; right and bottom
    // excluded, as GDI does.
    virtual void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Counter-clockwise on the screen from the ray through (xStart, yStart)
    // to the ray through (xEnd, yEnd).
    virtual void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;

    virtual TextSize textExtent(const char* text, int32_t length) = 0;
    virtual void textOut(int32_t x, int32_t y, const char* text, int32_t length) = 0;
    virtual TextInk textInk(const char* text, int32_t length) = 0;
    // The text squeezed across until its ink spans at most width pixels,
    // centred in the columns x to x + width, whole glyphs kept: for a text
    // too wide for the box it stands in.
    virtual void textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                                  int32_t width) = 0;

    // One block copy of (0, 0, width, height) to the window.
    virtual void copyToWindow(int32_t width, int32_t height) = 0;
};
