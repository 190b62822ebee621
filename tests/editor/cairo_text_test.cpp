// Text on the cairo canvas has GDI's heights: a font of height F has a cell
// (ascent plus descent) F pixels tall, and the text stands in it as in the
// panel's face, Liberation Sans, whose digits are about 1430 of 2048 units
// tall above the baseline, with ascent 1854 and descent 434: a digit's ink
// is 0.625 F tall and ends on the baseline, 0.810 F below the cell's top.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/cairo/cairo_canvas.h"

namespace {

struct Ink {
    int top = -1, bottom = -1;  // first and last row with ink
    long dark = 0;              // darkness summed over the picture
};

Ink drawDigit(int height, int weight) {
    const int size = 80;
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    {
        CairoCanvas canvas(bitmap, window);
        CanvasObject brush = canvas.selectObject(canvas.createSolidBrush(0xffffff));
        CanvasObject pen = canvas.selectObject(canvas.createSolidPen(1, 0xffffff));
        canvas.rectangle(0, 0, size, size);
        CanvasObject font = canvas.selectObject(canvas.createFont({height, weight, false, false, false}));
        canvas.setTextColour(0x000000);
        EXPECT_EQ(canvas.textExtent("8", 1).cy, height);
        canvas.textOut(10, 0, "8", 1);
        canvas.copyToWindow(size, size);
        canvas.deleteObject(canvas.selectObject(brush));
        canvas.deleteObject(canvas.selectObject(pen));
        canvas.deleteObject(canvas.selectObject(font));
    }
    cairo_surface_flush(window);
    Ink ink;
    const unsigned char* data = cairo_image_surface_get_data(window);
    const int stride = cairo_image_surface_get_stride(window);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int green = data[y * stride + 4 * x + 1];
            ink.dark += 255 - green;
            if (green < 128) {
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
            }
        }
    cairo_surface_destroy(bitmap);
    cairo_surface_destroy(window);
    return ink;
}

TEST(CairoText, ADigitFillsTheCellAsInTheFontsOwnProportions) {
    for (int height : {18, 20, 25, 36}) {
        SCOPED_TRACE(height);
        const Ink ink = drawDigit(height, 400);
        ASSERT_GE(ink.top, 0);
        const double inkHeight = ink.bottom - ink.top + 1;
        EXPECT_NEAR(inkHeight, 0.625 * height, 1.5);
        EXPECT_NEAR(ink.bottom + 1, 0.810 * height, 1.5);  // on the baseline
    }
}

TEST(CairoText, BoldIsHeavierAtTheSameHeight) {
    const Ink normal = drawDigit(25, 400);
    const Ink bold = drawDigit(25, 700);
    EXPECT_NEAR(bold.bottom - bold.top, normal.bottom - normal.top, 1);
    EXPECT_GT(bold.dark, normal.dark * 5 / 4);
}

}  // namespace
