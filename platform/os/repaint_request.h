// Asking the editor's window to repaint, from any thread.
#pragma once

#include <atomic>
#include <cstdint>

enum class RepaintRequest : uint8_t {
    Full,             // the whole panel, as after an open
    ChangedControls,  // the controls whose values moved, if the repaint flag is up
};

// Queues the request for window; false when it cannot be delivered (no
// window system, or the window is gone).
bool postRepaint(void* window, RepaintRequest request);

#if !defined(_WIN32)
// X11 has no queue that other threads may post to without calling Xlib, so
// there the published window handle names one of these: a post only records
// the request, and the window's own thread takes it at its next idle call.
// Equal requests that pile up before then count once, as the repaint
// protocol wants anyway.
struct WindowMailbox {
    std::atomic<bool> fullPosted{false};     // a Full request is waiting
    std::atomic<bool> changedPosted{false};  // a ChangedControls request is waiting
};
#endif
