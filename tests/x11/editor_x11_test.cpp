// The Linux editor as a host meets it: the plug-in .so loaded through the
// host harness, its editor opened inside a top-level X window of ours,
// driven by effEditIdle, clicked and dragged with real X input (XTest),
// closed and reopened, all under a real X server (Xvfb). Pixels are read
// back from the editor's window with XGetImage.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/param_id.h"
#include "tests/editor/panel_picture.h"
#include "tools/host/vst_host.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

namespace {

// X errors on the test's own connection are counted, not fatal; every
// test expects none. (The plug-in's own connection never reaches this.)
int hostErrors = 0;
int countHostError(Display*, XErrorEvent* error) {
    ++hostErrors;
    std::fprintf(stderr, "X error %d on request %d\n", error->error_code, error->request_code);
    return 0;
}

// The test's own connection: the host's side of the X server.
Display* hostDisplay() {
    static Display* display = [] {
        XSetErrorHandler(countHostError);
        return XOpenDisplay(nullptr);
    }();
    return display;
}

host::Plugin loadPluginAt(const std::string& path) {
    host::setVersionAnswer(2400);
    host::Plugin plugin = host::loadPlugin(path);
    EXPECT_TRUE(plugin) << plugin.error;
    return plugin;
}

host::Plugin loadBuiltPlugin() { return loadPluginAt(host::defaultPluginPath()); }

// Asked twice so the plug-in's one-entry cache is left empty.
float parameter(const host::Plugin& p, int32_t index) {
    const float v = p.getParameter(index);
    p.getParameter(index);
    return v;
}

std::string display(const host::Plugin& p, int32_t index) {
    const std::string text = p.parameterDisplay(index);
    p.getParameter(index);  // empties the cache pair
    return text;
}

void* windowParam(Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

// The host's idle calls, as a host's timer makes them; between them the X
// server gets a moment to deliver what it has for the plug-in.
void idle(const host::Plugin& p, int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        XSync(hostDisplay(), False);
        p.dispatch(vst::effEditIdle);
        usleep(2000);
    }
}

// The host's top-level window, at a known place on the screen so that the
// editor's pixels have known screen coordinates for XTest.
constexpr int kHostX = 20, kHostY = 50;
constexpr int kHostWidth = 1240, kHostHeight = 950;  // room for the panel at scale 2

struct HostWindow {
    Window window = 0;
    HostWindow() {
        Display* d = hostDisplay();
        XSetWindowAttributes a{};
        a.override_redirect = True;  // placed exactly where asked
        a.background_pixel = 0x000000;
        a.event_mask = StructureNotifyMask;
        window = XCreateWindow(d, DefaultRootWindow(d), kHostX, kHostY, kHostWidth, kHostHeight, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapRaised(d, window);
        XEvent e;
        do XWindowEvent(d, window, StructureNotifyMask, &e);
        while (e.type != MapNotify);
        XSync(d, False);
    }
    ~HostWindow() { destroy(); }
    // On top of the other host windows (all at one place on the screen);
    // what was covered is exposed and the editor inside must repaint it.
    void raise() const {
        XRaiseWindow(hostDisplay(), window);
        XSync(hostDisplay(), False);
    }
    void destroy() {
        if (!window) return;
        XDestroyWindow(hostDisplay(), window);
        XSync(hostDisplay(), False);
        window = 0;
    }
    std::vector<Window> children() const {
        Window root, parent, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(hostDisplay(), window, &root, &parent, &list, &count)) {
            result.assign(list, list + count);
            XFree(list);
        }
        return result;
    }
    Window editor() const {
        const std::vector<Window> c = children();
        return c.size() == 1 ? c[0] : 0;
    }
};

Image capture(Window window) {
    Image image;
    Display* d = hostDisplay();
    XWindowAttributes a{};
    if (!window || !XGetWindowAttributes(d, window, &a)) return image;
    XImage* x = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = a.width;
    image.height = a.height;
    image.rgb.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx)
            image.rgb[static_cast<size_t>(y) * a.width + xx] =
                static_cast<uint32_t>(XGetPixel(x, xx, y)) & 0xFFFFFF;
    XDestroyImage(x);
    return image;
}

// Real input through the server: the pointer moves to a place in the
// editor (its window sits at the host window's origin) and the left
// button goes down and up there.
void pointerTo(int x, int y) {
    XTestFakeMotionEvent(hostDisplay(), -1, kHostX + x, kHostY + y, CurrentTime);
    XSync(hostDisplay(), False);
}
void button(unsigned number, bool down) {
    XTestFakeButtonEvent(hostDisplay(), number, down ? True : False, CurrentTime);
    XSync(hostDisplay(), False);
}

void drag(const host::Plugin& p, int x0, int y0, int x1, int y1) {
    pointerTo(x0, y0);
    button(1, true);
    idle(p);
    pointerTo(x1, y1);
    idle(p);
    button(1, false);
    idle(p);
}

void click(const host::Plugin& p, int x, int y, unsigned number = 1) {
    pointerTo(x, y);
    button(number, true);
    button(number, false);
    idle(p);
}

// The selector of parameter 9 ("Percussion") at scale 1.5: 7..67, 330..390.
constexpr int kPercussionX = 37, kPercussionY = 360;

struct OpenEditor {
    const host::Plugin& plugin;
    HostWindow host;
    intptr_t answer = 0;
    Window editor = 0;
    explicit OpenEditor(const host::Plugin& p) : plugin(p) {
        answer = plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window));
        XSync(hostDisplay(), False);
        editor = host.editor();
        idle(plugin);
    }
    ~OpenEditor() {
        if (plugin) plugin.dispatch(vst::effEditClose);
    }
};

int openFileCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++n;
        closedir(dir);
    }
    return n;
}

struct EditorX11 : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(hostDisplay(), nullptr) << "no X display; run under scripts/with-xvfb";
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(hostDisplay(), &event, &error, &major, &minor));
        // No drag from an earlier test may still hold the button.
        button(1, false);
        hostErrors = 0;
    }
    void TearDown() override {
        if (hostDisplay()) XSync(hostDisplay(), False);
        EXPECT_EQ(hostErrors, 0);
    }
};

TEST_F(EditorX11, OpensAChildOfThePanelsSizeInsideTheHostWindow) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin.effect->flags & vst::effFlagsHasEditor);
    vst::ERect* r = nullptr;
    ASSERT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &r), 1);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->bottom, 435);
    EXPECT_EQ(r->right, 892);

    OpenEditor open(plugin);
    EXPECT_EQ(open.answer, 1);
    ASSERT_NE(open.editor, 0u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(hostDisplay(), open.editor, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 892);
    EXPECT_EQ(a.height, 435);
    EXPECT_EQ(a.map_state, IsViewable);
}

TEST_F(EditorX11, PaintsThePanelAndFollowsProgramChanges) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    OpenEditor open(plugin);
    ASSERT_NE(open.editor, 0u);

    Image image = capture(open.editor);
    ASSERT_EQ(image.width, 892);
    EXPECT_EQ(image.at(3, 200), kPanelGround);    // panel background left of the drawbars
    EXPECT_EQ(image.at(888, 100), kPanelGround);  // and right of the knobs
    EXPECT_EQ(image.at(0, 200), kPanelOutline);    // its outline
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, parameter(plugin, d));
    expectHandleAt(image, 0, 1.5f, 1.0f);     // program 0 pulls the first drawbar out
    EXPECT_EQ(image.at(20, 100), kRodLightEdge);  // the rod's light edge above a handle

    plugin.setProgram(1);  // every drawbar out
    idle(plugin);
    image = capture(open.editor);
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, 1.0f);
}

TEST_F(EditorX11, ParameterChangesFromAnotherThreadRepaintTheirControls) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    OpenEditor open(plugin);
    std::thread automation([&plugin] {
        plugin.setParameter(paramIndex(ParamId::Drawbar2), 0.0f);
        plugin.setParameter(paramIndex(ParamId::Drawbar1), 0.5f);
    });
    automation.join();
    idle(plugin);
    const Image image = capture(open.editor);
    expectHandleAt(image, 5, 1.5f, 0.0f);
    expectHandleAt(image, 8, 1.5f, 0.5f);
}

// Counts the editor window's painted area through the damage the server
// records: every paint copies the whole panel once, so the area over the
// panel's size is the number of paints.
struct PaintCounter {
    Damage damage = 0;
    Window window;
    int eventBase = 0;
    explicit PaintCounter(Window w) : window(w) {
        int errorBase;
        if (!XDamageQueryExtension(hostDisplay(), &eventBase, &errorBase)) return;
        damage = XDamageCreate(hostDisplay(), window, XDamageReportRawRectangles);
        XSync(hostDisplay(), False);
        take();
    }
    ~PaintCounter() {
        if (damage) XDamageDestroy(hostDisplay(), damage);
        XSync(hostDisplay(), False);
    }
    // Painted area since the last call, in whole panels.
    double take() {
        XSync(hostDisplay(), False);
        double area = 0;
        XEvent e;
        while (XCheckTypedEvent(hostDisplay(), eventBase + XDamageNotify, &e)) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
            area += static_cast<double>(d.area.width) * d.area.height;
        }
        XDamageSubtract(hostDisplay(), damage, None, None);
        return area / (892.0 * 435.0);
    }
};

TEST_F(EditorX11, ABurstOfChangesCostsOnePartialRepaint) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    OpenEditor open(plugin);
    ASSERT_NE(open.editor, 0u);
    PaintCounter paints(open.editor);
    ASSERT_NE(paints.damage, 0u) << "no DAMAGE extension";
    idle(plugin);
    EXPECT_EQ(paints.take(), 0.0);  // nothing asked, nothing painted

    for (int i = 0; i < kParamCount; ++i) plugin.setParameter(i, isDrawbar(paramIdOf(i)) ? 0.0f : 0.9f);
    idle(plugin, 1);
    EXPECT_EQ(paints.take(), 1.0);
    idle(plugin);
    EXPECT_EQ(paints.take(), 0.0);  // the rest of the burst found nothing to do
    const Image image = capture(open.editor);
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, 0.0f);

    plugin.setParameter(
        paramIndex(ParamId::Drawbar4),
        parameter(plugin, paramIndex(ParamId::Drawbar4)));  // the value it holds: nothing posted
    idle(plugin);
    EXPECT_EQ(paints.take(), 0.0);

    plugin.setProgram(2);  // a program change paints the whole panel once
    idle(plugin);
    EXPECT_EQ(paints.take(), 1.0);
}

TEST_F(EditorX11, MouseChangesWaitForTheFirstResume) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    OpenEditor open(plugin);
    const float before = parameter(plugin, paramIndex(ParamId::Drawbar4));
    const DrawbarBox b = drawbarBox(3, 1.5f);
    const int x = b.left + b.width / 2;
    drag(plugin, x, handleTop(b, before) + 30, x, 180);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Drawbar4)), before);
    click(plugin, kPercussionX, kPercussionY);
    EXPECT_EQ(display(plugin, paramIndex(ParamId::Percussion)), "3rd");
}

TEST_F(EditorX11, DragsADrawbarClicksASelectorAndTurnsAKnob) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.resume();
    OpenEditor open(plugin);
    const DrawbarBox b = drawbarBox(3, 1.5f);
    const int x = b.left + b.width / 2;
    // The handle's middle to y 180: (180 - 45 - 30) / 210 = 0.5.
    drag(plugin, x, handleTop(b, parameter(plugin, paramIndex(ParamId::Drawbar4))) + 30, x, 180);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Drawbar4)), 0.5f);
    expectHandleAt(capture(open.editor), 3, 1.5f, 0.5f);

    // Percussion "3rd" is the last option: a click wraps to "OFF", then "2nd".
    click(plugin, kPercussionX, kPercussionY);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Percussion)), 0.0f);
    EXPECT_EQ(display(plugin, paramIndex(ParamId::Percussion)), "OFF");
    usleep(600 * 1000);  // past the double-click time
    click(plugin, kPercussionX, kPercussionY);
    EXPECT_EQ(display(plugin, paramIndex(ParamId::Percussion)), "2nd");

    // A knob dragged 100 pixels right from 0 goes half way ("Tremolo depth").
    plugin.setParameter(paramIndex(ParamId::TremoloDepth), 0.0f);
    idle(plugin);
    drag(plugin, 720, 360, 820, 360);
    EXPECT_FLOAT_EQ(parameter(plugin, paramIndex(ParamId::TremoloDepth)), 0.5f);
}

TEST_F(EditorX11, ADoubleClickStepsASelectorOnce) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.resume();
    OpenEditor open(plugin);
    plugin.setParameter(paramIndex(ParamId::Percussion), 0.0f);
    idle(plugin);
    pointerTo(kPercussionX, kPercussionY);
    button(1, true);
    button(1, false);
    button(1, true);  // within the double-click time: ignored
    button(1, false);
    idle(plugin);
    EXPECT_EQ(display(plugin, paramIndex(ParamId::Percussion)), "2nd");
}

TEST_F(EditorX11, OnlyTheLeftButtonReachesTheControls) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.resume();
    OpenEditor open(plugin);
    plugin.setParameter(paramIndex(ParamId::Percussion), 0.0f);
    idle(plugin);
    for (unsigned b : {2u, 3u, 4u, 5u}) click(plugin, kPercussionX, kPercussionY, b);
    EXPECT_EQ(display(plugin, paramIndex(ParamId::Percussion)), "OFF");
}

TEST_F(EditorX11, ADragGoesOnOutsideTheWindow) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    plugin.resume();
    OpenEditor open(plugin);
    const DrawbarBox b = drawbarBox(2, 1.5f);
    const int x = b.left + b.width / 2;
    // Above the editor (over the root window) the value stops at 0 ...
    drag(plugin, x, handleTop(b, parameter(plugin, paramIndex(ParamId::Drawbar8))) + 30, x, -50);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Drawbar8)), 0.0f);
    // ... and below it, over the host window, at 1; released out there.
    drag(plugin, x, handleTop(b, 0.0f) + 30, x, 600);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Drawbar8)), 1.0f);
    // The release ended the drag: moving back changes nothing.
    pointerTo(x, 100);
    idle(plugin);
    EXPECT_EQ(parameter(plugin, paramIndex(ParamId::Drawbar8)), 1.0f);
}

TEST_F(EditorX11, CloseDestroysItsWindowAndConnectionAndReopenShowsTodaysValues) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    HostWindow host;
    const int filesBefore = openFileCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
        XSync(hostDisplay(), False);
        EXPECT_EQ(host.children().size(), 1u);
        EXPECT_GT(openFileCount(), filesBefore);  // the editor's own connection
        idle(plugin);
        plugin.dispatch(vst::effEditClose);
        XSync(hostDisplay(), False);
        EXPECT_TRUE(host.children().empty());
        EXPECT_EQ(openFileCount(), filesBefore);  // connection closed
        idle(plugin);                              // idle while closed does nothing
    }

    plugin.setParameter(paramIndex(ParamId::Drawbar2_2_3),
                        1.0f);  // while closed: nothing to post to
    plugin.setProgram(0);
    plugin.setParameter(paramIndex(ParamId::Drawbar2_2_3), 1.0f);
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
    idle(plugin);
    expectHandleAt(capture(host.editor()), 4, 1.5f, 1.0f);
    plugin.dispatch(vst::effEditClose);
}

TEST_F(EditorX11, OpeningTwiceWithoutCloseLeavesOneWindow) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    HostWindow host;
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
    XSync(hostDisplay(), False);
    EXPECT_EQ(host.children().size(), 1u);
    idle(plugin);
    EXPECT_EQ(capture(host.editor()).at(3, 200), kPanelGround);
    plugin.dispatch(vst::effEditClose);
}

TEST_F(EditorX11, TheHostDestroyingItsWindowFirstIsSurvived) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    {
        HostWindow host;
        ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
        idle(plugin);
    }  // the host window, and with it ours, is gone before any close
    plugin.setParameter(paramIndex(ParamId::Drawbar8), 0.3f);
    plugin.setProgram(2);
    idle(plugin);  // the editor learns that its window is gone
    plugin.dispatch(vst::effEditClose);
    HostWindow again;
    ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(again.window)), 1);
    idle(plugin);
    expectHandleAt(capture(again.editor()), 8, 1.5f, 0.5f);  // program 2's last drawbar
    plugin.dispatch(vst::effEditClose);

    // Gone between two idle calls, and closed without another idle.
    {
        HostWindow host;
        ASSERT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
        idle(plugin);
    }
    plugin.setParameter(paramIndex(ParamId::Drawbar8), 0.7f);
    plugin.dispatch(vst::effEditClose);
}

TEST_F(EditorX11, AParentThatIsNoWindowIsRefused) {
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    const int filesBefore = openFileCount();
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(0x7ffffff0)), 0);
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(openFileCount(), filesBefore);
    idle(plugin);
    plugin.setParameter(paramIndex(ParamId::Drawbar5_1_3), 0.25f);
    EXPECT_EQ(plugin.dispatch(vst::effEditClose), 0);
    // The host's own connection is unharmed.
    HostWindow host;
    EXPECT_EQ(host.children().size(), 0u);
}

TEST_F(EditorX11, TwoInstancesInOneProcessOutliveEachOther) {
    host::Plugin first = loadBuiltPlugin();
    host::Plugin second = loadBuiltPlugin();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    HostWindow hostA, hostB;
    ASSERT_EQ(first.dispatch(vst::effEditOpen, 0, 0, windowParam(hostA.window)), 1);
    ASSERT_EQ(second.dispatch(vst::effEditOpen, 0, 0, windowParam(hostB.window)), 1);
    idle(first);
    idle(second);
    const Window a = hostA.editor(), b = hostB.editor();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    first.setParameter(paramIndex(ParamId::Drawbar1_3_5), 1.0f);
    second.setParameter(paramIndex(ParamId::Drawbar1_3_5), 0.0f);
    idle(first);
    idle(second);
    expectHandleAt(capture(b), 6, 1.5f, 0.0f);
    hostA.raise();  // the first editor, covered until now, repaints on exposure
    idle(first);
    expectHandleAt(capture(a), 6, 1.5f, 1.0f);
    hostB.raise();
    idle(second);

    first = host::Plugin();  // destroys the first plug-in with its editor still open
    XSync(hostDisplay(), False);
    EXPECT_TRUE(hostA.children().empty());
    second.setParameter(paramIndex(ParamId::Drawbar1_1_3), 1.0f);
    idle(second);
    const Image image = capture(b);
    expectHandleAt(image, 7, 1.5f, 1.0f);
    EXPECT_EQ(image.at(3, 200), kPanelGround);
    second.dispatch(vst::effEditClose);
}

TEST_F(EditorX11, WithoutADisplayOpenAnswersZero) {
    const std::string saved = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    host::Plugin plugin = loadBuiltPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin.effect->flags & vst::effFlagsHasEditor);  // read at load, before any display
    HostWindow host;  // a real window id, on the test's own connection
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 0);
    plugin.dispatch(vst::effEditIdle);
    plugin.setParameter(paramIndex(ParamId::Drawbar16), 0.5f);
    plugin.dispatch(vst::effEditClose);
    XSync(hostDisplay(), False);
    EXPECT_TRUE(host.children().empty());
    setenv("DISPLAY", saved.c_str(), 1);
    // The same instance opens once a display is there.
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, windowParam(host.window)), 1);
    idle(plugin);
    expectHandleAt(capture(host.editor()), 0, 1.5f, 0.5f);
    plugin.dispatch(vst::effEditClose);
}

// A copy of the module in a folder of its own, with a settings file beside it.
struct PluginCopy {
    std::filesystem::path folder, module;
    explicit PluginCopy(const char* settings) {
        char pattern[] = "/tmp/zelx11.XXXXXX";
        folder = mkdtemp(pattern);
        module = folder / "zelOrgan.so";
        std::filesystem::copy_file(host::defaultPluginPath(), module);
        std::ofstream(folder / "setting.txt") << settings;
    }
    ~PluginCopy() { std::filesystem::remove_all(folder); }
};

TEST_F(EditorX11, ScaleComesFromTheSettingsFileBesideTheModule) {
    struct Case {
        const char* settings;
        float scale;
        int width, height;
    };
    const Case cases[] = {{"[VIEW],1.0\n", 1.0f, 595, 290}, {"[VIEW],2.0\n", 2.0f, 1190, 580}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        PluginCopy copy(c.settings);
        host::Plugin plugin = loadPluginAt(copy.module.string());
        ASSERT_TRUE(plugin);
        OpenEditor open(plugin);
        ASSERT_NE(open.editor, 0u);
        const Image image = capture(open.editor);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.at(2, c.height / 2), kPanelGround);
        expectHandleAt(image, 0, c.scale, 1.0f);
        expectHandleAt(image, 3, c.scale, parameter(plugin, paramIndex(ParamId::Drawbar4)));
    }
}

}  // namespace
