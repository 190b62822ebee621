// Where the render tests find their MIDI files: written at build time by
// csvmidi from the CSV sources, plus the shipped demo with midicsv's reading
// of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string renderDataPath(const std::string& name) {
    return std::string(ZEL_RENDER_TEST_DATA) + "/" + name;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}
