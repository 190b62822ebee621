#include "platform/os/repaint_request.h"

#include <windows.h>

// The editor's window procedure (platform/win32) answers these two messages.
bool postRepaint(void* window, RepaintRequest request) {
    if (!window) return false;
    UINT message;
    switch (request) {
    case RepaintRequest::Full: message = WM_PAINT; break;
    case RepaintRequest::ChangedControls: message = WM_USER; break;
    default: return false;
    }
    return PostMessageA(static_cast<HWND>(window), message, 0, 0) != 0;
}
