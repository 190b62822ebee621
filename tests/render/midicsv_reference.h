// Reads the CSV form of a MIDI file used by Debian's midicsv/csvmidi into
// what our reader should find in the matching .mid: the channel messages,
// the tempo map and the track ends. The CSV comes from an independent tool
// (or is the source csvmidi encoded), so it is a reference our reader's
// arithmetic never touched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/render/midi_file.h"

struct CsvReference {
    int format = -1;
    int trackCount = 0;
    int division = 0;
    std::vector<midi::ChannelEvent> events;  // merged as the reader must merge them
    std::vector<midi::TempoChange> tempos;
    uint64_t endTick = 0;
    bool loaded = false;
};

inline std::vector<std::string> splitCsvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        size_t a = field.find_first_not_of(" \t\r");
        size_t b = field.find_last_not_of(" \t\r");
        fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
    }
    return fields;
}

inline CsvReference readCsvReference(const std::string& path) {
    CsvReference ref;
    std::ifstream in(path);
    if (!in) return ref;
    std::string line;
    auto number = [](const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); };
    while (std::getline(in, line)) {
        std::vector<std::string> f = splitCsvFields(line);
        if (f.size() < 3 || f[0].empty() || f[0][0] == '#' || f[0][0] == ';') continue;
        std::string type = f[2];
        std::transform(type.begin(), type.end(), type.begin(), ::tolower);
        long track = number(f[0]);
        uint64_t tick = static_cast<uint64_t>(number(f[1]));
        auto channelEvent = [&](int kind, int size, long d1, long d2) {
            midi::ChannelEvent e{};
            e.tick = tick;
            e.track = static_cast<uint16_t>(track - 1);  // the CSV counts tracks from 1
            e.size = static_cast<uint8_t>(size);
            e.bytes[0] = static_cast<uint8_t>(kind | number(f[3]));
            e.bytes[1] = static_cast<uint8_t>(d1);
            e.bytes[2] = static_cast<uint8_t>(size == 3 ? d2 : 0);
            ref.events.push_back(e);
        };
        if (type == "header") {
            ref.format = static_cast<int>(number(f[3]));
            ref.trackCount = static_cast<int>(number(f[4]));
            ref.division = static_cast<int>(number(f[5]));
        } else if (type == "end_track") {
            ref.endTick = std::max(ref.endTick, tick);
        } else if (type == "tempo") {
            ref.tempos.push_back(midi::TempoChange{tick, static_cast<uint32_t>(number(f[3]))});
        } else if (type == "note_off_c") {
            channelEvent(0x80, 3, number(f[4]), number(f[5]));
        } else if (type == "note_on_c") {
            channelEvent(0x90, 3, number(f[4]), number(f[5]));
        } else if (type == "poly_aftertouch_c") {
            channelEvent(0xA0, 3, number(f[4]), number(f[5]));
        } else if (type == "control_c") {
            channelEvent(0xB0, 3, number(f[4]), number(f[5]));
        } else if (type == "program_c") {
            channelEvent(0xC0, 2, number(f[4]), 0);
        } else if (type == "channel_aftertouch_c") {
            channelEvent(0xD0, 2, number(f[4]), 0);
        } else if (type == "pitch_bend_c") {
            long v = number(f[4]);
            channelEvent(0xE0, 3, v & 0x7F, v >> 7);
        }
    }
    // Records are listed track by track; merging by time keeps that order at
    // equal ticks.
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(ref.events.begin(), ref.events.end(), byTick);
    std::stable_sort(ref.tempos.begin(), ref.tempos.end(), byTick);
    ref.loaded = ref.format >= 0;
    return ref;
}
