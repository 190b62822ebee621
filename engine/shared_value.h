// Floats that one thread writes while another reads them (the editor's
// value arrays, the shell's parameter settings). Every access from code that
// may run beside another thread goes through these; single-threaded code
// (construction, tests of one layer) may still touch the floats directly.
#pragma once

#include <atomic>

inline float loadShared(const float& value) {
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_acquire);
}

inline void storeShared(float& value, float x) {
    std::atomic_ref<float>(value).store(x, std::memory_order_release);
}
