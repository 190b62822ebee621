#include "platform/os/window_message.h"

// Lock-free and free of window-system calls, so any thread may post.
bool postWindowMessage(void* window, uint32_t message) {
    auto* mailbox = static_cast<WindowMailbox*>(window);
    if (!mailbox) return false;
    switch (message) {
    case kMessagePaint: mailbox->paintPosted.store(true); return true;
    case kMessageUser: mailbox->userPosted.store(true); return true;
    default: return false;
    }
}
