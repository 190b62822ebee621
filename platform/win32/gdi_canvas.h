// The Canvas on Windows GDI: a memory device context holding the editor's
// off-screen bitmap, and the window's paint context it is copied to.
#pragma once

#include <windows.h>

#include "editor/canvas.h"

// Works on two device contexts supplied by the caller. The class declares no destructor to release
// them, so their owner must do that, and both handles have to stay valid for as long as the canvas
// is used.
class GdiCanvas : public Canvas {
public:
    GdiCanvas(HDC memory, HDC window) : memory_(memory), window_(window) {}

    CanvasObject createSolidPen(int32_t width, uint32_t colour) override;
    CanvasObject createSolidBrush(uint32_t colour) override;
    CanvasObject createFont(const FontRequest& font) override;
    CanvasObject selectObject(CanvasObject object) override;
    // GDI objects must not be deleted while still selected into a device context, so another
    // object has to be selected in their place first.
    void deleteObject(CanvasObject object) override;
    void setBackgroundTransparent() override;
    void setTextColour(uint32_t colour) override;
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void moveTo(int32_t x, int32_t y) override;
    // GDI's LineTo starts at the current position and leaves it at the end point, so a run of
    // joined lines needs just one moveTo.
    void lineTo(int32_t x, int32_t y) override;
    TextSize textExtent(const char* text, int32_t length) override;
    TextInk textInk(const char* text, int32_t length) override;
    void textOut(int32_t x, int32_t y, const char* text, int32_t length) override;
    void textOutCondensed(int32_t x, int32_t y, const char* text, int32_t length,
                          int32_t width) override;
    void copyToWindow(int32_t width, int32_t height) override;

private:
    HDC memory_;
    HDC window_;
};
