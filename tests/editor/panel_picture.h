// What the Windows and X11 editor tests expect to see of the painted panel:
// where the drawbars lie, the colours of the ground, outline and handles,
// and the window's pixels read back as 0x00bbggrr.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kPanelGround = 0x888888;
constexpr uint32_t kPanelOutline = 0x555555;
constexpr uint32_t kRodLightEdge = 0xcccccc;

// Handle colour of each drawbar, left to right.
constexpr uint32_t kAccent[9] = {0x113333, 0x113333, 0xbbbbbb, 0xbbbbbb, 0x222222,
                                 0xbbbbbb, 0x222222, 0x222222, 0xbbbbbb};

// The window's pixels as colour values 0x00bbggrr.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // as read back: 0x00rrggbb
    uint32_t at(int x, int y) const {
        const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
};

// Geometry of drawbar d at a scale, as the panel lays it out.
struct DrawbarBox {
    int left, top, width, height;
};
inline DrawbarBox drawbarBox(int d, float scale) {
    return DrawbarBox{static_cast<int>(static_cast<float>(5 + 45 * d) * scale),
                      static_cast<int>(30.0f * scale), static_cast<int>(40.0f * scale),
                      static_cast<int>(180.0f * scale)};
}

// The handle's top for a value: slot top plus the travel times the value.
inline int handleTop(const DrawbarBox& b, float v) {
    return static_cast<int>(static_cast<float>(b.top) + static_cast<float>(b.height - b.width) * v);
}

// First row, going down a column just inside the slot's left edge, that has
// the drawbar's handle colour: one below the handle's outline.
inline int firstRowOf(const Image& image, int x, int fromY, int toY, uint32_t colour) {
    for (int y = fromY; y < toY && y < image.height; ++y)
        if (image.at(x, y) == colour) return y;
    return -1;
}

inline void expectHandleAt(const Image& image, int d, float scale, float v) {
    ASSERT_GT(image.width, 0);
    const DrawbarBox b = drawbarBox(d, scale);
    EXPECT_EQ(firstRowOf(image, b.left + 3, b.top, b.top + b.height, kAccent[d]),
              handleTop(b, v) + 1)
        << "drawbar " << d << " at " << v;
}
