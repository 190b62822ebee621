// A parameter value given as the plug-in shows it ("130%", "200 Hz", "8",
// "3rd") turned into the host value 0..1 that makes the plug-in show it:
// the plug-in's own display is the mapping, read back while searching.
#pragma once

#include <string>

#include "tools/host/vst_host.h"

namespace render {

enum class ShownParse { hostValue, shown, invalid };

struct ShownValue {
    float value = 0.0f;    // host value 0..1
    std::string display;   // what the plug-in shows for it, with the unit
};

// Reads the text of a --param value against the parameter's label: a plain
// number from 0 to 1 is a host value (returned in hostValue); a number with
// the parameter's unit, a number beyond 1 or a non-number is a shown value
// (resolved by findShownValue). Says why in error when it can be neither.
ShownParse classifyValue(const std::string& text, const std::string& label, float& hostValue,
                         std::string& error);

// Finds the host value whose display is the given text. Sets the parameter on
// the plug-in while searching (the caller sets the chosen value afterwards).
bool findShownValue(const host::Plugin& plugin, int index, const std::string& text,
                    ShownValue& out, std::string& error);

// The parameter's display and unit for a host value, e.g. "130 %".
std::string shownText(const host::Plugin& plugin, int index, float value);

}  // namespace render
