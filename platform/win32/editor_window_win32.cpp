// The editor's Win32 window: class, child window, off-screen bitmap, the
// window procedure and the repaint protocol. Everything here runs on the
// thread that opened the editor, except that setParameter (any thread)
// reads the published window handle to post to it.
#include <windows.h>
#include <ole2.h>

#include "editor/drawing.h"
#include "editor/editor_window.h"
#include "editor/mouse.h"
#include "editor/zel_gui.h"
#include "platform/os/module_path.h"
#include "platform/win32/gdi_canvas.h"

namespace {

constexpr DWORD kClassStyle = CS_GLOBALCLASS | CS_DBLCLKS;
constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

zelGui* editorOf(HWND window) {
    return reinterpret_cast<zelGui*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

HINSTANCE moduleInstance() { return static_cast<HINSTANCE>(moduleHandle()); }

// What the Win32 backend keeps for one editor.
struct Win32Editor {
    char className[100];  // empty until the first open registers it
};

Win32Editor& recordOf(zelGui& gui) {
    if (!gui.window.backendRecord) gui.window.backendRecord = new Win32Editor{};
    return *static_cast<Win32Editor*>(gui.window.backendRecord);
}

// Full or partial, the panel goes through the bitmap and one block copy.
// Without a bitmap (closed, or it could not be made) nothing is drawn.
void paintWindow(zelGui& gui, HWND window, bool full) {
    InvalidateRect(window, nullptr, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc && gui.window.offscreenBitmap) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ previous = SelectObject(memory, static_cast<HGDIOBJ>(gui.window.offscreenBitmap));
            GdiCanvas canvas(memory, dc);
            paintPanel(gui.state, canvas, full);
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
    }
    EndPaint(window, &ps);
}

// Forgets the handle only if it still names this window (a reopen may have
// published a newer one).
void forgetWindow(zelGui& gui, HWND window) {
    void* expected = window;
    gui.window.repaintTarget.compare_exchange_strong(expected, nullptr);
}

// The panel's pointer event for a left-button or move message; false for
// any other. The coordinates are signed 16-bit halves of lParam.
bool pointerEventOf(UINT message, LPARAM lParam, PointerEvent& event) {
    PointerAction action;
    switch (message) {
    case WM_LBUTTONDOWN: action = PointerAction::Press; break;
    case WM_MOUSEMOVE: action = PointerAction::Move; break;
    case WM_LBUTTONUP: action = PointerAction::Release; break;
    case WM_LBUTTONDBLCLK: action = PointerAction::DoubleClick; break;
    default: return false;
    }
    event = {action, static_cast<int16_t>(lParam & 0xFFFF),
             static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    return true;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Capture follows every left-button press and release, hit or not.
    if (message == WM_LBUTTONDOWN)
        SetCapture(window);
    else if (message == WM_LBUTTONUP)
        ReleaseCapture();

    if (zelGui* gui = editorOf(window)) {
        switch (message) {
        // The two repaint requests (postRepaint): Full and ChangedControls.
        case WM_PAINT: paintWindow(*gui, window, true); break;
        case WM_USER:
            // Cleared before drawing: a change landing meanwhile posts again.
            if (gui->window.repaintPending.exchange(false)) paintWindow(*gui, window, false);
            break;
        case WM_DESTROY:
            // A dead window's handle may be reused: never post to it again.
            forgetWindow(*gui, window);
            gui->state.dragControl = nullptr;
            break;
        default: {
            PointerEvent event;
            if (pointerEventOf(message, lParam, event)) {
                const ParameterPort port = gui->parameterPort();
                onPointer(gui->state, port, event);
            }
            break;
        }
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void deleteBitmap(zelGui& gui) {
    if (gui.window.offscreenBitmap) DeleteObject(static_cast<HGDIOBJ>(gui.window.offscreenBitmap));
    gui.window.offscreenBitmap = nullptr;
}

// Detaches the editor first so the destruction's messages find none.
void destroyOwnWindow(zelGui& gui) {
    HWND window = static_cast<HWND>(gui.window.repaintTarget.exchange(nullptr));
    if (!window || !IsWindow(window)) return;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void registerWindowClass(Win32Editor& record, HINSTANCE instance) {
    wsprintfA(record.className, "VSTGUI%p", static_cast<void*>(instance));
    WNDCLASSA windowClass{};
    windowClass.style = kClassStyle;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = record.className;
    RegisterClassA(&windowClass);  // fails quietly when an earlier open or instance made it
}

}  // namespace

// Reports success even when no window could be made.
bool openEditorWindow(zelGui& gui, void* parentWindow) {
    // A host that opens twice without closing gets a fresh window, not two.
    destroyOwnWindow(gui);
    deleteBitmap(gui);

    OSVERSIONINFOA version{};
    // The size of the record we pass; the larger 156 of the extended record
    // would let the call write past it.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop

    Win32Editor& record = recordOf(gui);
    HINSTANCE instance = moduleInstance();
    registerWindowClass(record, instance);

    vst::ERect* rect = nullptr;
    gui.getRect(&rect);
    const DWORD exStyle = version.dwMajorVersion >= 6 ? WS_EX_COMPOSITED : 0;
    HWND window = CreateWindowExA(exStyle, record.className, "Window", kWindowStyle, 0, 0,
                                  rect->right, rect->bottom, static_cast<HWND>(parentWindow),
                                  nullptr, instance, nullptr);
    gui.window.repaintTarget = window;
    if (!window) return true;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&gui));

    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    if (dc) {
        gui.window.offscreenBitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        ReleaseDC(window, dc);
    }
    return true;
}

// All redrawing is message-driven here.
void idleEditorWindow(zelGui&) {}

void closeEditorWindow(zelGui& gui) {
    deleteBitmap(gui);
    // Hosts destroy only their own window; ours goes here.
    destroyOwnWindow(gui);
}

void destroyEditorWindow(zelGui& gui) {
    destroyOwnWindow(gui);
    deleteBitmap(gui);
    // Fails without harm while another instance's window still uses the
    // class; the last instance to go removes it.
    if (auto* record = static_cast<Win32Editor*>(gui.window.backendRecord)) {
        if (record->className[0]) UnregisterClassA(record->className, moduleInstance());
        delete record;
        gui.window.backendRecord = nullptr;
    }
}

// Editors on Windows live in an OLE apartment on the thread that makes them.
void enterEditorThread() { OleInitialize(nullptr); }
void leaveEditorThread() { OleUninitialize(); }
