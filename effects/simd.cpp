/*
 * Fills the processor flags during static initialisation, hence the explicit __builtin_cpu_init
 * before the queries.
 */
#include "effects/simd.h"

#if ZEL_WIDE_VECTORS
namespace {

bool detect(bool avx2) {
    __builtin_cpu_init();
    return avx2 ? __builtin_cpu_supports("avx2") : __builtin_cpu_supports("avx");
}

}  // namespace

const bool kHaveAvx = detect(false);
const bool kHaveAvx2 = detect(true);
#endif
