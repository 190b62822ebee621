// An allocator and lock interposer for one test program: counts the
// allocations, frees, mutex locks and condition waits made while
// insidePlugin is set on the calling thread. Its definitions replace the C
// library's, so include it in exactly one file of a program.
#pragma once

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

thread_local bool insidePlugin = false;  // set on the audio thread around its calls
std::atomic<int64_t> allocations{0}, frees{0}, locks{0}, waits{0};

void note(std::atomic<int64_t>& counter) {
    if (insidePlugin) {
        counter.fetch_add(1, std::memory_order_relaxed);
        // Run under a debugger with ZEL_HYGIENE_TRAP set to see where.
        if (getenv("ZEL_HYGIENE_TRAP")) __builtin_trap();
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
    note(allocations);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    note(allocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    note(allocations);
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    note(allocations);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    note(allocations);
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12;
}
void free(void* p) {
    if (p) note(frees);
    __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    note(locks);
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    return real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    note(locks);
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    return real(m);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    note(waits);
    static auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    return real(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    note(waits);
    static auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        "pthread_cond_timedwait");
    return real(c, m, t);
}

}  // extern "C"

// Runs call with the counting on, on this thread.
template <typename F>
void countedInside(F call) {
    insidePlugin = true;
    call();
    insidePlugin = false;
}
