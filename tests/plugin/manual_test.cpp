// The README's parameter table and program names against what the built
// plug-in reports, so the manual cannot drift from the code.
#include <fstream>
#include <sstream>

#include "tests/plugin/plugin_fixture.h"
#include "tools/manual/parameter_table.h"

#ifndef _WIN32  // the source tree is read by the native build

namespace {

std::string readme() {
    std::ifstream file(ZEL_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(PluginTest, ManualParameterTableMatchesThePlugin) {
    const std::string manual = readme();
    ASSERT_FALSE(manual.empty());
    for (const ParameterRow& row : parameterRows(plugin)) {
        const std::string cells = manualCells(row);
        EXPECT_NE(manual.find("\n" + cells + " "), std::string::npos)
            << "README lacks the row starting: " << cells;
    }
}

TEST_F(PluginTest, ManualNamesEveryProgram) {
    const std::string manual = readme();
    for (int p = 0; p < plugin.effect->numPrograms; ++p) {
        const std::string row = "| " + std::to_string(p) + " | \"" + plugin.programNameIndexed(p) + "\" |";
        EXPECT_NE(manual.find(row), std::string::npos) << "README lacks the program row: " << row;
    }
}

#endif
