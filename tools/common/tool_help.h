// --help and --version, answered alike by every tool before it does anything
// else (a tool that takes a plug-in path must not try to load "--help").
#pragma once

#include <cstdio>
#include <cstring>

#ifndef ZEL_VERSION
#define ZEL_VERSION "unknown"
#endif

namespace tool {

// True when an argument asks for the help text or the version: it has been
// printed to stdout, and the tool exits 0.
inline bool answeredHelpOrVersion(int argc, char** argv, const char* name, const char* help) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(help, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, ZEL_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace tool
