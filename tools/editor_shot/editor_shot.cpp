// Takes a picture of the editor as a host shows it: loads the built plug-in,
// sets a program and parameters, opens the editor in a window of its own
// and reads the window's pixels back. On Linux from the X server (DISPLAY;
// PNG), on Windows from the window (BMP; run under Wine), so the two
// editors can be set side by side.
//
//   zel_editor_shot [-o FILE] [--program N] [INDEX=VALUE ...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#include <cairo.h>
// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// 0x00rrggbb, top row first.
struct Picture {
    // The size stays 0 until an editor window has been found, and main reads a width of 0 as "no
    // picture".
    int width = 0, height = 0;
    // Pixel (x, y) is at y * width + x, with no padding between rows; both writers index it this
    // way.
    std::vector<uint32_t> rgb;
};

#if defined(_WIN32)

// PeekMessageA returns at once when the queue is empty, so this drains what is there without
// waiting for more. The later rounds pick up messages that arrive after the first drain.
void pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

LRESULT CALLBACK hostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

Picture takePicture(const host::Plugin& plugin) {
    Picture picture;
    WNDCLASSA c{};
    c.lpfnWndProc = hostProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "ZelShotHost";
    RegisterClassA(&c);
    // A popup has no caption or border, so the editor gets the full 1300x900 area. The window must
    // be visible, or its child would have no pixels on the screen to copy.
    HWND host = CreateWindowExA(0, "ZelShotHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 1300, 900,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    plugin.dispatch(vst::effEditOpen, 0, 0, host);
    pump();
    // The editor is looked up as the child of the window handed to effEditOpen. Without a child
    // the picture stays empty, but the close and destroy steps below still run.
    HWND editor = GetWindow(host, GW_CHILD);
    if (editor) {
        RECT r{};
        // A client rectangle starts at 0,0, so right and bottom are the width and height.
        GetClientRect(editor, &r);
        picture.width = r.right;
        picture.height = r.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture.width;
        // A negative height makes the bitmap top-down, which is the row order Picture keeps. Rows
        // of 32-bit pixels need no padding, so the whole block can be copied in one go below.
        info.bmiHeader.biHeight = -picture.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC windowDc = GetDC(editor);
        HDC memory = CreateCompatibleDC(windowDc);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, picture.width, picture.height, windowDc, 0, 0, SRCCOPY);
        // GDI may batch drawing calls; the flush makes sure the copy has reached the bitmap before
        // its memory is read directly.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        picture.rgb.assign(p, p + static_cast<size_t>(picture.width) * picture.height);
        // The top byte of a 32-bit BI_RGB pixel is unused and may hold anything, so it is cleared.
        for (uint32_t& v : picture.rgb) v &= 0xFFFFFF;  // DIB order is 0x00rrggbb too
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        ReleaseDC(editor, windowDc);
    }
    // The editor closes while its parent window still exists; destroying the host first would take
    // the child window away from under the plug-in.
    plugin.dispatch(vst::effEditClose);
    DestroyWindow(host);
    pump();
    return picture;
}

// 24-bit BMP, bottom row first.
bool writePicture(const Picture& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16, a
    // width of 4 needs 12 and stays at 12.
    const uint32_t row = static_cast<uint32_t>((p.width * 3 + 3) & ~3);
    // 54 is the 14-byte file header plus the 40-byte info header. A 2x2 picture has rows of 8
    // bytes, so its size is 70.
    const uint32_t size = 54 + row * static_cast<uint32_t>(p.height);
    unsigned char header[54] = {'B', 'M'};
    // Stores the low byte first, as BMP requires, whatever the machine's byte order: 70 becomes 46
    // 00 00 00 in hex. Header fields that are not set keep their zero.
    auto put32 = [&header](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(p.width));
    // A positive height declares the rows bottom-up, so the loop below has to start at the last
    // row.
    put32(22, static_cast<uint32_t>(p.height));
    header[26] = 1;
    header[28] = 24;
    std::fwrite(header, 1, sizeof header, f);
    // The buffer is reused for each row; the padding at its end is never written and stays zero.
    std::vector<unsigned char> line(row, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.rgb[static_cast<size_t>(y) * p.width + x];
            // BMP stores blue, green, red: 0x112233 is written as 33 22 11.
            line[x * 3 + 0] = static_cast<unsigned char>(v);
            line[x * 3 + 1] = static_cast<unsigned char>(v >> 8);
            line[x * 3 + 2] = static_cast<unsigned char>(v >> 16);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

#else

Picture takePicture(const host::Plugin& plugin) {
    Picture picture;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "zel_editor_shot: no X display\n");
        return picture;
    }
    XSetWindowAttributes a{};
    // Window managers leave an override-redirect window alone, so it is neither moved, resized nor
    // framed, and it also appears when no manager is running.
    a.override_redirect = True;
    // Without this mask the server would not report MapNotify, and the wait below would never end.
    a.event_mask = StructureNotifyMask;
    Window host = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1240, 950, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, host);
    XEvent e;
    // Other structure events can come first, so they are read and dropped until the window is
    // really mapped.
    do XWindowEvent(d, host, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    XSync(d, False);
    // The window id itself travels in the pointer argument, not the address of a variable. An
    // answer of 0 means no editor opened, so nothing is read and effEditClose is not sent.
    if (plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host)))) {
        // Ten rounds with 5 ms pauses give the editor at least 50 ms to build and draw itself
        // before its pixels are read.
        for (int i = 0; i < 10; ++i) {  // the host's idle calls
            XSync(d, False);
            plugin.dispatch(vst::effEditIdle);
            usleep(5000);
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XWindowAttributes wa{};
        // Exactly one child is accepted as the editor; with none or several the picture stays
        // empty and main reports the failure.
        if (XQueryTree(d, host, &root, &parent, &children, &count) && count == 1 &&
            XGetWindowAttributes(d, children[0], &wa)) {
            if (XImage* image = XGetImage(d, children[0], 0, 0, wa.width, wa.height, AllPlanes, ZPixmap)) {
                picture.width = wa.width;
                picture.height = wa.height;
                // XGetPixel deals with the image's byte order and row padding, so appending row by
                // row gives the layout Picture needs.
                for (int y = 0; y < wa.height; ++y)
                    for (int x = 0; x < wa.width; ++x)
                        picture.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
                XDestroyImage(image);
            }
        }
        if (children) XFree(children);
        // The editor is closed before its parent window and this display connection go away.
        plugin.dispatch(vst::effEditClose);
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
    return picture;
}

bool writePicture(const Picture& p, const std::string& path) {
    // RGB24 pixels are 32-bit words in native byte order with the top byte unused, the same layout
    // as Picture's values, so they are copied without conversion.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    // Cairo requires a flush before its pixel memory is touched directly, and mark_dirty
    // afterwards so that it notices the change.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // The stride is in bytes and chosen by cairo, so each row's address is worked out in bytes
    // before the cast to pixels.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = p.rgb[static_cast<size_t>(y) * p.width + x];
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

#endif

// Printed to stdout for --help, and to stderr by usage() when the command line is bad.
const char* kHelp =
    "usage: zel_editor_shot [-o FILE] [--program 0..3] [INDEX=VALUE ...]\n"
    "\n"
    "Opens the plug-in's editor in a window as a host does and saves a picture of\n"
    "it (PNG on Linux, BMP on Windows).\n"
    "  INDEX 0..27 is a parameter, VALUE its normalised value 0..1\n"
    "\n"
    "exit codes: 0 saved, 1 the plug-in, the window or the file failed,\n"
    "2 bad command line\n";

void usage() {
    std::fprintf(stderr, "%s", kHelp);
}

}  // namespace

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_editor_shot", kHelp)) return 0;
#if defined(_WIN32)
    std::string output = "editor.bmp";
#else
    std::string output = "editor.png";
#endif
    int program = 0;
    struct Setting {
        int index;
        float value;
    };
    std::vector<Setting> settings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // As the last argument, -o or --program has no value, fails its test and ends in usage()
        // with exit code 2.
        if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--program" && i + 1 < argc) {
            program = std::atoi(argv[++i]);
        } else if (a.find('=') != std::string::npos) {
            // Splits at the first '=': "12=0.5" becomes index 12 and value 0.5. Settings are only
            // collected here, since the plug-in is not loaded yet.
            settings.push_back({std::atoi(a.substr(0, a.find('=')).c_str()),
                                std::strtof(a.substr(a.find('=') + 1).c_str(), nullptr)});
        } else {
            usage();
            return 2;
        }
    }
    host::Plugin plugin = host::loadPlugin(host::defaultPluginPath());
    if (!plugin) {
        std::fprintf(stderr, "zel_editor_shot: %s\n", plugin.error.c_str());
        return 1;
    }
    // The program is selected first, so the parameters from the command line are set on top of it,
    // in the order they were given.
    plugin.setProgram(program);
    for (const Setting& s : settings) plugin.setParameter(s.index, s.value);
    const Picture picture = takePicture(plugin);
    if (picture.width == 0) {
        std::fprintf(stderr, "zel_editor_shot: the editor showed no window\n");
        return 1;
    }
    if (!writePicture(picture, output)) {
        std::fprintf(stderr, "zel_editor_shot: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", output.c_str(), picture.width, picture.height);
    return 0;
}
