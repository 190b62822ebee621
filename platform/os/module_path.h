// The plug-in module's own file: recorded when the library is loaded.
#pragma once

#include <cstddef>

// Copies the full path of the module holding this code into path (at most
// capacity - 1 characters and a terminator). Returns false and writes an empty
// text when it is unknown or does not fit.
bool moduleFilePath(char* path, size_t capacity);

// The handle the module was loaded with (its instance handle on Windows);
// null when unknown.
void* moduleHandle();

// The platform's path separators: the module's folder ends at the last one.
bool isPathSeparator(char c);
