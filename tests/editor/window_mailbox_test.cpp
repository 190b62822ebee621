// Where a post only records a request (X11), from any thread.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <thread>
#include <vector>

#include "platform/os/repaint_request.h"

namespace {

// The second post adds its own flag, and the record of the first isn't needed for it.
TEST(WindowMailbox, APostRecordsItsRequestOnly) {
    WindowMailbox box;
    EXPECT_TRUE(postRepaint(&box, RepaintRequest::ChangedControls));
    EXPECT_TRUE(box.changedPosted);
    EXPECT_FALSE(box.fullPosted);
    EXPECT_TRUE(postRepaint(&box, RepaintRequest::Full));
    EXPECT_TRUE(box.fullPosted);
}

TEST(WindowMailbox, NoWindowOrAnUnknownRequestIsNotDelivered) {
    EXPECT_FALSE(postRepaint(nullptr, RepaintRequest::ChangedControls));
    EXPECT_FALSE(postRepaint(nullptr, RepaintRequest::Full));
    WindowMailbox box;
    // The value 7 names neither request, so the post reports failure and leaves both flags clear.
    EXPECT_FALSE(postRepaint(&box, static_cast<RepaintRequest>(7)));
    EXPECT_FALSE(box.changedPosted);
    EXPECT_FALSE(box.fullPosted);
}

TEST(WindowMailbox, PostsFromManyThreadsCountOnce) {
    WindowMailbox box;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&box] {
            // Eight threads make 8000 posts in all, yet they leave a single set flag.
            for (int i = 0; i < 1000; ++i) postRepaint(&box, RepaintRequest::ChangedControls);
        });
    // Joining first makes sure that no late post can set the flag again between the two exchanges.
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(box.changedPosted.exchange(false));
    EXPECT_FALSE(box.changedPosted.exchange(false));  // taken once, as one partial repaint
}

}  // namespace

#endif
