// Telling a double click from a press, as the Win32 window class with
// double clicks does: a second left press soon after the first and close to
// it becomes a double-click message, which the panel ignores. X reports
// presses only, with the server's millisecond time stamps.
#pragma once

#include <cstdint>

#include "editor/pointer_event.h"

constexpr uint32_t kDoubleClickMs = 500;             // the system default on Windows
constexpr int32_t kDoubleClickBox = 4;               // pixels, centred on the first press

struct ClickTracker {
    bool armed;  // the last press was a single press that a second can pair with
    uint32_t time;  // its server time, milliseconds (wraps)
    int32_t x, y;
};

// Press or DoubleClick for a left press at (x, y) at time; a double click
// disarms, so a third press is a press again.
PointerAction classifyLeftPress(ClickTracker& tracker, uint32_t time, int32_t x, int32_t y);
