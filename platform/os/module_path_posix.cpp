/*
 * Finds the loaded module by asking dladdr which file holds the address of moduleFilePath itself.
 */
#include "platform/os/module_path.h"

#include <dlfcn.h>

#include <cstring>

bool moduleFilePath(char* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    path[0] = 0;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFilePath), &info) || !info.dli_fname) return false;
    size_t n = std::strlen(info.dli_fname);
    // The terminator counts: 10 characters need a capacity of 11. On failure path stays empty.
    if (n + 1 > capacity) return false;
    std::memcpy(path, info.dli_fname, n + 1);
    return true;
}

void* moduleHandle() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFilePath), &info)) return nullptr;
    return info.dli_fbase;
}

bool isPathSeparator(char c) { return c == '/'; }
