/*
 * Builds the host's text table from the parameter rows at compile time, so it is ready before
 * dynamic initialisers run.
 */
#include "shell/param_table.h"

namespace {

constexpr ParamTable namesFromRows() {
    ParamTable table{"zel000(gui)", "zel", "Organ", {}};
    for (int i = 0; i < kParamCount; ++i)
        table.params[i] = {kParamRows[i].name, kParamRows[i].label};
    return table;
}

}  // namespace

constinit const ParamTable kParamTable = namesFromRows();
