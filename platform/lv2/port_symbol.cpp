/*
 * Builds the symbol in one pass, holding each separator back until another kept character follows.
 */
#include "platform/lv2/port_layout.h"

std::string portSymbol(const char* name) {
    std::string symbol;
    bool gap = false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool capital = c >= 'A' && c <= 'Z';
        if (letter || capital) {
            // A run at either end writes nothing: the last ' of "DB1: 16'" only sets gap.
            if (gap && !symbol.empty()) symbol += '_';
            gap = false;
            symbol += capital ? static_cast<char>(c - 'A' + 'a') : c;
        } else {
            gap = true;
        }
    }
    return symbol;
}
