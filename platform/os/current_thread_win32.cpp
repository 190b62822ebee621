/*
 * Widens the Win32 thread id, unique only among living threads.
 */
#include "platform/os/current_thread.h"

#include <windows.h>

uint64_t currentThreadKey() { return GetCurrentThreadId(); }
