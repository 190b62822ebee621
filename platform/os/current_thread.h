// A number naming the calling thread, never 0, read without a system call.
// (The C++ thread id goes through the threads library, which on Windows takes
// a thread-local slot per load of the module: loaded often enough, the slots
// run out.)
#pragma once

#include <cstdint>

uint64_t currentThreadKey();
