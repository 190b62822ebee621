// The LV2 X11 UI under a real X server: loaded from the bundle as a host
// loads it, embedded in a window of ours, asked for its size, shown host
// values without writing them back, and clicked with real input (XTest),
// which writes the control port.
#include <gtest/gtest.h>  // before Xlib, whose macros (None) clash with it

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The control ports driven here are 3 to 30, so this is the tenth of them, index 12.
constexpr uint32_t kPercussionPort = 3 + 9;
// The "Percussion" selector at the panel's default scale (1.5).
constexpr int kPercussionX = 37, kPercussionY = 360;
// The host window's place on the screen. XTest takes screen positions, so each window position has
// these added.
constexpr int kHostX = 20, kHostY = 50;

struct Write {
    uint32_t port;
    float value;
};

// Global because the UI is given a null controller, which leaves recordWrite() no object to reach.
// SetUp() empties it for each test.
std::vector<Write> writes;

void recordWrite(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t format,
                 const void* buffer) {
    // Format 0 is LV2's plain float for a control port, so the buffer holds exactly one float.
    ASSERT_EQ(format, 0u);
    ASSERT_EQ(size, sizeof(float));
    float v;
    std::memcpy(&v, buffer, sizeof v);
    writes.push_back({port, v});
}

int askedWidth = 0, askedHeight = 0;
int recordSize(LV2UI_Feature_Handle, int width, int height) {
    askedWidth = width;
    askedHeight = height;
    return 0;
}

// Every URI gets the same number. It isn't 0, which LV2 keeps for a failed mapping.
LV2_URID mapNothing(LV2_URID_Map_Handle, const char*) { return 1; }

// SetUp() makes the host window and loads the library, and a test then calls open() to create the
// UI. Nothing in the UI moves on by itself: the tests have to call idle() for it to handle events
// and draw.
class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X display (run under scripts/with-xvfb)";
        XSetWindowAttributes a{};
        // Keeps a window manager from moving or framing the window, so it stays at kHostX, kHostY
        // and the fake pointer positions hit their mark.
        a.override_redirect = True;
        host = XCreateWindow(display, DefaultRootWindow(display), kHostX, kHostY, 1240, 950, 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(display, host);
        // Makes the server create and map the window before its id is handed to the UI.
        XSync(display, False);
        // RTLD_NOW resolves the functions at once, so a missing symbol fails here with dlerror()
        // and not later in a test.
        library = dlopen(ZEL_LV2_BUNDLE "/zelOrgan_ui.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        writes.clear();
        askedWidth = askedHeight = 0;
    }

    void TearDown() override {
        // The order matters: cleanup() is code inside the library, so it must run before
        // dlclose(), and the UI goes before the window it sits in. The null checks cover a SetUp()
        // that failed part way, since TearDown() still runs then.
        if (ui) descriptor->cleanup(ui);
        if (library) dlclose(library);
        if (display) {
            XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
    }

    void open() {
        LV2UI_Resize resize{nullptr, recordSize};
        LV2_URID_Map map{nullptr, mapNothing};
        // The feature's data is the window id itself cast to a pointer, not the address of a
        // variable holding it.
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(host)};
        LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        LV2_Feature mapFeature{LV2_URID__map, &map};
        // LV2 feature lists end with a null pointer.
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &mapFeature, nullptr};
        ui = descriptor->instantiate(descriptor, "urn:zel000:organ", ZEL_LV2_BUNDLE "/",
                                     recordWrite, nullptr, &widget, features);
        ASSERT_NE(ui, nullptr);
        auto* idleInterface = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);
        idleFn = idleInterface->idle;
        idle();
    }

    // Each round flushes our own requests, gives the server and the UI 10 ms, then lets the UI do
    // its work. A nonzero answer would mean that the UI has closed. Five rounds take at least 50
    // ms.
    void idle(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(idleFn(ui), 0);
        }
    }

    void click(int x, int y) {
        // The pointer moves first, so that the press lands at the new place; -1 means the current
        // screen. The selector at 37, 360 becomes 57, 410 on the screen.
        XTestFakeMotionEvent(display, -1, kHostX + x, kHostY + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    Display* display = nullptr;
    Window host = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    // For an X11 UI this holds a window id, not a pointer to follow.
    LV2UI_Widget widget = nullptr;
    int (*idleFn)(LV2UI_Handle) = nullptr;
};

TEST_F(Lv2Ui, EmbedsItselfAtThePanelSize) {
    EXPECT_STREQ(descriptor->URI, "urn:zel000:organ#ui");
    open();
    const Window w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    ASSERT_NE(w, 0u);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, w, &root, &parent, &children, &count));
    if (children) XFree(children);
    // Being a direct child of our window shows that the UI used the parent feature.
    EXPECT_EQ(parent, host);
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_GT(askedWidth, 100);
    EXPECT_GT(askedHeight, 100);
    // The size asked of the host and the window's real size must agree, or a host would cut the
    // panel or leave a gap.
    EXPECT_EQ(static_cast<int>(width), askedWidth);
    EXPECT_EQ(static_cast<int>(height), askedHeight);
}

// The window's pixels, read back from the server.
std::vector<uint32_t> pixels(Display* display, LV2UI_Widget widget) {
    const Window w = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    XWindowAttributes a{};
    XGetWindowAttributes(display, w, &a);
    XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    // An empty result means that the read failed. The drawing test checks for that before it
    // relies on a comparison.
    if (!image) return out;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

TEST_F(Lv2Ui, DrawsHostValuesWithoutWritingThemBack) {
    open();
    const std::vector<uint32_t> before = pixels(display, widget);
    for (uint32_t port = 3; port < 31; ++port) {
        // Percussion gets 2 and the other ports 1, sent as port_event() calls the way a host
        // reports its values.
        const float v = port == kPercussionPort ? 2.0f : 1.0f;
        descriptor->port_event(ui, port, sizeof v, 0, &v);
    }
    idle();
    const std::vector<uint32_t> after = pixels(display, widget);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before, after);  // the panel shows the new values
    // Echoing a host's value back as a write could start a loop between the two or spoil recorded
    // automation.
    EXPECT_TRUE(writes.empty());
    // The same values again: nothing to draw, nothing written.
    for (uint32_t port = 3; port < 31; ++port) {
        const float v = port == kPercussionPort ? 2.0f : 1.0f;
        descriptor->port_event(ui, port, sizeof v, 0, &v);
    }
    idle();
    EXPECT_EQ(pixels(display, widget), after);
    EXPECT_TRUE(writes.empty());
}

TEST_F(Lv2Ui, AClickWritesTheControlPort) {
    open();
    const float third = 2.0f;
    // Starts the selector from a known option, so the click has to produce one of the other two.
    descriptor->port_event(ui, kPercussionPort, sizeof third, 0, &third);
    idle();
    click(kPercussionX, kPercussionY);
    // Input takes a moment to pass through the server, so this polls for up to 50 rounds, about
    // half a second, and stops at the first write.
    for (int i = 0; i < 50 && writes.empty(); ++i) idle(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, kPercussionPort);
    // A selector steps to another option, written as that option's index.
    EXPECT_NE(writes[0].value, third);
    EXPECT_TRUE(writes[0].value == 0.0f || writes[0].value == 1.0f) << writes[0].value;
}

// Drawbar 4 ("DB4: 4'") at scale 1.5: 48 pixels wide slot from x 202, the
// handle's travel 210 pixels from y 45.
TEST_F(Lv2Ui, ADragWritesPortUnits) {
    open();
    const float in = 0.0f;
    // The fourth drawbar's port, set to 0 so that the handle begins at the top of its travel.
    descriptor->port_event(ui, 3 + 3, sizeof in, 0, &in);
    idle();
    // Screen position 252, 125: the host window's origin, plus the slot's, plus 30 pixels each way
    // to land on the handle.
    const int x = kHostX + 202 + 30, top = kHostY + 45 + 30;
    XTestFakeMotionEvent(display, -1, x, top, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    // Lets the UI take in the press before the pointer moves, so that the motion counts as a drag.
    idle(2);
    // 105 of the 210 pixels of travel, which on a range of 8 gives the 4 expected below.
    XTestFakeMotionEvent(display, -1, x, top + 105, CurrentTime);
    XSync(display, False);
    idle(2);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    for (int i = 0; i < 50 && writes.empty(); ++i) idle(1);
    ASSERT_FALSE(writes.empty());
    // A drag may write several times on its way, so the port is checked on every write and the
    // value on the last.
    for (const Write& w : writes) EXPECT_EQ(w.port, 3u + 3u);
    EXPECT_EQ(writes.back().value, 4.0f);  // half way: half of 8
}

}  // namespace
