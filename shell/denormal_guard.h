// Flush-to-zero and denormals-are-zero for the length of one processing call,
// restoring the host's mode afterwards: hosts move plug-ins between threads,
// so setting it once would not hold.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

struct DenormalGuard {
    DenormalGuard() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~DenormalGuard() { _mm_setcsr(saved); }
    unsigned int saved;
};
#else
struct DenormalGuard {};
#endif
