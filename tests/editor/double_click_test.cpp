// Double clicks on X, where the server reports only presses.
#include <gtest/gtest.h>

#include "editor/mouse.h"
#include "platform/x11/double_click.h"

namespace {

struct Press {
    uint32_t time;
    int32_t x, y;
    PointerAction expected;
};

struct Sequence {
    const char* what;
    Press presses[4];
    int count;
};

constexpr PointerAction D = PointerAction::Press;
constexpr PointerAction DBL = PointerAction::DoubleClick;

// Times are unsigned and wrap: 0x00000100 - 0xFFFFFF80 is 0x180, or 384 ms, so that pair counts.
// In the last row the zeroed tracker must not pass for an earlier press at time 0.
const Sequence kSequences[] = {
    {"second press within the time", {{1000, 10, 10, D}, {1500, 10, 10, DBL}}, 2},
    {"second press one millisecond late", {{1000, 10, 10, D}, {1501, 10, 10, D}}, 2},
    {"a third press starts over", {{1000, 10, 10, D}, {1100, 10, 10, DBL}, {1200, 10, 10, D}}, 3},
    {"a fourth pairs with the third",
     {{1000, 10, 10, D}, {1100, 10, 10, DBL}, {1200, 10, 10, D}, {1300, 10, 10, DBL}},
     4},
    {"two pixels away still pairs", {{1000, 10, 10, D}, {1100, 12, 8, DBL}}, 2},
    {"three pixels away does not", {{1000, 10, 10, D}, {1100, 13, 10, D}}, 2},
    {"nor three pixels down", {{1000, 10, 10, D}, {1100, 10, 13, D}}, 2},
    {"a late press pairs with the next", {{1000, 10, 10, D}, {2000, 10, 10, D}, {2400, 10, 10, DBL}}, 3},
    {"across the server clock's wrap", {{0xFFFFFF80u, 5, 5, D}, {0x00000100u, 5, 5, DBL}}, 2},
    {"the very first press at time 0", {{0, 0, 0, D}, {600, 0, 0, D}}, 2},
};

TEST(DoubleClick, PressesPairWithinTimeAndBox) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        ClickTracker tracker{};
        for (int i = 0; i < s.count; ++i) {
            const Press& p = s.presses[i];
            EXPECT_EQ(classifyLeftPress(tracker, p.time, p.x, p.y), p.expected) << "press " << i;
        }
    }
}

}  // namespace
