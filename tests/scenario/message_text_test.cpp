// Message text layout with the fixed-metric font (full-width 22 pixels,
// half-width 11 at L = 22): line breaking, indent, hanging punctuation, the
// column, colour tags and their carry, ruby, global words, the text
// speed and the typing queue, the auto wait.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "media/d3d/d3d_plane.h"
#include "media/text/d3d_font.h"
#include "scenario/text_commands.h"
#include "tests/scenario/message_fixture.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace scenario;
using namespace messagetest;

class TextLayout : public MessageTest {
protected:
    // Lays out one line with the recording callback; returns the result and
    // leaves the consumed bytes in counter_.
    bool Line(const std::string& text, const std::string& indent = "", bool typing = false,
              uint32_t colour = 0xFFFFFFFFu, int x = 100, int y = 50) {
        std::memset(buffer_, 0, sizeof buffer_);
        std::memcpy(buffer_, indent.c_str(), indent.size());
        text_ = text;
        return LayoutLine(x, y, text_.c_str(), &counter_, buffer_, colour, &carry_, true, &Record, Font(), typing);
    }
    std::vector<std::string> Queued() {
        std::vector<std::string> out;
        for (const TextQueueEntry& e : text_queue().entries) out.push_back(e.text);
        return out;
    }
    std::string text_;
    char buffer_[kLineBufferSize] = {};
    int counter_ = 0;
    uint32_t carry_ = 0;
};

TEST_F(TextLayout, TheDefaultColumnHoldsThirtyOneCharactersAfterTheIndentAndHangsClosingPunctuation) {
    struct Case {
        const char* what;
        std::string indent, text;
        int consumed;  // bytes of the text on this line
        bool hangs;
    } cases[] = {
        // C = 31 + 2 = 33: a line holds 2C - 2 = 64 bytes before the line-head rule.
        {"indented", kSpace, Repeat(kA, 40), 62, false},
        {"opener", "", kOpen + Repeat(kA, 40), 64, false},
        {"full stop hangs", kSpace, Repeat(kA, 31) + kStop + kA, 64, true},
        {"comma hangs", kSpace, Repeat(kA, 31) + kComma + kA, 64, true},
        {"two forbidden do not hang", kSpace, Repeat(kA, 31) + kStop + kComma, 62, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draws().clear();
        counter_ = 0;
        EXPECT_TRUE(Line(c.text, c.indent));
        EXPECT_EQ(counter_, c.consumed);
        ASSERT_EQ(draws().size(), 1u);
        EXPECT_EQ(draws()[0], (Draw{100, 50, 0xFFFFFFFFu, c.indent + c.text.substr(0, size_t(c.consumed))}));
    }
}

TEST_F(TextLayout, TheTextColumnSetsTheLimitAndIsClamped) {
    SetTextColumn(4);  // C = 6, 10 bytes before the rule
    EXPECT_TRUE(Line(Repeat(kA, 10), kSpace));
    EXPECT_EQ(counter_, 8);
    SetTextColumn(0);
    EXPECT_EQ(text_queue().column, kDefaultTextColumn);
    SetTextColumn(1 << 30);
    EXPECT_EQ(text_queue().column, kMaxTextColumn);
    counter_ = 0;
    EXPECT_TRUE(Line(Repeat(kA, 3000), kSpace));
    EXPECT_EQ(counter_, 2 * (kMaxTextColumn + 2) - 4);
    // Tags take no column but fill the line buffer: the line ends when it is full.
    SetTextColumn(31);
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line(Repeat("[FF0000]", 300) + "a"));
    EXPECT_EQ(counter_, int(kLineBufferSize) - 1);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].text.size(), kLineBufferSize - 1);
    // A font whose cell is far wider than L leaves a column of 1: each line
    // still takes a character.
    D3DFont* font = Font();
    const int32_t cell = font->shared->cell_width;
    font->shared->cell_width = 22 * 40;
    SetTextColumn(1);
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line(kA + kA, kSpace));
    EXPECT_EQ(counter_, 2);
    font->shared->cell_width = cell;
        // While a backlog view exists the column is the default one.
    peers.backlog = true;
    EXPECT_EQ(TextColumn(), kDefaultTextColumn);
}

TEST_F(TextLayout, LineBreaksEndTheLineAndCountTheirBytes) {
    struct Case {
        std::string text;
        int counter;
    } cases[] = {{"ab\\ncd", 4}, {"ab\\rcd", 4}, {"ab\\r\\ncd", 6}, {"ab\r\ncd", 4},
                 {"ab\ncd", 3},  {"ab\rcd", 3},  {"ab", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        draws().clear();
        counter_ = 0;
        EXPECT_TRUE(Line(c.text));
        EXPECT_EQ(counter_, c.counter);
        ASSERT_EQ(draws().size(), 1u);
        EXPECT_EQ(draws()[0].text, "ab");
    }
}

TEST_F(TextLayout, ControlAndHalfWidthCharactersAndALoneLeadByteShowAsSpaces) {
    struct Case {
        std::string text, shown;
        int counter;
    } cases[] = {
        {"x\xB1y", "x y", 4},            // half-width katakana
        {std::string("x\x01y"), "x y", 4},  // control character
        {"x\x82", "x ", 3},              // lead byte before the terminator
        {"x\x82\x01y", "x  y", 5},       // lead byte before no trail byte
    };
    for (const Case& c : cases) {
        draws().clear();
        counter_ = 0;
        EXPECT_FALSE(Line(c.text));
        EXPECT_EQ(counter_, c.counter);
        ASSERT_EQ(draws().size(), 1u);
        EXPECT_EQ(draws()[0].text, c.shown);
    }
}

TEST_F(TextLayout, TagsTakeNoColumnAndReachTheFontWhenTheLineIsDrawnAtOnce) {
    EXPECT_TRUE(Line("[FF0000]" + Repeat(kA, 40), kSpace, false, 0x80FFFFFFu));
    EXPECT_EQ(counter_, 8 + 62);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].text, kSpace + "[FF0000]" + Repeat(kA, 31));
    EXPECT_EQ(carry_, 0x12345678u) << "the colour at the end of the line is carried";
}

TEST_F(TextLayout, TypingAppliesTagsItselfAndCarriesTheColourToTheNextLine) {
    SetTextDrawTime(0.5);
    EXPECT_TRUE(Line("a[FF0000]b[]c[80FF00FF]d[FF00FF00]e", "", true, 0x80FFFFFFu, 100, 50));
    EXPECT_TRUE(draws().empty()) << "the queue draws";
    const auto& q = text_queue().entries;
    ASSERT_EQ(q.size(), 5u);
    const uint32_t colours[5] = {0x80FFFFFFu, 0x80FF0000u, 0x80FFFFFFu, 0x80FF00FFu, 0xFF00FF00u};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(q[i].colour, colours[i]) << i;
        EXPECT_EQ(q[i].x, 100 + 11 * int(i)) << "tags are zero-width";
        EXPECT_EQ(q[i].y, 50);
        EXPECT_EQ(q[i].time, 0.5 * double(i));
    }
    EXPECT_EQ(carry_, 0xFF00FF00u);
    // The next line starts in the carried colour.
    ClearTextQueue();
    counter_ = 0;
    carry_ = 0x80FF0000u;
    EXPECT_TRUE(Line("x", "", true, 0x80FFFFFFu));
    ASSERT_EQ(text_queue().entries.size(), 1u);
    EXPECT_EQ(text_queue().entries[0].colour, 0x80FF0000u);
}

TEST_F(TextLayout, RubyIsCentredOverANarrowBaseAndSpreadOverAWideOne) {
    // R = 4 x 22 / 9 = 9; the ruby sits at y - 9 + 1 and x + rx - 88 / 18.
    const std::string ji = "\x8E\x9A", kanji = "\x8A\xBF\x8E\x9A";
    const std::string furigana = "\x82\xD3\x82\xE8\x82\xAA\x82\xC8", kana = "\x82\xA9\x82\xC8";
    EXPECT_TRUE(Line("a{" + ji + "/" + furigana + "}b"));
    // Wb = 22 < R x K / 2 = 36: rx = 11 - 18 + 9 G / 2 + 4 + 11 for G = 0, 2, 4, 6.
    ASSERT_EQ(draws().size(), 5u);
    const int xs[4] = {104, 113, 122, 131};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(draws()[size_t(i)], (Draw{xs[i], 42, 0xFFFFFFFFu, furigana.substr(size_t(2 * i), 2)})) << i;
    EXPECT_EQ(draws()[4], (Draw{100, 50, 0xFFFFFFFFu, "a" + ji + "b"}));
    EXPECT_EQ(counter_, int(text_.size()) + 1);

    // Wb = 44 >= R x K / 2 = 18: rx = (G + 1) x 44 / 4 + 11 for G = 0, 2.
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("a{" + kanji + "/" + kana + "}"));
    ASSERT_EQ(draws().size(), 3u);
    EXPECT_EQ(draws()[0], (Draw{100 + 22 - 4, 42, 0xFFFFFFFFu, kana.substr(0, 2)}));
    EXPECT_EQ(draws()[1], (Draw{100 + 44 - 4, 42, 0xFFFFFFFFu, kana.substr(2, 2)}));
    EXPECT_EQ(draws()[2].text, "a" + kanji);

    // With "MsgUseRuby" off only the base shows.
    Option("MsgUseRuby", 0);
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("a{" + ji + "/" + furigana + "}b"));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].text, "a" + ji + "b");
}

TEST_F(TextLayout, ALineEndsBeforeACharacterThatWouldShowPastTheRightEdge) {
    // The line starts at x = 100; half-width letters are 11 wide, kana 22.
    peers.words[5] = "abcd";
    struct Case {
        const char* what;
        std::string text;
        int right_edge;
        int consumed;
        std::string drawn;
    } cases[] = {
        {"letters: the tenth ends at 210", std::string(20, 'a'), 210, 10, std::string(10, 'a')},
        {"kana: the third ends at 166", Repeat(kA, 10), 176, 6, Repeat(kA, 3)},
        {"a ruby base ending at 166 starts the next line", "aa{" + kA + kA + "/x}b", 165, 2, "aa"},
        {"a global word ending at 166 starts the next line", "aa#5", 165, 2, "aa"},
        {"tags take no room (all of it and its end)", "[FF0000]aaaa", 144, 13, "[FF0000]aaaa"},
        {"a line keeps one character", "ab", 50, 1, "a"},
        {"no edge", std::string(20, 'a'), kNoRightEdge, 21, std::string(20, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(buffer_, 0, sizeof buffer_);
        draws().clear();
        counter_ = 0;
        text_ = c.text;
        EXPECT_TRUE(LayoutLine(100, 50, text_.c_str(), &counter_, buffer_, 0xFFFFFFFFu, &carry_, true, &Record, Font(),
                               false, c.right_edge));
        EXPECT_EQ(counter_, c.consumed);
        ASSERT_EQ(draws().size(), 1u);
        EXPECT_EQ(draws()[0].text, c.drawn);
    }
}

TEST_F(TextLayout, ARubyGroupThatDoesNotFitStartsTheNextLineAndAnOpenBraceIsDropped) {
    SetTextColumn(4);  // C = 6, 10 bytes
    EXPECT_TRUE(Line(Repeat(kA, 3) + "{" + kA + kA + "/x}", kSpace));
    EXPECT_EQ(counter_, 6);
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("a{b"));
    EXPECT_EQ(counter_, 4);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].text, "ab");
}

TEST_F(TextLayout, GlobalWordsJoinTheLineOrStartTheNextOne) {
    peers.words[3] = "ab";
    EXPECT_TRUE(Line("x#3y"));
    EXPECT_EQ(counter_, 5);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].text, "xaby");

    SetTextColumn(2);  // C = 4, 6 bytes
    peers.words[4] = "abc";
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("xx#4", kSpace));
    EXPECT_EQ(counter_, 2) << "the word starts the next line";
    EXPECT_EQ(draws()[0].text, kSpace + "xx");
    draws().clear();
    EXPECT_TRUE(Line("xx#4"));
    EXPECT_EQ(counter_, 5);
    EXPECT_EQ(draws()[0].text, "abc");

    // A "#" before the terminator or a non-digit is an ordinary character.
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("a#"));
    EXPECT_EQ(counter_, 3);
    EXPECT_EQ(draws()[0].text, "a#");
}

TEST_F(TextLayout, ExpandGlobalWordsReplacesEveryNumberAndGrowsAsNeeded) {
    peers.words = std::vector<std::string>(20);
    peers.words[0] = "zero";
    peers.words[12] = std::string(5000, 'w');
    EXPECT_EQ(ExpandGlobalWords("a#12b#c"), "a" + peers.words[12] + "bzeroc");
    // A trail byte equal to '#' is no reference ("\x81\x94" is one character).
    EXPECT_EQ(ExpandGlobalWords("\x81\x94" "1"), "\x81\x94" "1");
    EXPECT_EQ(ExpandGlobalWords("#99999999999999999999"), "");
    EXPECT_EQ(ExpandGlobalWords(nullptr), "");
}

TEST_F(TextLayout, TheTextSpeedTableAndTheSystemFunctions) {
    const struct {
        int32_t speed;
        double seconds;
    } table[] = {{0, 0.115}, {1, 0.095}, {2, 0.08},  {3, 0.065},  {4, 0.05}, {5, 0.04}, {6, 0.03},
                 {7, 0.02},  {8, 0.015}, {9, 0.01},  {10, 0.005}, {11, 0.0025}, {12, 0}, {13, 0},
                 {-1, 0},    {0x7FFFFFFF, 0}};
    for (const auto& row : table) EXPECT_EQ(TextSpeedSeconds(row.speed), row.seconds) << row.speed;
    EXPECT_EQ(CharacterTime(), 0.015) << "TextSpeed defaults to 8";
    Option("TextSpeed", 3);
    EXPECT_EQ(text_seconds_per_character(), 0.065);
    Option("TextSpeed", 0xFFFFFFFFu);
    EXPECT_EQ(CharacterTime(), 0.0);

    SetTextDrawPoint(-10001, 5);
    EXPECT_EQ(text_queue().drawPointX, kNoDrawPoint);
    EXPECT_EQ(text_queue().drawPointY, 5);
    SetTextDrawTime(0.25);
    ResetTextQueue();
    EXPECT_EQ(text_queue().drawTime, -1);
    EXPECT_EQ(text_queue().drawPointY, kNoDrawPoint);
    EXPECT_EQ(text_queue().column, 31);
}

TEST_F(TextLayout, WithoutATimePerCharacterTheLineIsDrawnAtOnce) {
    Option("TextSpeed", 12);
    EXPECT_TRUE(Line("ab", "", true));
    EXPECT_TRUE(text_queue().entries.empty());
    EXPECT_EQ(draws().size(), 1u);
    Option("TextSpeed", 8);
    SetTextDrawTime(0);
    draws().clear();
    counter_ = 0;
    EXPECT_TRUE(Line("ab", "", true));
    EXPECT_TRUE(text_queue().entries.empty());
    EXPECT_EQ(draws().size(), 1u);
}

class MessageLines : public TextLayout {
protected:
    bool Message(const std::string& text, bool first, bool page = true) {
        text_ = text;
        bool page_start = page;
        return LayoutMessageLine(nullptr, text_.c_str(), &counter_, &carry_, &page_start, false, nullptr, first);
    }
    std::vector<std::pair<int, int>> Positions() {
        std::vector<std::pair<int, int>> out;
        for (const TextQueueEntry& e : text_queue().entries) out.emplace_back(e.x, e.y);
        return out;
    }
};

TEST_F(MessageLines, IndentFollowsTheFirstCharacterAndLinesStepByTheirHeight) {
    SetTextDrawTime(0.5);
    // Default points without a frame: text (171, 471), name (171, 452);
    // origin (171 - 22, 11 + 471 - 452) = (149, 30).
    EXPECT_TRUE(Message(kA + kA, false));
    EXPECT_EQ(Queued(), (std::vector<std::string>{kSpace, kA, kA}));
    EXPECT_EQ(Positions(), (std::vector<std::pair<int, int>>{{171, 30}, {171, 30}, {193, 30}}));
    EXPECT_EQ(text_queue().entries[2].time, 0.5);
    EXPECT_EQ(current_window().line_count, 1);

    // The next line of the page lies one pitch lower (22 + 30 - 22) and
    // starts with an opener: no indent.
    ClearTextQueue();
    counter_ = 0;
    EXPECT_TRUE(Message(kOpen + kA, false));
    EXPECT_EQ(Queued(), (std::vector<std::string>{kOpen, kA}));
    EXPECT_EQ(Positions(), (std::vector<std::pair<int, int>>{{149, 60}, {171, 60}}));

    // The first line of a message that starts with a full-width space gets one more.
    ClearTextQueue();
    counter_ = 0;
    EXPECT_TRUE(Message(kSpace + kA, true));
    EXPECT_EQ(Queued(), (std::vector<std::string>{kSpace, kSpace, kA}));
    EXPECT_EQ(Positions(), (std::vector<std::pair<int, int>>{{171, 90}, {171, 90}, {193, 90}}));
    EXPECT_EQ(current_window().line_count, 3);
}

// The kana of each row of a long message, by the row's y, and the row's last x.
struct Row {
    int kana = 0, last_x = 0;
};

TEST_F(MessageLines, EveryRowOfALongMessageHoldsTheSameColumnAndStopsAtTheScreenEdge) {
    // Rows step down by P = 30 from y = 30. Without a script's column a row
    // holds the indent and 31 kana: 171 + 30 x 22 = 831 is the last one's x.
    // Column 60 would hold 60; the screen stops the row first: the text
    // texture shows from the screen's left edge, its shadow two pixels
    // right, so a kana may end at 1022 at most: 149 + 22 + 22 n <= 1022
    // gives 38. At the draw point (600, 100) the texture shows from
    // 600 - int(1.25) = 599 and the row from x = 1: 1 + 22 + 22 n <= 423
    // gives 18, the last at 1 + 22 + 17 x 22 = 397.
    struct Case {
        const char* what;
        int column, point_x;
        int per_row, last_x;
    } cases[] = {
        {"default column", 31, kNoDrawPoint, 31, 831},
        {"column 60 at the screen's edge", 60, kNoDrawPoint, 38, 171 + 37 * 22},
        {"column 60 at a draw point", 60, 600, 18, 397},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMessageWindows(false);
        ResetTextQueue();
        SetTextDrawTime(0.5);
        SetTextColumn(c.column);
        SetTextDrawPoint(c.point_x, c.point_x == kNoDrawPoint ? kNoDrawPoint : 100);
        counter_ = 0;
        const std::string text = Repeat(kA, 100);
        for (int row = 0; row < 6 && counter_ < int(text.size()); ++row) EXPECT_TRUE(Message(text, row == 0, row == 0));
        std::map<int, Row> rows;
        for (const TextQueueEntry& e : text_queue().entries) {
            if (e.text != kA) continue;
            Row& r = rows[e.y];
            ++r.kana;
            r.last_x = std::max(r.last_x, e.x);
        }
        const int full = 100 / c.per_row;
        ASSERT_EQ(int(rows.size()), full + (100 % c.per_row ? 1 : 0));
        int n = 0;
        for (const auto& [y, r] : rows) {
            if (n++ == full) {
                EXPECT_EQ(r.kana, 100 % c.per_row) << "the rest";
                continue;
            }
            EXPECT_EQ(r.kana, c.per_row) << "row at " << y;
            EXPECT_EQ(r.last_x, c.last_x) << "row at " << y;
        }
    }
}

TEST_F(MessageLines, TheQueueTypesAtItsClockAndMarksTheEndForTheWaitMark) {
    SetTextDrawTime(0.5);
    ASSERT_TRUE(PrepareMessageTexture());
    EXPECT_TRUE(Message(kA + kA, false));
    EXPECT_FALSE(AllTextEventsFired());
    const D3DFont* font = Font();
    EXPECT_EQ(text_queue().entries[2].font, font);
    FireDueTextEvents();
    EXPECT_EQ(text_queue().entries[0].time, -1);
    EXPECT_EQ(text_queue().entries[1].time, -1);
    EXPECT_EQ(text_queue().entries[2].time, 0.5);
    text_queue().now = 0.5;
    FireDueTextEvents();
    EXPECT_TRUE(AllTextEventsFired());
    // The last character at (193, 30): end (int((2 / 2 + 0.75) x 22 + 193), 30 + 22).
    int x = 0, y = 0;
    WaitMarkOffset(&x, &y);
    EXPECT_EQ(x, 231);
    EXPECT_EQ(y, 52);
    // With a draw point the planes move instead; without planes the screen corner counts.
    SetTextDrawPoint(10, 20);
    message_window().wordPlane->x = 0;
    message_window().wordPlane->y = 0;
    WaitMarkOffset(&x, &y);
    EXPECT_EQ(x, 231 + 10 - 1);
    EXPECT_EQ(y, 52 - 9 + 20 - 1);

    // A click makes everything due; the next page start empties the queue.
    counter_ = 0;
    EXPECT_TRUE(Message(kA, false, false));
    MakeTextEventsDue();
    for (const TextQueueEntry& e : text_queue().entries) EXPECT_LE(e.time, 0);
    current_window().line_count = -1;
    counter_ = 0;
    EXPECT_TRUE(Message(kA, false));
    EXPECT_EQ(text_queue().entries.size(), 2u);
    EXPECT_EQ(text_queue().now, 0);
}

TEST_F(MessageLines, SkippingDrawsAtOnceAndTheAutoWaitGrowsWithTheText) {
    peers.skip = true;
    EXPECT_TRUE(Message(kA + kA + kA, false));
    EXPECT_TRUE(text_queue().entries.empty());
    // "MsgAutoInterval" 1000 at the page start, then 8 bytes x 60 / 2.
    EXPECT_EQ(auto_wait(), 1240u);
    ApplyAutoWaitMinimum(true);
    EXPECT_EQ(auto_wait(), 2000u);

    Option("MsgAutoNoVoiceToSkip", 1);
    current_window().line_count = -1;
    counter_ = 0;
    EXPECT_TRUE(Message(kA, false));
    EXPECT_EQ(auto_wait(), 1u);
    peers.voice = true;
    current_window().line_count = -1;
    counter_ = 0;
    EXPECT_TRUE(Message(kA, false));
    EXPECT_EQ(auto_wait(), 1000u + 4u * 30u);
}

TEST_F(MessageLines, AnEmptyRestCountsItsTerminatorAndAReadMessageTakesItsColour) {
    counter_ = 0;
    EXPECT_TRUE(Message("", false));
    EXPECT_EQ(counter_, 1);
    SetTextDrawTime(0.5);
    Option("MsgAlreadyColor", 1);
    peers.read_before = true;
    counter_ = 0;
    EXPECT_TRUE(Message(kA, false));
    EXPECT_EQ(text_queue().entries.back().colour, 0xFF00C0FFu);
}

}  // namespace

namespace {

using namespace scenario;

TEST_F(TextLayout, TheTextSpeedIsReadOncePerPage) {
    ClearTextQueue();
    Option("TextSpeed", 8);  // 0.015 s a character
    QueueCharacter(nullptr, 0, 0, nullptr, 0, "a", true);
    QueueCharacter(nullptr, 0, 0, nullptr, 0, "b", true);
    EXPECT_DOUBLE_EQ(text_queue().pushTime, 0.03);
    // Changed during the page: the page keeps the time it started with.
    Option("TextSpeed", 0);
    QueueCharacter(nullptr, 0, 0, nullptr, 0, "c", true);
    EXPECT_DOUBLE_EQ(text_queue().pushTime, 0.045);
    // The next page reads it again.
    ClearTextQueue();
    QueueCharacter(nullptr, 0, 0, nullptr, 0, "d", true);
    EXPECT_DOUBLE_EQ(text_queue().pushTime, 0.115);
    ClearTextQueue();
}

TEST_F(TextLayout, APagesTextIsCappedWithALoggedCut) {
    message_window().pendingTexts.clear();
    const std::string first(kMaxPageTextBytes - 3, 'a');
    ScriptText(first.c_str());
    // "\x82\xa0" is one double-byte character: it does not fit in the 3 bytes left whole twice.
    ScriptText("x\x82\xa0\x82\xa0yz");
    ScriptText("more");
    ScriptText(std::string(5u << 20, 'b').c_str());
    const std::vector<std::string>& pending = message_window().pendingTexts;
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], first);
    EXPECT_EQ(pending[1], "x\x82\xa0");
    EXPECT_EQ(pending[2], "");
    EXPECT_EQ(pending[3], "");
    const std::string log = testsupport::LogText();
    const std::string warning = "the page's text is past " + std::to_string(kMaxPageTextBytes) + " bytes";
    ASSERT_NE(log.find(warning + "; 4 bytes are left out"), std::string::npos) << log;
    EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "logged once a page";
    // A new page takes text again.
    message_window().pendingTexts.clear();
    ScriptText("next page");
    EXPECT_EQ(message_window().pendingTexts.back(), "next page");
    message_window().pendingTexts.clear();
}

}  // namespace
