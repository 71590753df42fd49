// The grid menu's input, event by event: the hit-test codes, the press and
// release rules, thumb drags and their snap-back, the wheel's wrap guard on
// the virtual clock, the commands, raising by hover and the pointer warp.
//
// The menu lies at (100, 50), 200 x 96: cells of 200 x 24, four rows in
// view, ten rows in all. With the 16 x 16 skin images the down arrow (6 x 6)
// is centred at (200, 149); the vertical bar lies at x = 300 with its thumb
// from x 294 to 302 and, at scroll 0, from y 46 to 92 (a body of
// trunc(96 x 0.4 + 0.5) = 38 and caps of 4); its track reaches y 148.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/cursor.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"

using namespace menu2;

namespace {

struct Report {
    bool decide;
    std::optional<GridT> cell;
    bool by_mouse;
};

class MenuInputTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        shell::reset_game_settings();
        menu2::install_input_services({});
        GetWidgetRegistry() = CWidgets{};
        ResetMainFrameForTests();
        for (int k = 0; k < 6; ++k) PutSolid("bmp\\frame" + std::to_string(k) + ".png", 16, 16, 0xFFFFFFFFu);
    }
    void TearDown() override {
        menus.clear();
        GetWidgetRegistry().DropBalloons();
        EXPECT_TRUE(GetWidgetRegistry().empty());
        ResetMainFrameForTests();
        UiTest::TearDown();
    }

    CMenu2* Menu(int rows, Float2 at = Float2{100, 50}, Float2 size = Float2{200, 96}) {
        Menu2Ptr m = NewMenu2(at, size, [this](CMenu2&, bool decide, const GridT* c, bool by_mouse) {
            reports.push_back(Report{decide, c ? std::optional<GridT>(*c) : std::nullopt, by_mouse});
        });
        m->GetFont();
        m->SetCurrentGroup(0);
        for (int i = 0; i < rows; ++i)
            m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("item" + std::to_string(i)));
        menus.push_back(m);
        GetWidgetRegistry().RefreshOrder();
        m->Validate();
        return m.get();
    }
    static uint32_t Send(CMenu2& m, int id, uint32_t event_flags, int x = 0, int y = 0, uint32_t flags = 0) {
        return m.Input(SInputEvent{id, event_flags, x, y}, flags);
    }
    static uint32_t Move(CMenu2& m, int x, int y, uint32_t flags = 0) { return Send(m, INPUT_MOUSE_MOVE, 0, x, y, flags); }

    std::vector<Menu2Ptr> menus;
    std::vector<Report> reports;
};

constexpr uint32_t kTaken = INPUT_CONSUMED | INPUT_CAPTURED;

TEST_F(MenuInputTest, HitTestGivesCellsAndPartCodes) {
    CMenu2* m = Menu(10);
    struct Case {
        Float2 point;
        bool items_only, anywhere;
        GridT expected;
    } cases[] = {
        {{150, 60}, false, false, {0, 0}},
        {{150, 100}, false, false, {0, 2}},
        {{299, 145}, false, false, {0, 3}},
        {{300, 60}, true, false, {-1, 0}},  // right edge exclusive
        {{200, 149}, false, false, {-5, 2}},  // down arrow
        {{200, 47}, false, false, {-1, 0}},   // no up arrow at the top
        {{301, 60}, false, false, {-2, 0}},   // thumb
        {{301, 120}, false, false, {-4, 0}},  // track after the thumb
        {{301, 60}, true, false, {-1, 0}},
        {{10, 10}, false, false, {-1, 0}},
        {{10, 10}, false, true, {-6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(m->HitTest(c.point, c.items_only, c.anywhere), c.expected);
    }
    // Scrolled by two rows: the up arrow appears and the track before the thumb.
    m->UpdateScroll(Float2{0, 48});
    EXPECT_EQ(m->HitTest(Float2{200, 46}, false, false), (GridT{-5, 0}));
    EXPECT_EQ(m->HitTest(Float2{301, 55}, false, false), (GridT{-3, 0}));
    EXPECT_EQ(m->HitTest(Float2{150, 60}, false, false), (GridT{0, 2}));
    // A cell filter can refuse cells.
    m->CellFilter = [](CMenu2&, const GridT& c, const FloatRect&, win::POINT) { return c.y != 2; };
    EXPECT_EQ(m->HitTest(Float2{150, 60}, false, false), (GridT{-1, 0}));
}

TEST_F(MenuInputTest, AClickDecidesOnlyWhenPressAndReleaseMeetOnTheCursorItem) {
    CMenu2* m = Menu(10);
    EXPECT_EQ(Move(*m, 150, 100), uint32_t(INPUT_HOVER));
    EXPECT_EQ(m->cursor, (GridT{0, 2}));
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 150, 100), kTaken);
    ASSERT_TRUE(m->press);
    EXPECT_EQ(m->press->hit_cell, (GridT{0, 2}));
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, 0, 150, 100), kTaken);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].decide);
    EXPECT_EQ(reports[0].cell, (GridT{0, 2}));
    EXPECT_TRUE(reports[0].by_mouse);
    EXPECT_FALSE(m->press);
    EXPECT_EQ(GetWidgetRegistry().last_pointer_x, INT32_MIN);  // the pointer is sent again

    // Off the item before the release: nothing.
    reports.clear();
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 150, 100);
    EXPECT_EQ(Move(*m, 150, 130), uint32_t(INPUT_CAPTURED));
    EXPECT_EQ(m->cursor, (GridT{0, 2}));  // a held button does not move the cursor
    Send(*m, INPUT_MOUSE_LEFT, 0, 150, 130);
    EXPECT_TRUE(reports.empty());
    // Off and back again: decide.
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 150, 100);
    Move(*m, 150, 130);
    EXPECT_EQ(Move(*m, 150, 101), uint32_t(INPUT_HOVER));
    Send(*m, INPUT_MOUSE_LEFT, 0, 150, 101);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].cell, (GridT{0, 2}));

    // A right click anywhere cancels without a cell (cancel-anywhere is the default).
    reports.clear();
    Send(*m, INPUT_MOUSE_RIGHT, EVENT_DOWN, 5, 5);
    Send(*m, INPUT_MOUSE_RIGHT, 0, 5, 5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].decide);
    EXPECT_FALSE(reports[0].cell);
    // A widget above that holds the pointer drops the press.
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 150, 100);
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, 0, 150, 100, INPUT_CAPTURED), kTaken | 0);
    EXPECT_FALSE(m->press);
}

TEST_F(MenuInputTest, ItemsThatRefuseDecideOrCancelReportNoCell) {
    CMenu2* m = Menu(3);
    m->get_item_marked(GridT{0, 0})->flags = CMenu2Item::kRefusesDecide;
    m->cancel_anywhere = 0;
    EXPECT_EQ(Send(*m, INPUT_DECIDE, EVENT_DOWN), kTaken);
    EXPECT_EQ(Send(*m, INPUT_CANCEL, EVENT_DOWN), kTaken);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].cell);  // refused decide
    EXPECT_EQ(reports[1].cell, (GridT{0, 0}));
    EXPECT_FALSE(reports[1].by_mouse);
    // A key release does nothing.
    EXPECT_EQ(Send(*m, INPUT_DECIDE, 0), kTaken);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(MenuInputTest, HoldingTheLeftButtonOnTheDownArrowKeepsScrolling) {
    CMenu2* m = Menu(10);
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 200, 149), kTaken);
    EXPECT_EQ(m->cursor.y, 1);
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN | EVENT_REPEAT, 200, 149);
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN | EVENT_REPEAT, 200, 149);
    EXPECT_EQ(m->cursor.y, 3);
    Send(*m, INPUT_MOUSE_LEFT, 0, 200, 149);
    EXPECT_TRUE(reports.empty());
    // On an item only the press counts.
    Move(*m, 150, 60);
    Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 150, 60);
    const GridT at = m->cursor;
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN | EVENT_REPEAT, 150, 60), kTaken);
    EXPECT_EQ(m->cursor, at);
}

TEST_F(MenuInputTest, DraggingTheThumbSnapsBackBeyond96Pixels) {
    CMenu2* m = Menu(10);
    EXPECT_EQ(Send(*m, INPUT_MOUSE_LEFT, EVENT_DOWN, 301, 60), kTaken);
    ASSERT_TRUE(m->press);
    EXPECT_EQ(m->press->hit_cell, (GridT{-2, 0}));
    // 20 pixels of the thumb's 57.6 of travel: 20 x 144 / 57.6 = 50 pixels of content, 2 rows.
    EXPECT_EQ(Move(*m, 301, 80), kTaken | INPUT_HOVER);
    EXPECT_EQ(m->cursor, (GridT{0, 2}));
    EXPECT_NEAR(m->target_scroll.y, 50.0f, 1e-3);
    // The thumb's centre line is x = 298: 97 pixels away snaps back.
    EXPECT_EQ(Move(*m, 395, 80), uint32_t(INPUT_CAPTURED));
    EXPECT_EQ(m->cursor, (GridT{0, 0}));
    EXPECT_EQ(m->target_scroll.y, 0.0f);
    // Within 96 again: the drag resumes.
    EXPECT_EQ(Move(*m, 394, 80), kTaken | INPUT_HOVER);
    EXPECT_EQ(m->cursor, (GridT{0, 2}));
    EXPECT_NEAR(m->target_scroll.y, 50.0f, 1e-3);
    // The release ends the drag; it is no click.
    Send(*m, INPUT_MOUSE_LEFT, 0, 394, 80);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(m->press);
}

double g_now = 0;

// The wheel steps on a clock of the test's own.
TEST_F(MenuInputTest, AFastWheelNeverWrapsTheCursor) {
    g_now = 100;
    SetMenuClockForTests([] { return g_now; });
    CMenu2* m = Menu(10);
    m->SetWrap(false, true);
    m->SetCursor(GridT{0, 7}, true);
    auto wheel = [&](int id, double after) {
        g_now += after;
        Send(*m, id, EVENT_DOWN, 150, 60);
        Send(*m, id, 0, 150, 60);  // the release does nothing
    };
    wheel(INPUT_WHEEL_DOWN, 0.1);
    wheel(INPUT_WHEEL_DOWN, 0.1);
    EXPECT_EQ(m->cursor.y, 9);
    EXPECT_DOUBLE_EQ(m->last_wheel_time, 100.2);
    wheel(INPUT_WHEEL_DOWN, 0.1);  // at the last row 0.1 s after a step down: dropped
    EXPECT_EQ(m->cursor.y, 9);
    wheel(INPUT_WHEEL_DOWN, 0.25);  // the dropped step counts: 0.25 s after it, dropped again
    EXPECT_EQ(m->cursor.y, 9);
    wheel(INPUT_WHEEL_DOWN, 0.375);  // more than 0.3 s: wraps
    EXPECT_EQ(m->cursor.y, 0);
    // A change of direction is never dropped; the sign keeps the direction.
    wheel(INPUT_WHEEL_UP, 0.1);
    EXPECT_EQ(m->cursor.y, 9);
    EXPECT_LT(m->last_wheel_time, 0);
    m->SetCursor(GridT{0, 0}, true);
    wheel(INPUT_WHEEL_UP, 0.2);
    EXPECT_EQ(m->cursor.y, 0);
    wheel(INPUT_WHEEL_UP, 0.5);
    EXPECT_EQ(m->cursor.y, 9);
    // Without wrap-around the wheel simply stops at the ends.
    m->SetWrap(false, false);
    wheel(INPUT_WHEEL_DOWN, 1);
    EXPECT_EQ(m->cursor.y, 9);
    SetMenuClockForTests(nullptr);
}

TEST_F(MenuInputTest, SidewaysMovesWrapByTheHorizontalFlag) {
    Menu2Ptr m = NewMenu2(Float2{100, 50}, Float2{300, 24}, nullptr);
    menus.push_back(m);
    m->SetColumnCount(3);
    for (int g = 0; g < 3; ++g) {
        m->SetCurrentGroup(g);
        m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("x"));
    }
    GetWidgetRegistry().RefreshOrder();
    m->SetCursor(GridT{2, 0}, true);
    m->SetWrap(false, true);  // vertical wrap only: right at the end stays
    Send(*m, INPUT_RIGHT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.x, 2);
    m->SetWrap(true, false);  // horizontal wrap: right at the end wraps
    Send(*m, INPUT_RIGHT, EVENT_DOWN | EVENT_REPEAT);  // but never on a repeat
    EXPECT_EQ(m->cursor.x, 2);
    Send(*m, INPUT_RIGHT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.x, 0);
    Send(*m, INPUT_LEFT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.x, 2);
    Send(*m, INPUT_GROUP_FIRST, EVENT_DOWN);
    EXPECT_EQ(m->cursor.x, 0);
    Send(*m, INPUT_GROUP_LAST, EVENT_DOWN);
    EXPECT_EQ(m->cursor.x, 2);
}

TEST_F(MenuInputTest, OneColumnGroupTurnsSidewaysKeysIntoPagesAndEnds) {
    CMenu2* m = Menu(10);
    Send(*m, INPUT_RIGHT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.y, 4);  // a page of four rows
    Send(*m, INPUT_LEFT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.y, 0);
    Send(*m, INPUT_GROUP_LAST, EVENT_DOWN);
    EXPECT_EQ(m->cursor.y, 9);
    Send(*m, INPUT_GROUP_FIRST, EVENT_DOWN);
    EXPECT_EQ(m->cursor.y, 0);
    // A filter's answer replaces the id and turns the mapping off.
    m->InputFilter = [](CMenu2&, Input_ID id, bool, bool) { return id == INPUT_RIGHT ? INPUT_DOWN : INPUT_NONE; };
    Send(*m, INPUT_RIGHT, EVENT_DOWN);
    EXPECT_EQ(m->cursor.y, 1);
}

TEST_F(MenuInputTest, ThePointerRaisesAMenuLyingUnderAnotherWidget) {
    CMenu2* low = Menu(3);
    CMenu2* top = Menu(3, Float2{500, 50});
    top->RaiseToNewLayer();
    GetWidgetRegistry().RefreshOrder();
    ASSERT_GT(top->layer, low->layer);
    EXPECT_EQ(Move(*low, 150, 60, INPUT_SEEN), uint32_t(INPUT_SEEN | INPUT_HOVER));
    EXPECT_GT(low->layer, top->layer);
    EXPECT_TRUE(GetWidgetRegistry().resend_pointer);
    // The hook may refuse the pointer: the press goes and the pointer is sent again.
    low->press = std::make_unique<SPressInfo>();
    low->OnPointer = [](CMenu2&, win::POINT, const GridT&) { return false; };
    EXPECT_EQ(Move(*low, 150, 60), 0u);
    EXPECT_FALSE(low->press);
    EXPECT_EQ(GetWidgetRegistry().last_pointer_y, INT32_MIN);
}

TEST_F(MenuInputTest, HoveringAnItemAsksForItsBalloon) {
    shell::game_settings().BalloonEnable = 1;
    CMenu2* m = Menu(3);
    m->get_item_marked(GridT{0, 1})->help = "help";
    Move(*m, 150, 80);
    EXPECT_EQ(m->hovered, (GridT{0, 1}));
    EXPECT_NE(m->hover_balloon, 0u);
    ASSERT_TRUE(GetWidgetRegistry().balloon_request);
    EXPECT_EQ(GetWidgetRegistry().balloon_request->y, 74.0f + 12.0f);
    Move(*m, 150, 60);
    EXPECT_EQ(m->hover_balloon, 0u);  // item 0 has no help
    EXPECT_FALSE(GetWidgetRegistry().balloon_request);
}

TEST_F(MenuInputTest, ThePointerJumpsOrGlidesOntoTheCursor) {
    CMenu2* m = Menu(10);
    m->SetCursor(GridT{0, 1}, true);
    // Cell (100, 74) - (300, 98): x = min(200, 292), y = 86.
    m->RequestActivation(true, true);
    m->MovePointerToCursorImpl(true, true);
    POINT expected{200, 86};
    ClientToScreen(shell::shell_state().main_window, &expected);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    EXPECT_EQ(m->activation_mode, 0);
    // Gliding: the target in client pixels of the window.
    m->MovePointerToCursorImpl(false, false);
    EXPECT_EQ(shell::cursor_debug_state().target.x, 200);
    EXPECT_EQ(shell::cursor_debug_state().target.y, 86);
    // With "CursorAutoMove" off nothing moves unless forced.
    shell::set_cursor_move_target(-1, -1);
    shell::game_settings().CursorAutoMove = 0;
    m->MovePointerToCursorImpl(false, false);
    EXPECT_EQ(shell::cursor_debug_state().target.x, -1);
    EXPECT_TRUE(m->MovePointerToCursor(false, false));
}

TEST_F(MenuInputTest, TheNextMenuKeyMovesThePointerOntoTheOtherMenu) {
    CMenu2* a = Menu(3);
    CMenu2* b = Menu(3, Float2{500, 50});
    ASSERT_EQ(a->layer, b->layer);
    Send(*b, INPUT_NEXT_MENU, EVENT_DOWN);
    // The next menu after the last by id is the first: a, whose cursor cell
    // is (100, 50) - (300, 74).
    EXPECT_EQ(GetWidgetRegistry().FrontWidget(), a);
    POINT expected{200, 62};
    ClientToScreen(shell::shell_state().main_window, &expected);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
}

}  // namespace
