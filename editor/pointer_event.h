// The editor's own pointer events. Each window backend turns its window
// system's mouse messages into these, so the panel knows no window system.
#pragma once

#include <cstdint>

enum class PointerAction : uint8_t {
    Press,        // left button down
    Move,         // the pointer moved, button held or not
    Release,      // left button up
    DoubleClick,  // a second left press soon after and close to the first
};

struct PointerEvent {
    PointerAction action;
    int32_t x, y;  // window pixels; negative or beyond the window while a drag holds the pointer
};
