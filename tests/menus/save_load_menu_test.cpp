// The save and load screens and the system menu on the fake device with a
// save layer in memory: the page a screen opens on, labels and which slots
// may be chosen, page navigation, the copy, move and delete machine, the
// Delete key, dragging onto a slot or the bin with Shift and Ctrl, the
// save/load switch, and the system menu's items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring.h"
#include "contracts/menus.h"
#include "menus/messagebox.h"
#include "menus/save_load_commands.h"
#include "menus/save_load_menu.h"
#include "menus/system_menu.h"
#include "platform/win32/text.h"
#include "scenario/button_bar.h"
#include "scenario/scenario_state.h"
#include "shell/cursor.h"
#include "tests/menus/fake_save_layer.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;
using menu2::GridT;
using menustest::FakeSaveLayer;

std::string Sjis(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

class SaveLoadScreens : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetSaveLayer(&fake);
    }
    void TearDown() override {
        CloseAllTopLevelMenus(1);
        SetSaveLayer(nullptr);
        UiTest::TearDown();
    }
    std::shared_ptr<save_load_menu_t> Open(int kind, bool closable = true) {
        return OpenSaveLoadScreen(kind, closable, false, -1, 0);
    }
    std::shared_ptr<messagebox_t> TopBox() {
        return toplevel_menu_stack().empty() ? nullptr
                                             : std::dynamic_pointer_cast<messagebox_t>(toplevel_menu_stack().back());
    }
    // The text lines of the newest message box.
    std::vector<std::string> BoxLines() {
        std::vector<std::string> out;
        if (auto box = TopBox())
            for (const auto& item : box->menu()->CurrentGroupItems())
                if (item.owner_value == 0) out.push_back(item.text);
        return out;
    }
    std::shared_ptr<save_load_menu_t> Screen() {
        for (auto it = toplevel_menu_stack().rbegin(); it != toplevel_menu_stack().rend(); ++it)
            if (auto s = std::dynamic_pointer_cast<save_load_menu_t>(*it)) return s;
        return nullptr;
    }
    // The pointer position (client = window pixels at scale 1) in a grid cell.
    static int CellX(int column) { return 204 + 360 * column + 100; }
    static int CellY(int row) { return 92 + 88 * row + 40; }
    // The toolkit's record of a press on a grid item.
    static void Press(menu2::CMenu2& grid, GridT cell) {
        grid.press = std::make_unique<menu2::SPressInfo>();
        grid.press->on_item = 1;
        grid.press->item_cell = cell;
        grid.press->hit_cell = cell;
    }
    // Presses on the cell, moves 20 pixels and so starts a drag of its slot.
    static void StartDrag(save_load_menu_t& s, GridT cell) {
        Press(*s.current_grid(), cell);
        s.DragStep(true, CellX(cell.x), CellY(cell.y), false, false);
        s.DragStep(true, CellX(cell.x) + 20, CellY(cell.y), false, false);
    }
    FakeSaveLayer fake;
};

// ---------------------------------------------------------------- opening, labels, selectability

TEST_F(SaveLoadScreens, TheScreenOpensOnTheNewestSlotsPageAndLabelsQuickAndNewSlots) {
    fake.Use(0, "quick", 900);
    fake.Use(3, "three", 200);
    fake.Use(57, "newest", 500);
    fake.Use(104, "auto", 100);
    auto s = Open(0);
    EXPECT_EQ(s->current_page(), 5);
    EXPECT_EQ(s->tabs()->GetItem(GridT{5, 0})->text, Sjis("６"));
    EXPECT_EQ(s->tabs()->GetItem(GridT{10, 0})->text, "Auto");
    ASSERT_NE(s->record(57), nullptr);
    EXPECT_EQ(s->record(57)->kind, kSlotNew);
    EXPECT_EQ(s->record(57)->label, "New");  // no "new" image
    EXPECT_EQ(s->record(57)->number, "058");
    EXPECT_EQ(s->record(57)->title, "newest");
    s->ShowPage(0);
    EXPECT_EQ(s->record(0)->kind, kSlotQuick);
    EXPECT_EQ(s->record(0)->label, "Quick");
    EXPECT_EQ(s->record(3)->kind, kSlotNormal);
    EXPECT_EQ(s->record(3)->label, "");
    s->ShowPage(10);
    EXPECT_EQ(s->record(104)->kind, kSlotNew);
    // The grid is filled column by column.
    EXPECT_EQ(s->current_grid()->GetItem(GridT{1, 0})->owner_value, 105);
}

TEST_F(SaveLoadScreens, WithoutAUsedSlotTheScreenOpensOnTheFirstPage) {
    EXPECT_EQ(Open(1)->current_page(), 0);
}

TEST_F(SaveLoadScreens, AnUnusedSlotCannotBeLoadedButCanBeSavedInto) {
    fake.Use(1, "one", 10);
    auto load = Open(0);
    EXPECT_EQ(load->record(2)->title, Sjis("データ無し"));
    EXPECT_FALSE(load->record(2)->selectable);
    EXPECT_TRUE(load->record(1)->selectable);
    EXPECT_TRUE(load->current_grid()->GetItem(GridT{0, 2})->flags & menu2::CMenu2Item::kRefusesDecide);
    EXPECT_EQ(load->current_grid()->GetItem(GridT{0, 2})->colors[0], 0xFF808080u);
    load->Close(0);
    auto save = Open(1);
    EXPECT_TRUE(save->record(2)->selectable);
    EXPECT_EQ(save->page_count(), 10);
    EXPECT_EQ(load->page_count(), 11);
}

TEST_F(SaveLoadScreens, PageKeysShowTheirPageAndMinusReachesTheAutoPageOnlyWhenLoading) {
    for (int kind : {1, 0}) {
        auto s = Open(kind);
        s->OnFrame();  // every key starts as held: nothing happens before a release
        in->keys[7] = 0x80;  // "6"
        s->OnFrame();
        EXPECT_EQ(s->current_page(), 5);
        in->keys[7] = 0;
        in->keys[12] = 0x80;  // minus
        s->OnFrame();
        EXPECT_EQ(s->current_page(), kind == 1 ? 5 : 10) << kind;
        in->keys[12] = 0;
        s->Close(0);
    }
}

// ---------------------------------------------------------------- navigation

TEST_F(SaveLoadScreens, SidewaysAtTheGridsEdgeTurnsThePageWrappingExceptOnARepeat) {
    auto s = Open(1);
    menu2::CMenu2* g = s->current_grid();
    g->SetCursor(GridT{0, 2}, true);
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_LEFT, true, false), -1);  // a repeat stops at the first page
    EXPECT_EQ(s->current_page(), 0);
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_LEFT, false, false), -1);
    EXPECT_EQ(s->current_page(), 9);
    EXPECT_EQ(s->current_grid()->Validate(), (GridT{1, 2}));
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_RIGHT, false, false), -1);
    EXPECT_EQ(s->current_page(), 0);
    EXPECT_EQ(s->current_grid()->Validate(), (GridT{0, 2}));
    // Inside the grid the toolkit moves the cursor itself.
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_RIGHT, false, false), 0);
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_DOWN, false, false), 0);
}

TEST_F(SaveLoadScreens, UpAndDownCrossBetweenTheGridAndTheTabRow) {
    auto s = Open(1);
    s->current_grid()->SetCursor(GridT{1, 0}, true);
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_UP, true, false), -1);  // not on a repeat
    EXPECT_EQ(s->focused_menu(), s->current_grid());
    EXPECT_EQ(s->FilterGrid(menu2::INPUT_UP, false, false), -1);
    EXPECT_EQ(s->focused_menu(), s->tabs());
    EXPECT_EQ(s->FilterTabs(menu2::INPUT_UP, false, false), -1);  // onto the bottom row, same column
    EXPECT_EQ(s->focused_menu(), s->current_grid());
    EXPECT_EQ(s->current_grid()->Validate(), (GridT{1, 4}));
    EXPECT_EQ(s->FilterTabs(menu2::INPUT_LEFT, false, false), -1);  // the tab row turns pages too
    EXPECT_EQ(s->current_page(), 9);
}

TEST_F(SaveLoadScreens, PageInputsWrapButTheWheelAndTheEndsDoNot) {
    auto s = Open(0);
    menu2::CMenu2& tabs = *s->tabs();
    s->FilterCommon(tabs, menu2::INPUT_END, false, false);
    EXPECT_EQ(s->current_page(), 10);  // the Auto page is the load screen's last
    s->FilterCommon(tabs, menu2::INPUT_WHEEL_DOWN, false, false);
    EXPECT_EQ(s->current_page(), 10);
    s->FilterCommon(tabs, menu2::INPUT_PAGE_DOWN, true, false);
    EXPECT_EQ(s->current_page(), 10);
    s->FilterCommon(tabs, menu2::INPUT_PAGE_DOWN, false, false);
    EXPECT_EQ(s->current_page(), 0);
    s->FilterCommon(tabs, menu2::INPUT_WHEEL_UP, false, false);
    EXPECT_EQ(s->current_page(), 0);
    s->FilterCommon(tabs, menu2::INPUT_PAGE_LEFT, false, false);
    EXPECT_EQ(s->current_page(), 10);
    s->FilterCommon(tabs, menu2::INPUT_HOME, false, false);
    EXPECT_EQ(s->current_page(), 0);
    EXPECT_EQ(s->focused_menu(), s->current_grid());
    // The focus-switch inputs.
    s->FilterCommon(*s->current_grid(), menu2::INPUT_NEXT_MENU, false, false);
    EXPECT_EQ(s->focused_menu(), s->operation_menu());
    s->FilterCommon(*s->operation_menu(), menu2::INPUT_PREV_MENU, false, false);
    EXPECT_EQ(s->focused_menu(), s->switch_menu());
    s->FilterCommon(*s->switch_menu(), menu2::INPUT_NEXT_MENU, false, false);
    EXPECT_EQ(s->focused_menu(), s->operation_menu());
}

// ---------------------------------------------------------------- the copy, move and delete machine

TEST_F(SaveLoadScreens, CopyingOntoAnEmptySlotIsAtOnceAndOntoAUsedOneAsksWithBothTitles) {
    fake.Use(2, "two", 100);
    fake.Use(5, "five", 200);
    auto s = Open(0);
    s->ChooseOperation(1);
    EXPECT_EQ(s->mode(), kModeCopySource);
    EXPECT_EQ(s->caption(), "コピーするデータを選んでください");
    EXPECT_EQ(s->operation_menu()->GetItem(GridT{0, 0})->colors[0], kHighlightText);
    s->StepSlotOperation(2, -1);
    EXPECT_EQ(s->mode(), kModeCopyDestination);
    EXPECT_EQ(s->source(), 2);
    s->StepSlotOperation(7, -1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"copy 7 2"});
    EXPECT_EQ(s->mode(), kModeCopySource);  // waits for the next source
    EXPECT_TRUE(s->record(7)->used);        // the records were read again

    s->StepSlotOperation(2, -1);
    s->StepSlotOperation(5, -1);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{Sjis("003『two』を"), Sjis("006『five』に"),
                                                    Sjis("上書きコピーします。よろしいですか？")}));
    EXPECT_EQ(s->pending_target(), 5);
    TopBox()->Finish(7);  // refused: the destination mode stays
    EXPECT_EQ(s->mode(), kModeCopyDestination);
    EXPECT_EQ(s->pending_target(), -1);
    EXPECT_EQ(fake.calls.size(), 1u);

    fake.operations_succeed = false;
    s->StepSlotOperation(5, -1);
    TopBox()->Finish(6);  // failed: the same source waits for another destination
    EXPECT_EQ(fake.calls.back(), "copy 5 2");
    EXPECT_EQ(s->mode(), kModeCopyDestination);
    EXPECT_EQ(s->source(), 2);

    fake.operations_succeed = true;
    s->StepSlotOperation(2, -1);  // onto the source: back to normal
    EXPECT_EQ(s->mode(), kModeNormal);
    EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(SaveLoadScreens, MovingNeverAsksAndExchangesTheTwoSlots) {
    fake.Use(2, "two", 100);
    fake.Use(5, "five", 200);
    auto s = Open(0);
    s->ChooseOperation(2);
    EXPECT_FALSE(s->record(3)->selectable);  // an unused slot is no move source
    EXPECT_TRUE(s->record(2)->selectable);
    s->StepSlotOperation(2, -1);
    EXPECT_EQ(s->mode(), kModeMoveDestination);
    s->StepSlotOperation(5, -1);
    EXPECT_TRUE(BoxLines().empty());
    EXPECT_EQ(fake.calls, std::vector<std::string>{"swap 5 2"});
    EXPECT_EQ(s->mode(), kModeMoveSource);
    EXPECT_EQ(s->record(2)->title, "five");
    // Choosing the running operation's item again leaves it.
    s->ChooseOperation(2);
    EXPECT_EQ(s->mode(), kModeNormal);
}

TEST_F(SaveLoadScreens, DeletingAsksAndStaysInDeleteModeAndCancelStepsBack) {
    fake.Use(5, "five", 200);
    auto s = Open(0);
    s->ChooseOperation(3);
    s->StepSlotOperation(6, -1);  // unused: nothing to delete
    EXPECT_TRUE(BoxLines().empty());
    s->StepSlotOperation(5, -1);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{Sjis("006『five』を"), Sjis("削除します。よろしいですか？")}));
    TopBox()->Finish(6);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"delete 5"});
    EXPECT_EQ(s->mode(), kModeDelete);
    EXPECT_FALSE(s->record(5)->used);
    s->Cancel();
    EXPECT_EQ(s->mode(), kModeNormal);

    s->ChooseOperation(1);
    fake.Use(1, "one", 1);
    s->StepSlotOperation(1, -1);
    s->Cancel();  // copy destination -> copy source, the source forgotten
    EXPECT_EQ(s->mode(), kModeCopySource);
    EXPECT_EQ(s->source(), -1);
    s->Cancel();
    EXPECT_EQ(s->mode(), kModeNormal);
    s->Cancel();  // normal mode: the screen closes
    EXPECT_EQ(Screen(), nullptr);
}

TEST_F(SaveLoadScreens, TheDeleteKeyAsksForTheSlotUnderTheCursorAndReturnsToTheModeBefore) {
    fake.Use(2, "two", 100);
    auto s = Open(0);
    s->current_grid()->SetCursor(GridT{0, 3}, true);  // slot 3, unused
    s->DeleteUnderCursor();
    EXPECT_TRUE(BoxLines().empty());
    s->ChooseOperation(2);
    s->current_grid()->SetCursor(GridT{0, 2}, true);
    s->OnFrame();
    in->keys[211] = 0x80;
    s->OnFrame();
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{Sjis("003『two』を"), Sjis("削除します。よろしいですか？")}));
    EXPECT_EQ(s->caption(), "");
    in->keys[211] = 0;
    TopBox()->Finish(6);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"delete 2"});
    EXPECT_EQ(s->mode(), kModeMoveSource);
}

// ---------------------------------------------------------------- dragging

TEST_F(SaveLoadScreens, DraggingMovesAndCtrlTurnsTheMoveIntoACopy) {
    fake.Use(2, "two", 100);
    auto s = Open(0);
    StartDrag(*s, GridT{0, 2});
    ASSERT_EQ(s->dragged_slot(), 2);
    EXPECT_EQ(s->mode(), kModeMoveDestination);
    EXPECT_FALSE(s->operation_menu()->enabled);
    s->DragStep(true, CellX(1), CellY(0), false, true);  // Ctrl: a copy
    EXPECT_EQ(s->mode(), kModeCopyDestination);
    s->DragStep(false, CellX(1), CellY(0), false, true);  // dropped on slot 5, unused
    EXPECT_EQ(fake.calls, std::vector<std::string>{"copy 5 2"});
    EXPECT_EQ(s->mode(), kModeNormal);  // back to the mode before the drag
    EXPECT_EQ(s->dragged_slot(), -1);
    EXPECT_TRUE(s->operation_menu()->enabled);

    StartDrag(*s, GridT{0, 2});
    s->DragStep(true, CellX(1), CellY(1), false, false);
    s->DragStep(false, CellX(1), CellY(1), false, false);  // slot 6: a move
    EXPECT_EQ(fake.calls.back(), "swap 6 2");
}

TEST_F(SaveLoadScreens, ShiftTurnsACopyDragBackIntoAMoveAndASmallMoveStartsNothing) {
    fake.Use(2, "two", 100);
    auto s = Open(0);
    s->ChooseOperation(1);  // a drag from copy mode copies
    Press(*s->current_grid(), GridT{0, 2});
    s->DragStep(true, CellX(0), CellY(2), false, false);
    s->DragStep(true, CellX(0) + 10, CellY(2) + 10, false, false);  // 14 pixels: not yet
    EXPECT_EQ(s->dragged_slot(), -1);
    s->DragStep(true, CellX(0) + 12, CellY(2) + 12, false, false);  // 17 pixels
    ASSERT_EQ(s->dragged_slot(), 2);
    EXPECT_EQ(s->mode(), kModeCopyDestination);
    s->DragStep(true, CellX(0), CellY(3), true, false);
    EXPECT_EQ(s->mode(), kModeMoveDestination);
    s->DragStep(false, 10, 10, true, false);  // dropped on nothing: back to copy mode
    EXPECT_EQ(s->mode(), kModeCopySource);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SaveLoadScreens, DroppingANormalSlotOnTheBinAsksToDeleteItAndAnAutoSlotIsRefused) {
    PutSolid("bmp\\bin.png", 64, 64, 0xFFFFFFFFu);
    fake.Use(2, "two", 100);
    fake.Use(101, "auto", 100);
    auto s = Open(0);
    ASSERT_EQ(s->bin_rect()[0], 972);
    ASSERT_EQ(s->bin_rect()[1], 500);
    StartDrag(*s, GridT{0, 2});
    s->DragStep(true, 1000, 530, false, false);
    EXPECT_EQ(shell::get_cursor_shape(), 2);
    s->DragStep(true, 900, 530, false, false);
    EXPECT_EQ(shell::get_cursor_shape(), 1);
    s->DragStep(true, 972, 500, false, false);
    s->DragStep(false, 972, 500, false, false);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{Sjis("003『two』を"), Sjis("削除します。よろしいですか？")}));
    TopBox()->Finish(6);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"delete 2"});
    EXPECT_EQ(s->mode(), kModeNormal);

    s->ShowPage(10);
    StartDrag(*s, GridT{0, 1});  // slot 101
    ASSERT_EQ(s->dragged_slot(), 101);
    EXPECT_EQ(s->mode(), kModeCopyDestination);  // an automatic slot can only be copied
    s->DragStep(true, 1000, 530, false, false);
    EXPECT_NE(shell::get_cursor_shape(), 2);
    s->DragStep(false, 1000, 530, false, false);
    EXPECT_TRUE(BoxLines().empty());
    EXPECT_EQ(s->mode(), kModeNormal);
}

// ---------------------------------------------------------------- saving, loading and switching

TEST_F(SaveLoadScreens, AScriptScreenClosesItselfAfterASaveAndBlocksOtherScreens) {
    ASSERT_TRUE(OpenSaveMenu(true, false));
    EXPECT_FALSE(OpenLoadMenu(false));
    Screen()->OnSlotChosen(4);  // unused: saved without a question
    EXPECT_EQ(fake.calls, std::vector<std::string>{"save 40404"});
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(BoxLines(), std::vector<std::string>{Sjis("ゲームデータを保存しました。")});
}

TEST_F(SaveLoadScreens, AClosableScreenClosesEveryClosableMenuAfterASave) {
    ASSERT_TRUE(OpenSystemMenu());
    system_menu_t& sys = *FindTopLevelMenu<system_menu_t>();
    const GridT save_item{0, 0};
    sys.OnInput(*sys.menu(), true, &save_item);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(Screen()->closable());
    Screen()->OnSlotChosen(4);
    EXPECT_EQ(FindTopLevelMenu<system_menu_t>(), nullptr);
    EXPECT_EQ(Screen(), nullptr);
}

TEST_F(SaveLoadScreens, ALoadThatFailsAfterClosingTheScreenLeavesTheDestroyedScreenAlone) {
    fake.Use(3, "three", 100);
    fake.load_result = 1;
    // A load resets the game, which closes every top-level menu, before it fails.
    fake.on_load = [] { CloseAllTopLevelMenus(1); };
    auto s = Open(0);
    s->OnSlotChosen(3);
    EXPECT_EQ(s->chosen_load_slot(), 3);
    s.reset();  // the stack holds the only reference now
    TopBox()->Finish(6);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"load 40203"});
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(BoxLines(), std::vector<std::string>{Sjis("ゲームデータのロードに失敗しました。")});
}

TEST_F(SaveLoadScreens, ARefusedLoadClearsTheChosenSlot) {
    fake.Use(3, "three", 100);
    auto s = Open(0);
    s->OnSlotChosen(3);
    TopBox()->Finish(7);
    EXPECT_EQ(s->chosen_load_slot(), -1);
    EXPECT_EQ(Screen(), s);
}

TEST_F(SaveLoadScreens, ASlotTitleIsNeverReadPastItsSixtyFourBytes) {
    fake.Use(4, std::string(64, 'A').c_str(), 100);
    std::memset(fake.slots[4].header.script, 'B', sizeof fake.slots[4].header.script);
    auto s = Open(0);
    EXPECT_EQ(s->record(4)->title, std::string(64, 'A'));
    s->ChooseOperation(3);
    s->StepSlotOperation(4, -1);
    EXPECT_EQ(BoxLines().at(0), "005" + Sjis("『") + std::string(64, 'A') + Sjis("』を"));
}

TEST_F(SaveLoadScreens, SwitchingFromTheAutoPageOpensTheSaveScreenOnTheLastNormalPage) {
    auto load = Open(0);
    load->ShowPage(3);
    load->ShowPage(10);
    load->current_grid()->SetCursor(GridT{1, 3}, true);
    ASSERT_TRUE(load->SwitchSaveLoadMenu(1, true));
    auto save = Screen();
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->is_save());
    EXPECT_EQ(save->current_page(), 3);
    EXPECT_EQ(save->current_grid()->Validate(), (GridT{1, 3}));
    EXPECT_EQ(toplevel_menu_stack().size(), 1u);
    ASSERT_TRUE(save->SwitchSaveLoadMenu(0, true));
    EXPECT_FALSE(Screen()->is_save());
    EXPECT_EQ(Screen()->current_page(), 3);
}

TEST_F(SaveLoadScreens, SwitchingToAForbiddenScreenShowsANotice) {
    scenario::scenario_state().saveEnabled = false;
    auto load = Open(0);
    EXPECT_FALSE(load->switchable());  // saving is not allowed: no switch, the title label
    EXPECT_FALSE(load->SwitchSaveLoadMenu(1, true));
    EXPECT_EQ(BoxLines(), std::vector<std::string>{Sjis("セーブ禁止です。")});
    EXPECT_EQ(Screen(), load);
}

TEST_F(SaveLoadScreens, TheSwitchsOwnItemLeavesAnOperationAndATabConfirmShowsItsPage) {
    auto s = Open(1);
    menu2::CMenu2& sw = *s->switch_menu();
    ASSERT_EQ(sw.GetItem(GridT{0, 0})->owner_value, 1);  // "セーブ", this screen
    EXPECT_EQ(sw.GetItem(GridT{0, 0})->colors[0], kHighlightText);
    s->ChooseOperation(3);
    const GridT own{0, 0};
    sw.OnSelect(sw, true, &own, false);
    EXPECT_EQ(s->mode(), kModeNormal);
    EXPECT_EQ(Screen(), s);
    // A confirmed tab shows its page and keeps the grid cursor's place.
    s->current_grid()->SetCursor(GridT{1, 4}, true);
    const GridT tab{7, 0}, beyond{10, 0};
    s->OnInput(*s->tabs(), true, &tab);
    EXPECT_EQ(s->current_page(), 7);
    EXPECT_EQ(s->current_grid()->Validate(), (GridT{1, 4}));
    EXPECT_EQ(s->focused_menu(), s->tabs());
    s->OnInput(*s->tabs(), true, &beyond);  // the save screen shows ten tabs
    EXPECT_EQ(s->current_page(), 7);
    // The other screen's item switches.
    const GridT other{0, 1};
    sw.OnSelect(sw, true, &other, false);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_FALSE(Screen()->is_save());
    EXPECT_EQ(Screen()->current_page(), 7);
}

// ---------------------------------------------------------------- the system menu

TEST_F(SaveLoadScreens, TheSystemMenuGreysWhatIsNotAllowedAndRefusesIt) {
    scenario::scenario_state().systemFlags[2] = false;
    scenario::scenario_state().loadEnabled = false;
    ASSERT_TRUE(ToggleSystemMenu());
    auto sys = FindTopLevelMenu<system_menu_t>();
    const auto& items = sys->menu()->CurrentGroupItems();
    ASSERT_EQ(items.size(), 6u);
    const std::vector<std::string> texts = {Sjis("セーブ"),    Sjis("ロード"),       Sjis("フルスクリーンにする"),
                                            Sjis("環境設定"), Sjis("タイトルに戻る"), Sjis("ゲーム終了")};
    const int ids[6] = {1, 0, 3, 4, 0, 6};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].text, texts[i]) << i;
        EXPECT_EQ(items[i].owner_value, ids[i]) << i;
        EXPECT_EQ(items[i].colors[0], ids[i] ? 0xFFFFFFFFu : 0xFF808080u) << i;
    }
    const GridT load_item{0, 1};
    sys->OnInput(*sys->menu(), true, &load_item);
    EXPECT_FALSE(IsSaveLoadMenuOpen());
    EXPECT_FALSE(OpenSystemMenu());  // one at a time
    // F6 closes it with every closable menu.
    EXPECT_TRUE(ToggleSystemMenu());
    EXPECT_TRUE(toplevel_menu_stack().empty());
}

TEST_F(SaveLoadScreens, TheSystemMenuCannotOpenWhileQuittingAndNotBesideAnotherClosableMenu) {
    shell::shell_state().quitting = 1;
    EXPECT_FALSE(CanOpenSystemMenu());
    EXPECT_FALSE(ToggleSystemMenu());
    shell::shell_state().quitting = 0;
    ASSERT_TRUE(OpenSystemMenu());
    EXPECT_TRUE(CanOpenSystemMenu());
    auto screen = Open(1);
    EXPECT_FALSE(CanOpenSystemMenu());
    // A system menu opened above a screen offers neither saving nor loading.
    CloseAllTopLevelMenus(1);
    Open(1, false);
    ASSERT_TRUE(OpenSystemMenu());
    EXPECT_EQ(FindTopLevelMenu<system_menu_t>()->menu()->CurrentGroupItems()[0].owner_value, 0);
}

TEST_F(SaveLoadScreens, TheScreenModeItemFollowsTheModeAfterTheSwitch) {
    ASSERT_TRUE(OpenSystemMenu());
    auto sys = FindTopLevelMenu<system_menu_t>();
    shell::shell_state().windowed = 0;
    EXPECT_TRUE(sys->WndProc(nullptr, WM_SCREEN_MODE_CHANGED, 0, 0));
    EXPECT_EQ(sys->menu()->CurrentGroupItems()[2].text, Sjis("ウィンドウ表示にする"));
    shell::shell_state().windowed = 1;
}

// The commands the system menu posts to the main window, oldest first.
std::vector<std::pair<UINT, WPARAM>> PostedCommands() {
    std::vector<std::pair<UINT, WPARAM>> out;
    MSG msg{};
    while (PeekMessageA(&msg, shell::shell_state().main_window, 0, 0, PM_REMOVE))
        if (msg.message == WM_COMMAND || msg.message == WM_CLOSE) out.emplace_back(msg.message, msg.wParam);
    return out;
}

TEST_F(SaveLoadScreens, TheSystemMenusItemsPostTheWindowsCommands) {
    PostedCommands();
    ASSERT_TRUE(OpenSystemMenu());
    auto sys = FindTopLevelMenu<system_menu_t>();
    const GridT mode{0, 2}, settings{0, 3}, title{0, 4}, quit{0, 5}, beyond{0, 6};
    sys->OnInput(*sys->menu(), true, &mode);
    EXPECT_EQ(PostedCommands(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 41004}}));
    EXPECT_NE(FindTopLevelMenu<system_menu_t>(), nullptr);  // stays open
    sys->OnInput(*sys->menu(), true, &beyond);               // outside the items: nothing
    sys->OnInput(*sys->menu(), true, &title);
    sys->OnInput(*sys->menu(), true, &quit);
    EXPECT_EQ(PostedCommands(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 41002}, {WM_CLOSE, 0}}));
    sys->OnInput(*sys->menu(), true, &settings);  // closes the menu before the dialog opens
    EXPECT_EQ(FindTopLevelMenu<system_menu_t>(), nullptr);
    EXPECT_EQ(PostedCommands(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 41012}}));

    // The settings command from the window menu closes every menu, closable or not, and comes again.
    Open(1, false);
    ASSERT_TRUE(OpenSystemMenu());
    EXPECT_FALSE(FindTopLevelMenu<system_menu_t>()->WndProc(nullptr, WM_COMMAND, 41012, 0));
    EXPECT_TRUE(toplevel_menu_stack().empty());
    EXPECT_EQ(PostedCommands(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 41012}}));
}

// ---------------------------------------------------------------- through the program's wiring

TEST_F(SaveLoadScreens, TheProgramsWiringOpensTheSystemMenuAndTheScreens) {
    app::wire_services();
    // F6 and the pad buttons: the window command toggles the system menu.
    EXPECT_TRUE(contracts::menus().ToggleSystemMenu());
    EXPECT_NE(FindTopLevelMenu<system_menu_t>(), nullptr);
    EXPECT_TRUE(contracts::menus().IsSystemMenuActive());
    // The command bar's load button opens a closable load screen above it.
    scenario::button_bar_peers().OpenLoadScreen();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_FALSE(Screen()->is_save());
    EXPECT_TRUE(Screen()->closable());
    EXPECT_TRUE(contracts::menus().IsSaveLoadScreenOpen());
    EXPECT_FALSE(contracts::menus().CanOpenSystemMenu());
    EXPECT_TRUE(contracts::menus().ToggleSystemMenu());  // closes both
    EXPECT_FALSE(contracts::menus().IsSaveLoadScreenOpen());
    // The script's _SaveMenu: a screen only a save or a reset closes, and no other beside it.
    EXPECT_TRUE(contracts::menus().OpenSaveScreen(true, false));
    EXPECT_FALSE(Screen()->closable());
    EXPECT_FALSE(contracts::menus().OpenLoadScreen(false));
    EXPECT_FALSE(CloseTopLevelMenus(0));
    contracts::menus().ResetTopLevelMenus();
    EXPECT_FALSE(contracts::menus().IsSaveLoadScreenOpen());
    app::unwire_services();
}

}  // namespace
