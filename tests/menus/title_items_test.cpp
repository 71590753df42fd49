// Title items from item and animation records: the page filter, grids and
// layouts, the cell limit, gallery modes; animation values per kind; the
// navigation graph of the cursor and the pad poll's repeat timing.
#include <cmath>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/system/curves.h"
#include "menus/title_cursor.h"
#include "menus/title_data.h"
#include "menus/title_items.h"
#include "platform/win32/window.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace menus;

bool NoPictures(CTitleItem&) { return true; }

class TitleItems : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        CTitleItemList::pictureLoader = NoPictures;
    }
    void TearDown() override {
        CTitleItemList::pictureLoader = LoadTitleItemPictures;
        FakePlatformTest::TearDown();
    }
    // A 4 x 3 block of 10 x 10 cells, 20 apart across and 30 down.
    static STitleItemRecord Block(int layout, int max_cells, int page = 0) {
        STitleItemRecord r{};
        r.id = 7;
        r.columns = 4, r.rows = 3, r.maxCells = max_cells, r.layout = layout;
        r.width = 10, r.height = 10, r.stepX = 20, r.stepY = 30;
        std::strcpy(r.script, "*");
        std::strcpy(r.label, "go");
        r.leftBase = 100, r.rightBase = 200, r.flagMode = -1, r.page = page;
        return r;
    }
    static void SetCurrentPage(int page) {
        title_data().mode = 0;
        title_data().SetPage(page);
    }
};

TEST_F(TitleItems, ABlockPlacesAtMostMaxCellsNumberedFromItsBases) {
    CTitleItemList list;
    ASSERT_TRUE(list.AddRecords({Block(1, 10)}, {}));
    ASSERT_EQ(list.items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list.items[size_t(i)]->leftValue, 100 + i);
        EXPECT_EQ(list.items[size_t(i)]->rightValue, 200 + i);
    }
    EXPECT_EQ(list.items[0]->script, "title");
    EXPECT_EQ(list.items[0]->label, "go");
    CTitleItemList none;
    ASSERT_TRUE(none.AddRecords({Block(1, 0)}, {}));
    EXPECT_TRUE(none.items.empty());
}

TEST_F(TitleItems, LayoutsPlaceTheFourthCell) {
    struct Case {
        int layout;
        win::RECT rect;
        win::RECT source;
    } cases[] = {
        {1, {60, 0, 70, 10}, {30, 0, 40, 10}},    // row by row: column 3 of row 0
        {2, {20, 0, 30, 10}, {10, 0, 20, 10}},    // column by column: column 1, row 0
        {3, {20, 30, 30, 40}, {10, 10, 20, 20}},  // diagonal: the larger index on both axes
        {0, {0, 0, 10, 10}, {0, 0, 10, 10}},      // any other: all at the origin
    };
    for (const Case& c : cases) {
        CTitleItemList list;
        ASSERT_TRUE(list.AddRecords({Block(c.layout, 12)}, {}));
        const CTitleItem& item = *list.items[3];
        EXPECT_EQ(item.rect.left, c.rect.left) << c.layout;
        EXPECT_EQ(item.rect.top, c.rect.top) << c.layout;
        EXPECT_EQ(item.rect.right, c.rect.right) << c.layout;
        EXPECT_EQ(item.rect.bottom, c.rect.bottom) << c.layout;
        EXPECT_EQ(item.sourceRects[0].left, c.source.left) << c.layout;
        EXPECT_EQ(item.sourceRects[0].top, c.source.top) << c.layout;
    }
}

TEST_F(TitleItems, PageFilter) {
    SetCurrentPage(2);
    CTitleItemList list;
    ASSERT_TRUE(list.AddRecords({Block(1, 1, 0), Block(1, 1, 2), Block(1, 1, -2), Block(1, 1, 3)}, {}));
    EXPECT_EQ(list.items.size(), 2u);
    SetCurrentPage(1);
    CTitleItemList other;
    ASSERT_TRUE(other.AddRecords({Block(1, 1, 0), Block(1, 1, 2), Block(1, 1, -2), Block(1, 1, 3)}, {}));
    EXPECT_EQ(other.items.size(), 2u);
}

TEST_F(TitleItems, GalleryModesShowLockedOrOpenEntries) {
    STitleData& d = title_data();
    d.names = {"*pad", "a", "b+c"};
    d.flags = {0, 0, 1};
    STitleItemRecord r = Block(1, 3, 0);
    r.leftBase = 0;
    SetCurrentPage(1);
    r.flagMode = 2;
    CTitleItemList open;
    ASSERT_TRUE(open.AddRecords({r}, {}));
    ASSERT_EQ(open.items.size(), 1u);
    EXPECT_EQ(open.items[0]->flagIndex, 2);
    EXPECT_EQ(open.items[0]->leftValue, 2);
    r.flagMode = 1;
    CTitleItemList locked;
    ASSERT_TRUE(locked.AddRecords({r}, {}));
    ASSERT_EQ(locked.items.size(), 1u);
    EXPECT_EQ(locked.items[0]->flagIndex, 1);
    EXPECT_EQ(locked.items[0]->leftValue, -1) << "a locked cell is not clickable";
    // On page 0 the indices start at -1: the third cell has entry 1.
    SetCurrentPage(0);
    CTitleItemList page0;
    ASSERT_TRUE(page0.AddRecords({r}, {}));
    ASSERT_EQ(page0.items.size(), 1u);
    EXPECT_EQ(page0.items[0]->flagIndex, 1);
}

TEST_F(TitleItems, AnimationsAttachByIdAndBatchesReplaceThePage) {
    STitleAnimRecord a{};
    a.id = 7, a.states = 1, a.duration = 1, a.kind = 1, a.curve = 1;
    STitleAnimRecord other = a;
    other.id = 8;
    CTitleItemList list;
    ASSERT_TRUE(list.AddRecords({Block(1, 2)}, {a, other}));
    EXPECT_EQ(list.items[0]->animations.size(), 1u);
    list.BeginAdd();
    ASSERT_TRUE(list.AddRecords({Block(1, 3)}, {}));
    list.hover = 1;
    list.EndAdd();
    EXPECT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.hover, -1);
    EXPECT_EQ(list.cursor.nodes.size(), 3u);
    // The clock finishes a record at start + duration.
    list.BeginAdd();
    ASSERT_TRUE(list.AddRecords({Block(1, 1)}, {a}));
    list.EndAdd();
    list.Step(0.5);
    EXPECT_NE(list.items[0]->animations[0].duration, 0.0f);
    list.Step(0.5);
    EXPECT_EQ(list.items[0]->animations[0].duration, 0.0f);
}

STitleAnimRecord Anim(int kind, float time, float duration, std::vector<float> values, int curve = 1) {
    STitleAnimRecord r{};
    r.states = 3;
    r.kind = kind, r.time = time, r.duration = duration, r.curve = curve;
    for (size_t i = 0; i < values.size(); ++i) r.values[i] = values[i];
    return r;
}

TEST_F(TitleItems, AnimationValuesPerKind) {
    const float pi = 3.14159265358979f;
    STitleAnimValues v = EvaluateTitleAnimations({Anim(1, 0.25f, 0.5f, {10, 20})}, 0, 0);
    EXPECT_FLOAT_EQ(v.offsetX, 5);
    EXPECT_FLOAT_EQ(v.offsetY, 10);
    v = EvaluateTitleAnimations({Anim(2, 0.5f, 1, {3, 0.5f})}, 0, 0);
    EXPECT_FLOAT_EQ(v.scaleX, 2);
    EXPECT_FLOAT_EQ(v.scaleY, 0.75f);
    v = EvaluateTitleAnimations({Anim(3, 0.5f, 1, {0.5f})}, 0, 0);
    EXPECT_NEAR(v.angle, 1.25f * 2 * pi, 1e-4);
    v = EvaluateTitleAnimations({Anim(4, 0.5f, 1, {0, 0.5f, 1, 0}, 0)}, 0, 0);
    EXPECT_FLOAT_EQ(v.red, 0);
    EXPECT_FLOAT_EQ(v.green, 0.5f);
    EXPECT_FLOAT_EQ(v.blue, 1);
    EXPECT_FLOAT_EQ(v.alpha, 0);
    v = EvaluateTitleAnimations({Anim(5, 0.5f, 1, {9, 9})}, 0, 0);
    EXPECT_FLOAT_EQ(v.offsetX, 0);
    EXPECT_FLOAT_EQ(v.scaleX, 1);
    // Backwards: move runs from its end value.
    STitleAnimRecord back = Anim(1, 0.25f, 1, {8, 0});
    back.reverse = 1;
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({back}, 0, 0).offsetX, 6);
    // Past one second the progress stops at 1 / duration.
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({Anim(1, 3, 4, {8, 0})}, 0, 0).offsetX, 2);
    // In a run of one kind only the first unfinished record applies.
    STitleAnimRecord first = Anim(1, 0.5f, 1, {2, 0}), second = Anim(1, 0.5f, 1, {100, 0});
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({first, second}, 0, 0).offsetX, 1);
    first.duration = 0;
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({first, second}, 0, 0).offsetX, 50);
    // State bits: bit 1 for the pressed state only.
    STitleAnimRecord pressed_only = Anim(1, 0.5f, 1, {2, 0});
    pressed_only.states = 2;
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({pressed_only}, 1, 0).offsetX, 0);
    EXPECT_FLOAT_EQ(EvaluateTitleAnimations({pressed_only}, 2, 0).offsetX, 1);
}

TEST_F(TitleItems, CurveIndicesOutsideTheTableRunLinearly) {
    EXPECT_FLOAT_EQ(TitleCurveValue(0, 0.3), 1.0f);
    EXPECT_FLOAT_EQ(TitleCurveValue(2, 0.3), t_sin(0.3));
    for (int bad : {-1, 23, 26, 1000, INT32_MIN}) EXPECT_FLOAT_EQ(TitleCurveValue(bad, 0.3), 0.3f) << bad;
}

TEST_F(TitleItems, HostileRecordsStayBounded) {
    STitleItemRecord r = Block(1, INT32_MAX);
    r.columns = r.rows = INT32_MAX;
    r.stepX = r.stepY = r.x = r.width = INT32_MAX;
    r.flagMode = 1;  // no entries: every cell is skipped, each still counts
    CTitleItemList list;
    ASSERT_TRUE(list.AddRecords({r}, {}));
    EXPECT_TRUE(list.items.empty());
    r.flagMode = -1;
    r.maxCells = 3;
    ASSERT_TRUE(list.AddRecords({r}, {}));
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_LE(list.items[2]->rect.left, list.items[2]->rect.right);
    STitleAnimRecord bad = Anim(2, 0.5f, 1, {std::nanf(""), INFINITY});
    const STitleAnimValues v = EvaluateTitleAnimations({bad}, 0, 0);
    EXPECT_FLOAT_EQ(v.scaleX, 1);
    EXPECT_FLOAT_EQ(v.scaleY, 1);
}

TEST_F(TitleItems, NegativeCountsAreRefusedWithALogLine) {
    testsupport::MakeUserFolder();  // where the log is written
    // 2^31 - 1 rows of -1 columns (and the other way round): no grid, no
    // pass over billions of rows; the records after them still build.
    std::vector<STitleItemRecord> records;
    for (int layout : {1, 2}) {
        STitleItemRecord r = Block(layout, INT32_MAX);
        r.rows = INT32_MAX;
        r.columns = -1;
        records.push_back(r);
        std::swap(r.rows, r.columns);
        records.push_back(r);
    }
    records.push_back(Block(1, 2));
    CTitleItemList list;
    ASSERT_TRUE(list.AddRecords(records, {}));
    EXPECT_EQ(list.items.size(), 2u);
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find("Title: item 7 has 2147483647 rows and -1 columns; it is left out"), std::string::npos) << log;
    EXPECT_NE(log.find("Title: item 7 has -1 rows and 2147483647 columns; it is left out"), std::string::npos) << log;
    // No cells in a row: nothing, however many rows.
    STitleItemRecord empty = Block(1, INT32_MAX);
    empty.rows = INT32_MAX;
    empty.columns = 0;
    CTitleItemList none;
    ASSERT_TRUE(none.AddRecords({empty}, {}));
    EXPECT_TRUE(none.items.empty());
}

// A cursor that records instead of moving the mouse and posting.
class RecordingCursor : public CCursor {
public:
    bool Press(win::HWND, int) override {
        calls.push_back("press");
        return true;
    }
    bool Cancel(win::HWND, int) override {
        calls.push_back("cancel");
        return true;
    }
    bool MoveTo(win::HWND, int, const win::RECT& r) override {
        calls.push_back("move " + std::to_string(r.left) + "," + std::to_string(r.top));
        return true;
    }
    std::vector<std::string> calls;
};

TEST_F(TitleItems, NeighbourGraph) {
    RecordingCursor c;
    // A B       (a grid of four, a far item E down right, a non-clickable item)
    // C D
    //        E
    c.Rebuild({{{0, 0, 10, 10}, 1},
               {{20, 0, 30, 10}, 2},
               {{0, 20, 10, 30}, 3},
               {{20, 20, 30, 30}, 4},
               {{50, 50, 60, 60}, 5},
               {{0, 0, 100, 100}, -1}});
    ASSERT_EQ(c.nodes.size(), 5u);
    auto n = [&](int i, int d) { return c.nodes[size_t(i)].neighbours[d]; };
    // Left, up, right, down.
    EXPECT_EQ(std::vector<int>({n(0, 0), n(0, 1), n(0, 2), n(0, 3)}), std::vector<int>({0, 0, 1, 2}));
    EXPECT_EQ(std::vector<int>({n(3, 0), n(3, 1), n(3, 2), n(3, 3)}), std::vector<int>({2, 1, 4, 4}));
    EXPECT_EQ(std::vector<int>({n(4, 0), n(4, 1), n(4, 2), n(4, 3)}), std::vector<int>({3, 3, 4, 4}));
    // One clickable item leads to itself every way.
    RecordingCursor single;
    single.Rebuild({{{0, 0, 10, 10}, 1}});
    EXPECT_EQ(std::vector<int>(single.nodes[0].neighbours, single.nodes[0].neighbours + 4),
              std::vector<int>({0, 0, 0, 0}));
}

TEST_F(TitleItems, KeysMoveClickAndCancel) {
    RecordingCursor c;
    c.Rebuild({{{0, 0, 10, 10}, 1}, {{20, 0, 30, 10}, 1002}});
    EXPECT_EQ(c.nodes[1].key, int(win::VK_NEXT));
    // Over A, right goes to B.
    EXPECT_TRUE(c.OnKey(nullptr, {5, 5}, int(win::VK_RIGHT)));
    // Over nothing, right of the point: the nearest on that side.
    EXPECT_TRUE(c.OnKey(nullptr, {-5, 5}, int(win::VK_RIGHT)));
    // Nothing on that side: the nearest at all.
    EXPECT_TRUE(c.OnKey(nullptr, {100, 5}, int(win::VK_RIGHT)));
    EXPECT_TRUE(c.OnKey(nullptr, {0, 0}, int(win::VK_RETURN)));
    EXPECT_TRUE(c.OnKey(nullptr, {0, 0}, int(win::VK_ESCAPE)));
    // A page key presses its item; Page Up without a page item does nothing.
    EXPECT_TRUE(c.OnKey(nullptr, {0, 0}, int(win::VK_NEXT)));
    EXPECT_FALSE(c.OnKey(nullptr, {0, 0}, int(win::VK_PRIOR)));
    EXPECT_EQ(c.calls, std::vector<std::string>({"move 20,0", "move 0,0", "move 20,0", "press", "cancel",
                                                 "move 20,0", "press"}));
    RecordingCursor empty;
    EXPECT_FALSE(empty.OnKey(nullptr, {0, 0}, int(win::VK_RETURN)));
}

// A column of three rows, as a title's START, LOAD and QUIT: the keys move
// from the lit row wherever the pointer is, and a pointer that has not moved
// since the title took the input (null) does not say where they start: the
// first key lights the first row.
TEST_F(TitleItems, KeysMoveFromTheLitItemAndARestingPointerSaysNothing) {
    RecordingCursor c;
    // Item 0 is a background that is not clickable; items 1 to 3 the rows.
    c.Rebuild({{{0, 0, 1024, 576}, -1}, {{384, 300, 640, 364}, 1}, {{384, 380, 640, 444}, 2},
               {{384, 460, 640, 524}, 3}});
    const win::POINT below_quit{512, 560}, on_start{512, 330};
    // The pointer rests below the rows: Down starts at START, not at QUIT.
    EXPECT_TRUE(c.OnKeyFrom(nullptr, nullptr, int(win::VK_DOWN), -1));
    // QUIT lit, the pointer left by another screen below it: Up is LOAD.
    EXPECT_TRUE(c.OnKeyFrom(nullptr, &below_quit, int(win::VK_UP), 3));
    // START lit with the pointer over it: Down is LOAD, as the pointer says.
    EXPECT_TRUE(c.OnKeyFrom(nullptr, &on_start, int(win::VK_DOWN), 1));
    // Return on the lit QUIT while the pointer rests elsewhere: the pointer
    // goes to QUIT first, then clicks; with the pointer on START, it clicks.
    EXPECT_TRUE(c.OnKeyFrom(nullptr, nullptr, int(win::VK_RETURN), 3));
    EXPECT_TRUE(c.OnKeyFrom(nullptr, &on_start, int(win::VK_RETURN), 1));
    EXPECT_EQ(c.calls, std::vector<std::string>({"move 384,300", "move 384,380", "move 384,380", "move 384,460",
                                                 "press", "press"}));
}

TEST_F(TitleItems, PadRepeatTiming) {
    TitlePadPollState s;
    TitlePadInput in;
    in.padPresent = true;
    in.axisRange = 1000;
    in.repeatDelay = 0.5, in.repeatInterval = 0.25;
    std::string steps;
    auto frame = [&](int x) {
        in.x = x;
        const std::vector<int> keys = TitlePadPoll(s, 0.125, in);
        steps += keys.empty() ? "." : keys[0] == int(win::VK_RIGHT) ? "R" : "?";
    };
    // Held right: a step, the delay (4 frames), then a step every interval (2 frames).
    for (int i = 0; i < 9; ++i) frame(1000);
    EXPECT_EQ(steps, "R...R.R.R");
    // Back in the middle the delay starts again.
    steps.clear();
    frame(0), frame(0), frame(0), frame(950), frame(950), frame(950), frame(950), frame(950);
    EXPECT_EQ(steps, "...R...R");
    // A diagonal keeps the larger axis; on a tie the horizontal step.
    TitlePadPollState d;
    in.x = 1000, in.y = -1000;
    EXPECT_EQ(TitlePadPoll(d, 0.125, in), std::vector<int>({int(win::VK_RIGHT)}));
    TitlePadPollState e;
    in.x = 950, in.y = 1000;
    EXPECT_EQ(TitlePadPoll(e, 0.125, in), std::vector<int>({int(win::VK_DOWN)}));
    // Wheel notches step at once; buttons on the frame they go down.
    TitlePadPollState w;
    in = TitlePadInput{};
    in.wheelAvailable = true;
    in.wheelDelta = 120;
    in.padPresent = true;
    in.padPressed[0] = in.padPressed[2] = in.mousePressed[5] = true;
    EXPECT_EQ(TitlePadPoll(w, 0.125, in),
              std::vector<int>({int(win::VK_UP), int(win::VK_RETURN), int(win::VK_ESCAPE), int(win::VK_NEXT)}));
    EXPECT_EQ(TitlePadPoll(w, 0.125, in).front(), int(win::VK_UP));
}

}  // namespace
