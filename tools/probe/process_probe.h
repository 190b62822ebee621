// What this process holds, for tests and tools that check that long runs and
// instance life cycles give everything back: memory, and on Windows the GDI
// objects and windows.
//
// Memory comes in two figures. What the system has given the process: the
// resident set on Linux; on Windows the private bytes, which Wine 8 answers
// with a figure that never moves, so there the committed private pages are
// summed from the address space instead. And, on Linux, the heap in use: what
// the allocator has handed out and not taken back, exact and untouched by
// its caching (AddressSanitizer's own count when it replaces the allocator).
#pragma once

struct MemorySample {
    double residentMb;  // resident set (Linux) or private bytes (Windows)
    double heapMb;      // heap in use; negative where it cannot be measured
};

MemorySample sampleMemory();

// GDI objects and windows this process holds; -1 where there are none to
// count (Linux). Wine answers GetGuiResources with nothing, so there the
// objects and windows are counted directly.
long gdiObjectCount();
long windowCount();

// Kernel handles (Windows) or open file descriptors (Linux): a display
// connection or a file left open shows here.
long handleCount();
