// The editor as a host meets it: the plug-in DLL loaded with LoadLibrary,
// its editor opened inside a top-level window of ours, painted, clicked,
// dragged, closed and reopened, all under the real window system (Wine's
// null driver here). Pixels are read back from the editor's window.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/param_id.h"
#include "platform/vst/aeffect.h"
#include "tests/editor/panel_picture.h"
#include "tests/windows/gdi_census.h"

namespace {

using vst::AEffect;

// Answers the version question with 2400 and every other opcode with 0, so the plug-in runs here
// without any further host service.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Cuts the path before its last separator of either kind: "C:\a\b.exe" gives "C:\a". A path
// without one comes back whole, since substr then gets npos as its length.
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// Looks for the DLL beside the test executable, so the tests don't depend on the working
// directory.
std::string builtPluginPath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return folderOf(self) + "\\zelOrgan.dll";
}

// One plug-in instance created through the module's entry point.
struct Plugin {
    HMODULE module = nullptr;
    // Stays null when the DLL doesn't load, the entry point isn't found or the entry returns null.
    // Tests must assert on it first, because the calls below, apart from close, go through it
    // unchecked.
    AEffect* effect = nullptr;

    explicit Plugin(const std::string& path) {
        module = LoadLibraryA(path.c_str());
        if (!module) return;
        using Main = AEffect* (*)(vst::HostCallback);
        // The step through void* keeps GCC from warning about a cast between unrelated function
        // pointer types.
        auto entry = reinterpret_cast<Main>(
            reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
        if (entry) effect = entry(hostCallback);
    }
    // The effect has to be closed before the library is freed, as its dispatcher is code inside
    // that library.
    ~Plugin() {
        close();
        if (module) FreeLibrary(module);
    }
    // A copy would close the same effect and free the same module a second time.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Clearing the pointer makes a second call do nothing, so a test may close early and leave the
    // rest to the destructor.
    void close() {
        if (effect) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
        effect = nullptr;
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    void resume() { dispatch(vst::effMainsChanged, 0, 1); }
    void setParameter(int32_t index, float value) { effect->setParameter(effect, index, value); }
    // Asked twice so the plug-in's one-entry cache is left empty and the
    // next question computes afresh.
    float parameter(int32_t index) {
        float v = effect->getParameter(effect, index);
        effect->getParameter(effect, index);
        return v;
    }
    std::string display(int32_t index) {
        // Zero-filled, so an opcode the plug-in leaves unanswered reads as an empty string.
        char text[256] = {};
        dispatch(vst::effGetParamDisplay, index, 0, text);
        effect->getParameter(effect, index);  // empties the cache pair
        return text;
    }
    // The plug-in hands back a pointer to its own rectangle, which is copied here. If it sets
    // none, the -1 values fail any comparison with a real size.
    vst::ERect rect() {
        vst::ERect* r = nullptr;
        dispatch(vst::effEditGetRect, 0, 0, &r);
        return r ? *r : vst::ERect{-1, -1, -1, -1};
    }
};

// Handles what is queued and returns instead of waiting. Posted repaints and pending WM_PAINT
// messages run in here, so a test calls this before it looks at pixels.
void pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

LRESULT CALLBACK hostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}

// The host's own top-level window that the editor opens into.
struct HostWindow {
    HWND hwnd = nullptr;
    HostWindow() {
        // The class lasts for the whole process while host windows come and go with each test, and
        // registering the same name twice would fail.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA c{};
            c.lpfnWndProc = hostProc;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = "ZelTestHost";
            RegisterClassA(&c);
            registered = true;
        }
        // A popup has no frame, so all 1300 by 700 pixels are client area, enough for the 1190 by
        // 580 panel at scale 2. It must be visible, or the child inside would get no paint
        // messages.
        hwnd = CreateWindowExA(0, "ZelTestHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 1300, 700,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // Destroying the host window destroys its children too, an open editor included.
    ~HostWindow() {
        if (hwnd) DestroyWindow(hwnd);
        pump();
    }
    // Null when the host has no child, which the tests take as proof that the editor is gone.
    HWND editor() const { return GetWindow(hwnd, GW_CHILD); }
};

// Copies the window's client area into a 32-bit bitmap whose memory can be read directly. It shows
// what has been painted so far and asks for no repaint, so pump first.
Image capture(HWND window) {
    Image image;
    RECT r{};
    GetClientRect(window, &r);
    image.width = r.right;
    image.height = r.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, image.width, image.height, windowDc, 0, 0, SRCCOPY);
    // GDI may batch its calls; without the flush the bits could be read before the copy has
    // reached them.
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the bitmap is one run of width times height
    // values.
    image.rgb.assign(static_cast<uint32_t*>(bits),
                      static_cast<uint32_t*>(bits) + static_cast<size_t>(image.width) * image.height);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return image;
}

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// SendMessage runs the editor's window procedure before it returns, so press, move and release are
// handled in order. The whole way is covered by a single move; the pump then lets the repaint
// happen.
void drag(HWND w, int x0, int y0, int x1, int y1) {
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(x0, y0));
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(x1, y1));
    SendMessageA(w, WM_LBUTTONUP, 0, at(x1, y1));
    pump();
}

// Sent messages bypass the system's double-click detection, so two quick calls count as two single
// clicks even though the class asks for double clicks.
void click(HWND w, int x, int y) {
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageA(w, WM_LBUTTONUP, 0, at(x, y));
    pump();
}

std::string className(HWND w) {
    char name[128] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

// The module handle is part of the class name, so instances from one loaded DLL share a class and
// a copy loaded elsewhere gets its own.
std::string expectedClassName(HMODULE module) {
    char name[100];
    wsprintfA(name, "VSTGUI%p", static_cast<void*>(module));
    return name;
}

// A copy of the DLL in a folder of its own, with a settings file beside it.
struct PluginCopy {
    std::string folder, dll;
    explicit PluginCopy(const char* settings) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char unique[MAX_PATH];
        // With 0 as the number, this call also creates an empty file to reserve the name. That
        // file has to go before a folder can take its place.
        GetTempFileNameA(temp, "zel", 0, unique);
        DeleteFileA(unique);
        folder = unique;
        CreateDirectoryA(folder.c_str(), nullptr);
        dll = folder + "\\zelOrgan.dll";
        CopyFileA(builtPluginPath().c_str(), dll.c_str(), FALSE);
        FILE* f = std::fopen((folder + "\\setting.txt").c_str(), "w");
        if (f) {
            std::fputs(settings, f);
            std::fclose(f);
        }
    }
    // A loaded DLL can't be deleted, so a copy must be declared before the Plugin that loads it
    // and thus be destroyed after it. The folder has to be empty before it can be removed.
    ~PluginCopy() {
        DeleteFileA(dll.c_str());
        DeleteFileA((folder + "\\setting.txt").c_str());
        RemoveDirectoryA(folder.c_str());
    }
};

// Keeps an editor open for one scope. The destructor's body closes the editor first; the host
// window, being a member, is destroyed afterwards. The plug-in must outlive this object, which
// holds a reference to it.
struct OpenEditor {
    Plugin& plugin;
    HostWindow host;
    HWND editor = nullptr;
    explicit OpenEditor(Plugin& p) : plugin(p) {
        plugin.dispatch(vst::effEditOpen, 0, 0, host.hwnd);
        editor = host.editor();
        pump();
    }
    ~OpenEditor() {
        // The test may have closed the plug-in already, and dispatch would then go through a null
        // effect.
        if (plugin.effect) plugin.dispatch(vst::effEditClose);
        pump();
    }
};

TEST(EditorWindow, OpensAChildOfThePanelsSizeWithTheModulesClass) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    EXPECT_TRUE(plugin.effect->flags & vst::effFlagsHasEditor);
    const vst::ERect r = plugin.rect();
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 435);
    // The unscaled panel is 595 by 290. At scale 1.5 that makes 892.5 by 435, and the width is cut
    // to 892.
    EXPECT_EQ(r.right, 892);

    OpenEditor open(plugin);
    ASSERT_NE(open.editor, nullptr);
    RECT client{};
    GetClientRect(open.editor, &client);
    EXPECT_EQ(client.right, 892);
    EXPECT_EQ(client.bottom, 435);
    EXPECT_EQ(className(open.editor), expectedClassName(plugin.module));
    const LONG style = GetWindowLongA(open.editor, GWL_STYLE);
    // Each bit of the mask must be set; further style bits are allowed.
    EXPECT_EQ(style & 0x56000000, 0x56000000);
    OSVERSIONINFOA version{};
    // GetVersionEx fails unless the size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    const bool composited = (GetWindowLongA(open.editor, GWL_EXSTYLE) & WS_EX_COMPOSITED) != 0;
    // The expected value follows the system the test runs on: the style must be there from major
    // version 6 on and absent below it.
    EXPECT_EQ(composited, version.dwMajorVersion >= 6);
    WNDCLASSA windowClass{};
    ASSERT_TRUE(GetClassInfoA(plugin.module, className(open.editor).c_str(), &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_GLOBALCLASS | CS_DBLCLKS));
}

TEST(EditorWindow, PaintsThePanelAndFollowsProgramChanges) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    OpenEditor open(plugin);
    ASSERT_NE(open.editor, nullptr);

    Image image = capture(open.editor);
    ASSERT_EQ(image.width, 892);
    EXPECT_EQ(image.at(3, 200), kPanelGround);    // panel background left of the drawbars
    EXPECT_EQ(image.at(888, 100), kPanelGround);  // and right of the knobs
    EXPECT_EQ(image.at(0, 200), kPanelOutline);    // its outline
    // Program 0: drawbars 1, 1, 1, 0.28, ...
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, plugin.parameter(d));
    // The loop compares the picture with the plug-in's own answers; this fixed value catches the
    // case where both are wrong together.
    expectHandleAt(image, 0, 1.5f, 1.0f);
    EXPECT_EQ(image.at(20, 100), kRodLightEdge);  // the rod's light edge above a handle

    plugin.dispatch(vst::effSetProgram, 0, 1);  // every drawbar out
    pump();
    image = capture(open.editor);
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, 1.0f);
}

TEST(EditorWindow, HostParameterChangesRepaintTheirControls) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    OpenEditor open(plugin);
    plugin.setParameter(paramIndex(ParamId::Drawbar2), 0.0f);
    plugin.setParameter(paramIndex(ParamId::Drawbar1), 0.5f);
    pump();
    const Image image = capture(open.editor);
    expectHandleAt(image, 5, 1.5f, 0.0f);
    expectHandleAt(image, 8, 1.5f, 0.5f);
}

TEST(EditorWindow, MouseChangesWaitForTheFirstResume) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    OpenEditor open(plugin);
    const float before = plugin.parameter(paramIndex(ParamId::Drawbar4));
    const DrawbarBox b = drawbarBox(3, 1.5f);
    const int x = b.left + b.width / 2;
    // The press lands 30 pixels below the handle's top, at its middle. After a resume the same
    // drag sets 0.5, so an unchanged value shows that the mouse was ignored.
    drag(open.editor, x, handleTop(b, before) + 30, x, 180);
    EXPECT_EQ(plugin.parameter(paramIndex(ParamId::Drawbar4)), before);
    click(open.editor, 37, 360);
    EXPECT_EQ(plugin.display(paramIndex(ParamId::Percussion)), "3rd");
}

TEST(EditorWindow, DragsADrawbarAndClicksASelector) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    plugin.resume();
    OpenEditor open(plugin);
    const DrawbarBox b = drawbarBox(3, 1.5f);
    const int x = b.left + b.width / 2;
    // The handle's middle to y 180: (180 - 30 - 45) / 210 = 0.5.
    drag(open.editor, x, handleTop(b, plugin.parameter(paramIndex(ParamId::Drawbar4))) + 30, x,
         180);
    // An exact comparison works because 105 / 210 is 0.5 without rounding.
    EXPECT_EQ(plugin.parameter(paramIndex(ParamId::Drawbar4)), 0.5f);
    expectHandleAt(capture(open.editor), 3, 1.5f, 0.5f);

    // Percussion "3rd" is the last option: a click wraps to "OFF", then "2nd".
    click(open.editor, 37, 360);
    EXPECT_EQ(plugin.parameter(paramIndex(ParamId::Percussion)), 0.0f);
    EXPECT_EQ(plugin.display(paramIndex(ParamId::Percussion)), "OFF");
    click(open.editor, 37, 360);
    EXPECT_EQ(plugin.display(paramIndex(ParamId::Percussion)), "2nd");

    // A knob dragged 100 pixels right from 0 goes half way ("Tremolo depth").
    plugin.setParameter(paramIndex(ParamId::TremoloDepth), 0.0f);
    pump();
    // The drag adds to the value the knob already has, which is why it was set to 0 first. Both
    // ends have the same y, leaving 100 pixels of sideways movement.
    drag(open.editor, 720, 360, 820, 360);
    EXPECT_FLOAT_EQ(plugin.parameter(paramIndex(ParamId::TremoloDepth)), 0.5f);
}

TEST(EditorWindow, CloseDestroysItsWindowAndReopenShowsTodaysValues) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    // Held directly instead of through OpenEditor, because the editor is closed and opened again
    // inside the same host window.
    HostWindow host;
    plugin.dispatch(vst::effEditOpen, 0, 0, host.hwnd);
    HWND first = host.editor();
    ASSERT_NE(first, nullptr);
    pump();
    plugin.dispatch(vst::effEditClose);
    pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(host.editor(), nullptr);

    plugin.setParameter(paramIndex(ParamId::Drawbar2_2_3),
                        1.0f);  // while closed: nothing to post to
    pump();
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, host.hwnd), 1);
    HWND second = host.editor();
    ASSERT_NE(second, nullptr);
    pump();
    expectHandleAt(capture(second), 4, 1.5f, 1.0f);
    plugin.dispatch(vst::effEditClose);
    pump();
}

TEST(EditorWindow, HostDestroyingItsWindowFirstLeavesNothingToPostTo) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    {
        HostWindow host;
        plugin.dispatch(vst::effEditOpen, 0, 0, host.hwnd);
        pump();
    }  // the host window, and with it ours, is gone before any close
    plugin.setParameter(paramIndex(ParamId::Drawbar8), 0.3f);
    // The program change replaces the 0.3 just set, so the reopened editor must show the program's
    // own 0.5.
    plugin.dispatch(vst::effSetProgram, 0, 2);
    pump();
    plugin.dispatch(vst::effEditClose);
    HostWindow again;
    plugin.dispatch(vst::effEditOpen, 0, 0, again.hwnd);
    pump();
    expectHandleAt(capture(again.editor()), 8, 1.5f, 0.5f);  // program 2's last drawbar
    plugin.dispatch(vst::effEditClose);
}

TEST(EditorWindow, TwoInstancesShareTheClassAndOutliveEachOther) {
    Plugin first(builtPluginPath());
    // Loading the same path again gives the same module handle with a higher reference count,
    // hence the equal class names below.
    Plugin second(builtPluginPath());
    ASSERT_NE(first.effect, nullptr);
    ASSERT_NE(second.effect, nullptr);
    HostWindow hostA, hostB;
    first.dispatch(vst::effEditOpen, 0, 0, hostA.hwnd);
    second.dispatch(vst::effEditOpen, 0, 0, hostB.hwnd);
    pump();
    HWND a = hostA.editor(), b = hostB.editor();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(className(a), className(b));
    const std::string shared = className(a);

    // No effEditClose comes before this, so the plug-in has to take down its open editor by
    // itself.
    first.close();  // destroys the first plug-in and its editor
    pump();
    EXPECT_FALSE(IsWindow(a));
    ASSERT_TRUE(IsWindow(b));
    WNDCLASSA windowClass{};
    EXPECT_TRUE(GetClassInfoA(second.module, shared.c_str(), &windowClass));

    second.setParameter(paramIndex(ParamId::Drawbar1_3_5), 0.0f);
    pump();
    // Forces a full paint at once, to show that the second editor can still draw after the first
    // one's cleanup.
    InvalidateRect(b, nullptr, FALSE);
    UpdateWindow(b);
    const Image image = capture(b);
    expectHandleAt(image, 6, 1.5f, 0.0f);
    EXPECT_EQ(image.at(3, 200), kPanelGround);

    second.close();  // the last one out takes the class with it
    pump();
    // The library is still loaded here, since FreeLibrary waits for the destructors, so it was the
    // plug-in's own closing that removed the class.
    EXPECT_FALSE(GetClassInfoA(second.module, shared.c_str(), &windowClass));
}

TEST(EditorWindow, AThousandPaintsLeaveNoGdiObjectBehind) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    // Counting must start before the editor opens, or the bitmap made on opening would be missed.
    ASSERT_TRUE(startGdiCensus(plugin.module));
    OpenEditor open(plugin);
    ASSERT_NE(open.editor, nullptr);
    pump();
    const size_t census = liveGdiObjects();
    EXPECT_EQ(census, 1u);  // the off-screen bitmap
    // 0 means the system doesn't answer, and the comparison after the loop is then skipped.
    const DWORD gui = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int i = 0; i < 1000; ++i) {
        if (i % 2) {
            InvalidateRect(open.editor, nullptr, FALSE);
            UpdateWindow(open.editor);  // a full paint
        } else {
            // Here i is even, so each drawbar's turn comes again after 18 steps, and 18 % 4 is 2,
            // which flips the value. Drawbar 0 gets 0.75 at i = 0 and 0.25 at i = 18, so each
            // return brings a real change to repaint.
            plugin.setParameter(i % 9, (i % 4) ? 0.25f : 0.75f);  // a partial one
            pump();
        }
    }
    EXPECT_EQ(liveGdiObjects(), census);
    // Where the system counts objects itself (not under Wine), it agrees.
    if (gui != 0) {
        EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gui);
    }
    plugin.dispatch(vst::effEditClose);
    // The bitmap must go with the editor, not with the plug-in, which is still alive here.
    EXPECT_EQ(liveGdiObjects(), 0u);
}

TEST(EditorWindow, ABurstOfChangesCostsOnePartialRepaint) {
    Plugin plugin(builtPluginPath());
    ASSERT_NE(plugin.effect, nullptr);
    ASSERT_TRUE(startGdiCensus(plugin.module));
    OpenEditor open(plugin);
    ASSERT_NE(open.editor, nullptr);
    pump();
    // Taken after the opening paints, so that the difference counts just the repaints caused
    // below.
    const size_t before = memoryContextsMade();
    for (int i = 0; i < kParamCount; ++i) plugin.setParameter(i, isDrawbar(paramIdOf(i)) ? 0.0f : 0.9f);
    pump();  // 28 posted messages: the first repaints, the rest find the flag clear
    EXPECT_EQ(memoryContextsMade(), before + 1);
    // The capture makes a memory context too, but from the test's own code. The census patches the
    // plug-in module's imports, so the count stays as it was.
    const Image image = capture(open.editor);
    for (int d = 0; d < 9; ++d) expectHandleAt(image, d, 1.5f, 0.0f);

    plugin.setParameter(
        paramIndex(ParamId::Drawbar4),
        plugin.parameter(paramIndex(ParamId::Drawbar4)));  // the value it holds: nothing posted
    pump();
    EXPECT_EQ(memoryContextsMade(), before + 1);
}

TEST(EditorWindow, ScaleComesFromTheSettingsFileBesideTheModule) {
    struct Case {
        const char* settings;
        float scale;
        int width, height;
    };
    const Case cases[] = {{"[VIEW],1.0\n", 1.0f, 595, 290}, {"[VIEW],2.0\n", 2.0f, 1190, 580}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Declaration order matters in this loop: at the end of each round the editor closes, then
        // the DLL is unloaded, then its files are deleted.
        PluginCopy copy(c.settings);
        Plugin plugin(copy.dll);
        ASSERT_NE(plugin.effect, nullptr);
        const vst::ERect r = plugin.rect();
        EXPECT_EQ(r.right, c.width);
        EXPECT_EQ(r.bottom, c.height);
        OpenEditor open(plugin);
        ASSERT_NE(open.editor, nullptr);
        const Image image = capture(open.editor);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.at(2, c.height / 2), kPanelGround);
        // Checks the handle's place at this scale as well, since a window of the right size could
        // still hold a panel drawn at another scale.
        expectHandleAt(image, 0, c.scale, 1.0f);
        expectHandleAt(image, 3, c.scale, plugin.parameter(paramIndex(ParamId::Drawbar4)));
    }
}

}  // namespace
