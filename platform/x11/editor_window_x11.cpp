// The editor's X11 window: a child of the host's window, on a Display
// connection of the editor's own, painted through the cairo canvas into an
// off-screen image and copied to the window in one piece.
//
// Threads: every Xlib call on that connection happens on the host's
// user-interface thread (open, idle, close), or at destruction, when no
// other thread uses the editor any more; so Xlib needs no thread support
// (no XInitThreads). Other threads reach the window only through the
// mailbox that the published handle names (platform/os/repaint_request.h).
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <dlfcn.h>

#include <initializer_list>

#include <atomic>
#include <cstdint>

#include "editor/drawing.h"
#include "editor/editor_window.h"
#include "editor/mouse.h"
#include "editor/zel_gui.h"
#include "platform/cairo/cairo_canvas.h"
#include "platform/os/repaint_request.h"
#include "platform/x11/double_click.h"
#include "platform/x11/editor_window_x11.h"

namespace {

// The window-system libraries keep process-wide state made when they load
// (pixman's implementations, fontconfig's configuration, Xlib's hooks).
// A host that unloads and reloads the plug-in (scanning, say) would unload
// them with it and lose that state each time; so they stay loaded for the
// life of the process, while the plug-in itself can still go.
const bool librariesPinned = [] {
    bool pinned = true;
    for (const char* name : {"libcairo.so.2", "libX11.so.6"})
        pinned = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr && pinned;
    return pinned;
}();

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | StructureNotifyMask;
constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// Made at the first open and kept until the editor is destroyed, because
// the plug-in may post into the mailbox from any thread at any time, even
// while the window is being closed.
struct X11Editor {
    WindowMailbox mailbox;
    Display* display = nullptr;  // ours alone; null while closed
    Window window = 0;           // 0 while closed or once the host destroyed it
    cairo_surface_t* windowSurface = nullptr;
    ClickTracker clicks{};
};

// Xlib has one error handler per process, and its default one ends the
// process. A host may destroy its window, and with it ours, before it
// closes the editor, so requests on our connection can fail. While our own
// calls run, failures on our connection are counted and dropped; any other
// connection's go to the handler that was there before.
std::atomic<XErrorHandler> outerHandler{nullptr};
thread_local Display* trappedDisplay = nullptr;
thread_local int trappedErrors = 0;

int dropOwnErrors(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay) {
        ++trappedErrors;
        return 0;
    }
    XErrorHandler outer = outerHandler.load();
    return outer ? outer(display, error) : 0;
}

XErrorHandler beginTrap(Display* display) {
    trappedDisplay = display;
    trappedErrors = 0;
    XErrorHandler previous = XSetErrorHandler(dropOwnErrors);
    if (previous != dropOwnErrors) outerHandler = previous;
    return previous;
}

// Waits for the server's answers to everything sent, so no error of ours
// is left to reach the host's handler; true when none failed.
bool endTrap(Display* display, XErrorHandler previous) {
    XSync(display, False);
    XSetErrorHandler(previous);
    trappedDisplay = nullptr;
    return trappedErrors == 0;
}

// Closing syncs too, so it stays inside the trap.
void closeDisplay(Display* display) {
    XErrorHandler previous = beginTrap(display);
    XSync(display, False);
    XCloseDisplay(display);  // the server frees whatever it still holds for us
    XSetErrorHandler(previous);
    trappedDisplay = nullptr;
}

X11Editor* recordOf(zelGui& gui) { return static_cast<X11Editor*>(gui.window.backendRecord); }

X11Editor& ensureRecord(zelGui& gui) {
    if (!gui.window.backendRecord) gui.window.backendRecord = new X11Editor;
    return *recordOf(gui);
}

void deleteBitmap(zelGui& gui) {
    if (gui.window.offscreenBitmap) cairo_surface_destroy(static_cast<cairo_surface_t*>(gui.window.offscreenBitmap));
    gui.window.offscreenBitmap = nullptr;
}

// The window is gone (destroyed by us or with the host's window): stop
// taking posts and forget everything drawn on it. Inside a trap.
void forgetWindow(zelGui& gui, X11Editor& x) {
    gui.window.repaintTarget = nullptr;
    gui.state.dragControl = nullptr;
    if (x.windowSurface) cairo_surface_destroy(x.windowSurface);
    x.windowSurface = nullptr;
    x.window = 0;
}

// Destroys our window, the bitmap and the connection.
void releaseWindow(zelGui& gui, X11Editor& x) {
    gui.window.repaintTarget = nullptr;  // posts from now on go nowhere
    if (x.display) {
        XErrorHandler previous = beginTrap(x.display);
        const Window window = x.window;
        forgetWindow(gui, x);
        if (window) {
            XUngrabPointer(x.display, CurrentTime);
            XDestroyWindow(x.display, window);
        }
        endTrap(x.display, previous);
        closeDisplay(x.display);
        x.display = nullptr;
    }
    gui.state.dragControl = nullptr;
    deleteBitmap(gui);
}

// Full or partial, the panel goes through the off-screen image and one copy.
void paintWindow(zelGui& gui, X11Editor& x, bool full) {
    auto* bitmap = static_cast<cairo_surface_t*>(gui.window.offscreenBitmap);
    if (!bitmap || !x.windowSurface) return;
    {
        CairoCanvas canvas(bitmap, x.windowSurface);
        paintPanel(gui.state, canvas, full);
    }
    cairo_surface_flush(x.windowSurface);
    XFlush(x.display);
}

// The panel's pointer event at window coordinates, which the X protocol
// carries in 16 signed bits.
PointerEvent pointerAt(PointerAction action, int x, int y) {
    return {action, static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// One event on our window. Mouse handling mirrors the Win32 window
// procedure: the pointer is grabbed from a press to its release, so drags
// go on outside the window, with coordinates relative to it.
void handleEvent(zelGui& gui, X11Editor& x, const XEvent& event, bool& fullPaint) {
    const ParameterPort port = gui.parameterPort();
    switch (event.type) {
    case Expose: fullPaint = true; break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        if (b.button != Button1) break;  // other buttons and the wheel reach no control
        const PointerAction action =
            classifyLeftPress(x.clicks, static_cast<uint32_t>(b.time), b.x, b.y);
        if (action == PointerAction::Press)
            XGrabPointer(x.display, x.window, False, kGrabMask, GrabModeAsync, GrabModeAsync, None,
                         None, b.time);
        onPointer(gui.state, port, pointerAt(action, b.x, b.y));
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button != Button1) break;
        XUngrabPointer(x.display, b.time);
        onPointer(gui.state, port, pointerAt(PointerAction::Release, b.x, b.y));
        break;
    }
    case MotionNotify:
        onPointer(gui.state, port,
                  pointerAt(PointerAction::Move, event.xmotion.x, event.xmotion.y));
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == x.window) forgetWindow(gui, x);
        break;
    default: break;
    }
}

}  // namespace

bool openEditorWindow(zelGui& gui, void* parentWindow) {
    X11Editor& x = ensureRecord(gui);
    // A host that opens twice without closing gets a fresh window, not two.
    releaseWindow(gui, x);

    const Window parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentWindow));
    if (!parent) return false;
    Display* display = XOpenDisplay(nullptr);  // no display (DISPLAY unset): no editor
    if (!display) return false;

    vst::ERect* rect = nullptr;
    gui.getRect(&rect);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    XErrorHandler previous = beginTrap(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // the server never clears it: no flash before a paint
    attributes.event_mask = kEventMask;
    const Window window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixmap | CWEventMask,
                                        &attributes);
    XMapWindow(display, window);
    XWindowAttributes made{};
    const Status known = XGetWindowAttributes(display, window, &made);
    if (!endTrap(display, previous) || !known) {  // a parent that is not a window
        closeDisplay(display);
        return false;
    }

    x.display = display;
    x.window = window;
    x.windowSurface = cairo_xlib_surface_create(display, window, made.visual, width, height);
    gui.window.offscreenBitmap = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    x.clicks = ClickTracker{};
    x.mailbox.changedPosted = false;
    x.mailbox.fullPosted = true;  // the first paint after an open is a full one
    gui.window.repaintTarget = &x.mailbox;
    return true;
}

void idleEditorWindow(zelGui& gui) {
    X11Editor* x = recordOf(gui);
    if (!x || !x->display) return;
    XErrorHandler previous = beginTrap(x->display);
    bool fullPaint = false;
    while (XPending(x->display) > 0) {
        XEvent event;
        XNextEvent(x->display, &event);
        if (x->window && event.xany.window == x->window) handleEvent(gui, *x, event, fullPaint);
    }
    if (x->mailbox.fullPosted.exchange(false)) fullPaint = true;
    const bool changedPosted = x->mailbox.changedPosted.exchange(false);
    if (x->window) {
        if (fullPaint) paintWindow(gui, *x, true);
        // Cleared before drawing: a change landing meanwhile posts again and
        // is drawn at the next idle. A burst of changes costs one partial.
        if (changedPosted && gui.window.repaintPending.exchange(false)) paintWindow(gui, *x, false);
    }
    endTrap(x->display, previous);
}

void closeEditorWindow(zelGui& gui) {
    // Hosts destroy only their own window; ours goes here, with the connection.
    if (X11Editor* x = recordOf(gui)) releaseWindow(gui, *x);
    deleteBitmap(gui);
}

void destroyEditorWindow(zelGui& gui) {
    if (X11Editor* x = recordOf(gui)) {
        releaseWindow(gui, *x);
        delete x;
        gui.window.backendRecord = nullptr;
    }
    deleteBitmap(gui);
}

uintptr_t editorWindowId(zelGui& gui) {
    X11Editor* x = recordOf(gui);
    return x ? static_cast<uintptr_t>(x->window) : 0;
}

// X11 asks nothing of the thread that makes the editor.
void enterEditorThread() {}
void leaveEditorThread() {}
