// What the processor offers beyond the x86-64 baseline, found out once when
// the module loads (never on the audio thread). The wider code paths that
// use it compute exactly what the baseline paths compute. The Windows build
// keeps to the baseline: its compiler cannot align 32-byte spills.
#pragma once

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32)
#define ZEL_WIDE_VECTORS 1
#endif

#if ZEL_WIDE_VECTORS
extern const bool kHaveAvx;
extern const bool kHaveAvx2;
#endif
