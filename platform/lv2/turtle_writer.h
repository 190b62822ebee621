// What both bundles' Turtle generators write alike: a control port from the
// facts read off its parameter, decimals that read back exactly, quoted
// texts, units from the parameters' labels.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct PortFacts {
    std::string name, symbol, unit;
    bool selector = false, whole = true;
    float minimum = 0, maximum = 0, scale = 1, initial = 0;
    std::vector<std::string> options;  // a selector's option texts, option k at value k
};

// The LV2 unit for a parameter label ("[Hz]" -> "units:hz"), or "" for none.
std::string turtleUnit(const std::string& label);
// A Turtle decimal, exact in single precision when read back.
std::string turtleNumber(float v);
std::string turtleQuoted(const std::string& s);
// The body of one control port's description, inside its [ ].
void writeControlPort(std::ostream& out, const PortFacts& p, uint32_t index);
bool writeTextFile(const std::string& path, const std::string& text);
