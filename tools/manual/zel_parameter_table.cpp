// Prints the first columns of the manual's parameter table from the built
// plug-in, so the README can be written (and checked) against it.
#include <cstdio>

#include "tools/common/tool_help.h"
#include "tools/manual/parameter_table.h"

namespace {

// Loads one plug-in and prints a Markdown row per parameter, where parameterRows() finds the range
// by setting the parameter to 0 and then to 1 and reading its display, so this instance is left
// with its parameters set to 1.
const char* kHelp =
    "usage: zel_parameter_table [PLUGIN]\n"
    "\n"
    "Prints the first columns of the manual's parameter table (index, name,\n"
    "displayed range and unit) as the plug-in reports them.\n"
    "PLUGIN defaults as for zel_info.\n"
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
    if (tool::answeredHelpOrVersion(argc, argv, "zel_parameter_table", kHelp)) return 0;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "zel_parameter_table: unexpected %s (see --help)\n", argv[argc - 1]);
        return 2;
    }
    host::Plugin plugin = host::loadPlugin(argc > 1 ? argv[1] : host::defaultPluginPath());
    if (!plugin) {
        std::fprintf(stderr, "zel_parameter_table: %s\n", plugin.error.c_str());
        return 1;
    }
    // Index 3, name X, displays 0 and 10 and label dB print as | 3 | "X" | 0 to 10 dB |; an empty
    // label adds no space.
    for (const ParameterRow& row : parameterRows(plugin)) std::printf("%s\n", manualCells(row).c_str());
    return 0;
}
