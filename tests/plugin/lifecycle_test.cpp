// A thousand instances in one process, each created, prepared, played, its
// editor opened and closed when it advertises one (inside a hidden top-level
// window, as a host gives it), and destroyed. Afterwards the process must
// hold what it held after the first few: the heap in use (Linux; in the
// sanitizer build LeakSanitizer checks again at exit), the private memory,
// the GDI objects and the windows (Windows).
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/plugin/plugin_fixture.h"
#include "tools/probe/process_probe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr int kCycles = 1000;
constexpr int kWarmUp = 20;  // instances before the figures are taken
constexpr double kHeapToleranceMb = 0.0625;    // 64 bytes an instance
constexpr double kPrivateToleranceMb = 0.5;    // page-grained, with the heap's own slack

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

#if defined(_WIN32)
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

// The host's window for the editor: top-level and never shown.
HWND createHostWindow(const vst::ERect& rect) {
    static const ATOM registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = hostWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "zelLifecycleHost";
        return RegisterClassA(&c);
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "zelLifecycleHost", "host", WS_OVERLAPPEDWINDOW, 0, 0,
                           rect.right - rect.left + 16, rect.bottom - rect.top + 40, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

void pumpMessages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}
#endif

// Opens the editor, makes it paint (a parameter change posts a partial
// repaint, a program change a full one), lets it idle and closes it.
void openAndCloseEditor(const host::Plugin& plugin, int cycle) {
    vst::ERect* rect = nullptr;
    ASSERT_NE(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
#if defined(_WIN32)
    HWND window = createHostWindow(*rect);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();
    const long windowsBefore = windowCount();
    const long gdiBefore = gdiObjectCount();
    plugin.dispatch(vst::effEditOpen, 0, 0, window);
    plugin.setParameter(cycle % 9, (cycle % 7) / 7.0f);
    plugin.setProgram(cycle % 4);
    pumpMessages();
    if (cycle == 0) {
        // The counts see the open editor: its window and its off-screen bitmap.
        EXPECT_EQ(windowCount(), windowsBefore + 1);
        EXPECT_GT(gdiObjectCount(), gdiBefore);
    }
    plugin.dispatch(vst::effEditIdle);
    plugin.dispatch(vst::effEditClose);
    DestroyWindow(window);  // the host's own window, the editor's child with it
    pumpMessages();
#else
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
};

Holdings holdings() { return {sampleMemory(), gdiObjectCount(), windowCount()}; }

}  // namespace

TEST(InstanceLifecycle, AThousandInstancesGiveBackEverything) {
    host::setVersionAnswer(2400);
    const std::string path = host::defaultPluginPath();
    ModulePin pin(path);
    ASSERT_NE(pin.handle, nullptr) << path;

    for (int cycle = 0; cycle < kWarmUp; ++cycle) {
        liveOneInstance(path, cycle);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const Holdings before = holdings();
    for (int cycle = kWarmUp; cycle < kCycles; ++cycle) {
        liveOneInstance(path, cycle);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const Holdings after = holdings();
    std::printf("after %d and %d instances: memory %.3f and %.3f MB, heap %.3f and %.3f MB, "
                "GDI objects %ld and %ld, windows %ld and %ld\n",
                kWarmUp, kCycles, before.memory.residentMb, after.memory.residentMb,
                before.memory.heapMb, after.memory.heapMb, before.gdiObjects, after.gdiObjects,
                before.windows, after.windows);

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
}
