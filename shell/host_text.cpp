/*
 * Puts a ceiling on the channel count and the text length that go to the host.
 */
#include <cstring>

#include "shell/host_text.h"

int32_t publishedChannelCount(int32_t configured) {
    return configured > 16 ? 16 : configured;
}

void copyText(char* destination, const char* source, int32_t maxChars) {
    if (!destination) return;
    int32_t n = 0;
    if (source)
        while (n < maxChars && source[n]) ++n;
    if (n) std::memcpy(destination, source, static_cast<size_t>(n));
    // With a long source this is index maxChars, so destination needs maxChars + 1 bytes.
    destination[n] = 0;
}
