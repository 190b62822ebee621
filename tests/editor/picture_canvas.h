// A Canvas that paints into pixels the test can read back: cairo image
// surfaces on Linux, GDI device contexts with DIB sections on Windows (under
// Wine, with the fonts of the test prefix). Pixels are read from the
// "window" side, after copyToWindow.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/canvas.h"

struct PictureCanvas {
    virtual ~PictureCanvas() = default;
    virtual Canvas& canvas() = 0;
    // 0x00bbggrr at (x, y) of the window side.
    virtual uint32_t at(int32_t x, int32_t y) = 0;
};

// family: the face of the text where the platform lets a test choose it
// (cairo); null for the one the editor itself uses.
std::unique_ptr<PictureCanvas> makePictureCanvas(int32_t width, int32_t height,
                                                 const char* family);

// The faces the text tests draw in: on Linux the panel's own and its
// fallback, on Windows the system's choice for no face name (null).
std::vector<const char*> testedFontFamilies();
