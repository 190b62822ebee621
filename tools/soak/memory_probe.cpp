/*
 * Takes two figures in units of 1024 * 1024 bytes, one from the allocator and one from the system,
 * with the source of each chosen at compile time.
 */
#include "tools/soak/memory_probe.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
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
    // uordblks leaves out large blocks that malloc maps on their own; hblkhd adds them.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / kMb;
#endif
}

}  // namespace

MemorySample sampleMemory() {
    // The heap is read before fopen below allocates its stream, which would otherwise count as in
    // use.
    MemorySample s{0.0, heapInUseMb()};
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    // If the call fails, residentMb stays 0.0.
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        s.residentMb = static_cast<double>(counters.PrivateUsage) / kMb;
#else
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field is the resident set in pages: 2560 pages of 4096 bytes give 10.0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    s.residentMb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMb;
#endif
    return s;
}
