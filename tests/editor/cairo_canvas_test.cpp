// The cairo canvas keeps GDI's geometry: fills inside, outlines on the box's
// own pixels with right and bottom excluded, so a picture of the panel shows
// each control where the window would.
#include <gtest/gtest.h>

#include <cairo.h>

#include "editor/drawing.h"
#include "platform/cairo/cairo_canvas.h"
#include "tests/editor/editor_fixture.h"

namespace {

struct Picture {
    cairo_surface_t* bitmap;
    cairo_surface_t* window;
    Picture(int w, int h)
        : bitmap(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)),
          window(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {}
    ~Picture() {
        cairo_surface_destroy(bitmap);
        cairo_surface_destroy(window);
    }
    uint32_t at(cairo_surface_t* s, int x, int y) const {
        cairo_surface_flush(s);
        const unsigned char* row = cairo_image_surface_get_data(s) +
                                   static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
        uint32_t p = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;  // 0xrrggbb
        return ((p & 0xFF) << 16) | (p & 0xFF00) | (p >> 16);
    }
};

TEST(CairoCanvas, RectangleFillsInsideAndOutlinesItsOwnEdges) {
    Picture picture(20, 20);
    CairoCanvas canvas(picture.bitmap, picture.window);
    CanvasObject pen = canvas.selectObject(canvas.createSolidPen(1, 0x555555));
    CanvasObject brush = canvas.selectObject(canvas.createSolidBrush(0x888888));
    canvas.rectangle(2, 3, 10, 12);
    canvas.copyToWindow(20, 20);
    EXPECT_EQ(picture.at(picture.window, 2, 5), 0x555555u);   // left edge
    EXPECT_EQ(picture.at(picture.window, 9, 5), 0x555555u);   // right edge is right - 1
    EXPECT_EQ(picture.at(picture.window, 5, 11), 0x555555u);  // bottom edge is bottom - 1
    EXPECT_EQ(picture.at(picture.window, 5, 5), 0x888888u);
    EXPECT_EQ(picture.at(picture.window, 10, 5), 0x000000u);  // outside
    EXPECT_EQ(picture.at(picture.window, 5, 12), 0x000000u);
    canvas.deleteObject(canvas.selectObject(pen));
    canvas.deleteObject(canvas.selectObject(brush));
    EXPECT_EQ(canvas.liveObjects(), 0);
}

TEST(CairoCanvas, PanelPictureShowsBackgroundAndHandlesWhereTheValuesPutThem) {
    EditorFixture f;
    for (int p = 0; p < 9; ++p) EditorFixture::describedValues[p] = 0.125f * p;
    f.open();
    Picture picture(892, 435);
    CairoCanvas canvas(picture.bitmap, picture.window);
    paintPanel(f.editor, canvas, true);
    EXPECT_EQ(canvas.liveObjects(), 0);
    EXPECT_EQ(picture.at(picture.window, 3, 200), 0x888888u);
    EXPECT_EQ(picture.at(picture.window, 0, 200), 0x555555u);
    // Drawbar d: slot x 7 + 67.5 d truncated, top 45; handle top 45 + 210 v.
    const uint32_t accents[9] = {0x113333, 0x113333, 0xbbbbbb, 0xbbbbbb, 0x222222,
                                 0xbbbbbb, 0x222222, 0x222222, 0xbbbbbb};
    for (int d = 0; d < 9; ++d) {
        const int left = static_cast<int>(static_cast<float>(5 + 45 * d) * 1.5f);
        const int top = static_cast<int>(45.0f + 210.0f * (0.125f * d));
        int first = -1;
        for (int y = 45; y < 315 && first < 0; ++y)
            if (picture.at(picture.window, left + 3, y) == accents[d]) first = y;
        EXPECT_EQ(first, top + 1) << d;  // one below the handle's outline
    }
}

}  // namespace
