// How much memory this process holds: what the system has given it (resident
// set on Linux, private bytes on Windows) and, where it can be asked, what
// the heap has handed out and not taken back. The heap figure is exact and
// untouched by the allocator's caching, so it is the one growth is judged by.
#pragma once

struct MemorySample {
    double residentMb;  // resident set (Linux) or private bytes (Windows)
    double heapMb;      // heap in use; negative when it cannot be measured
};

MemorySample sampleMemory();
