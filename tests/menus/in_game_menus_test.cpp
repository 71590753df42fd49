// The in-game list menus on the fake device: the label table, the quest
// board's rows, the command menu and the quest board driven by scripted
// keys (decide, cancel, the confirmation), the choice in "Result" and
// "Code", the title caption, the debugging row's setting and the mini
// indicators' life.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/field.h"
#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "foundation/system/settings.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/text.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

// DirectInput key codes, the form in which Frame takes the keys held down.
constexpr BYTE kReturn = 28, kEscape = 1, kUp = 200, kDown = 208;

// The menus hold their text as code page 932 bytes while the literals here are UTF-8, so expected
// Japanese text must be converted before it is compared.
std::string MenuSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

class VariableScenario : public contracts::ScenarioStandIn {
public:
    // Indexing the map creates a missing name with value 0, so a variable that was not set reads
    // as 0.
    int32_t GetScriptVariable(const char* name) override { return vars[name]; }
    void SetScriptVariable(const char* name, int32_t value) override { vars[name] = value; }
    std::map<std::string, int32_t> vars;
};

class CountingIndicators : public ronsel::mini_indicators_t {
public:
    void draw() override { ++draws; }
    int draws = 0;
};

// Hands out counting indicators and notes where they were asked for. Only a weak pointer is kept,
// so the fake does not prolong their life and last.expired() tells when the menu has let go of
// them.
class IndicatorBattle : public contracts::BattleStandIn {
public:
    std::shared_ptr<ronsel::mini_indicators_t> MakeMiniIndicators(int32_t x, int32_t y) override {
        made.push_back({x, y});
        auto p = std::make_shared<CountingIndicators>();
        last = p;
        return p;
    }
    std::vector<std::pair<int32_t, int32_t>> made;
    std::weak_ptr<CountingIndicators> last;
};

class NamedDungeon : public contracts::FieldStandIn {
public:
    std::string DungeonFullName() override { return "Old Mine B2"; }
};

// Tests open a menu through the script functions or directly, press keys with Press, and then look
// at three things: the row texts, values and colours, which window is active, and what was written
// to "Result" and "Code" in scenario_. Menus, quests and the installed contracts are shared by the
// whole program, so TearDown puts them back for the next test.
class InGameMenus : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        contracts::install_scenario(&scenario_);
        // 77 is a value these tests do not expect from a menu, so a 0 found later was written by
        // the menu and is not just an unset variable.
        scenario_.vars["Result"] = 77;
        scenario_.vars["Code"] = 77;
    }
    void TearDown() override {
        // Menus are closed first, while the scenario and battle they may use are still installed.
        CListMenu::CloseAll();
        contracts::install_scenario(nullptr);
        contracts::install_battle(nullptr);
        contracts::menus_seam::SetDisguiseActive(false);
        game_data_store().quests.clear();
        UiTest::TearDown();
    }
    // A key pressed for one frame, then released for one.
    void Press(BYTE key) {
        // The empty frame releases the key, so pressing the same key again counts as a new press;
        // two calls with kDown move the cursor two rows.
        Frame({key});
        Frame();
    }
    static std::vector<std::string> Texts(const CFrameWindow* w) {
        std::vector<std::string> out;
        for (const FrameWindowItem* i : w->items) out.push_back(i->text);
        return out;
    }
    static std::vector<int32_t> Values(const CFrameWindow* w) {
        std::vector<int32_t> out;
        for (const FrameWindowItem* i : w->items) out.push_back(i->id);
        return out;
    }
    static void AddQuest(int32_t id, int32_t level, const char* name) {
        SQuestData q{};
        q.id = id, q.level = level;
        std::string n = MenuSj(name);
        // At most one byte less than the field is copied. The record was zeroed, so the name keeps
        // its terminator.
        std::memcpy(q.name, n.data(), std::min(n.size(), sizeof q.name - 1));
        game_data_store().quests.push_back(q);
    }
    VariableScenario scenario_;
};

TEST_F(InGameMenus, LabelTableAnswersTheLastEntryForUnknownIds) {
    struct Case {
        int32_t id;
        const char* label;
    };
    // 80, 200 and -3 check the ids around the labelled ones: too large and negative alike must
    // give empty text and not read outside the table.
    const Case cases[] = {{0, ""},      {1, "フロア名"}, {11, "無攻"}, {22, "闇防"},  {46, "ステータス"},
                          {54, "脱出"}, {79, "交換"},   {80, ""},    {200, ""},     {-3, ""}};
    for (const Case& c : cases) EXPECT_EQ(LabelOf(c.id), MenuSj(c.label)) << c.id;
    EXPECT_EQ(HelpOf(51), MenuSj("セーブ\n　セーブメニューを開きます。"));
    EXPECT_EQ(HelpOf(67), MenuSj("買う\n　アイテムを購入します。"));
    // Id 1 has a label but no help text.
    EXPECT_EQ(HelpOf(1), "");
    EXPECT_EQ(HelpOf(200), "");
}

TEST_F(InGameMenus, QuestBoardRowsWithSeparatorsAndTheLevelOffset) {
    AddQuest(5, 3, "森の異変");
    // A 0 between quests becomes a separator row, but the 0 at the end gives none, so four entries
    // make three rows and the quit row follows. The level offset 2 is added to the quest's own
    // level: 3 + 2 = 5.
    game_menu_offers().quests = {5, 0, 7, 0};
    CListMenu* board = OpenQuestBoard(nullptr, 2);
    ASSERT_NE(board, nullptr);
    CFrameWindow* w = board->column_windows[0];
    // Quest 7 is not in the table: it shows as an empty record.
    EXPECT_EQ(Texts(w), (std::vector<std::string>{MenuSj("Lv 5 『森の異変』"), "----------------------------------",
                                                  MenuSj("Lv 2 『』"), MenuSj("-やめる-")}));
    // A row's value is the quest id, 0 for the separator and -1 for the quit row.
    EXPECT_EQ(Values(w), (std::vector<int32_t>{5, 0, 7, -1}));
    EXPECT_EQ(board->label_windows[0]->items[0]->text, MenuSj("　　　　　クエスト一覧"));
    // The cursor's quest is described in the large balloon.
    ASSERT_TRUE(board->help_balloon && *board->help_balloon);
    SQuestData q = *game_data_store().FindQuest(5);
    EXPECT_STREQ((*board->help_balloon)->text, QuestDescription(q, 2).c_str());
}

TEST_F(InGameMenus, AnEmptyQuestListShowsItsGreyRow) {
    // Separators alone do not count as quests, so the list is treated as empty. The grey row has
    // the value -2, which sets it apart from the quit row's -1.
    game_menu_offers().quests = {0, 0};
    CListMenu* board = OpenQuestBoard(nullptr, 0);
    ASSERT_NE(board, nullptr);
    CFrameWindow* w = board->column_windows[0];
    EXPECT_EQ(Texts(w), (std::vector<std::string>{MenuSj("クエストがありません"), MenuSj("-やめる-")}));
    EXPECT_EQ(Values(w), (std::vector<int32_t>{-2, -1}));
    EXPECT_EQ(w->items[0]->flags, kRowBlank);
    EXPECT_EQ(w->items[0]->colour, kGreyColour);
}

TEST_F(InGameMenus, AcceptingAQuestLeavesNoMenuAndTheIdInResult) {
    AddQuest(5, 3, "森の異変");
    game_menu_offers().quests = {5, 0, 7, 0};
    ASSERT_TRUE(script_binding::ScriptGmQuest("", 2));
    // Opening the board already clears the 77 to 0, the answer for leaving without a quest.
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_EQ(FindMenu("Title"), nullptr);  // no title asked for
    CListMenu* board = FindMenu("Quest");
    ASSERT_NE(board, nullptr);
    Frame();
    Press(kReturn);  // quest 5: the confirmation, the cursor on "いいえ"
    CListMenu* confirm = board->child;
    ASSERT_NE(confirm, nullptr);
    CFrameWindow* cw = confirm->column_windows[0];
    EXPECT_EQ(Texts(cw), (std::vector<std::string>{MenuSj("はい"), MenuSj("いいえ")}));
    // The cursor starts on the second row, so pressing return twice by mistake does not accept a
    // quest. That is why kUp comes before the second return.
    EXPECT_EQ(cw->cursor, 1);
    EXPECT_EQ(CFrameWindow::GetActive(), cw);
    EXPECT_EQ(board->column_windows[0]->items[0]->colour, 0xFF00FFFFu);  // the row is marked
    Press(kUp);
    Press(kReturn);
    // Accepting writes the quest id and closes the confirmation and the board together.
    EXPECT_EQ(scenario_.vars["Result"], 5);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(InGameMenus, NoAndCancelGoBackToTheBoardAndCancelLeavesIt) {
    game_menu_offers().quests = {9};
    ASSERT_TRUE(script_binding::ScriptGmQuest("Guild", 0));
    CListMenu* title = FindMenu("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->column_windows[0]->items[0]->text, "Guild");
    CListMenu* board = FindMenu("Quest");
    ASSERT_NE(board, nullptr);
    CFrameWindow* bw = board->column_windows[0];
    Frame();
    Press(kReturn);
    ASSERT_NE(board->child, nullptr);
    // The cursor starts on this row, so no arrow key is needed.
    Press(kReturn);  // "いいえ"
    EXPECT_EQ(board->child, nullptr);
    // Going back takes away the mark that the decision put on the row.
    EXPECT_EQ(bw->items[0]->colour, kDefaultColour);
    EXPECT_EQ(CFrameWindow::GetActive(), bw);
    Press(kReturn);
    ASSERT_NE(board->child, nullptr);
    Press(kEscape);  // cancel on the confirmation: the same as "いいえ"
    EXPECT_EQ(board->child, nullptr);
    EXPECT_TRUE(CListMenu::IsLive(board));
    Press(kEscape);  // cancel on the board
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(InGameMenus, LeavingTheBoardByItsLastRow) {
    game_menu_offers().quests = {};
    ASSERT_TRUE(script_binding::ScriptGmQuest("", 0));
    Frame();
    Press(kDown);  // the grey row is skipped: the cursor stays on "-やめる-"
    // Opening the board has already set the variable to 0. Another value is put in so that the 0
    // below must come from the quit row.
    scenario_.vars["Result"] = 3;
    Press(kReturn);
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(InGameMenus, CommandMenuReturnsItsChoiceAndHidesUntilReturn) {
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_EQ(scenario_.vars["Code"], 0);
    EXPECT_EQ(FindMenu("Title"), nullptr);  // outside a dungeon: no title
    CListMenu* command = FindMenu("Command");
    ASSERT_NE(command, nullptr);
    CFrameWindow* w = command->column_windows[0];
    EXPECT_EQ(Texts(w), (std::vector<std::string>{MenuSj("ステータス"), MenuSj("セーブ"), MenuSj("ロード"), MenuSj("システム")}));
    EXPECT_EQ(Values(w), (std::vector<int32_t>{46, 51, 52, 53}));
    ASSERT_TRUE(command->help_balloon && *command->help_balloon);
    EXPECT_STREQ((*command->help_balloon)->text, HelpOf(46).c_str());
    Frame();
    Press(kDown);
    Press(kDown);
    // Two presses lead from row 0 to row 2, and the balloon's text follows the cursor from id 46
    // to id 52.
    EXPECT_STREQ((*command->help_balloon)->text, HelpOf(52).c_str());
    Press(kReturn);
    // Saving and loading share the result 10, and "Code" tells them apart: 1 for loading, 0 for
    // saving.
    EXPECT_EQ(scenario_.vars["Result"], 10);
    EXPECT_EQ(scenario_.vars["Code"], 1);
    // Hidden, not gone, until MENU_Return.
    EXPECT_TRUE(CListMenu::IsLive(command));
    // While hidden, the command window is passive and no window at all is active, so keys reach no
    // menu until the script calls the return function.
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
    EXPECT_NE(w->flags & CFrameWindow::kPassive, 0u);
    script_binding::ScriptMenuReturn();
    EXPECT_EQ(w->flags & CFrameWindow::kPassive, 0u);
    EXPECT_EQ(CFrameWindow::GetActive(), w);
    // The row decided before hiding keeps its mark after the return.
    EXPECT_EQ(w->items[2]->colour, 0xFF00FFFFu);
    Press(kEscape);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(InGameMenus, InsideADungeonTheCommandMenuShowsItsFullName) {
    NamedDungeon dungeon;
    contracts::install_field(&dungeon);
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    CListMenu* title = FindMenu("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->column_windows[0]->items[0]->text, "Old Mine B2");
    EXPECT_EQ(title->column_windows[0]->items[0]->flags, kRowTitle);
    // The quest board shows a title only when it is given one.
    ASSERT_TRUE(script_binding::ScriptGmQuest("", 0));
    // The title from the command menu is gone too, so opening the board does not leave the earlier
    // caption standing.
    EXPECT_EQ(FindMenu("Title"), nullptr);
    // The dungeon is a local object and TearDown does not uninstall a field, so the test does it
    // before the object ends.
    contracts::install_field(nullptr);
}

TEST_F(InGameMenus, StatusAndSaveChoices) {
    struct Case {
        int downs;
        int32_t result, code;
    };
    // The status row is decided without moving and gives 8; the save row is one step down and
    // gives 10 with code 0.
    for (const Case& c : {Case{0, 8, 0}, Case{1, 10, 0}}) {
        scenario_.vars["Code"] = 0;
        ASSERT_TRUE(script_binding::ScriptGmCommand("Town", false));
        EXPECT_NE(FindMenu("Title"), nullptr);
        Frame();
        for (int i = 0; i < c.downs; ++i) Press(kDown);
        Press(kReturn);
        EXPECT_EQ(scenario_.vars["Result"], c.result);
        EXPECT_EQ(scenario_.vars["Code"], c.code);
        // Releasing closes the menus for good, unlike hiding, so the next round starts with none
        // open.
        script_binding::ScriptMenuRelease();
        EXPECT_FALSE(CListMenu::IsActive());
    }
}

TEST_F(InGameMenus, SystemDoesNothingButMarkUnderTheDisguise) {
    // The flag is global; TearDown switches it off again.
    contracts::menus_seam::SetDisguiseActive(true);
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    CListMenu* command = FindMenu("Command");
    CFrameWindow* w = command->column_windows[0];
    Frame();
    for (int i = 0; i < 3; ++i) Press(kDown);
    Press(kReturn);
    EXPECT_TRUE(CListMenu::IsLive(command));
    // The row is marked as decided, yet the menu stays open and "Result" keeps the 0 from opening.
    EXPECT_EQ(w->items[3]->colour, 0xFF00FFFFu);
    EXPECT_EQ(scenario_.vars["Result"], 0);
}

TEST_F(InGameMenus, TheEscapeRowAnswersOnlyWithItsSetting) {
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    CListMenu* command = FindMenu("Command");
    CFrameWindow* w = command->column_windows[0];
    // The command menu opened here has rows 0 to 3, so the added row has index 4, the index passed
    // to the callback below.
    w->AddItem(MenuRow(kRowCommand, LabelOf(54), 54));
    EXPECT_FALSE(EscapeCommandEnabled());
    // With the setting off, the callback still answers 1, as it does when the row works, but
    // writes no result and does not mark the row.
    EXPECT_EQ(CommandMenuCallback(w, CFrameWindow::kEvDecide, 4, command), 1);
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_EQ(w->items[4]->colour, kDefaultColour);
    write_setting_dword("main", "MenuEscapeCommand", 1);
    EXPECT_EQ(CommandMenuCallback(w, CFrameWindow::kEvDecide, 4, command), 1);
    EXPECT_EQ(scenario_.vars["Result"], 9);
    // A row whose kind has bit 0 set, or a missing row, is not decided.
    w->AddItem(MenuRow(kRowUnavailable, "x", 46));
    // Clears the 9 from the escape row, so the 0 checked at the end shows that neither call wrote
    // anything.
    scenario_.vars["Result"] = 0;
    EXPECT_EQ(CommandMenuCallback(w, CFrameWindow::kEvDecide, 5, command), 0);
    EXPECT_EQ(CommandMenuCallback(w, CFrameWindow::kEvDecide, -1, command), 0);
    EXPECT_EQ(scenario_.vars["Result"], 0);
    // Puts the setting back, as TearDown does not touch it.
    write_setting_dword("main", "MenuEscapeCommand", 0);
}

TEST_F(InGameMenus, DecideAndCancelPlayTheirSounds) {
    // Only its address is used, as a window handle that is not null; there is no real window
    // behind it.
    static char window;
    ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&window), nullptr), S_OK);
    ronsel::sound::set_effective_volumes(10000, 10000);
    // Only the decide sound exists first: a cancel adds no buffer, a decide one.
    platform::fake::Files().WriteFile("\\game\\sound\\se001.wav", uitest::TestWave('\x01'));
    game_menu_offers().quests = {9};
    ASSERT_TRUE(script_binding::ScriptGmQuest("", 0));
    Frame();
    // Counted after the board is open, so that buffers made while opening do not disturb the
    // comparison.
    const int before = platform::fake::DSound().buffer_count();
    Press(kReturn);  // the confirmation
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    Press(kEscape);  // "se002", which is missing
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    // Once the file exists, the same cancel sound does add a buffer, so the earlier failure to
    // load it was not remembered.
    platform::fake::Files().WriteFile("\\game\\sound\\se002.wav", uitest::TestWave('\x02'));
    Press(kEscape);  // the board's cancel
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 2);
    EXPECT_FALSE(CListMenu::IsActive());
    DirectSound::Destroy();
}

TEST_F(InGameMenus, MiniIndicatorsLiveWithTheCommandMenu) {
    IndicatorBattle battle;
    contracts::install_battle(&battle);
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    CListMenu* command = FindMenu("Command");
    CFrameWindow* w = command->column_windows[0];
    // The first event creates the indicators and the second uses them again: one is made, but it
    // is drawn twice.
    CFrameWindow::SendEvent(w, CFrameWindow::kEvAllDrawn, 0);
    CFrameWindow::SendEvent(w, CFrameWindow::kEvAllDrawn, 0);
    ASSERT_EQ(battle.made.size(), 1u);
    EXPECT_EQ(battle.made[0], (std::pair<int32_t, int32_t>{512, 144}));
    ASSERT_FALSE(battle.last.expired());
    // The pointer from lock() lives only for this statement, so it does not keep the indicators
    // alive past the release below.
    EXPECT_EQ(battle.last.lock()->draws, 2);
    script_binding::ScriptMenuRelease();
    EXPECT_TRUE(battle.last.expired());
}

TEST_F(InGameMenus, SubListsAndConfirmationsPlaceThemselvesOnTheParent) {
    ASSERT_TRUE(script_binding::ScriptGmCommand("", false));
    CListMenu* command = FindMenu("Command");
    // The ids 40 to 42 turn into row texts through the label table, the 3 is kept in user_word1,
    // and "Items" is the name FindMenu looks for.
    CListMenu* sub = OpenSubList(command, 4, 5, 14, {40, 41, 42}, 3, &CommandMenuCallback, "Items");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->parent, command);
    EXPECT_EQ(sub->x, 27);
    EXPECT_EQ(sub->y, 18);
    EXPECT_EQ(sub->user_word1, 3);
    EXPECT_EQ(Texts(sub->column_windows[0]), (std::vector<std::string>{MenuSj("使う"), MenuSj("武器"), MenuSj("ラピス")}));
    EXPECT_EQ(CFrameWindow::GetActive(), sub->column_windows[0]);
    EXPECT_EQ(FindMenu("Items"), sub);
    // Cancel: the parent is active again, the sub-list gone.
    EXPECT_EQ(CancelMenu(sub), 1);
    EXPECT_EQ(FindMenu("Items"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), command->column_windows[0]);
    // Placement next to a list: row - first visible + 5, at most 18.
    CFrameWindow* w = command->column_windows[0];
    // With the first row visible, row 2 gives 2 - 0 + 5 = 7, while row 30 would give 35 and is
    // held at 18.
    EXPECT_EQ(MessageRowNextTo(w, 2), 7);
    EXPECT_EQ(MessageRowNextTo(w, 30), 18);
}

}  // namespace
