#include "platform/os/repaint_request.h"

// Lock-free and free of window-system calls, so any thread may post.
bool postRepaint(void* window, RepaintRequest request) {
    auto* mailbox = static_cast<WindowMailbox*>(window);
    if (!mailbox) return false;
    switch (request) {
    case RepaintRequest::Full: mailbox->fullPosted.store(true); return true;
    case RepaintRequest::ChangedControls: mailbox->changedPosted.store(true); return true;
    default: return false;
    }
}
