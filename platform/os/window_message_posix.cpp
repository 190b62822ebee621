#include "platform/os/window_message.h"

// No window system backend in this build yet: nothing can receive a post.
bool postWindowMessage(void*, uint32_t) { return false; }
