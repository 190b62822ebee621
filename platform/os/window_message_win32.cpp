/*
 * Posts to the window's thread queue without waiting for handling.
 */
#include "platform/os/window_message.h"

#include <windows.h>

bool postWindowMessage(void* window, uint32_t message) {
    return window && PostMessageA(static_cast<HWND>(window), message, 0, 0) != 0;
}
