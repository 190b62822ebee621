#include "platform/os/module_path.h"

#include <windows.h>

namespace {
HINSTANCE moduleInstance = nullptr;
}

// Record the module handle at load; the window class and the module path use it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}

void* moduleHandle() { return moduleInstance; }

bool moduleFilePath(char* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    path[0] = 0;
    DWORD n = GetModuleFileNameA(moduleInstance, path, static_cast<DWORD>(capacity));
    if (n == 0 || n >= capacity) {  // failed or cut short
        path[0] = 0;
        return false;
    }
    return true;
}

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
