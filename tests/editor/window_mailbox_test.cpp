// Where a post only records a request (X11), from any thread.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <thread>
#include <vector>

#include "platform/os/window_message.h"

namespace {

TEST(WindowMailbox, APostRecordsItsRequestOnly) {
    WindowMailbox box;
    EXPECT_TRUE(postWindowMessage(&box, kMessageUser));
    EXPECT_TRUE(box.userPosted);
    EXPECT_FALSE(box.paintPosted);
    EXPECT_TRUE(postWindowMessage(&box, kMessagePaint));
    EXPECT_TRUE(box.paintPosted);
}

// The return value tells the caller whether the request was recorded. An unrecognised number gives
// false and leaves both flags clear.
TEST(WindowMailbox, NoWindowOrAnUnknownMessageIsNotDelivered) {
    EXPECT_FALSE(postWindowMessage(nullptr, kMessageUser));
    EXPECT_FALSE(postWindowMessage(nullptr, kMessagePaint));
    WindowMailbox box;
    EXPECT_FALSE(postWindowMessage(&box, 0x0201));
    EXPECT_FALSE(box.userPosted);
    EXPECT_FALSE(box.paintPosted);
}

// The 8000 posts leave one flag, not a count: exchange(false) returns the old value and clears it,
// so the first take gives true and the second false. The joins come first, because a later post
// would set the flag again.
TEST(WindowMailbox, PostsFromManyThreadsCountOnce) {
    WindowMailbox box;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&box] {
            for (int i = 0; i < 1000; ++i) postWindowMessage(&box, kMessageUser);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(box.userPosted.exchange(false));
    EXPECT_FALSE(box.userPosted.exchange(false));  // taken once, as one partial repaint
}

}  // namespace

#endif
