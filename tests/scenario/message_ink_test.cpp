// The part of the message window's text texture that text was drawn into:
// every drawn line lies inside it with at least a line height to spare on
// each side, it grows to hold every line of the page, and clearing the
// texture for a new page empties it (the text planes then draw nothing).
#include <gtest/gtest.h>

#include <string>

#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "tests/scenario/message_fixture.h"

namespace {

using namespace scenario;
using namespace messagetest;

class MessageInk : public MessageTest {
protected:
    static bool Empty(const win::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    // The ink holds the box [x0, x1) x [y0, y1) with `spare` pixels round it.
    static void ExpectHolds(const win::RECT& ink, int x0, int y0, int x1, int y1, int spare) {
        EXPECT_LE(ink.left, x0 - spare);
        EXPECT_LE(ink.top, y0 - spare);
        EXPECT_GE(ink.right, x1 + spare);
        EXPECT_GE(ink.bottom, y1 + spare);
    }
};

TEST_F(MessageInk, DrawnLinesGrowTheInkAndANewPageEmptiesIt) {
    ASSERT_TRUE(PrepareMessageTexture());
    MessageWindow& w = message_window();
    EXPECT_TRUE(Empty(w.textInk));
    const int L = message_metrics().L;  // 22
    // "AB" at (100, 50): two half-width characters of 11 pixels.
    DrawMessageText(100, 50, Font(), 0xFFFFFFFFu, nullptr, "AB");
    FinishMessageTextDraw();
    ExpectHolds(w.textInk, 100, 50, 122, 50 + L, L);
    const win::RECT first = w.textInk;
    // A longer line lower down: the ink holds both.
    DrawMessageText(40, 90, Font(), 0xFFFFFFFFu, nullptr, "ABCDEFGHIJ");
    FinishMessageTextDraw();
    ExpectHolds(w.textInk, 40, 90, 150, 90 + L, L);
    ExpectHolds(w.textInk, first.left, first.top, first.right, first.bottom, 0);
    ClearMessageTexture(w);
    EXPECT_TRUE(Empty(w.textInk));
}

}  // namespace
