// Writes the rotary bundle's Turtle (manifest.ttl, zelRotary.ttl) and the
// control ports' scales for the wrapper, from the rotary's parameter table:
// names, labels and the texts it displays at host values 0 and 1.
//
//   zel_rotary_lv2_ttl <bundle folder> <scales header>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lv2/port_layout.h"
#include "platform/lv2/turtle_writer.h"
#include "platform/lv2/rotary/rotary_port_layout.h"

namespace {

constexpr int kSpeedOptions = 3;

std::string displayAt(int32_t index, float x) {
    char text[32] = {};
    describeRotaryParam(index, x, text);
    return text;
}

float numberShown(int32_t index, float x, bool& whole) {
    const std::string text = displayAt(index, x);
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != 0) {
        std::cerr << "zel_rotary_lv2_ttl: display \"" << text << "\" is no number\n";
        std::exit(1);
    }
    if (text.find_first_not_of("-0123456789") != std::string::npos) whole = false;
    return v;
}

std::vector<PortFacts> readPorts() {
    std::vector<PortFacts> ports(kRotaryParamCount);
    for (int32_t i = 0; i < kRotaryParamCount; ++i) {
        PortFacts& p = ports[i];
        p.name = kRotaryParamTable.params[i].name;
        p.symbol = portSymbol(p.name.c_str());
        p.unit = turtleUnit(kRotaryParamTable.params[i].label);
        p.selector = i == kRotarySpeed;
        if (p.selector) {
            // Option k is chosen by host value k / (options - 1).
            p.scale = kSpeedOptions - 1;
            p.minimum = 0;
            p.maximum = p.scale;
            p.options.assign(kRotarySpeedOptions, kRotarySpeedOptions + kSpeedOptions);
        } else {
            p.scale = numberShown(i, 1.0f, p.whole);
            p.minimum = numberShown(i, 0.0f, p.whole);
            p.maximum = p.scale;
        }
        // What a fresh VST 2.4 instance answers for the parameter.
        p.initial = portValueOf(describeRotaryParam(i, kRotaryDefaults[i], nullptr), p.scale);
    }
    return ports;
}

const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

void writeManifest(std::ostream& out) {
    out << kPrefixes;
    out << "<" ZEL_ROTARY_LV2_URI ">\n    a lv2:Plugin ;\n    lv2:binary <zelRotary.so> ;\n"
           "    rdfs:seeAlso <zelRotary.ttl> .\n";
}

void writeAudioPort(std::ostream& out, const char* direction, uint32_t index, const char* symbol,
                    const char* name) {
    out << "        a lv2:" << direction << " , lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << symbol << "\" ;\n"
        << "        lv2:name \"" << name << "\"\n";
}

void writePlugin(std::ostream& out, const std::vector<PortFacts>& ports) {
    out << kPrefixes;
    out << "<" ZEL_ROTARY_LV2_URI ">\n"
           // lv2core has no general effect class: a rotating speaker modulates.
           "    a lv2:Plugin , lv2:ModulatorPlugin , doap:Project ;\n"
           "    doap:name " << turtleQuoted(kRotaryParamTable.effectName) << " ;\n"
           "    lv2:project <" ZEL_ROTARY_LV2_URI "> ;\n"
           // The organ's licence: one for the whole project.
           "    doap:license <" ZEL_LV2_URI "#license> ;\n"
           "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name "
        << turtleQuoted(kRotaryParamTable.vendor)
        << "\n    ] ;\n"
           "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n"
           // run() neither allocates, locks, waits nor calls the system.
           "    lv2:optionalFeature lv2:hardRTCapable ;\n"
           "    lv2:requiredFeature urid:map ;\n"
           "    lv2:port [\n"
           "        a lv2:InputPort , atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent ;\n"
           "        lv2:designation lv2:control ;\n"
           "        lv2:index " << kRotaryMidiInPort << " ;\n"
           "        lv2:symbol \"midi_in\" ;\n"
           "        lv2:name \"MIDI in\"\n"
           "    ] , [\n";
    writeAudioPort(out, "InputPort", kRotaryInLeftPort, "in_l", "Left in");
    out << "    ] , [\n";
    writeAudioPort(out, "InputPort", kRotaryInRightPort, "in_r", "Right in");
    out << "    ] , [\n";
    writeAudioPort(out, "OutputPort", kRotaryOutLeftPort, "out_l", "Left");
    out << "    ] , [\n";
    writeAudioPort(out, "OutputPort", kRotaryOutRightPort, "out_r", "Right");
    for (int32_t i = 0; i < kRotaryParamCount; ++i) {
        out << "    ] , [\n";
        writeControlPort(out, ports[i], kRotaryFirstControlPort + i);
    }
    out << "    ] .\n";
}

void writeScales(std::ostream& out, const std::vector<PortFacts>& ports) {
    out << "// Written by zel_rotary_lv2_ttl from the rotary's parameter table: do not edit.\n"
           "#pragma once\n\n"
           "// Each control port's value at host value 1 (hexadecimal: exact).\n"
           "constexpr float kRotaryPortScales[] = {\n";
    for (const PortFacts& p : ports) {
        char text[40];
        std::snprintf(text, sizeof text, "%a", static_cast<double>(p.scale));
        out << "    " << text << "f,  // " << p.symbol << "\n";
    }
    out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: zel_rotary_lv2_ttl <bundle folder> <scales header>\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::vector<PortFacts> ports = readPorts();
    std::ostringstream manifest, plugin, scales;
    writeManifest(manifest);
    writePlugin(plugin, ports);
    writeScales(scales, ports);
    if (!writeTextFile(bundle + "/manifest.ttl", manifest.str()) ||
        !writeTextFile(bundle + "/zelRotary.ttl", plugin.str()) || !writeTextFile(argv[2], scales.str())) {
        std::cerr << "zel_rotary_lv2_ttl: cannot write into " << bundle << "\n";
        return 1;
    }
    return 0;
}
