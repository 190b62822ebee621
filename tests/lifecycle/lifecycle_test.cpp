// A thousand instances in one process, each created, prepared, played, its
// editor opened, painted and closed when it advertises one (inside a hidden
// top-level window of ours, as a host gives it), and destroyed. Afterwards
// the process must hold what it held after the first few instances: the
// heap in use (Linux; in the sanitizer build LeakSanitizer checks again at
// exit), the private memory, the GDI objects (Windows), the windows and the
// open handles or file descriptors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/host/vst_host.h"
#include "tools/probe/process_probe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#if defined(ZEL_X11_EDITOR)
// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#endif

namespace {

constexpr int kCycles = 1000;
constexpr int kWarmUp = 20;                  // instances before the figures are taken
constexpr double kHeapToleranceMb = 0.0625;  // 64 bytes an instance
constexpr double kPrivateToleranceMb = 0.5;  // page-grained, with the heap's own slack

// Keeps the module loaded, so that only the instances come and go.
struct ModulePin {
    explicit ModulePin(const std::string& path) {
#if defined(_WIN32)
        handle = LoadLibraryA(path.c_str());
#else
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~ModulePin() {
#if defined(_WIN32)
        if (handle) FreeLibrary(static_cast<HMODULE>(handle));
#else
        if (handle) dlclose(handle);
#endif
    }
    ModulePin(const ModulePin&) = delete;
    ModulePin& operator=(const ModulePin&) = delete;
    void* handle = nullptr;
};

// The host's side of the window system: a hidden top-level window for each
// editor, and the host's part of the editor's life (messages or idle calls).
#if defined(_WIN32)
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

struct HostWindow {
    explicit HostWindow(const vst::ERect& rect) {
        static const ATOM registered = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = hostWindowProc;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = "zelLifecycleHost";
            return RegisterClassA(&c);
        }();
        if (!registered) return;
        window = CreateWindowExA(0, "zelLifecycleHost", "host", WS_OVERLAPPEDWINDOW, 0, 0,
                                 rect.right - rect.left + 16, rect.bottom - rect.top + 40, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~HostWindow() {
        if (window) DestroyWindow(window);  // the host's own; the editor's child goes with it
        pump();
    }
    void* handle() const { return window; }
    static void pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    HWND window = nullptr;
};
#elif defined(ZEL_X11_EDITOR)
Display* hostDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

struct HostWindow {
    explicit HostWindow(const vst::ERect& rect) {
        Display* d = hostDisplay();
        if (!d) return;
        // Never mapped: the editor lives and paints in it unseen.
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0,
                                     static_cast<unsigned>(rect.right - rect.left),
                                     static_cast<unsigned>(rect.bottom - rect.top), 0, 0, 0);
        XSync(d, False);
    }
    ~HostWindow() {
        if (!window) return;
        XDestroyWindow(hostDisplay(), window);
        XSync(hostDisplay(), False);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    static void pump() {
        if (hostDisplay()) XSync(hostDisplay(), False);
    }
    Window window = 0;
};
#endif

// Windows of the window system seen from the host's side: on X11 the
// children of the root, which an editor left behind would add to.
long hostWindows() {
#if defined(ZEL_X11_EDITOR)
    Display* d = hostDisplay();
    if (!d) return -1;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return -1;
    if (children) XFree(children);
    return static_cast<long>(count);
#else
    return windowCount();
#endif
}

// Opens the editor, makes it paint (a parameter change asks for a partial
// repaint, a program change for a full one), lets it idle and closes it.
void openAndCloseEditor(const host::Plugin& plugin, int cycle) {
#if defined(_WIN32) || defined(ZEL_X11_EDITOR)
    vst::ERect* rect = nullptr;
    ASSERT_NE(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
    HostWindow host(*rect);
    ASSERT_NE(host.handle(), nullptr) << "no window for the editor";
    const long windowsBefore = hostWindows();
    const long gdiBefore = gdiObjectCount();
    const long handlesBefore = handleCount();
    ASSERT_NE(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 0);
    plugin.setParameter(cycle % 9, static_cast<float>(cycle % 7) / 7.0f);
    plugin.setProgram(cycle % 4);
    for (int i = 0; i < 3; ++i) {
        HostWindow::pump();
        plugin.dispatch(vst::effEditIdle);
    }
    if (cycle == 0) {
        // The counts see an open editor: on Windows its child window and
        // its bitmap, on X11 its own display connection.
#if defined(_WIN32)
        (void)handlesBefore;
        EXPECT_EQ(hostWindows(), windowsBefore + 1);
        EXPECT_GT(gdiObjectCount(), gdiBefore);
#else
        (void)windowsBefore;
        (void)gdiBefore;
        EXPECT_GT(handleCount(), handlesBefore);
#endif
    }
    plugin.dispatch(vst::effEditClose);
#else
    (void)plugin;
    (void)cycle;
    ADD_FAILURE() << "an editor on this platform needs a parent window this test does not make";
#endif
}

void liveOneInstance(const std::string& path, int cycle) {
    host::Plugin plugin = host::loadPlugin(path);
    ASSERT_TRUE(plugin) << plugin.error;
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();
    plugin.sendMidi({{0, {0x90, static_cast<uint8_t>(36 + cycle % 79), 100}}});
    float left[512], right[512];
    plugin.process(left, right, 512);
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
    if (plugin.effect->flags & vst::effFlagsHasEditor) openAndCloseEditor(plugin, cycle);
    plugin.suspend();
}

struct Holdings {
    MemorySample memory;
    long gdiObjects;
    long windows;
    long handles;
};

Holdings holdings() { return {sampleMemory(), gdiObjectCount(), hostWindows(), handleCount()}; }

}  // namespace

TEST(InstanceLifecycle, AThousandInstancesGiveBackEverything) {
    host::setVersionAnswer(2400);
    const std::string path = host::defaultPluginPath();
    ModulePin pin(path);
    ASSERT_NE(pin.handle, nullptr) << path;
#if defined(ZEL_X11_EDITOR)
    ASSERT_NE(hostDisplay(), nullptr) << "no X display: run under scripts/with-xvfb";
#endif

    for (int cycle = 0; cycle < kWarmUp; ++cycle) {
        liveOneInstance(path, cycle);
        if (::testing::Test::HasFailure()) return;
    }
    const Holdings before = holdings();
    for (int cycle = kWarmUp; cycle < kCycles; ++cycle) {
        liveOneInstance(path, cycle);
        if (::testing::Test::HasFailure()) return;
    }
    const Holdings after = holdings();
    std::printf("after %d and %d instances: memory %.3f and %.3f MB, heap %.3f and %.3f MB, "
                "GDI objects %ld and %ld, windows %ld and %ld, handles %ld and %ld\n",
                kWarmUp, kCycles, before.memory.residentMb, after.memory.residentMb,
                before.memory.heapMb, after.memory.heapMb, before.gdiObjects, after.gdiObjects,
                before.windows, after.windows, before.handles, after.handles);

    if (before.memory.heapMb >= 0.0) {
        EXPECT_LE(after.memory.heapMb - before.memory.heapMb, kHeapToleranceMb)
            << "heap in use " << before.memory.heapMb << " MB, then " << after.memory.heapMb;
    }
#if defined(_WIN32)
    EXPECT_LE(after.memory.residentMb - before.memory.residentMb, kPrivateToleranceMb)
        << "private memory " << before.memory.residentMb << " MB, then " << after.memory.residentMb;
#endif
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.handles, before.handles);
}
