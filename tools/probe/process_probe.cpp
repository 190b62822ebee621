#include "tools/probe/process_probe.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#else
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN_HEAP 1
#endif
#endif

#if defined(ZEL_ASAN_HEAP)
#include <cstddef>
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr double kMb = 1024.0 * 1024.0;

double heapInUseMb() {
#if defined(ZEL_ASAN_HEAP)
    // AddressSanitizer replaces the allocator and holds freed blocks back.
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / kMb;
#elif defined(_WIN32)
    return -1.0;
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / kMb;
#endif
}

#if defined(_WIN32)
// Committed pages of the process's own, summed over its address space.
double committedPrivateMb() {
    double total = 0.0;
    MEMORY_BASIC_INFORMATION m;
    const char* p = nullptr;
    while (VirtualQuery(p, &m, sizeof m) == sizeof m) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += static_cast<double>(m.RegionSize);
        const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total / kMb;
}

BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++*reinterpret_cast<long*>(count);
    return TRUE;
}

BOOL CALLBACK countTopLevel(HWND window, LPARAM count) {
    ++*reinterpret_cast<long*>(count);
    EnumChildWindows(window, countChild, count);
    return TRUE;
}
#endif

}  // namespace

MemorySample sampleMemory() {
    MemorySample s{0.0, heapInUseMb()};
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        s.residentMb = static_cast<double>(counters.PrivateUsage) / kMb;
    if (s.residentMb == 0.0) s.residentMb = committedPrivateMb();
#else
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    s.residentMb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMb;
#endif
    return s;
}

long gdiObjectCount() {
#if defined(_WIN32)
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported) return static_cast<long>(reported);
    // Wine keeps GDI objects in one table whose index is the handle's low
    // word; a handle of the index alone names whatever lives there.
    long live = 0;
    for (uintptr_t index = 1; index < 0x10000; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++live;
    return live;
#else
    return -1;
#endif
}

long windowCount() {
#if defined(_WIN32)
    // Windows of this thread, each with its children: the editor's live
    // inside a host window created on the test's thread.
    long count = 0;
    EnumThreadWindows(GetCurrentThreadId(), countTopLevel, reinterpret_cast<LPARAM>(&count));
    return count;
#else
    return -1;
#endif
}

long handleCount() {
#if defined(_WIN32)
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<long>(count) : -1;
#else
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    long count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count - 1;  // the listing's own descriptor
#endif
}
