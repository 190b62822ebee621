// Where a post is a window message (Win32): the editor's window procedure
// answers exactly the two messages a request posts.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/os/repaint_request.h"

namespace {

// The message the request left in the window's queue, or 0 when none.
UINT postedMessageOf(RepaintRequest request) {
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    UINT message = 0;
    if (postRepaint(window, request)) {
        MSG msg;
        if (PeekMessageA(&msg, window, 0, 0, PM_REMOVE) && msg.wParam == 0 && msg.lParam == 0)
            message = msg.message;
    }
    DestroyWindow(window);
    return message;
}

TEST(RepaintPost, EachRequestPostsItsWindowMessage) {
    EXPECT_EQ(postedMessageOf(RepaintRequest::Full), static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(postedMessageOf(RepaintRequest::ChangedControls), static_cast<UINT>(WM_USER));
}

TEST(RepaintPost, NoWindowOrAnUnknownRequestIsNotDelivered) {
    EXPECT_FALSE(postRepaint(nullptr, RepaintRequest::Full));
    EXPECT_FALSE(postRepaint(nullptr, RepaintRequest::ChangedControls));
    EXPECT_EQ(postedMessageOf(static_cast<RepaintRequest>(7)), 0u);
}

}  // namespace
