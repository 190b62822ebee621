// Renders the editor panel to a PNG file, for people to look at: the engine
// is built as the plug-in builds it (program 0), then parameters given on
// the command line are set, and the panel is painted through cairo.
//
//   zel_panel_png [-o FILE] [--scale S] [--program N] [INDEX=VALUE ...]
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "engine/engine.h"
#include "shell/parameters.h"
#include "platform/cairo/cairo_canvas.h"
#include "tools/common/tool_help.h"

namespace {

// Parses the command line into a file name, scale, program and a list of settings, then builds an
// engine, lays those choices over it and paints its panel into an in-memory cairo surface that is
// saved as a PNG. Arguments are fully checked before the engine exists, so a bad command line
// returns 2 with nothing to release. The panel code reaches the engine through a callback and an
// untyped pointer, so the engine must outlive the painting.
const char* kHelp =
    "usage: zel_panel_png [-o FILE] [--scale S] [--program 0..3] [INDEX=VALUE ...]\n"
    "\n"
    "Draws the editor panel into a PNG file (default panel.png) without a host.\n"
    "  INDEX 0..27 is a parameter, VALUE its normalised value 0..1\n"
    "  --scale S    the panel's scale (default the settings file's, 1.5)\n"
    "  -h, --help   this text;  --version  the tool's version\n"
    "\n"
    "exit codes: 0 written, 1 the PNG cannot be written, 2 bad command line\n";

void usage() {
    std::fprintf(stderr, "%s", kHelp);
}

// The engine as the plug-in object prepares it before construction.
void presetEngine(OrganEngine& engine) {
    engine.sampleRate = 44100.0f;
    engine.blockSize = 1024;
    engine.currentProgram = 0;
    for (ChannelState& channel : engine.channels) {
        channel.volume = 1.0f;
        channel.expression = 1.0f;
        channel.panGain1 = channel.panGain2 = 0.5f;
    }
}

// Adapter with the callback shape that buildPanel and EditorState take; the untyped pointer handed
// over beside it must point to an OrganEngine, because the cast is unchecked.
float describeEngine(void* engine, int32_t index, char* text) {
    return describeParameter(*static_cast<OrganEngine*>(engine), index, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_panel_png", kHelp)) return 0;
    std::string output = "panel.png";
    // Zero means no scale was given, and the engine's own setting is used once it has been
    // constructed.
    float scale = 0.0f;
    int program = -1;
    struct Setting {
        int index;
        float value;
    };
    // A 65th setting fails the count test below and ends in the usage text with exit code 2.
    Setting settings[64];
    int settingCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that is the last argument has no value to take, so it falls through to the
        // usage branch.
        if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--scale" && i + 1 < argc) {
            scale = std::strtof(argv[++i], nullptr);
        } else if (a == "--program" && i + 1 < argc) {
            program = std::atoi(argv[++i]);
        } else if (a.find('=') != std::string::npos && settingCount < 64) {
            // Splits at the first equals sign: "5=0.25" gives index 5 and value 0.25.
            int index = std::atoi(a.substr(0, a.find('=')).c_str());
            float value = std::strtof(a.substr(a.find('=') + 1).c_str(), nullptr);
            if (index < 0 || index >= kParamCount) {
                usage();
                return 2;
            }
            settings[settingCount++] = Setting{index, value};
        } else {
            usage();
            return 2;
        }
    }

    OrganEngine engine{};
    presetEngine(engine);
    constructEngine(engine);
    float currentValues[kParamCount] = {};
    float drawnValues[kParamCount] = {};
    Panel panel{};
    setUpPanel(panel, scale > 0.0f ? scale : engine.dsp->settings.viewScale, currentValues,
               drawnValues);
    // The default of -1, like any number outside the range, skips this and keeps program 0.
    if (program >= 0 && program < kProgramCount) {
        loadProgram(engine, engine.dsp->programs[program]);
        prepare(engine, engine.sampleRate, engine.blockSize);
    }
    // Applied after the program is loaded, so the given values land on top of it, in command-line
    // order.
    for (int i = 0; i < settingCount; ++i) applyParameter(engine, settings[i].index, settings[i].value);
    buildPanel(panel, describeEngine, &engine);

    const int width = scaledLength(static_cast<float>(panel.width), panel.scale);
    const int height = scaledLength(static_cast<float>(panel.height), panel.scale);
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    int status = 0;
    {
        // The inner scope destroys the canvas before the two surfaces it draws on are released.
        CairoCanvas canvas(bitmap, window);
        EditorState editor{&panel, describeEngine, &engine, nullptr, 0, 0};
        paintPanel(editor, canvas, true);
        // Leftover drawing objects make the exit code 1, but the PNG is still written.
        if (canvas.liveObjects() != 0) {
            std::fprintf(stderr, "zel_panel_png: %d drawing objects left\n", canvas.liveObjects());
            status = 1;
        }
    }
    if (cairo_surface_write_to_png(window, output.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "zel_panel_png: cannot write %s\n", output.c_str());
        status = 1;
    }
    cairo_surface_destroy(bitmap);
    cairo_surface_destroy(window);
    destroyEngine(engine);
    return status;
}
