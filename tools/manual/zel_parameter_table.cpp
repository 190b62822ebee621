// Prints the first columns of the manual's parameter table from the built
// plug-in, so the README can be written (and checked) against it.
#include <cstdio>

#include "tools/manual/parameter_table.h"

int main(int argc, char** argv) {
    host::Plugin plugin = host::loadPlugin(argc > 1 ? argv[1] : host::defaultPluginPath());
    if (!plugin) {
        std::fprintf(stderr, "zel_parameter_table: %s\n", plugin.error.c_str());
        return 1;
    }
    for (const ParameterRow& row : parameterRows(plugin)) std::printf("%s\n", manualCells(row).c_str());
    return 0;
}
