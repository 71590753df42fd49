// The grid menu: construction and lifetime, items and column groups, the
// layout with the fixed-metric font (an ASCII character of the height-20
// menu font advances 10 pixels; the line height is trunc(20 x 1.2 + 0.5) =
// 24), cursor movement and scrolling, and the registry's help balloon on the
// fake clock.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/seam_log.h"
#include "shell/shell_state.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"
#include "ui/menu2_registry.h"

using namespace menu2;

namespace {

// Fixture that gives each test a fresh widget registry and checks afterwards that nothing outlived
// the test. Menus made by the helpers belong to the menus vector, so the raw pointers handed to
// the tests stay valid until TearDown. Menus held in a test's own Menu2Ptr are released when the
// test body ends, which is before TearDown runs.
class MenuTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        shell::reset_game_settings();
        menu2::install_input_services({});
        // The emptiness check has to come before the assignment, because a fresh CWidgets would
        // hide a widget left behind by an earlier test. The assignment also resets the balloon
        // ids, and a later test relies on its first request getting id 1.
        ASSERT_TRUE(GetWidgetRegistry().empty());
        GetWidgetRegistry() = CWidgets{};
    }
    void TearDown() override {
        // The menus are released first, since the three checks below expect no registered widget,
        // no advancable and no live instance. A menu kept alive by a stray shared pointer would
        // show up here.
        menus.clear();
        GetWidgetRegistry().DropBalloons();
        EXPECT_TRUE(GetWidgetRegistry().empty());
        EXPECT_TRUE(GetAdvancableRegistry().empty());
        EXPECT_EQ(LiveInstanceCount(), 0);
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        UiTest::TearDown();
    }

    // A menu at (100, 50) of the given size, holding `rows` items "item0"...
    // in its one column; items whose index is in `skipped` cannot take the cursor.
    CMenu2* Menu(float w, float h, int rows, std::vector<int> skipped = {}) {
        Menu2Ptr m = NewMenu2(Float2{100, 50}, Float2{w, h}, nullptr);
        m->GetFont();
        m->SetCurrentGroup(0);
        for (int i = 0; i < rows; ++i) {
            const bool skip = std::find(skipped.begin(), skipped.end(), i) != skipped.end();
            m->CurrentGroupItems().insert(m->ItemsEndForInsert(),
                                          CMenu2Item("item" + std::to_string(i), "", skip ? CMenu2Item::kSkipped : 0));
        }
        // The shared pointer in the vector is what keeps the menu alive. Growing the vector moves
        // only the pointers, so a raw pointer returned earlier stays valid while further menus are
        // added.
        menus.push_back(m);
        return m.get();
    }
    // Frames of the registry's update on the fake clock.
    void Frames(int n) {
        for (int k = 0; k < n; ++k) GetWidgetRegistry().UpdateAll(uitest::kStep);
    }
    static void Append(CMenu2& m, int group, std::initializer_list<const char*> texts) {
        // The insertion goes into the current group, so the group is chosen first and stays
        // current afterwards. The result is not checked: SetCurrentGroup refuses a column that
        // does not exist, and the texts would then land in the group that was current before. Call
        // SetColumnCount first when a test needs more than one column.
        m.SetCurrentGroup(group);
        for (const char* t : texts) m.CurrentGroupItems().insert(m.ItemsEndForInsert(), CMenu2Item(t));
    }

    std::vector<Menu2Ptr> menus;
};

// ---------------------------------------------------------------- construction and lifetime

TEST_F(MenuTest, ANewMenuStartsWithItsDefaults) {
    int selects = 0;
    Menu2Ptr m = NewMenu2([&](CMenu2&, bool, const GridT*, bool) { ++selects; });
    EXPECT_TRUE(IsAutoValue(m->x) && IsAutoValue(m->y));
    EXPECT_TRUE(IsAutoValue(m->size.x) && IsAutoValue(m->size.y));
    EXPECT_TRUE(IsAutoValue(m->item_size.x) && IsAutoValue(m->item_size.y));
    // Every dirty bit is set at the start, so tests that look for particular bits have to clear
    // the field first.
    EXPECT_EQ(m->dirty, 0xFFFFFFFFu);
    EXPECT_EQ(m->wrap[0] + m->wrap[1], 0);
    EXPECT_EQ(m->decide_anywhere, 0);
    EXPECT_EQ(m->cancel_anywhere, 1);
    EXPECT_EQ(m->hovered, (GridT{-1, 0}));
    EXPECT_EQ(m->groups.size(), 1u);
    EXPECT_TRUE(m->default_items.empty());
    EXPECT_EQ(m->current_group, 0);
    EXPECT_EQ(m->cursor, (GridT{0, 0}));
    EXPECT_EQ(m->previous_cursor, (GridT{0, -1}));
    EXPECT_FALSE(m->press);
    EXPECT_EQ(m->snap[0], 0);
    EXPECT_EQ(m->snap[1], 1);
    const uint8_t switches[6] = {m->show_cursor,       m->show_frame,         m->show_scroll_bars,
                                 m->decoration_switch3, m->decoration_switch4, m->show_arrows};
    // Gathering the switches in one vector compares them in a single check, and a failure prints
    // all six values together.
    EXPECT_EQ(std::vector<uint8_t>(switches, switches + 6), (std::vector<uint8_t>{1, 1, 1, 0, 0, 1}));
    EXPECT_EQ(m->clip_items[3].right, 1024);
    EXPECT_EQ(m->clip_header[0].bottom, 576);

    // The select callback, the default drawer and balloon, nothing else.
    ASSERT_TRUE(m->OnSelect);
    m->OnSelect(*m, true, nullptr, false);
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(m->ItemDraw && m->ItemBalloon);
    EXPECT_FALSE(m->OnDestroy || m->OnCursorMoved || m->OnScrolled || m->OnAdvance || m->OnPreDraw);

    // The default appearances: frame, cursor, scroll bars of axis 0 and 1, arrows 0..3.
    ASSERT_TRUE(m->frame_appearance && m->cursor_appearance);
    for (int axis = 0; axis < 2; ++axis) {
        auto* bar = dynamic_cast<CStandardScrollBarAppearance*>(m->scroll_bars[axis].appearance.get());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->axis, axis);
    }
    for (int kind = 0; kind < 4; ++kind) {
        auto* arrow = dynamic_cast<CStandardButtonAppearance*>(m->arrows[kind].appearance.get());
        ASSERT_TRUE(arrow);
        EXPECT_EQ(arrow->kind, kind);
    }
    // Registered as a widget and an advancable; the advance reaches OnAdvance.
    EXPECT_TRUE(GetWidgetRegistry().Contains(m.get()));
    EXPECT_TRUE(GetAdvancableRegistry().Contains(static_cast<CAdvancable*>(m.get())));
    double advanced = 0;
    m->OnAdvance = [&](CMenu2&, double s) { advanced += s; };
    // Each UpdateAll passes its step on to the menu once, so two frames add up to exactly two
    // steps.
    Frames(2);
    EXPECT_DOUBLE_EQ(advanced, 2 * uitest::kStep);

    // The font is made once, at height 20.
    const FontPtr& f = m->GetFont();
    ASSERT_TRUE(f);
    EXPECT_EQ(f.get(), m->GetFont().get());
    EXPECT_EQ(m->LineHeight(), 24);
}

TEST_F(MenuTest, OnDestroyRunsOnceBeforeAnythingIsReleased) {
    Menu2Ptr m = NewMenu2(nullptr);
    int calls = 0;
    bool complete = false;
    m->OnDestroy = [&](CMenu2& self) {
        ++calls;
        // The state is sampled inside the callback because the menu no longer exists once reset
        // returns. Both appearances, the one default group and the registration must still be in
        // place at this moment.
        complete = self.frame_appearance && self.cursor_appearance && self.groups.size() == 1 &&
                   GetWidgetRegistry().Contains(&self);
    };
    m.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(GetWidgetRegistry().empty());
}

TEST_F(MenuTest, AnOwnerMayDropItsMenuInsideACallback) {
    Menu2Ptr m = NewMenu2(nullptr);
    Append(*m, 0, {"a", "b", "c"});
    std::weak_ptr<CMenu2> watch = m;
    bool alive_in_callback = false;
    // The lambda captures the only owning pointer by reference and clears it, so SetCursor has to
    // hold a reference of its own while the callback runs. Without one, self and the lambda's own
    // captures would be destroyed in the middle of the call. After SetCursor returns, m is null
    // and only the weak pointer may be asked.
    m->OnCursorMoved = [&](CMenu2& self, const GridT& c) {
        m.reset();  // the owner lets go
        alive_in_callback = !watch.expired() && c.y == 1 && self.cursor.y == 1;
    };
    EXPECT_TRUE(m->SetCursor(GridT{0, 1}, false));
    EXPECT_TRUE(alive_in_callback);
    EXPECT_TRUE(watch.expired());  // gone as soon as the callback returned
}

TEST_F(MenuTest, AMenuMadeAndDroppedInOneFrameIsNeitherDrawnNorAsked) {
    int draws = 0, inputs = 0;
    // The comma operator counts the call and then yields true. The input counter below works the
    // same way and hands the id back unchanged.
    auto count_draw = [&](const CMenu2&) { return ++draws, true; };
    auto count_input = [&](CMenu2&, Input_ID id, bool, bool) { return ++inputs, id; };
    {
        // The inner scope ends the menu's life before the first update, so the registry must hold
        // nothing that still leads to it when it updates and draws.
        Menu2Ptr dropped = NewMenu2(nullptr);
        dropped->OnPreDraw = count_draw;
        dropped->InputFilter = count_input;
    }
    Frames(1);
    GetWidgetRegistry().DrawFrame();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(inputs, 0);
    // One that lives on is drawn in the frame.
    Menu2Ptr kept = NewMenu2(nullptr);
    kept->OnPreDraw = count_draw;
    GetWidgetRegistry().DrawFrame();
    EXPECT_EQ(draws, 1);
}

TEST_F(MenuTest, SetWrapAsksForARedrawOnlyWhenAFlagChanges) {
    Menu2Ptr m = NewMenu2(nullptr);
    // A new menu has every dirty bit set, which would hide what SetWrap adds. Starting from zero
    // lets the check below demand the exact set of bits.
    m->dirty = 0;
    m->SetWrap(false, false);
    EXPECT_EQ(m->dirty, 0u);
    m->SetWrap(true, false);
    EXPECT_EQ(m->dirty, 0xF30u);
    EXPECT_EQ(m->wrap[0], 1);
    EXPECT_EQ(m->wrap[1], 0);
}

TEST_F(MenuTest, SetCursorAppearanceAndFrameScale) {
    Menu2Ptr m = NewMenu2(Float2{0, 0}, Float2{100, 48}, nullptr);
    const Float2 cell = m->GetCellSize();
    EXPECT_EQ(cell, (Float2{100, 24}));
    auto mine = MakeStandardCursor();
    mine->dirty = 0;
    m->dirty = 0;
    // The menu fits a new cursor appearance to its cell at once, here 100 x 24 (the full width for
    // one column, the line height for the row), and marks the appearance itself as dirty. Both
    // dirty fields were cleared above so that these marks can be seen.
    m->SetCursorAppearance(mine);
    EXPECT_EQ(m->dirty, MENU_DIRTY_CURSOR);
    EXPECT_EQ(mine->width, 100);
    EXPECT_EQ(mine->height, 24);
    EXPECT_EQ(mine->dirty, 1);
    m->dirty = 0;
    m->SetCursorAppearance(mine);  // the same object: nothing
    EXPECT_EQ(m->dirty, 0u);

    // Passing the scale already in use must not mark anything; only the different value 1.5 below
    // does.
    m->SetFrameScale(m->frame_appearance->scale);
    EXPECT_EQ(m->dirty, 0u);
    m->SetFrameScale(1.5f);
    EXPECT_EQ(m->frame_appearance->scale, 1.5f);
    EXPECT_EQ(m->dirty, 0xF31u);
}

// ---------------------------------------------------------------- items

TEST_F(MenuTest, GetItemReadsGroupsAndRowLabelsWithinBounds) {
    Menu2Ptr m = NewMenu2(nullptr);
    Append(*m, 0, {"a", "b"});
    Append(*m, -1, {"label"});
    ASSERT_TRUE(m->GetItem(GridT{0, 1}));
    EXPECT_EQ(m->GetItem(GridT{0, 1})->text, "b");
    ASSERT_TRUE(m->GetItem(GridT{-1, 0}));
    EXPECT_EQ(m->GetItem(GridT{-1, 0})->text, "label");
    // With one group of two items and one label, these cells lie just outside each bound: x below
    // the label column, x past the last group, y below zero, y past the items and y past the
    // labels. Each gives a null item instead of a read beyond the list.
    for (GridT none : {GridT{-2, 0}, GridT{1, 0}, GridT{0, -1}, GridT{0, 2}, GridT{-1, 1}})
        EXPECT_FALSE(m->GetItem(none)) << none.x << "," << none.y;
    m->dirty = 0;
    // This accessor returns an item that may be changed and marks the cursor as dirty, so the next
    // Validate looks again at whether the cursor may stay. Changing flags through it is what lets
    // a newly skipped row push the cursor away.
    EXPECT_TRUE(m->get_item_marked(GridT{0, 0}));
    EXPECT_EQ(m->dirty, MENU_DIRTY_CURSOR);
}

TEST_F(MenuTest, ColumnCountsAndTheCurrentGroup) {
    Menu2Ptr m = NewMenu2(nullptr);
    m->dirty = 0;
    EXPECT_TRUE(m->SetColumnCount(0));  // counts as 1: no change
    EXPECT_EQ(m->ColumnCount(), 1);
    EXPECT_EQ(m->dirty, 0u);
    EXPECT_TRUE(m->SetColumnCount(3));
    EXPECT_EQ(m->ColumnCount(), 3);
    EXPECT_EQ(m->dirty, MENU_DIRTY_LAYOUT);
    EXPECT_TRUE(m->SetCurrentGroup(2));
    EXPECT_FALSE(m->SetCurrentGroup(3));
    EXPECT_FALSE(m->SetCurrentGroup(-2));
    EXPECT_EQ(m->current_group, 2);
    // Shrinking is refused while the current group would fall outside the new count, which keeps
    // current_group a valid index. Once the row labels (-1) are current, the same menu can shrink
    // to one column.
    EXPECT_FALSE(m->SetColumnCount(2));  // group 2 would vanish
    EXPECT_EQ(m->ColumnCount(), 3);
    EXPECT_TRUE(m->SetCurrentGroup(-1));
    EXPECT_TRUE(m->SetColumnCount(1));
    EXPECT_EQ(&m->CurrentGroupItems(), &m->default_items);
}

TEST_F(MenuTest, RowsCountTheLongestListAndShortColumnsHaveEmptyCells) {
    Menu2Ptr m = NewMenu2(nullptr);
    Append(*m, 0, {"a", "b", "c"});
    Append(*m, -1, {"1", "2", "3", "4", "5"});
    // The label list counts too: the rows are the larger of 3 items and 5 labels. Rows 3 and 4
    // therefore exist although column 0 has no item there.
    EXPECT_EQ(m->RowCount(), 5u);
    EXPECT_FALSE(m->GetItem(GridT{0, 3}));
    EXPECT_FALSE(m->GetItem(GridT{0, 4}));
    EXPECT_TRUE(m->CanTakeCursor(GridT{0, 4}));  // an empty cell takes the cursor
    EXPECT_FALSE(m->CanTakeCursor(GridT{0, 5}));
    // The cursor may rest on a cell for which GetItem returns null, so code that reads the item
    // under the cursor has to allow for that.
    EXPECT_TRUE(m->SetCursor(GridT{0, 4}, false));
    EXPECT_EQ(m->Validate(), (GridT{0, 4}));
    EXPECT_FALSE(m->HasColumnTitles());  // only the row labels have text
}

TEST_F(MenuTest, ColumnsAreReplacedWholeOrByTheirHeaderAndClearedAgain) {
    Menu2Ptr m = NewMenu2(nullptr);
    m->SetColumnCount(2);
    Append(*m, 1, {"x", "y"});
    CMenu2Item column("Title");
    column.children.emplace_back("p");
    // With two columns the valid indices are 0 and 1, so index 2 is refused.
    EXPECT_FALSE(m->SetColumn(column, 2));
    m->dirty = 0;
    EXPECT_TRUE(m->SetColumn(column, 0));
    EXPECT_EQ(m->dirty, MENU_DIRTY_LAYOUT);
    EXPECT_EQ(m->groups[0].children.size(), 1u);
    EXPECT_TRUE(m->HasColumnTitles());

    CMenu2Item header("Second", "help", 0x10, 7);
    header.children.emplace_back("ignored");
    // The value 5 differs from the 1 expected below, so the check can tell that the version is
    // overwritten and neither kept nor counted on to 6.
    m->groups[1].text_version = 5;
    EXPECT_TRUE(m->SetColumnHeader(header, 1));
    EXPECT_EQ(m->groups[1].text, "Second");
    EXPECT_EQ(m->groups[1].flags, 0x10u);
    EXPECT_EQ(m->groups[1].owner_value, 7);
    EXPECT_EQ(m->groups[1].text_version, 1);
    ASSERT_EQ(m->groups[1].children.size(), 2u);  // its items stay
    EXPECT_EQ(m->groups[1].children[0].text, "x");

    Append(*m, -1, {"label"});
    m->SetCurrentGroup(1);
    m->dirty = 0;
    // With false only the items of the columns go, while the row labels and the column titles
    // stay. With true, further down, the labels and titles go as well. In both cases the current
    // group is still 1 at the end.
    m->ClearItems(false);
    EXPECT_EQ(m->dirty, 0x7010001u);
    EXPECT_TRUE(m->groups[0].children.empty() && m->groups[1].children.empty());
    EXPECT_EQ(m->default_items.size(), 1u);
    EXPECT_EQ(m->groups[1].text, "Second");
    m->ClearItems(true);
    EXPECT_TRUE(m->default_items.empty());
    EXPECT_EQ(m->groups[1].text, "");
    EXPECT_FALSE(m->HasColumnTitles());
    EXPECT_EQ(m->current_group, 1);  // put back
}

// ---------------------------------------------------------------- layout

TEST_F(MenuTest, AutoSizeMeasuresTheTextsAndCentresTheMenu) {
    Menu2Ptr m = NewMenu2(nullptr);
    Append(*m, 0, {"apple", "kiwi", "banana"});
    // A row limit of 0 shows all rows. The width comes from the longest text: "banana" has 6
    // characters of 10 pixels, which gives 60. Without labels or titles item_size stays zero.
    m->AutoSize(0);
    // W = trunc(60 + 0.9), H = trunc(3 x 24 + 0.9); centred on 1024 x 576.
    EXPECT_EQ(m->size, (Float2{60, 72}));
    EXPECT_EQ(m->item_size, (Float2{0, 0}));
    EXPECT_EQ(m->x, 482);  // trunc(964 / 2 + 0.5)
    EXPECT_EQ(m->y, 252);  // trunc(504 / 2 + 0.5)
    // AutoSize settles the size and position; Validate then derives the cell, view, content and
    // clip values read below. The view's right edge is exclusive at 542, so the inclusive one is
    // 541.
    m->Validate();
    EXPECT_EQ(m->cell, (Float2{60, 24}));
    EXPECT_EQ(m->view, (Float2{60, 72}));
    EXPECT_EQ(m->content, (Float2{60, 72}));
    EXPECT_EQ(m->scroll_enabled[0] + m->scroll_enabled[1], 0);
    EXPECT_EQ(m->GetCellRect(GridT{0, 1}), (FloatRect{482, 276, 542, 300}));
    EXPECT_EQ(m->view_rect, (FloatRect{482, 252, 542, 324}));
    EXPECT_EQ(m->view_right_inclusive, 541);
    EXPECT_EQ(m->clip_items[0].left, 482);
    EXPECT_EQ(m->clip_items[0].bottom, 324);
    EXPECT_EQ(m->PageSize(), (GridT{1, 3}));
}

// The menus live in client pixels: an automatic position centres the menu on
// the virtual screen as the window shows it.
TEST_F(MenuTest, AutoSizeCentresOnTheViewOfALargerOrLetterboxedWindow) {
    struct Case {
        int width, height;
        float x, y;
    } cases[] = {
        {1280, 720, 610, 324},   // view (0, 0)-(1280, 720): trunc(1220 / 2 + 0.5), trunc(648 / 2 + 0.5)
        {1024, 768, 482, 348},   // view (0, 96)-(1024, 672): 96 + trunc(504 / 2 + 0.5)
        {1280, 576, 610, 252},   // view (128, 0)-(1152, 576) at scale 1: 128 + trunc(964 / 2 + 0.5)
    };
    for (const Case& c : cases) {
        shell::ShellState& s = shell::shell_state();
        s.view_scale = shell::compute_view_scale(c.width, c.height);
        s.view_rect = shell::compute_view_rect(c.width, c.height);
        Menu2Ptr m = NewMenu2(nullptr);
        Append(*m, 0, {"apple", "kiwi", "banana"});
        // The text is not scaled with the window: the menu measures 60 x 72 in all three cases and
        // only its position follows the view. For 1280 x 720 that is (1280 - 60) / 2 = 610 across
        // and (720 - 72) / 2 = 324 down.
        m->AutoSize(0);
        EXPECT_EQ(m->x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(m->y, c.y) << c.width << "x" << c.height;
    }
}

TEST_F(MenuTest, AutoSizeWithLabelsAndTitles) {
    Menu2Ptr m = NewMenu2(nullptr);
    m->SetColumnCount(2);
    CMenu2Item title("Name");
    EXPECT_TRUE(m->SetColumnHeader(title, 0));
    Append(*m, 0, {"abcdefgh"});
    Append(*m, 1, {"xy"});
    Append(*m, -1, {"Lbl", "Label"});
    m->AutoSize(0);
    // L = widest label (50), Hh = one line; W = trunc(80 + 50 + 0.9); H = trunc(24 + 2 x 24 + 0.9).
    EXPECT_EQ(m->item_size, (Float2{50, 24}));
    EXPECT_EQ(m->size, (Float2{130, 72}));
    // Validate takes the label column of 50 and the title line of 24 off the 130 x 72 menu. The 80
    // x 48 that remain are the view, which two columns share at 40 pixels each and two rows at 24.
    m->Validate();
    EXPECT_EQ(m->view, (Float2{80, 48}));
    EXPECT_EQ(m->cell, (Float2{40, 24}));
    EXPECT_EQ(m->label_cell, (Float2{40, 24}));
    EXPECT_EQ(m->label_column, (Float2{50, 24}));
    // The first item cell lies right of the labels and under the titles.
    const FloatRect r = m->GetCellRect(GridT{1, 0});
    EXPECT_EQ(r.left, m->x + 50 + 40);
    EXPECT_EQ(r.top, m->y + 24);
    EXPECT_EQ(m->clip_labels[0].right, win::LONG(m->x + 50));
    EXPECT_EQ(m->clip_header[0].bottom, win::LONG(m->y + 24));
}

TEST_F(MenuTest, AutoSizeRowLimits) {
    // The sign of the row limit chooses the rule. A negative limit fixes the height, so -5 gives 5
    // x 24 = 120 even for two items. A positive one is an upper bound: 4 gives 96 for ten items
    // but only 48 for two. Zero takes all rows, 10 x 24 = 240.
    struct Case {
        int rows, items;
        float height;
        bool scrolls;
    } cases[] = {{-5, 2, 120, false}, {4, 10, 96, true}, {4, 2, 48, false}, {0, 10, 240, false}};
    for (const Case& c : cases) {
        Menu2Ptr m = NewMenu2(nullptr);
        m->SetCurrentGroup(0);
        for (int i = 0; i < c.items; ++i) m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("ab"));
        m->AutoSize(c.rows);
        EXPECT_EQ(m->size.y, c.height) << c.rows;
        m->Validate();
        // Index 0 of scroll_enabled stands for vertical scrolling here and index 1 for horizontal,
        // as the layout test below shows. This is the reverse of wrap and snap, where index 0 is
        // horizontal.
        EXPECT_EQ(m->scroll_enabled[0] != 0, c.scrolls) << c.rows;
        // The content is never smaller than the view: two items need 48 pixels, but the fixed
        // height of 120 makes the content 120 as well, so nothing scrolls.
        EXPECT_EQ(m->content.y, std::max(c.height, 24.0f * float(c.items))) << c.rows;
    }
}

TEST_F(MenuTest, AutoSizePlacesOnlyTheAutomaticCoordinate) {
    Menu2Ptr m = NewMenu2(Float2{kAutoValue, 7}, Float2{kAutoValue, kAutoValue}, nullptr);
    Append(*m, 0, {"abcd"});
    m->dirty = 0;
    // Only x and the two sizes are automatic here, so the given y of 7 has to survive the call.
    m->AutoSize(0);
    EXPECT_EQ(m->size, (Float2{40, 24}));
    EXPECT_EQ(m->x, 492);  // trunc(984 / 2 + 0.5)
    EXPECT_EQ(m->y, 7);
    EXPECT_EQ(m->dirty, MENU_DIRTY_LAYOUT | MENU_DIRTY_FRAME | MENU_DIRTY_POSITION);
    // Nothing is automatic any more: a second call changes nothing.
    m->dirty = 0;
    m->AutoSize(0);
    EXPECT_EQ(m->dirty, 0u);
}

TEST_F(MenuTest, LayoutSplitsTheWidthAndKeepsCellsAtLeastOnePixel) {
    // One label column and two columns without a fixed cell width: three equal cells.
    Menu2Ptr m = NewMenu2(Float2{10, 20}, Float2{300, 96}, nullptr);
    m->SetColumnCount(2);
    Append(*m, 0, {"a"});
    Append(*m, -1, {"label"});
    m->Validate();
    EXPECT_EQ(m->cell.x, 100);
    EXPECT_EQ(m->label_column.x, 100);
    EXPECT_EQ(m->view, (Float2{200, 96}));
    // A view larger than the content: content = view, no scrolling.
    EXPECT_EQ(m->content, (Float2{200, 96}));
    EXPECT_EQ(m->scroll_enabled[0] + m->scroll_enabled[1], 0);
    // A fixed cell width wins; the label column takes L when it is set.
    m->item_size = Float2{60, 0};
    m->fixed_cell = Float2{150, 30};
    // The two fields were written directly, without a setter, so the layout bit has to be set by
    // hand or Validate would keep the earlier cells. The labels now take 60, which leaves a view
    // of 300 - 60 = 240. Two cells of 150 need 300, so the menu scrolls sideways.
    m->dirty |= MENU_DIRTY_LAYOUT;
    m->Validate();
    EXPECT_EQ(m->cell, (Float2{150, 30}));
    EXPECT_EQ(m->view.x, 240);
    EXPECT_EQ(m->content.x, 300);
    EXPECT_EQ(m->scroll_enabled[1], 1);

    Menu2Ptr tiny = NewMenu2(Float2{0, 0}, Float2{2, 10}, nullptr);
    tiny->SetColumnCount(3);
    // Two pixels shared by three columns would give less than one pixel each; the lower limit of 1
    // applies instead.
    EXPECT_EQ(tiny->GetCellSize().x, 1.0f);
}

// ---------------------------------------------------------------- cursor movement

struct MoveCase {
    const char* what;
    int rows;
    std::vector<int> skipped;
    bool wrap_vertical;
    int from;
    void (CMenu2::*mover)(int, bool, bool);
    int n;
    int expected;
};

TEST_F(MenuTest, TheRowMovers) {
    using M = CMenu2;
    // A mover first finds its target and then steps off skipped rows, going on in the direction of
    // travel and turning back if nothing is left there. From row 1 down by 4 with rows 4 and 5
    // skipped, the target 5 falls back to 3. A wrap applies the same rule on the far side: from
    // row 4 down by 1 it reaches row 0, which is skipped, and ends on 1.
    const MoveCase cases[] = {
        {"down by one", 5, {}, false, 1, &M::MoveDownClamp, 1, 2},
        {"down past the end clamps", 5, {}, false, 3, &M::MoveDownClamp, 4, 4},
        {"down onto a disabled row takes the next", 6, {2}, false, 1, &M::MoveDownClamp, 1, 3},
        {"down: rest disabled, back toward the start", 6, {4, 5}, false, 1, &M::MoveDownClamp, 4, 3},
        {"down: nothing after cur.y", 4, {2, 3}, false, 1, &M::MoveDownClamp, 1, 1},
        {"negative n goes up", 5, {}, false, 3, &M::MoveDownClamp, -2, 1},
        {"zero does nothing", 5, {}, false, 3, &M::MoveDownClamp, 0, 3},
        {"up past the start clamps", 5, {}, false, 2, &M::MoveUpClamp, 7, 0},
        {"up onto disabled rows", 6, {0, 1}, false, 4, &M::MoveUpClamp, 4, 2},
        {"down wrap at the end", 5, {0}, true, 4, &M::MoveDownWrap, 1, 1},
        {"down wrap without the flag clamps", 5, {}, false, 4, &M::MoveDownWrap, 1, 4},
        {"up wrap at the start", 5, {4}, true, 0, &M::MoveUpWrap, 1, 3},
        {"up wrap inside", 5, {}, true, 3, &M::MoveUpWrap, 1, 2},
    };
    for (const MoveCase& c : cases) {
        CMenu2* m = Menu(100, 24 * 10, c.rows, c.skipped);
        m->SetWrap(false, c.wrap_vertical);
        // The start row is written directly, which avoids the callbacks and scrolling of
        // SetCursor. The view holds ten rows and no case has more than six, so scrolling plays no
        // part.
        m->cursor = GridT{0, c.from};
        (m->*c.mover)(c.n, false, false);
        EXPECT_EQ(m->Validate(), (GridT{0, c.expected})) << c.what;
    }
}

TEST_F(MenuTest, TheColumnMoversAndTheDispatchers) {
    auto grid = [&](bool wrap_h, bool wrap_v) {
        Menu2Ptr m = NewMenu2(Float2{0, 0}, Float2{300, 72}, nullptr);
        m->SetColumnCount(3);
        for (int g = 0; g < 3; ++g) Append(*m, g, {"a", "b", "c"});
        m->SetWrap(wrap_h, wrap_v);
        menus.push_back(m);
        return m.get();
    };
    CMenu2* m = grid(true, false);
    m->cursor = GridT{2, 1};
    // The clamping movers ignore the wrap flag: horizontal wrap is on, yet the cursor stays in the
    // last column. Only the wrapping variant below goes round to column 0.
    m->MoveRightClamp(1, false, false);
    EXPECT_EQ(m->Validate(), (GridT{2, 1}));
    m->MoveRightWrap(1, false, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 1}));
    m->MoveLeftWrap(1, false, false);
    EXPECT_EQ(m->Validate(), (GridT{2, 1}));
    m->MoveLeftClamp(5, false, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 1}));

    // The horizontal flag alone wraps a horizontal move (the save and load
    // pages), and never a vertical one.
    m->cursor = GridT{2, 1};
    // The dispatchers take their direction from the sign of n. They wrap only if the third
    // argument allows it and the menu's flag for that axis is set; both conditions are tried
    // separately below.
    m->MoveColumns(1, false, true, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 1}));
    m->cursor = GridT{0, 2};
    m->MoveRows(1, false, true, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 2}));

    // The vertical flag alone wraps rows only.
    CMenu2* v = grid(false, true);
    v->cursor = GridT{2, 2};
    v->MoveColumns(1, false, true, false);
    EXPECT_EQ(v->Validate(), (GridT{2, 2}));
    v->MoveRows(1, false, true, false);
    EXPECT_EQ(v->Validate(), (GridT{2, 0}));
    v->MoveRows(-1, false, false, false);  // wrap not allowed: clamps
    EXPECT_EQ(v->Validate(), (GridT{2, 0}));
    // A skipped column is passed over sideways.
    v->get_item_marked(GridT{1, 0})->flags = CMenu2Item::kSkipped;
    v->MoveColumns(-1, false, false, false);
    EXPECT_EQ(v->Validate(), (GridT{0, 0}));
}

TEST_F(MenuTest, PagingKeepsTheCursorsPlaceOnTheScreen) {
    CMenu2* m = Menu(100, 120, 20);  // 5 rows in view
    std::vector<std::pair<Float2, Float2>> scrolled;
    m->OnScrolled = [&](CMenu2&, Float2 t, Float2 s) { scrolled.push_back({t, s}); };
    m->cursor = GridT{0, 2};
    EXPECT_EQ(m->PageSize(), (GridT{1, 5}));
    const float before = m->GetCellRect(m->Validate()).top;
    // The second argument makes the view travel with the cursor. Five rows are 5 x 24 = 120
    // pixels, so both scroll values become 120 and row 7 appears where row 2 was, at y = 50 + 48 =
    // 98.
    m->MoveRows(5, true, false, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 7}));
    EXPECT_EQ(m->target_scroll, (Float2{0, 120}));
    EXPECT_EQ(m->shown_scroll, (Float2{0, 120}));
    EXPECT_EQ(m->GetCellRect(m->cursor).top, before);
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(scrolled.back().second, (Float2{0, 120}));
    EXPECT_EQ(m->first_row, 5);
    EXPECT_EQ(m->cursor_param.y, before);

    // Near the end: the cursor lands on the last row and the view moves by
    // the same two rows.
    m->cursor = GridT{0, 17};
    // An offset of 312 puts row 13 at the top, so the view shows rows 13 to 17 and the cursor is
    // on its last row. The fields are set directly, hence the geometry bit on the next line.
    m->target_scroll = m->shown_scroll = Float2{0, 312};
    m->dirty |= MENU_DIRTY_GEOMETRY;
    m->MoveRows(5, true, false, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 19}));
    EXPECT_EQ(m->target_scroll.y, 360);  // 312 + 48 = content 480 - view 120
    // Home: back to the top.
    m->MoveRows(-int(m->RowCount()), true, false, false);
    EXPECT_EQ(m->Validate(), (GridT{0, 0}));
    EXPECT_EQ(m->target_scroll.y, 0);
}

TEST_F(MenuTest, SetCursorClampsAndSkips) {
    CMenu2* m = Menu(100, 240, 5, {0, 1, 2, 3, 4});
    m->cursor = GridT{0, 0};
    m->dirty &= ~MENU_DIRTY_CURSOR;
    // Every item of the column is skipped: nothing changes.
    EXPECT_FALSE(m->SetCursor(GridT{0, 3}, false));
    EXPECT_EQ(m->cursor, (GridT{0, 0}));

    CMenu2* n = Menu(100, 240, 5, {3, 4});
    std::vector<GridT> moves;
    n->OnCursorMoved = [&](CMenu2&, const GridT& c) { moves.push_back(c); };
    EXPECT_TRUE(n->SetCursor(GridT{5, 9}, false));  // clamped to (0, 4), skipped back to 2
    EXPECT_EQ(n->cursor, (GridT{0, 2}));
    EXPECT_EQ(n->previous_cursor, (GridT{0, 0}));
    EXPECT_EQ(moves, (std::vector<GridT>{GridT{0, 2}}));
    EXPECT_FALSE(n->SetCursor(GridT{0, 2}, false));
    // A row that became skipped moves the cursor at the next validation.
    n->get_item_marked(GridT{0, 2})->flags = CMenu2Item::kSkipped;
    // Row 2 has just become skipped, and so are 3 and 4 after it, so Validate turns back and
    // settles on row 1.
    EXPECT_EQ(n->Validate(), (GridT{0, 1}));
}

TEST_F(MenuTest, ScrollingClampsSnapsAndReports) {
    CMenu2* m = Menu(100, 120, 20);
    std::vector<std::pair<Float2, Float2>> scrolled;
    m->OnScrolled = [&](CMenu2&, Float2 t, Float2 s) { scrolled.push_back({t, s}); };
    m->Validate();
    // Cleared after the first validation, so the 1 expected below can only come from UpdateScroll.
    GetWidgetRegistry().resend_pointer = 0;

    // The target keeps the requested 30 while the shown offset falls on a row edge, here 24 for
    // the second row. The horizontal 50 becomes 0 because the content is no wider than the view.
    EXPECT_TRUE(m->UpdateScroll(Float2{50, 30}));  // no horizontal scrolling; rows snap
    EXPECT_EQ(m->target_scroll, (Float2{0, 30}));
    EXPECT_EQ(m->shown_scroll, (Float2{0, 24}));
    EXPECT_EQ(GetWidgetRegistry().resend_pointer, 1);
    // Within the same snapped row: still reported.
    EXPECT_TRUE(m->UpdateScroll(Float2{0, 35}));
    EXPECT_EQ(m->shown_scroll, (Float2{0, 24}));
    ASSERT_EQ(scrolled.size(), 2u);
    EXPECT_EQ(scrolled[1].first, (Float2{0, 35}));
    EXPECT_EQ(scrolled[1].second, (Float2{0, 24}));
    // The same target: nothing.
    EXPECT_FALSE(m->UpdateScroll(Float2{0, 35}));
    EXPECT_EQ(scrolled.size(), 2u);
    // Clamped into 0 .. content - view.
    EXPECT_TRUE(m->UpdateScroll(Float2{0, 1000}));
    EXPECT_EQ(m->target_scroll.y, 360);
    EXPECT_TRUE(m->UpdateScroll(Float2{0, -5}));
    EXPECT_EQ(m->target_scroll.y, 0);
    // Without snapping the shown offset rounds half away from zero.
    m->snap[1] = 0;
    m->UpdateScroll(Float2{0, 30.5f});
    EXPECT_EQ(m->shown_scroll.y, 31);

    // Moving the cursor below the view scrolls it into view.
    m->snap[1] = 1;
    m->UpdateScroll(Float2{0, 0});
    // Row 7 ends at 8 x 24 = 192, and a view of 120 must start at 192 - 120 = 72 to show it whole.
    // That makes row 3 the first one, and the cell's top lies at 50 + 168 - 72 = 146.
    m->SetCursor(GridT{0, 7}, true);
    EXPECT_EQ(m->target_scroll.y, 72);  // rows 3..7 shown
    bool visible = false;
    FloatRect clipped;
    m->GetVisibleCellRect(GridT{0, 7}, &clipped, &visible);
    EXPECT_TRUE(visible);
    EXPECT_EQ(m->first_row, 3);
    EXPECT_EQ(clipped, (FloatRect{100, 146, 200, 170}));
    m->GetVisibleCellRect(GridT{0, 0}, &clipped, &visible);
    EXPECT_FALSE(visible);
}

TEST_F(MenuTest, TheCursorRefreshRestartsThePulse) {
    CMenu2* m = Menu(100, 120, 5, {});
    m->get_item_marked(GridT{0, 1})->flags = CMenu2Item::kHidesCursor;
    // The pulse depends on both fields. An inactive menu has a steady cursor in colour 2, an
    // active and focused one pulses in colour 0, and an active one without focus is steady in
    // colour 1.
    m->active = 0;
    m->focused = 0;
    m->Validate();
    CStandardCursorAppearance* c = m->cursor_appearance.get();
    EXPECT_EQ(c->steady, 1);  // not active
    EXPECT_EQ(c->color_index, 2);
    EXPECT_EQ(c->vertex_colors[0], c->colors[2]);
    EXPECT_EQ(m->cursor_shown, 1);
    EXPECT_EQ(m->cursor_param.x, 100);
    EXPECT_EQ(m->cursor_param.y, 50);

    m->active = 1;
    m->focused = 1;
    // A value other than zero is put in so that the restart can be seen: moving the cursor has to
    // bring elapsed back to 0.
    c->elapsed = 3;
    m->MoveDownClamp(1, false, false);
    m->Validate();
    EXPECT_EQ(c->elapsed, 0);
    EXPECT_EQ(c->steady, 0);
    EXPECT_EQ(c->color_index, 0);
    EXPECT_EQ(c->vertex_colors[3], c->colors[0]);
    EXPECT_EQ(m->cursor_shown, 0);  // the item hides the cursor
    EXPECT_EQ(m->cursor_param.y, 74);

    m->focused = 0;
    c->elapsed = 2;
    // The cursor leaves row 1, whose item hides it, for row 2, which has no such flag, so it is
    // shown again.
    m->MoveDownClamp(1, false, false);
    m->Validate();
    EXPECT_EQ(c->elapsed, 0);
    EXPECT_EQ(c->color_index, 1);
    EXPECT_EQ(c->steady, 1);
    EXPECT_EQ(m->cursor_shown, 1);
}

// ---------------------------------------------------------------- balloons

// A factory that counts its calls and makes a small plain balloon.
struct CountingFactory {
    int* calls;
    BalloonPtr operator()(long x, long y) const {
        ++*calls;
        return BalloonPtr(CBalloon::Create(int(x), int(y), 40, 20, nullptr, nullptr, 0));
    }
};

TEST_F(MenuTest, ABalloonAppearsAfterItsDelayAndIsDrawnByTheRegistry) {
    shell::game_settings().BalloonTime = 500;
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    int calls = 0;
    // The anchor is rounded to whole pixels, 100.4 to 100 and 200.6 to 201. The id is 1 because
    // SetUp installed a fresh registry.
    const uint32_t id = r.RequestBalloon(CountingFactory{&calls}, 100.4f, 200.6f);
    EXPECT_EQ(id, 1u);
    // A frame lasts 1/64 s, which binary floating point holds exactly, so 32 frames reach 0.5 s
    // without rounding error. The factory must not run during the wait, only when the delay is
    // over.
    Frames(31);  // 31/64 s
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r.balloon);
    Frames(1);  // exactly 0.5 s
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(r.balloon);
    EXPECT_EQ(r.balloon_owner, id);
    EXPECT_FALSE(r.balloon_request);
    EXPECT_EQ(r.balloon->anchor_x, 100);
    EXPECT_EQ(r.balloon->anchor_y, 201);
    EXPECT_TRUE(r.balloon->flags & CBalloon::kOwnerDraws);
    // The global balloon pass leaves it to the registry.
    CBalloon* shown = r.balloon.get();
    // The balloon carries kOwnerDraws, so the general pass has to skip it; otherwise it would be
    // drawn twice in a frame.
    DrawBalloons();
    EXPECT_FALSE(shown->flags & CBalloon::kDrawn);
    r.DrawFrame();
    EXPECT_TRUE(shown->flags & CBalloon::kDrawn);
    Frames(5);
    EXPECT_TRUE(r.balloon);  // stays while nothing changes
}

// The balloon sees the registry's depth and alpha states while it draws;
// every value comes back afterwards.
TEST_F(MenuTest, TheRegistryBalloonDrawsWithoutDepthAndWithAlphaTest) {
    shell::game_settings().BalloonTime = 0;
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    // The recording lambda captures nothing, and a static vector can be used in it without a
    // capture. Being static it outlives the test, so it is cleared before use in case the test
    // runs again.
    static std::vector<DWORD> seen;
    seen.clear();
    r.RequestBalloon(
        [](long x, long y) {
            auto record = [](CBalloon*, int event, intptr_t, void*) {
                if (event != 1) return 0;
                IDirect3DDevice9* d = D3DApplication::Get()->device;
                for (D3DRENDERSTATETYPE s : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_ALPHATESTENABLE,
                                             D3DRS_ALPHAFUNC, D3DRS_ALPHAREF}) {
                    DWORD v = 0;
                    d->GetRenderState(s, &v);
                    seen.push_back(v);
                }
                return 0;
            };
            return BalloonPtr(CBalloon::Create(int(x), int(y), 40, 20, record, nullptr, 0));
        },
        50, 50);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    IDirect3DDevice9* d = device();
    // Both values differ from what the registry sets for its balloon (depth off, reference 0).
    // They are set after the balloon exists and just before drawing, so finding them again
    // afterwards proves that they were restored.
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 77);
    r.DrawBalloon();
    EXPECT_EQ(seen, (std::vector<DWORD>{FALSE, FALSE, D3DCMP_LESSEQUAL, TRUE, D3DCMP_GREATER, 0}));
    DWORD z = 0, ref = 0;
    d->GetRenderState(D3DRS_ZENABLE, &z);
    d->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(z, DWORD(TRUE));
    EXPECT_EQ(ref, 77u);
}

TEST_F(MenuTest, AnyChangeOfTheWidgetsDropsTheBalloon) {
    shell::game_settings().BalloonTime = 0;
    Menu2Ptr a = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    int calls = 0;
    r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    Menu2Ptr b = NewMenu2(nullptr);  // a new menu
    // Adding or removing a widget drops the balloon only at the next update, so a frame has to
    // pass before the check. Raising a menu to a new layer, at the end of the test, drops it
    // during the call.
    Frames(1);
    EXPECT_FALSE(r.balloon);
    EXPECT_EQ(r.balloon_owner, 0u);

    r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    b.reset();  // a removed menu
    Frames(1);
    EXPECT_FALSE(r.balloon);

    r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    a->RaiseToNewLayer();  // a layer change drops at once
    EXPECT_FALSE(r.balloon);
}

TEST_F(MenuTest, CloseBalloonClosesOnlyWhatTheIdOwns) {
    shell::game_settings().BalloonTime = 0;
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    int calls = 0;
    const uint32_t first = r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    Frames(1);
    // A new request takes the shown balloon away at once, without waiting for a frame, and its own
    // balloon appears at the next update. From then on the first id owns nothing.
    const uint32_t second = r.RequestBalloon(CountingFactory{&calls}, 20, 20);  // replaces the first
    EXPECT_NE(first, second);
    EXPECT_FALSE(r.balloon);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    r.CloseBalloon(first);  // already replaced: the other stays
    EXPECT_TRUE(r.balloon);
    EXPECT_EQ(r.balloon_owner, second);
    r.CloseBalloon(second);
    EXPECT_FALSE(r.balloon);

    // A pending request goes by its own id, and only that.
    const uint32_t third = r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    r.CloseBalloon(third + 7);
    EXPECT_TRUE(r.balloon_request);
    r.CloseBalloon(third);
    EXPECT_FALSE(r.balloon_request);
    // Id 0 closes whatever there is.
    r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    r.CloseBalloon(0);
    EXPECT_FALSE(r.balloon_request);
}

TEST_F(MenuTest, CloseItemBalloonClosesTheHoldersBalloonAndForgetsItsId) {
    shell::game_settings().BalloonTime = 0;
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    int calls = 0;
    uint32_t id = r.RequestBalloon(CountingFactory{&calls}, 10, 10);
    Frames(1);
    ASSERT_TRUE(r.balloon);
    uint32_t none = 0;
    // A zero id needs this guard because CloseBalloon treats 0 as whatever there is. Without it, a
    // holder with no balloon of its own would close somebody else's. The id is passed by reference
    // and zeroed after closing, so a second call does nothing.
    close_item_balloon(none);  // no balloon of its own: the shown one stays
    EXPECT_TRUE(r.balloon);
    EXPECT_EQ(none, 0u);
    close_item_balloon(id);
    EXPECT_FALSE(r.balloon);
    EXPECT_EQ(id, 0u);
}

TEST_F(MenuTest, BalloonsOffAndIdsThatSkipZero) {
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    int calls = 0;
    // With balloons switched off both forms of the request return 0, the id for no balloon, and
    // leave nothing pending.
    shell::game_settings().BalloonEnable = 0;
    EXPECT_EQ(r.RequestBalloon(CountingFactory{&calls}, 10, 10), 0u);
    EXPECT_EQ(r.RequestBalloon("help", 10, 10, 1), 0u);
    EXPECT_FALSE(r.balloon_request);

    shell::game_settings().BalloonEnable = 1;
    EXPECT_EQ(r.RequestBalloon(BalloonFactory{}, 10, 10), 0u);
    shell::game_settings().BalloonTime = -100;  // no delay
    EXPECT_EQ(r.RequestBalloon("", 10, 10, 0), 0u);
    // The next value after the largest one would be 0, which means no balloon, so the counter goes
    // on to 1.
    r.balloon_counter = 0xFFFFFFFFu;
    EXPECT_EQ(r.RequestBalloon(CountingFactory{&calls}, 10, 10), 1u);
    EXPECT_EQ(r.balloon_request->remaining, 0.0);
    // Switched off while pending: nothing is made, the request goes.
    shell::game_settings().BalloonEnable = 0;
    Frames(1);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r.balloon_request);
    EXPECT_FALSE(r.balloon);
}

TEST_F(MenuTest, TextBalloonsCarryTheirTail) {
    shell::game_settings().BalloonTime = 0;
    Menu2Ptr m = NewMenu2(nullptr);
    CWidgets& r = GetWidgetRegistry();
    struct Case {
        int style;
        unsigned tail;
    } cases[] = {{0, 0}, {1, CBalloon::kTailTop}, {2, CBalloon::kTailBottom}};
    for (const Case& c : cases) {
        // Each round replaces the balloon of the round before, so the three styles need no closing
        // in between. Style 0 has no tail, 1 has it at the top and 2 at the bottom.
        ASSERT_NE(r.RequestBalloon("Help text", 300, 200, c.style), 0u);
        Frames(1);
        ASSERT_TRUE(r.balloon) << c.style;
        EXPECT_STREQ(r.balloon->text, "Help text");
        EXPECT_EQ(r.balloon->flags & (CBalloon::kTailTop | CBalloon::kTailBottom), c.tail) << c.style;
        EXPECT_TRUE(r.balloon->flags & CBalloon::kOwnerDraws);
    }
    // The menu's destruction closes the balloon it opened for its hover.
    m->hover_balloon = r.balloon_owner;
    m.reset();
    EXPECT_FALSE(r.balloon);
}

}  // namespace
