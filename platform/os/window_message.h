// Posting a message to the editor's window from any thread.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t kMessagePaint = 0x000F;  // WM_PAINT: full repaint
constexpr uint32_t kMessageUser = 0x0400;   // WM_USER: partial repaint if flagged

// Queues message (wParam 0, lParam 0) for window; false when it cannot be
// delivered (no window system, or the window is gone).
bool postWindowMessage(void* window, uint32_t message);

#if !defined(_WIN32)
// X11 has no queue that other threads may post to without calling Xlib, so
// there the published window handle names one of these: a post only records
// the request, and the window's own thread takes it at its next idle call.
// Equal requests that pile up before then count once, as the repaint
// protocol wants anyway.
struct WindowMailbox {
    std::atomic<bool> paintPosted{false};  // a kMessagePaint is waiting
    std::atomic<bool> userPosted{false};   // a kMessageUser is waiting
};
#endif
