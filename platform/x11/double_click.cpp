/*
 * Judges each left press against the one kept in the caller's tracker; with a box of 4, an offset
 * of 2 pixels still pairs.
 */
#include "platform/x11/double_click.h"

#include <cstdlib>

PointerAction classifyLeftPress(ClickTracker& tracker, uint32_t time, int32_t x, int32_t y) {
    const bool close = std::abs(x - tracker.x) <= kDoubleClickBox / 2 &&
                       std::abs(y - tracker.y) <= kDoubleClickBox / 2;
    // Unsigned difference: the server clock wraps after 49 days.
    const bool soon = time - tracker.time <= kDoubleClickMs;
    if (tracker.armed && close && soon) {
        tracker.armed = false;
        return PointerAction::DoubleClick;
    }
    // A press too late or too far off starts a new pair.
    tracker = ClickTracker{true, time, x, y};
    return PointerAction::Press;
}
