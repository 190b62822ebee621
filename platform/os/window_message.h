// Posting a message to the editor's window from any thread.
#pragma once

#include <cstdint>

constexpr uint32_t kMessagePaint = 0x000F;  // WM_PAINT: full repaint
constexpr uint32_t kMessageUser = 0x0400;   // WM_USER: partial repaint if flagged

// Queues message (wParam 0, lParam 0) for window; false when it cannot be
// delivered (no window system, or the window is gone).
bool postWindowMessage(void* window, uint32_t message);
