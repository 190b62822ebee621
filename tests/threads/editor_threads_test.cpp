// The editor open and painting on its own thread while two host threads set
// and read every parameter and text and switch programs, and the audio
// thread plays a chord: under ThreadSanitizer, every value the editor draws
// and every answer must be shared without a race. The editor lives in an
// unmapped X11 window (run under a virtual X server).
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

// After GoogleTest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

namespace {

struct HostWindow {
    explicit HostWindow(const vst::ERect& rect) {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                     static_cast<unsigned>(rect.right - rect.left),
                                     static_cast<unsigned>(rect.bottom - rect.top), 0, 0, 0);
        XSync(display, False);
    }
    ~HostWindow() {
        if (!display) return;
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    Display* display = nullptr;
    Window window = 0;
};

}  // namespace

TEST(EditorThreads, EditorPaintsWhileHostThreadsChangeAndAudioPlays) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.open();
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(256);
    plugin.resume();
    vst::ERect* rect = nullptr;
    ASSERT_NE(plugin.dispatch(vst::effEditGetRect, 0, 0, &rect), 0);
    HostWindow host(*rect);
    if (!host.display) GTEST_SKIP() << "no X display";
    ASSERT_NE(plugin.dispatch(vst::effEditOpen, 0, 0, host.handle()), 0);

    std::atomic<bool> done{false};
    std::atomic<int64_t> unsound{0};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        std::vector<host::MidiMessage> chord;
        for (uint8_t n : {48, 55, 60, 64, 67, 72}) chord.push_back({0, {0x90, n, 100}});
        for (int b = 0; !done.load(); ++b) {
            if (b % 50 == 0) plugin.sendMidi(chord);  // struck again after program changes
            plugin.process(l.data(), r.data(), 256);
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite(l[i]) || !std::isfinite(r[i])) unsound.fetch_add(1);
        }
    });
    auto hostThread = [&](uint32_t seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < 1500; ++i) {
            const int32_t p = static_cast<int32_t>(random() % 28);
            plugin.setParameter(p, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            (void)plugin.getParameter(static_cast<int32_t>(random() % 28));
            (void)plugin.parameterDisplay(static_cast<int32_t>(random() % 28));
            if (i % 300 == 0) plugin.setProgram(static_cast<int32_t>(random() % 4));
        }
    };
    std::thread first(hostThread, 21u);
    std::thread second(hostThread, 22u);
    std::atomic<bool> hostsDone{false};
    std::thread joiner([&] {
        first.join();
        second.join();
        hostsDone.store(true);
    });
    // This thread is the user interface: it idles the editor, which paints
    // what the changes asked for.
    while (!hostsDone.load()) {
        XSync(host.display, False);
        plugin.dispatch(vst::effEditIdle);
    }
    joiner.join();
    done.store(true);
    audio.join();
    plugin.dispatch(vst::effEditClose);
    EXPECT_EQ(unsound.load(), 0);
}
