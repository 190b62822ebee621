/*
 * Turns parameter facts into Turtle text and stores finished text on disk. writeControlPort sends
 * names through turtleQuoted and values through turtleNumber, and no state is kept between calls.
 */
#include "platform/lv2/turtle_writer.h"

#include <cstdio>
#include <fstream>

std::string turtleUnit(const std::string& label) {
    if (label == "[%]") return "units:pc";
    if (label == "[ms]") return "units:ms";
    if (label == "[Hz]") return "units:hz";
    if (label == "[s]") return "units:s";
    if (label == "[deg]") return "units:degree";
    return "";
}

std::string turtleNumber(float v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    std::string s = text;
    // Nine digits restore any finite float. A bare "2" would read as a Turtle integer, so it
    // becomes "2.0"; "1e-05" stays.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string turtleQuoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeControlPort(std::ostream& out, const PortFacts& p, uint32_t index) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << turtleQuoted(p.symbol) << " ;\n"
        << "        lv2:name " << turtleQuoted(p.name) << " ;\n"
        << "        lv2:default " << turtleNumber(p.initial) << " ;\n"
        << "        lv2:minimum " << turtleNumber(p.minimum) << " ;\n"
        << "        lv2:maximum " << turtleNumber(p.maximum);
    // The maximum above ends without a ';', so each optional clause below brings its own and can
    // be absent.
    if (p.selector) {
        out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
        // Option 0 opens the scalePoint list, later ones follow a comma.
        for (size_t k = 0; k < p.options.size(); ++k)
            out << (k ? " , " : " ;\n        lv2:scalePoint ") << "[ rdfs:label "
                << turtleQuoted(p.options[k]) << " ; rdf:value "
                << turtleNumber(static_cast<float>(k)) << " ]";
    } else if (p.whole) {
        out << " ;\n        lv2:portProperty lv2:integer";
    }
    if (!p.unit.empty()) out << " ;\n        units:unit " << p.unit;
    out << "\n";
}

bool writeTextFile(const std::string& path, const std::string& text) {
    // Binary mode keeps "\n" as it is on Windows. After a failed open the write fails too, giving
    // false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}
