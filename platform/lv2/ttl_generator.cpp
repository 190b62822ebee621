// Writes the bundle's Turtle (manifest.ttl, zelOrgan.ttl) and the control
// ports' scales for the wrapper and its UI, by asking a live plug-in object
// what the VST 2.4 build names and displays: the port list can never drift
// from the parameter table.
//
//   zel_lv2_ttl <bundle folder> <scales header> [ui binary name]
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/lv2/host_callback.h"
#include "platform/lv2/port_layout.h"
#include "platform/lv2/turtle_writer.h"
#include "shell/param_table.h"
#include "shell/parameters.h"
#include "shell/zel_vst.h"

namespace {

constexpr int kSelectorOptions = 3;

struct ProgramFacts {
    std::string name;
    float values[kParamCount];
};

std::string displayOf(zelVst& vst, int32_t index) {
    char text[kDescribeTextSize] = {};
    describeParameter(vst.organEngine(), index, text);
    return text;
}

float hostValueNow(zelVst& vst, int32_t index) {
    char text[kDescribeTextSize];
    return describeParameter(vst.organEngine(), index, text);
}

bool parseNumber(const std::string& text, float& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtof(start, &end);
    return end != start && *end == 0;
}

float displayAt(zelVst& vst, int32_t index, float x, bool& whole) {
    vst.setParameter(index, x);
    const std::string text = displayOf(vst, index);
    float v = 0;
    if (!parseNumber(text, v)) {
        std::cerr << "zel_lv2_ttl: display \"" << text << "\" is no number\n";
        std::exit(1);
    }
    if (text.find_first_not_of("-0123456789") != std::string::npos) whole = false;
    return v;
}

std::vector<PortFacts> readPorts() {
    std::vector<PortFacts> ports(kParamCount);
    zelVst fresh(lv2HostCallback);
    float initial[kParamCount];
    for (int32_t i = 0; i < kParamCount; ++i) initial[i] = hostValueNow(fresh, i);

    for (int32_t i = 0; i < kParamCount; ++i) {
        // A fresh object per parameter: one setting can limit another
        // (the chorus depth by its delay).
        zelVst probe(lv2HostCallback);
        PortFacts& p = ports[i];
        p.name = kParamTable.params[i].name;
        p.symbol = portSymbol(p.name.c_str());
        p.unit = turtleUnit(kParamTable.params[i].label);
        probe.setParameter(i, 1.0f);
        float ignored;
        p.selector = !parseNumber(displayOf(probe, i), ignored);
        if (p.selector) {
            // Option k is chosen by host value k / (options - 1).
            p.scale = kSelectorOptions - 1;
            p.minimum = 0;
            p.maximum = p.scale;
            for (int k = 0; k < kSelectorOptions; ++k) {
                probe.setParameter(i, hostValueOf(static_cast<float>(k), p.scale));
                p.options.push_back(displayOf(probe, i));
            }
        } else {
            p.scale = displayAt(probe, i, 1.0f, p.whole);
            p.minimum = displayAt(probe, i, 0.0f, p.whole);
            p.maximum = displayAt(probe, i, largestParameterValue(i), p.whole);
        }
        p.initial = portValueOf(initial[i], p.scale);
    }
    return ports;
}

std::vector<ProgramFacts> readPrograms(const std::vector<PortFacts>& ports) {
    zelVst vst(lv2HostCallback);
    std::vector<ProgramFacts> programs(vst.getProgramCount());
    for (int32_t p = 0; p < vst.getProgramCount(); ++p) {
        char name[kProgramNameLength + 1] = {};
        vst.getProgramNameIndexed(0, p, name);
        vst.setProgram(p);
        programs[p].name = name;
        for (int32_t i = 0; i < kParamCount; ++i)
            programs[p].values[i] = portValueOf(hostValueNow(vst, i), ports[i].scale);
    }
    return programs;
}

const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

std::string presetUri(int32_t p) { return "<" ZEL_LV2_URI "#program" + std::to_string(p) + ">"; }

void writeManifest(std::ostream& out, const std::vector<ProgramFacts>& programs,
                   const std::string& uiBinary) {
    out << kPrefixes;
    out << "<" ZEL_LV2_URI ">\n    a lv2:Plugin ;\n    lv2:binary <zelOrgan.so> ;\n"
           "    rdfs:seeAlso <zelOrgan.ttl> .\n\n";
    if (!uiBinary.empty())
        out << "<" ZEL_LV2_UI_URI ">\n    a ui:X11UI ;\n    ui:binary <" << uiBinary
            << "> ;\n    rdfs:seeAlso <zelOrgan.ttl> .\n\n";
    for (size_t p = 0; p < programs.size(); ++p)
        out << presetUri(static_cast<int32_t>(p)) << "\n    a pset:Preset ;\n    lv2:appliesTo <"
            ZEL_LV2_URI "> ;\n    rdfs:seeAlso <zelOrgan.ttl> .\n\n";
}

void writePlugin(std::ostream& out, const std::vector<PortFacts>& ports,
                 const std::vector<ProgramFacts>& programs, const std::string& uiBinary) {
    out << kPrefixes;
    out << "<" ZEL_LV2_PROGRAM_URI ">\n    a lv2:Parameter ;\n    rdfs:label \"Program\" ;\n"
           "    rdfs:range atom:Int .\n\n";
    for (const PortFacts& p : ports)
        out << "<" ZEL_LV2_PARAM_PREFIX << p.symbol << ">\n    a lv2:Parameter ;\n    rdfs:label "
            << turtleQuoted(p.name) << " ;\n    rdfs:range atom:Float .\n\n";

    out << "<" ZEL_LV2_URI ">\n"
           "    a lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n"
           "    doap:name \"zel000 Organ\" ;\n"
           "    lv2:project <" ZEL_LV2_URI "> ;\n"
           "    doap:license <" ZEL_LV2_URI "#license> ;\n"
           "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name \""
        << kParamTable.vendor
        << "\"\n    ] ;\n"
           "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n"
           "    lv2:requiredFeature urid:map , work:schedule ;\n"
           "    lv2:optionalFeature opts:options , lv2:hardRTCapable ;\n"
           "    opts:supportedOption bufsz:nominalBlockLength , bufsz:maxBlockLength ;\n"
           "    lv2:extensionData state:interface , work:interface ;\n";
    if (!uiBinary.empty()) out << "    ui:ui <" ZEL_LV2_UI_URI "> ;\n";
    out << "    lv2:port [\n"
           "        a lv2:InputPort , atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent ;\n"
           "        lv2:designation lv2:control ;\n"
           "        lv2:index 0 ;\n"
           "        lv2:symbol \"midi_in\" ;\n"
           "        lv2:name \"MIDI in\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort , lv2:AudioPort ;\n"
           "        lv2:index 1 ;\n"
           "        lv2:symbol \"out_l\" ;\n"
           "        lv2:name \"Left\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort , lv2:AudioPort ;\n"
           "        lv2:index 2 ;\n"
           "        lv2:symbol \"out_r\" ;\n"
           "        lv2:name \"Right\"\n";
    for (int32_t i = 0; i < kParamCount; ++i) {
        out << "    ] , [\n";
        writeControlPort(out, ports[i], kFirstControlPort + i);
    }
    out << "    ] .\n\n";

    if (!uiBinary.empty())
        out << "<" ZEL_LV2_UI_URI ">\n    a ui:X11UI ;\n"
               // It embeds itself in the host's window and works from its idle calls.
               "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
               "    lv2:optionalFeature ui:resize ;\n"
               "    lv2:extensionData ui:idleInterface .\n\n";

    for (size_t p = 0; p < programs.size(); ++p) {
        out << presetUri(static_cast<int32_t>(p)) << "\n    a pset:Preset ;\n    lv2:appliesTo <"
            ZEL_LV2_URI "> ;\n    rdfs:label " << turtleQuoted(programs[p].name) << " ;\n    lv2:port ";
        for (int32_t i = 0; i < kParamCount; ++i)
            out << (i ? " , " : "") << "[\n        lv2:symbol " << turtleQuoted(ports[i].symbol)
                << " ;\n        pset:value " << turtleNumber(programs[p].values[i]) << "\n    ]";
        out << " ;\n    state:state [\n        <" ZEL_LV2_PROGRAM_URI "> \"" << p
            << "\"^^xsd:int\n    ] .\n\n";
    }
}

void writeScales(std::ostream& out, const std::vector<PortFacts>& ports) {
    out << "// Written by zel_lv2_ttl from the parameter table: do not edit.\n"
           "#pragma once\n\n"
           "// Each control port's value at host value 1 (hexadecimal: exact).\n"
           "constexpr float kPortScales[] = {\n";
    for (const PortFacts& p : ports) {
        char text[40];
        std::snprintf(text, sizeof text, "%a", static_cast<double>(p.scale));
        out << "    " << text << "f,  // " << p.symbol << "\n";
    }
    out << "};\n\n// Each control port's range and default, in port units.\n"
           "struct PortRange { float minimum, maximum, initial; bool selector; };\n"
           "constexpr PortRange kPortRanges[] = {\n";
    for (const PortFacts& p : ports) {
        char text[160];
        std::snprintf(text, sizeof text, "    {%af, %af, %af, %s},\n",
                      static_cast<double>(p.minimum), static_cast<double>(p.maximum),
                      static_cast<double>(p.initial), p.selector ? "true" : "false");
        out << text;
    }
    out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: zel_lv2_ttl <bundle folder> <scales header> [ui binary]\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string uiBinary = argc > 3 ? argv[3] : "";
    const std::vector<PortFacts> ports = readPorts();
    const std::vector<ProgramFacts> programs = readPrograms(ports);

    std::ostringstream manifest, plugin, scales;
    writeManifest(manifest, programs, uiBinary);
    writePlugin(plugin, ports, programs, uiBinary);
    writeScales(scales, ports);
    if (!writeTextFile(bundle + "/manifest.ttl", manifest.str()) ||
        !writeTextFile(bundle + "/zelOrgan.ttl", plugin.str()) || !writeTextFile(argv[2], scales.str())) {
        std::cerr << "zel_lv2_ttl: cannot write into " << bundle << "\n";
        return 1;
    }
    return 0;
}
