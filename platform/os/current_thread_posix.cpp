/*
 * Takes the pthread handle itself as the key, as an integer.
 */
#include "platform/os/current_thread.h"

#include <pthread.h>

uint64_t currentThreadKey() { return static_cast<uint64_t>(pthread_self()); }
