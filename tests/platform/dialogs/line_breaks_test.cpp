// Lines of a text laid out to a width: any two characters may part, Latin
// words part at spaces, and a closing mark never begins a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/line_breaks.h"

namespace {

using BrokenLines = std::vector<std::string>;

// Every character one unit wide (a UTF-8 character counted once).
float BreakUnits(std::string_view t) {
    float n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80 ? 1.0f : 0.0f;
    return n;
}

TEST(LineBreaks, AClosingMarkStaysAtTheEndOfTheLineBefore) {
    struct Case {
        const char* text;
        float width;
        BrokenLines lines;
    } cases[] = {
        // Five fit; the "。" that would begin the next line hangs instead.
        {"あいうえお。", 5, {"あいうえお。"}},
        {"あいうえおか。", 5, {"あいうえお", "か。"}},
        {"あいうえお、」かきく", 5, {"あいうえお、」", "かきく"}},
        {"あいう\r\nえおかきく。", 4, {"あいう", "えおかき", "く。"}},
        {"abc def ghi.", 8, {"abc def", "ghi."}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"", 4, {""}},
        {"a\n\nb", 4, {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(win::BreakLines(c.text, c.width, BreakUnits), c.lines) << c.text;
}

TEST(LineBreaks, NoLineIsOnlyAClosingMark) {
    // A help text of the launcher at widths around its length.
    const std::string text = "チェックを外すと画質は若干落ちますが、動作が軽くなることがあります。";
    for (float width = 4; width <= 40; ++width)
        for (const std::string& line : win::BreakLines(text, width, BreakUnits)) {
            EXPECT_NE(line, "。") << width;
            EXPECT_NE(line, "、") << width;
        }
}

}  // namespace
