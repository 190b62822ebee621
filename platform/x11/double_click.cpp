#include "platform/x11/double_click.h"

#include <cstdlib>

#include "editor/mouse.h"

uint32_t classifyLeftPress(ClickTracker& tracker, uint32_t time, int32_t x, int32_t y) {
    const bool close = std::abs(x - tracker.x) <= kDoubleClickBox / 2 &&
                       std::abs(y - tracker.y) <= kDoubleClickBox / 2;
    // Unsigned difference: the server clock wraps after 49 days.
    const bool soon = time - tracker.time <= kDoubleClickMs;
    if (tracker.armed && close && soon) {
        tracker.armed = false;
        return kLeftButtonDoubleClick;
    }
    tracker = ClickTracker{true, time, x, y};
    return kLeftButtonDown;
}
