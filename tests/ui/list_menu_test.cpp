// List menus on the fake device: grid layout at two scales, centring, pop-up
// tokens, sibling rings and their destruction, event routing across columns
// and rings, the system menu's hold on input, closing a pop-up, highlights and
// help balloons.
#include <gtest/gtest.h>

#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/process.h"
#include "tests/ui/ui_fixture.h"
#include "ui/list_menu.h"

namespace {

using namespace uitest;

// Exercises list menus by laying them out, filling their column windows with rows and passing
// events straight to the menu's static handlers. The fixture's owner callback notes direction
// events in the menu's two user words, so a test can tell whether the owner heard an event and
// with which argument. Results are then read from the current column, the row cursors, the window
// flags and the active window. Menus made with new stay in a static list after a test body ends,
// so teardown closes them before the base fixture goes down.
class ListMenus : public UiTest {
protected:
    void TearDown() override {
        CListMenu::CloseAll();
        UiTest::TearDown();
    }
    static FrameWindowItem Item(const char* text, uint32_t flags = 0, int32_t id = 0) {
        FrameWindowItem i;
        i.text = text;
        i.flags = flags;
        i.id = id;
        return i;
    }
    // Remembers the last direction event the owner heard and its argument.
    static int Owner(CFrameWindow*, int event, intptr_t argument, CListMenu* menu) {
        // The range test relies on the four direction events being numbered in one run from
        // kEvLeft to kEvDown. Other events leave the two words alone. The answer is 0 in both
        // cases, and the menu still does its own step after it, as the cursor tests show.
        if (event < CFrameWindow::kEvLeft || event > CFrameWindow::kEvDown) return 0;
        menu->user_word1 = event;
        menu->user_word2 = int(argument);
        return 0;
    }
    // The menu is not freed by the caller: it lives until Destroy or until CloseAll in teardown
    // takes it. The menu is also given as its own user value, the same pointer the tests later
    // pass as the last argument of HandleEvent.
    CListMenu* Titled(int columns, CListMenu* parent = nullptr) {
        auto* m = new CListMenu(parent);
        CListMenu::LayoutParams p;
        p.title = "T";
        p.x = 2, p.y = 1, p.width = 8, p.rows = 6;
        p.callback = &Owner;
        p.user = m;
        p.column_count = columns;
        EXPECT_NE(m->Layout(p), nullptr);
        return m;
    }
};

struct GridCase {
    double scale;
    int col_x, col_y, col_w, col_h, label_y, frame_h;
};

// Columns start under a label line plus a quarter line: at scale 1 that is 24 + 24 + 6 = 54 for y
// 1, at 1.5 it is 36 + 36 + 9 = 81. The frame's height counts the label line and the four rows but
// not the gap, so 5 * 24 = 120 and 5 * 36 = 180.
TEST_F(ListMenus, TitledLayoutPlacesWindowsOnTheScaledGrid) {
    // x 2, y 1, width 10, rows 4: u = 20 s, L = trunc(24 s).
    const GridCase cases[] = {
        {1.0, 40, 24 + 24 + 6, 200, 96, 24, 120},
        {1.5, 60, 36 + 36 + 9, 300, 144, 36, 180},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.scale);
        // The scale has to be set before Layout, which turns grid units into pixels there and
        // stores the results in the windows' req fields.
        shell::shell_state().view_scale = c.scale;
        CListMenu m(nullptr);
        CListMenu::LayoutParams p;
        p.title = "Title";
        p.x = 2, p.y = 1, p.width = 10, p.rows = 4, p.column_count = 2, p.user = &m;
        CFrameWindow* w = m.Layout(p);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(m.column_windows.size(), 2u);
        EXPECT_EQ(w->req_x, c.col_x);
        EXPECT_EQ(w->req_y, c.col_y);
        EXPECT_EQ(w->req_width, c.col_w);
        EXPECT_EQ(w->req_height, c.col_h);
        // Columns touch: the second starts at 40 + 200 = 240 at scale 1, and the frame below is
        // exactly two columns wide, 400.
        EXPECT_EQ(m.column_windows[1]->req_x, c.col_x + c.col_w);
        EXPECT_EQ(m.label_windows[0]->req_y, c.label_y);
        EXPECT_EQ(m.label_windows[0]->items.at(0)->text, "Title");
        // The title goes to the first column's label only. The second label still gets an item,
        // with empty text, so items.at(0) exists for both.
        EXPECT_EQ(m.label_windows[1]->items.at(0)->text, "");
        EXPECT_EQ(m.frame_window->req_width, 2 * c.col_w);
        EXPECT_EQ(m.frame_window->req_height, c.frame_h);
        EXPECT_EQ(w->draw_group, CListMenu::DrawGroupCounter());
        EXPECT_EQ(w->flags & 0x300u, 0x300u);
    }
}

TEST_F(ListMenus, CentringAddsTheRemaindersUnscaled) {
    // Scale 1.5 on 1536 x 864: cw = 210, p = 663 = 22 columns + 3 px; q = 342 = 9 lines + 18 px.
    shell::shell_state().view_scale = 1.5;
    // The column is 7 * 30 = 210 wide, so x is (1536 - 210) / 2 = 663. The height is the label
    // line and four rows, 5 * 36 = 180, so y is (864 - 180) / 2 = 342. Scaling the 3 leftover
    // pixels again would give 664.5 instead of 663.
    shell::shell_state().view_rect = RECT{0, 0, 1536, 864};
    CListMenu m(nullptr);
    CListMenu::LayoutParams p;
    p.title = "";
    p.x = -1, p.y = -1, p.width = 7, p.rows = 4, p.user = &m;
    ASSERT_NE(m.Layout(p), nullptr);
    EXPECT_EQ(m.frame_window->req_x, 663);
    EXPECT_EQ(m.frame_window->req_y, 342);
    // An empty title still counts as a title: the frame and the label exist, and the label holds
    // one item. Leaving the title unset, as the next test does, gives no frame window at all.
    EXPECT_EQ(m.label_windows[0]->items.size(), 1u);
}

// Without a title the -1 values are not centred by the menu but handed on as kAuto for the window
// to resolve. The group counter still goes up by one, although the window itself gets draw group
// 0.
TEST_F(ListMenus, UntitledLayoutPassesAutoAndDrawGroupZero) {
    const int before = CListMenu::DrawGroupCounter();
    CListMenu m(nullptr);
    CListMenu::LayoutParams p;
    p.x = -1, p.y = -1, p.width = -1, p.rows = -1, p.user = &m;
    CFrameWindow* w = m.Layout(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->req_x, CFrameWindow::kAuto);
    EXPECT_EQ(w->req_y, CFrameWindow::kAuto);
    EXPECT_EQ(w->req_width, CFrameWindow::kAuto);
    EXPECT_EQ(w->draw_group, 0);
    EXPECT_EQ(m.frame_window, nullptr);
    EXPECT_EQ(CListMenu::DrawGroupCounter(), before + 1);
}

// Slash, carriage return and line feed end a token, and a run of them yields no empty tokens, so
// "///" gives an empty list. A lead byte takes the byte after it along, whatever that byte is,
// unless the text ends there.
TEST_F(ListMenus, PopupTokensSplitAtBreaksButNotInsideDoubleByteCharacters) {
    using list_menu_detail::PopupTokens;
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"yes/no", {"yes", "no"}},
        {"yes\r\nno", {"yes", "no"}},
        {"///", {}},
        {"", {}},
        // 0x83 0x2F: the slash is the second byte of one character.
        {"\x83/a/b", {"\x83/a", "b"}},
        // 0x95 0x0A would not be a character, but the pair is stepped whole.
        {"\x95\x5C\nz", {"\x95\x5C", "z"}},
        // A lead byte at the very end stays a byte of its own.
        {"a/\x83", {"a", "\x83"}},
    };
    for (const Case& c : cases) EXPECT_EQ(PopupTokens(c.text), c.tokens) << c.text;
    const std::string long_text(5000, 'x');
    // One token holds at most 4095 bytes, so the first token of 5000 characters is cut there.
    EXPECT_EQ(PopupTokens(long_text.c_str()).at(0).size(), 4095u);
}

TEST_F(ListMenus, PopupMakesOneRowPerTokenAndNoMenuWithoutTokens) {
    // Text made of breaks alone has no tokens. The call then returns null and leaves no menu
    // registered, which the IsActive check confirms.
    EXPECT_EQ(CListMenu::CreateSimple(1, 1, "//\r\n", CListMenu::kPopupFlags), nullptr);
    EXPECT_FALSE(CListMenu::IsActive());
    CListMenu* m = CListMenu::CreateSimple(-1, -1, "one/two", CListMenu::kPopupFlags);
    ASSERT_NE(m, nullptr);
    CFrameWindow* w = m->column_windows.at(0);
    ASSERT_EQ(w->item_count(), 2);
    EXPECT_EQ(w->items[1]->text, "two");
    EXPECT_EQ(w->items[0]->flags, 0x0Fu);
    EXPECT_EQ(w->req_x, CFrameWindow::kAuto);
    // Creating the pop-up also activates its window, so it takes over the keyboard focus without a
    // further call.
    EXPECT_EQ(CFrameWindow::GetActive(), w);
}

// A simple pop-up's window takes the flags its caller gives; a pop-up of
// Create takes the passive flag 2. (Activating the window adds its own
// "cursor row changed" flag 0x400, left out here.)
TEST_F(ListMenus, ASimplePopupTakesTheFlagsItIsGiven) {
    // The mask keeps the low 16 bits except 0x400, which gives 0xFBFF. The 0x8000 case therefore
    // still takes part in the comparison.
    constexpr unsigned kOwnFlags = 0xFFFFu & ~0x400u;
    struct Case {
        unsigned flags;
    } const cases[] = {{2}, {0}, {0x8000}};
    for (const Case& c : cases) {
        CListMenu* m = CListMenu::CreateSimple(-1, -1, "a", c.flags);
        ASSERT_NE(m, nullptr) << c.flags;
        EXPECT_EQ(m->column_windows.at(0)->flags & kOwnFlags, c.flags) << c.flags;
        CListMenu::Destroy(m);
    }
    // A null parent is accepted here. The flags are not a parameter of this call, so the 2 comes
    // from Create itself.
    CListMenu* m = CListMenu::Create(nullptr, 1, 1, "a");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->column_windows.at(0)->flags & kOwnFlags, 2u);
}

// The engine idles while "SystemMenu" is on top: a menu that exists then
// does not count as active.
TEST_F(ListMenus, AMenuIsActiveOnlyWhileTheEngineIsEnabled) {
    EXPECT_TRUE(CListMenu::IsEngineEnabled());
    EXPECT_FALSE(CListMenu::IsActive());
    CListMenu* m = CListMenu::CreateSimple(1, 1, "a", CListMenu::kPopupFlags);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(CListMenu::IsActive());
    // Constructing a process puts it on top, and Release takes it away again. The menu is not
    // touched in between: only the answer of IsActive changes with the name of the top process.
    auto* system = new CProcess("SystemMenu");
    EXPECT_FALSE(CListMenu::IsEngineEnabled());
    EXPECT_FALSE(CListMenu::IsActive());
    auto* script = new CProcess("Script");
    EXPECT_TRUE(CListMenu::IsActive()) << "the system menu is no longer on top";
    script->Release();
    system->Release();
    EXPECT_TRUE(CListMenu::IsActive());
}

TEST_F(ListMenus, APopupWhoseWindowFailsLeavesNoMenuBehind) {
    // While the system menu is on top every created event is refused, so no window can be made.
    auto* p = new CProcess("SystemMenu");
    EXPECT_EQ(CListMenu::CreateSimple(1, 1, "a/b", CListMenu::kPopupFlags), nullptr);
    p->Release();
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(ListMenus, RingsLinkAtTheEndAndGoWholeWithTheirChildren) {
    auto* a = new CListMenu(nullptr);
    auto* b = new CListMenu(nullptr);
    auto* c = new CListMenu(nullptr);
    // Link appends before the first argument, that is at the end of the ring, and returns the menu
    // it added. Linking b and then c to a gives a, b, c and back to a, where linking right behind
    // a would give a, c, b.
    EXPECT_EQ(CListMenu::Link(a, b), b);
    EXPECT_EQ(CListMenu::Link(a, c), c);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    EXPECT_EQ(c->prev, b);
    auto* child = new CListMenu(b);
    auto* grandchild = new CListMenu(child);
    EXPECT_EQ(b->child, child);
    auto* other = new CListMenu(nullptr);
    // Destroying one member takes its whole ring and the children below it: a, b, c, child and
    // grandchild go, and only the unlinked menu is left. The pointers to the five must not be used
    // after this line.
    CListMenu::Destroy(b);
    ASSERT_EQ(CListMenu::List().size(), 1u);
    EXPECT_EQ(CListMenu::List()[0], other);
    (void)grandchild;
    // A child going clears its parent's link; a dead pointer is only logged.
    auto* kid = new CListMenu(other);
    CListMenu::Destroy(kid);
    EXPECT_EQ(other->child, nullptr);
    CListMenu::Destroy(kid);
    CListMenu::Destroy(nullptr);
    EXPECT_EQ(CListMenu::List().size(), 1u);
}

// The third argument of HandleEvent is the cursor row of the window the event comes from. Column 0
// has rows 0 to 2 and column 1 only row 0, so the result depends on the row from which Right is
// pressed.
TEST_F(ListMenus, LeftAndRightStepColumnsSkippingMissingRowsAndLeaveForTheRing) {
    CListMenu* m = Titled(2);
    CListMenu* ring = Titled(1);
    CListMenu::Link(m, ring);
    CFrameWindow* c0 = m->column_windows[0];
    CFrameWindow* c1 = m->column_windows[1];
    for (const char* t : {"a", "b", "c"}) c0->AddItem(Item(t));
    c1->AddItem(Item("x"));  // the short column: rows 1 and 2 are missing
    ring->column_windows[0]->AddItem(Item("r"));
    m->SetCurrent(0);

    c0->cursor = 2;
    // Row 2 does not exist in the second column, so the step is dropped. It does not go on to the
    // ring either, because column 0 is not the last column.
    EXPECT_EQ(CListMenu::HandleEvent(c0, CFrameWindow::kEvRight, 2, m), 0);
    EXPECT_EQ(m->current, 0);
    EXPECT_EQ(CFrameWindow::GetActive(), c0);

    c0->cursor = 0;
    EXPECT_EQ(CListMenu::HandleEvent(c0, CFrameWindow::kEvRight, 0, m), 0);
    EXPECT_EQ(m->current, 1);
    EXPECT_EQ(CFrameWindow::GetActive(), c1);
    EXPECT_EQ(m->user_word1, CFrameWindow::kEvRight);
    EXPECT_EQ(m->user_word2, 0);

    // Right on the last column leaves for the next menu of the ring.
    EXPECT_EQ(CListMenu::HandleEvent(c1, CFrameWindow::kEvRight, 0, m), 0);
    // The owner hears 1 when the focus leaves the menu and 0 when it stays inside. The menu
    // supplies this value itself: the argument passed in was 0 both times.
    EXPECT_EQ(m->user_word2, 1);
    EXPECT_EQ(CFrameWindow::GetActive(), ring->column_windows[0]);
    EXPECT_TRUE(c1->flags & CFrameWindow::kMovedByKeys);
}

TEST_F(ListMenus, ColumnStepsStopAtTheLastColumnEvenOnADisabledItem) {
    CListMenu* m = Titled(2);
    // The ring is needed for this test, since a menu in no ring ignores Right altogether.
    CListMenu::Link(m, Titled(1));
    m->column_windows[0]->AddItem(Item("a"));
    // The only row of the last column is disabled. The column is entered all the same, because
    // there is no further column in which to look for an enabled row.
    m->column_windows[1]->AddItem(Item("b", FrameWindowItem::kDisabled));
    m->SetCurrent(0);
    EXPECT_EQ(CListMenu::HandleEvent(m->column_windows[0], CFrameWindow::kEvRight, 0, m), 0);
    EXPECT_EQ(m->current, 1);
}

TEST_F(ListMenus, AnEmptyColumnIsNeverEnteredAndAnEmptyWindowIgnoresUpAndDown) {
    CListMenu* m = Titled(2);
    CListMenu::Link(m, Titled(1));
    CFrameWindow* c0 = m->column_windows[0];
    c0->AddItem(Item("a"));
    m->SetCurrent(0);
    EXPECT_EQ(CListMenu::HandleEvent(c0, CFrameWindow::kEvRight, 0, m), 0);
    EXPECT_EQ(m->current, 0);
    // SetCurrent can still select the empty column directly; only the step by keys refuses it. Up
    // and Down then find no row to move to and return 0, but the owner has heard the event.
    m->SetCurrent(1);
    CFrameWindow* c1 = m->column_windows[1];
    EXPECT_EQ(CListMenu::HandleEvent(c1, CFrameWindow::kEvDown, 0, m), 0);
    EXPECT_EQ(m->user_word1, CFrameWindow::kEvDown);
    EXPECT_EQ(CListMenu::HandleEvent(c1, CFrameWindow::kEvUp, 0, m), 0);
}

TEST_F(ListMenus, TheMouseOverAnotherColumnMakesItCurrentKeepingTheRow) {
    CListMenu* m = Titled(2);
    CFrameWindow* c0 = m->column_windows[0];
    CFrameWindow* c1 = m->column_windows[1];
    for (const char* t : {"a", "b"}) c0->AddItem(Item(t)), c1->AddItem(Item(t));
    m->SetCurrent(0);
    c0->cursor = 1;
    c0->inner = RECT{0, 0, 100, 100};
    c1->inner = RECT{100, 0, 200, 100};
    // The point (150, 50) lies in the second column's rectangle, which spans x 100 to 199, while
    // the event is sent from the first column. The handler therefore goes by the mouse position
    // and not by the sending window.
    SetCursorPos(150, 50);
    EXPECT_EQ(CListMenu::HandleEvent(c0, CFrameWindow::kEvHover, 0, m), 1);
    EXPECT_EQ(m->current, 1);
    EXPECT_EQ(CFrameWindow::GetActive(), c1);
    EXPECT_EQ(c1->cursor, 1);
    // Bit 0x400 is the "cursor row changed" flag that activation sets. After a change of column by
    // mouse it must be clear again, together with 0x2000.
    EXPECT_EQ(c1->flags & 0x2400u, 0u);
    // Over the current column nothing changes and the owner hears the event.
    EXPECT_EQ(CListMenu::HandleEvent(c1, CFrameWindow::kEvHover, 0, m), 0);
}

TEST_F(ListMenus, ASingleMenuInNoRingIgnoresLeftAndRight) {
    CListMenu* m = Titled(2);
    m->column_windows[0]->AddItem(Item("a"));
    m->column_windows[1]->AddItem(Item("b"));
    m->SetCurrent(0);
    // The value -1 is no direction event, so finding it unchanged afterwards proves that the owner
    // was not called.
    m->user_word1 = -1;
    EXPECT_EQ(CListMenu::HandleEvent(m->column_windows[0], CFrameWindow::kEvRight, 0, m), 0);
    EXPECT_EQ(m->current, 0);
    EXPECT_EQ(m->user_word1, -1);
}

TEST_F(ListMenus, UpAndDownWrapOverDisabledRows) {
    CListMenu* m = Titled(1);
    CFrameWindow* w = m->column_windows[0];
    w->AddItem(Item("a"));
    w->AddItem(Item("b"));
    w->AddItem(Item("c", FrameWindowItem::kDisabled));
    m->SetCurrent(0);
    w->cursor = 0;
    // Row 0 up: the last row is disabled, so the cursor lands on row 1.
    EXPECT_EQ(CListMenu::HandleEvent(w, CFrameWindow::kEvUp, 0, m), 1);
    EXPECT_EQ(w->cursor, 1);
    // Down from row 1 passes the disabled row 2, runs over the end and lands on row 0. The result
    // 1 says that the cursor moved; a search that ends where it began returns 0.
    EXPECT_EQ(CListMenu::HandleEvent(w, CFrameWindow::kEvDown, 1, m), 1);
    EXPECT_EQ(w->cursor, 0);
    // All rows disabled but the cursor's: the search comes back, no move.
    w->items[1]->flags = FrameWindowItem::kDisabled;
    EXPECT_EQ(CListMenu::HandleEvent(w, CFrameWindow::kEvDown, 0, m), 0);
    EXPECT_EQ(w->cursor, 0);
}

// A column that scrolls wraps only on a fresh press: Up held on row 0 stays;
// Up newly pressed, or the stick newly pushed past its threshold, goes to the
// last row.
TEST_F(ListMenus, AScrollingColumnWrapsOnlyOnAFreshPress) {
    CListMenu* m = Titled(1);
    CFrameWindow* w = m->column_windows[0];
    // Twelve rows are more than the six the column was laid out for. The assertions below make
    // sure of it, because a column that does not scroll would wrap on a held key too.
    for (int i = 0; i < 12; ++i) w->AddItem(Item("row"));
    ASSERT_GT(w->line_height, 0);
    ASSERT_LT(w->inner_height() / w->line_height, w->item_count()) << "the column must scroll";
    m->SetCurrent(0);
    constexpr int kUp = 200;

    w->cursor = 0;
    // A key counts as held when it is down in both the previous and the current state, and as
    // fresh when it is down only in the current one. Clearing the previous state further down
    // turns the same key into a new press.
    in->prevKeys[kUp] = 0x80;
    in->keys[kUp] = 0x80;
    CListMenu::HandleEvent(w, CFrameWindow::kEvUp, 0, m);
    EXPECT_EQ(w->cursor, 0) << "a held key does not wrap";

    in->prevKeys[kUp] = 0;
    CListMenu::HandleEvent(w, CFrameWindow::kEvUp, 0, m);
    EXPECT_EQ(w->cursor, 11) << "a new press wraps";

    // The key has to be released first, or it would count as input beside the stick. Upward is
    // negative on the stick.
    in->keys[kUp] = 0;
    w->cursor = 0;
    const int32_t t = in->directionThreshold;
    in->prevPadState.stickY = -t;  // already pushed: held
    in->padState.stickY = -t;
    CListMenu::HandleEvent(w, CFrameWindow::kEvUp, 0, m);
    EXPECT_EQ(w->cursor, 0) << "a stick held past the threshold does not wrap";
    // One unit short of the threshold is not yet pushed, so going from -(t - 1) to -t counts as a
    // fresh push. The cursor is still on row 0 from the held case before.
    in->prevPadState.stickY = -(t - 1);
    CListMenu::HandleEvent(w, CFrameWindow::kEvUp, 0, m);
    EXPECT_EQ(w->cursor, 11) << "a stick newly pushed wraps";
}

TEST_F(ListMenus, EveryEventIsHeldWhileTheSystemMenuIsOnTop) {
    CListMenu* m = Titled(1);
    auto* p = new CProcess("SystemMenu");
    EXPECT_EQ(CListMenu::HandleEvent(m->column_windows[0], CFrameWindow::kEvDecide, 0, m), 1);
    // The hold is checked before the window and the menu are looked at, so null for both gives 1
    // here. Once the process is released the same call gives 0.
    EXPECT_EQ(CListMenu::HandleEvent(nullptr, CFrameWindow::kEvCreate, 0, nullptr), 1);
    p->Release();
    EXPECT_EQ(CListMenu::HandleEvent(nullptr, CFrameWindow::kEvCreate, 0, nullptr), 0);
}

TEST_F(ListMenus, ClosingAPopupGivesTheParentItsColourAndFocusBack) {
    CListMenu* parent = Titled(1);
    CFrameWindow* pw = parent->column_windows[0];
    pw->AddItem(Item("a", 0, 7));
    pw->items[0]->colour = 0xFF112233u;
    // Highlighting stores the item's own colour in the menu and paints the item 0xFF00FFFF. The
    // stored colour is what comes back when the pop-up closes.
    parent->HighlightItemById(7);
    EXPECT_EQ(pw->items[0]->colour, 0xFF00FFFFu);
    CListMenu* pop = CListMenu::Create(parent, 1, 1, "sure?");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(parent->child, pop);
    EXPECT_TRUE(pop->column_windows[0]->flags & CFrameWindow::kModal);
    // The callback destroys the pop-up before it returns, so from here on the pointer may only be
    // passed to IsLive, which tells that the menu is gone.
    EXPECT_EQ(CListMenu::MessageCallback(pop->column_windows[0], CFrameWindow::kEvDecide, -1, pop), 1);
    EXPECT_FALSE(CListMenu::IsLive(pop));
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(pw->items[0]->colour, 0xFF112233u);
    EXPECT_EQ(parent->highlighted, nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), pw);
}

TEST_F(ListMenus, ClosingAPopupPlaysTheCloseSound) {
    static char window;
    // The fake device needs only a non-null window handle, so the address of a static byte serves
    // as one.
    ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&window), nullptr), S_OK);
    ronsel::sound::set_effective_volumes(10000, 10000);
    platform::fake::Files().WriteFile("\\game\\sound\\se001.wav", TestWave());
    CListMenu* pop = CListMenu::CreateSimple(1, 1, "ok", CListMenu::kPopupFlags);
    ASSERT_NE(pop, nullptr);
    // The count is taken after the pop-up is open, so the one extra buffer comes from closing it.
    const int before = platform::fake::DSound().buffer_count();
    EXPECT_EQ(CListMenu::MessageCallback(pop->column_windows[0], CFrameWindow::kEvCancel, 0, pop), 1);
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    EXPECT_FALSE(CListMenu::IsActive());
    DirectSound::Destroy();
}

TEST_F(ListMenus, HighlightKeepsTheFirstSavedColour) {
    CListMenu* m = Titled(1);
    CFrameWindow* w = m->column_windows[0];
    w->AddItem(Item("a", 0, 1));
    w->AddItem(Item("b", 0, 2));
    FrameWindowItem* a = m->FindItemById(1);
    a->colour = 0xFF010203u;
    m->HighlightItem(a);
    // A second highlight of the same item must not save again: the item already shows 0xFF00FFFF,
    // and saving that would lose the real colour.
    m->HighlightItem(a);
    EXPECT_EQ(m->saved_colour, 0xFF010203u);
    m->HighlightItem(nullptr);  // forgets without giving the colour back
    EXPECT_EQ(a->colour, 0xFF00FFFFu);
    m->SetItemTextById(2, "bee");
    EXPECT_EQ(w->items[1]->text, "bee");
    EXPECT_EQ(m->FindItemById(99), nullptr);
    // With a single column, the index -1 reaches label 0.
    m->SetLabelText("New", -1);
    EXPECT_EQ(m->label_windows[0]->items[0]->text, "New");
}

TEST_F(ListMenus, HelpBalloonsHoldBlankLinesAndTheSharedOneIsReplaced) {
    CListMenu* m = Titled(1);
    // The arguments are column, line, width and number of lines in grid units: left is 1 * 20 =
    // 20, top 2 * 24 = 48 and right 20 + 10 * 20 = 220.
    ASSERT_TRUE(m->SetHelpLines(1, 2, 10, 1));
    ASSERT_NE(*m->help_balloon, nullptr);
    EXPECT_STREQ((*m->help_balloon)->text, "");
    EXPECT_EQ((*m->help_balloon)->rect.left, 20);
    EXPECT_EQ((*m->help_balloon)->rect.top, 48);
    EXPECT_EQ((*m->help_balloon)->rect.right, 220);
    EXPECT_EQ((*m->help_balloon)->no_tail, 1);
    // More lines than a small buffer would hold.
    ASSERT_TRUE(m->SetHelpLines(0, 0, 5, 20));
    // The slash stays in the text here, unlike in a pop-up, where it separates rows.
    m->SetHelpText("a/b");
    EXPECT_STREQ((*m->help_balloon)->text, "a/b");
    CListMenu::ShowSharedHelp("first", 0, 0, 5, 2);
    CListMenu::ShowSharedHelp("second", 0, 0, 5, 2);
    ASSERT_NE(CListMenu::SharedHelp(), nullptr);
    EXPECT_STREQ(CListMenu::SharedHelp()->text, "second");
    CListMenu::ClearSharedHelp();
    EXPECT_EQ(CListMenu::SharedHelp(), nullptr);
}

TEST_F(ListMenus, ReturnToScriptMakesEveryWindowPassiveUntilResume) {
    CListMenu* m = Titled(1);
    m->SetCurrent(0);
    // Both the columns and the labels become passive, and no window is active any more. Resume
    // must undo both: it clears the flag and activates the current column again.
    CListMenu::ReturnToScript();
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
    EXPECT_TRUE(m->column_windows[0]->flags & CFrameWindow::kPassive);
    EXPECT_TRUE(m->label_windows[0]->flags & CFrameWindow::kPassive);
    CListMenu::Resume();
    EXPECT_FALSE(m->column_windows[0]->flags & CFrameWindow::kPassive);
    EXPECT_EQ(CFrameWindow::GetActive(), m->column_windows[0]);
}

}  // namespace
