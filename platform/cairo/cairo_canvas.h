// The Canvas on cairo, for the Linux editor and for pictures of the panel
// away from Windows: GDI's object rules, fills, outlines, arcs and
// cell-height text (in a face with Arial's widths where installed), drawn
// into an image surface that stands for the off-screen bitmap, then copied
// to a second surface that stands for the window (an image, or the X11
// window itself).
#pragma once

#include <cairo.h>

#include "editor/canvas.h"

class CairoCanvas : public Canvas {
public:
    // family: the face of every text; null for the panel's (panelFontFamily).
    CairoCanvas(cairo_surface_t* memory, cairo_surface_t* window, const char* family = nullptr);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    CanvasObject createSolidPen(int32_t width, uint32_t colour) override;
    CanvasObject createSolidBrush(uint32_t colour) override;
    CanvasObject createFont(const FontRequest& font) override;
    CanvasObject selectObject(CanvasObject object) override;
    void deleteObject(CanvasObject object) override;
    void setBackgroundTransparent() override {}  // text never paints a background here
    void setTextColour(uint32_t colour) override { textColour_ = colour; }
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    TextSize textExtent(const char* text, int32_t length) override;
    TextInk textInk(const char* text, int32_t length) override;
    void textOut(int32_t x, int32_t y, const char* text, int32_t length) override;
    void textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                          int32_t width) override;
    void copyToWindow(int32_t width, int32_t height) override;

    int32_t liveObjects() const { return live_; }  // created and not yet deleted

    struct Object;

private:
    void useColour(uint32_t colour);
    void useFont();
    void strokeWithPen();

    cairo_t* cr_;
    const char* family_;
    cairo_surface_t* window_;
    Object* pen_;
    Object* brush_;
    Object* font_;
    Object* stock_[3];
    uint32_t textColour_ = 0;
    int32_t x_ = 0, y_ = 0;
    int32_t live_ = 0;
};
