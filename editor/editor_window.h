// The window backend behind zelGui: the platform's window, class and
// off-screen bitmap. All on the host's user-interface thread, except
// destroyEditorWindow, which runs where the plug-in is destroyed.
// Backends: Win32 (platform/win32) and X11 (platform/x11).
#pragma once

#include <atomic>

class zelGui;

// The window's state, kept by the editor object and worked by its backend.
struct EditorWindowState {
    void* offscreenBitmap = nullptr;  // the backend's bitmap or image surface
    void* backendRecord = nullptr;    // a backend's own record, where it keeps one
    // What postRepaint takes (a Win32 window, an X11 mailbox); written on
    // the user-interface thread, read by the plug-in on any thread.
    std::atomic<void*> repaintTarget{nullptr};
    // Set by the plug-in on a parameter change; cleared before each partial repaint.
    std::atomic<bool> repaintPending{false};
};

// Registers the class (a failure because it exists is ignored), creates the
// child window and the bitmap. Replaces a window or bitmap left from before.
// Answers what open reports to the host: Win32 always true; X11 false when
// no window could be made (no display, no usable parent window).
bool openEditorWindow(zelGui& gui, void* parentWindow);

// The host's idle call. Win32 does nothing (its window procedure does the
// work); X11 handles the window's events and the posted repaint requests.
void idleEditorWindow(zelGui& gui);

// Releases the bitmap and destroys the editor's own child window.
void closeEditorWindow(zelGui& gui);

// At destruction: any window still alive, the bitmap, the class.
void destroyEditorWindow(zelGui& gui);

// The thread that creates the editor, at its creation and its destruction:
// whatever the window system wants of such a thread (Win32: OLE).
void enterEditorThread();
void leaveEditorThread();
