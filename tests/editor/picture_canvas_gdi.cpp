/*
 * Paints through a GdiCanvas into one memory context and reads pixels from the bits of a second,
 * which stands for the window.
 */
#include <windows.h>

#include "platform/win32/gdi_canvas.h"
#include "tests/editor/picture_canvas.h"

namespace {

// A memory context with a top-down 32-bit DIB section selected into it.
struct DibContext {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ kept = nullptr;
    uint32_t* bits = nullptr;
    int32_t width;
    DibContext(int32_t w, int32_t h) : width(w) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height puts the top row first in memory, so at() can index by y directly.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* memory = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bits = static_cast<uint32_t*>(memory);
        // The context's first bitmap is kept so that the destructor can put it back, as GDI does
        // not delete a bitmap that is still selected.
        kept = SelectObject(dc, bitmap);
    }
    ~DibContext() {
        SelectObject(dc, kept);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would release the same handles twice.
    DibContext(const DibContext&) = delete;
    DibContext& operator=(const DibContext&) = delete;
};

struct GdiPicture : PictureCanvas {
    DibContext memory, window;
    GdiCanvas painter;
    GdiPicture(int32_t width, int32_t height)
        : memory(width, height), window(width, height), painter(memory.dc, window.dc) {}
    Canvas& canvas() override { return painter; }
    uint32_t at(int32_t x, int32_t y) override {
        // GDI batches its calls, so pending ones are completed before the bits are read.
        GdiFlush();
        // Pixels of 32 bits leave no padding at the row's end, so the width serves as the stride.
        const uint32_t p = window.bits[static_cast<size_t>(y) * window.width + x];  // 0xrrggbb
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
};

}  // namespace

std::unique_ptr<PictureCanvas> makePictureCanvas(int32_t width, int32_t height, const char*) {
    return std::make_unique<GdiPicture>(width, height);
}

std::vector<const char*> testedFontFamilies() { return {nullptr}; }
