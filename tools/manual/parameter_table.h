// The manual's parameter table as the plug-in itself reports it: one row per
// parameter with its name, its label and its display at the two ends.
#pragma once

#include <string>
#include <vector>

#include "tools/host/vst_host.h"

struct ParameterRow {
    int index;
    std::string name, label, lowest, highest;
};

inline std::vector<ParameterRow> parameterRows(const host::Plugin& plugin) {
    std::vector<ParameterRow> rows;
    for (int i = 0; i < plugin.effect->numParams; ++i) {
        ParameterRow row{i, plugin.parameterName(i), plugin.parameterLabel(i), {}, {}};
        for (float x : {0.0f, 1.0f}) {
            plugin.setParameter(i, x);
            plugin.getParameter(i);  // the value and its text come as a pair
            (x == 0.0f ? row.lowest : row.highest) = plugin.parameterDisplay(i);
        }
        rows.push_back(row);
    }
    return rows;
}

// The row's first columns as the manual writes them.
inline std::string manualCells(const ParameterRow& row) {
    std::string label = row.label.empty() ? "" : " " + row.label;
    return "| " + std::to_string(row.index) + " | \"" + row.name + "\" | " + row.lowest + " to " +
           row.highest + label + " |";
}
