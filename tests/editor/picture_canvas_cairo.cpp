/*
 * Paints through a CairoCanvas into one image surface and reads pixels from a second, which stays
 * unpainted until copyToWindow has run.
 */
#include <cairo.h>

#include "platform/cairo/cairo_canvas.h"
#include "platform/cairo/font_family.h"
#include "tests/editor/picture_canvas.h"

namespace {

struct CairoPicture : PictureCanvas {
    cairo_surface_t* bitmap;
    cairo_surface_t* window;
    // Declared after both surfaces because members are initialised in this order and the painter
    // is given the two.
    CairoCanvas painter;
    CairoPicture(int32_t width, int32_t height, const char* family)
        : bitmap(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          window(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          painter(bitmap, window, family) {}
    ~CairoPicture() override {
        cairo_surface_destroy(bitmap);
        cairo_surface_destroy(window);
    }
    Canvas& canvas() override { return painter; }
    uint32_t at(int32_t x, int32_t y) override {
        // Cairo may hold back drawing, so it is flushed before the pixel memory is read directly.
        cairo_surface_flush(window);
        // Rows are stepped by the stride in bytes, which cairo may make longer than the visible
        // pixels.
        const unsigned char* row = cairo_image_surface_get_data(window) +
                                   static_cast<size_t>(y) * cairo_image_surface_get_stride(window);
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];  // 0xrrggbb
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
};

}  // namespace

std::unique_ptr<PictureCanvas> makePictureCanvas(int32_t width, int32_t height,
                                                 const char* family) {
    return std::make_unique<CairoPicture>(width, height, family);
}

std::vector<const char*> testedFontFamilies() { return {panelFontFamily(), "DejaVu Sans"}; }
