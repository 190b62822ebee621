// Counts the GDI objects a loaded module holds, by routing its imports of
// the GDI creation and deletion functions through counters. Wine answers
// GetGuiResources with "not implemented", so the test counts for itself.
#pragma once

#include <windows.h>

#include <cstddef>

// Patches module's import table; true when every function was found.
bool startGdiCensus(HMODULE module);
// Objects created through the patched imports and not yet deleted.
size_t liveGdiObjects();
// Memory device contexts made so far: one per paint that reaches the bitmap.
size_t memoryContextsMade();
