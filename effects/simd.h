// The one place that decides which vector paths a build takes. Four-float
// lanes (SSE2) on every x86-64 build. Eight-float lanes (AVX, AVX2) only
// where the processor has them, found out once when the module loads
// (never on the audio thread), and not in the Windows build: its compiler
// cannot align 32-byte spills. The dispatch rule: a wider path runs only
// under `if (kHaveAvx2)` (or kHaveAvx), and computes exactly what the
// baseline path computes.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#define ZEL_SSE2_LANES 1
#include <immintrin.h>
#endif

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32)
#define ZEL_WIDE_VECTORS 1
extern const bool kHaveAvx;
extern const bool kHaveAvx2;
#endif
