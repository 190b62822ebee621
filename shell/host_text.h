// Small rules for what the plug-in hands the host.
#pragma once

#include <cstdint>

// Channel counts are published as at most 16.
int32_t publishedChannelCount(int32_t configured);

// Copies at most maxChars characters of source and a terminator; a null
// destination is ignored.
void copyText(char* destination, const char* source, int32_t maxChars);
