// Loads the plug-in as a host would and prints its identity, parameters and
// programs.
#include <cstdio>
#include <string>

#include "tools/common/tool_help.h"
#include "tools/host/vst_host.h"

namespace {

// Loads one plug-in and writes a text report on it to stdout; errors go to stderr with a non-zero
// exit code. The path is the single optional argument or, without one, the host library's default.
// The id, channel counts and flags are read straight from the effect record, while strings,
// category and version are asked for through the dispatcher. main sets no parameter or program, so
// the values shown are those the plug-in has after loading.
const char* kHelp =
    "usage: zel_info [PLUGIN]\n"
    "\n"
    "Loads the organ plug-in as a host does and prints its name, vendor and\n"
    "product (the names hosts list it under), its unique id, its parameters with\n"
    "their current displays, and its programs.\n"
    "\n"
    "PLUGIN defaults to $ZEL_PLUGIN, else zelOrgan beside this tool, else\n"
    "../lib/vst/zelOrgan.so (an installed package).\n"
    "\n"
    "options:\n"
    "  -h, --help     this text\n"
    "      --version  the tool's version\n"
    "\n"
    "exit codes:\n"
    "  0  printed\n"
    "  1  the plug-in failed to load\n"
    "  2  bad command line\n";

}  // namespace

int main(int argc, char** argv) {
    if (tool::answeredHelpOrVersion(argc, argv, "zel_info", kHelp)) return 0;
    // Help and version were answered above, so a lone argument that starts with a dash is an
    // unknown option. With two or more arguments the last is the one named: "a b" is answered with
    // "unexpected b".
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "zel_info: unexpected %s (see zel_info --help)\n", argv[argc - 1]);
        return 2;
    }
    std::string path = argc > 1 ? argv[1] : host::defaultPluginPath();
    host::Plugin plugin = host::loadPlugin(path);
    if (!plugin) {
        std::fprintf(stderr, "zel_info: %s\n", plugin.error.c_str());
        return 1;
    }
    const vst::AEffect* e = plugin.effect;
    std::printf("plug-in   %s\n", path.c_str());
    std::printf("name      %s\n", plugin.text(vst::effGetEffectName).c_str());
    std::printf("vendor    %s\n", plugin.text(vst::effGetVendorString).c_str());
    std::printf("product   %s\n", plugin.text(vst::effGetProductString).c_str());
    std::printf("unique id 0x%08X\n", static_cast<unsigned>(e->uniqueID));
    std::printf("category  %d, VST version %d\n",
                static_cast<int>(plugin.dispatch(vst::effGetPlugCategory)),
                static_cast<int>(plugin.dispatch(vst::effGetVstVersion)));
    std::printf("channels  %d in, %d out; flags 0x%X\n", e->numInputs, e->numOutputs, e->flags);
    std::printf("\nparameters (%d)\n", e->numParams);
    for (int i = 0; i < e->numParams; ++i) {
        // Read before the display, the same order parameterRows() uses, where value and text come
        // as a pair.
        float value = plugin.getParameter(i);
        std::string display = plugin.parameterDisplay(i);
        std::printf("  %2d  %-14s %8s %-5s  %.4f\n", i, plugin.parameterName(i).c_str(),
                    display.c_str(), plugin.parameterLabel(i).c_str(), value);
    }
    std::printf("\nprograms (%d)\n", e->numPrograms);
    for (int p = 0; p < e->numPrograms; ++p)
        std::printf("  %d  %s\n", p, plugin.programNameIndexed(p).c_str());
    return 0;
}
