// The equipment and status menus, the comparison, skill and money panels and
// the target member list on the fake device: the panels' row texts as data
// (worked out from the row formats by hand), the menus opened by keys from a
// command menu that lists their rows, switching members with the page keys,
// a use on a target member handed to the script and the dungeon, and the
// menus brought back by the MENU_ functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/field.h"
#include "contracts/scenario.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "platform/win32/text.h"
#include "tests/menus/party_menu_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace status_menus_test {

using namespace menus;

constexpr BYTE kStatusReturn = 28, kStatusEscape = 1, kStatusDown = 208, kStatusPageDown = 209, kStatusPageUp = 201;

std::string StatusTestSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }
std::string Spaces(size_t n) { return std::string(n, ' '); }

SUnitData Member(int32_t hp, double max_hp, int32_t mp, double max_mp, int32_t level = 1) {
    SUnitData m{};
    m.hp = hp, m.max_hp = max_hp, m.mp = mp, m.max_mp = max_mp, m.level = level;
    return m;
}

// ---- row texts

TEST(StatusPanelRows, HpColourByShareOfTheMaximum) {
    struct Case {
        double hp, max;
        bool grey_when_full;
        const char* colour;
    } cases[] = {
        {100, 100, true, "[a0a0a0]"}, {100, 100, false, "[ffffff]"}, {25, 100, true, "[ff8020]"},
        {26, 100, true, "[ffb030]"},  {50, 100, false, "[ffb030]"},  {51, 100, true, "[ffffff]"},
        {0, 100, false, "[ff8020]"},  {0, 0, true, "[a0a0a0]"},      {0, 0, false, "[ffffff]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HpColour(c.hp, c.max, c.grey_when_full), c.colour) << c.hp << "/" << c.max;
}

TEST(StatusPanelRows, TargetMemberRow) {
    EXPECT_EQ(TargetMemberRowText(Member(30, 120, 5, 5), "Aya", true),
              "{14}Aya       [ff8020]H  30/ 120  [a0a0a0]M  5/  5");
    EXPECT_EQ(TargetMemberRowText(Member(120, 120, 3, 40), "Bo", false),
              "{00}Bo        [a0a0a0]H 120/ 120  [ffffff]M  3/ 40");
}

TEST(StatusPanelRows, ValuesAndInfinity) {
    EXPECT_EQ(StatValueText(12.7), "  12");
    EXPECT_EQ(StatValueText(-3), "  -3");
    EXPECT_EQ(StatValueText(std::numeric_limits<double>::infinity()), StatusTestSj("∞  "));
    // Beyond the 32-bit range the value is held at its edge.
    EXPECT_EQ(StatValueText(1e300), "2147483647");
}

TEST(StatusPanelRows, ComparisonRowsMarkWhatRisesAndFalls) {
    SUnitStatus now, with;
    now.hp = 100, with.hp = 120;
    now.mp = with.mp = 50;
    now.attack = 10, with.attack = 12;
    now.intelligence = with.intelligence = 8;
    now.defence = with.defence = 5;
    now.spirit = 9, with.spirit = 7;
    now.element_attack[1] = 1.0, with.element_attack[1] = 1.25;
    now.element_defence[1] = with.element_defence[1] = 1.0;
    now.element_attack[2] = with.element_attack[2] = 0.5;
    now.element_defence[2] = with.element_defence[2] = 0.5;
    now.element_defence[5] = 0.3, with.element_defence[5] = 0.2;
    const std::vector<std::string> rows = ComparisonRowTexts(now, with);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], StatusTestSj("ＨＰ  100 → [20ffff] 120"));
    EXPECT_EQ(rows[1], StatusTestSj("ＭＰ   50"));
    EXPECT_EQ(rows[2], "");
    // A changed left column (27 bytes) is padded to 28.
    EXPECT_EQ(rows[3], StatusTestSj("攻撃   10 → [20ffff]  12[] 　知力    8"));
    // An unchanged one (9 bytes) to 18; the right column has no "[]".
    EXPECT_EQ(rows[4], StatusTestSj("防御    5") + Spaces(9) + StatusTestSj("　精神    9 → [ff8000]   7"));
    EXPECT_EQ(rows[5], "");
    EXPECT_EQ(rows[6], StatusTestSj("火攻 100% → [20ffff]125%[] 　火防 100%"));
    EXPECT_EQ(rows[7], StatusTestSj("水攻  50%") + Spaces(9) + StatusTestSj("　水防  50%"));
    EXPECT_EQ(rows[10], StatusTestSj("闇攻   0%") + Spaces(9) + StatusTestSj("　闇防  30% → [ff8000] 20%"));
}

TEST(StatusPanelRows, ComparisonOfInfiniteValues) {
    SUnitStatus now, with;
    now.hp = with.hp = std::numeric_limits<double>::infinity();
    now.mp = 10, with.mp = std::numeric_limits<double>::infinity();
    const std::vector<std::string> rows = ComparisonRowTexts(now, with);
    EXPECT_EQ(rows[0], StatusTestSj("ＨＰ ∞  "));
    EXPECT_EQ(rows[1], StatusTestSj("ＭＰ   10 → [20ffff]∞  "));
}

TEST(StatusPanelRows, EquipmentRows) {
    const std::vector<std::string> rows = EquipmentRowTexts({"", "Ruby", ""});
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], StatusTestSj("武器  ：なし"));
    EXPECT_EQ(rows[1], StatusTestSj("ラピス：Ruby"));
    EXPECT_EQ(rows[2], StatusTestSj("　　　：なし"));
    for (size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << i;
    // More than eight slots: the rows end at 38.
    EXPECT_EQ(EquipmentRowTexts(std::vector<std::string>(12, "x")).size(), 9u);
}

TEST(StatusPanelRows, StatusTitleAndRows) {
    // A member without an icon (-1 here) shows no icon mark-up.
    EXPECT_EQ(StatusTitleText(-1, "Aya", true), "Aya {14}");
    EXPECT_EQ(StatusTitleText(3, "Aya", false), "{03}Aya ");
    SUnitStatus s;
    s.attack = 12, s.intelligence = std::numeric_limits<double>::infinity();
    s.defence = 7, s.spirit = 100;
    s.element_attack[1] = 1.5, s.element_defence[1] = 0.999;
    s.remaining = 340;
    const std::vector<std::string> rows = StatusFirstRowTexts(Member(40, 80, 2, 9, 7), s);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], StatusTestSj("レベル 7 "));
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], StatusTestSj(" ＨＰ 40／80"));
    EXPECT_EQ(rows[3], StatusTestSj(" ＭＰ 2／9"));
    // The left half (9 bytes) is padded to 12.
    EXPECT_EQ(rows[5], StatusTestSj(" 攻撃  12   　 知力 ∞"));
    EXPECT_EQ(rows[6], StatusTestSj(" 防御   7   　 精神 100"));
    EXPECT_EQ(rows[8], StatusTestSj(" 火攻150％　　火防 99％"));
    EXPECT_EQ(StatusRemainingText(s), StatusTestSj("あと 340"));
}

TEST(StatusPanelRows, MoneyPanelRows) {
    EXPECT_EQ(EasyStatusHpRowText("Aya", Member(20, 100, 0, 0)), "Aya      [ff8020]HP  20/ 100");
    EXPECT_EQ(EasyStatusLevelRowText(Member(20, 100, 3, 12, 5)), StatusTestSj("Lv 5　 MP   3/  12"));
    EXPECT_EQ(EasyStatusMoneyText(5), StatusTestSj("所持金：　      5Ｇ"));
    EXPECT_EQ(EasyStatusPriceText(0, false), StatusTestSj("合計金額：-------Ｇ"));
    EXPECT_EQ(EasyStatusPriceText(120, false), StatusTestSj("合計金額：[40b0ff]    120Ｇ"));
    EXPECT_EQ(EasyStatusPriceText(120, true), StatusTestSj("合計金額：[ff7040]    120Ｇ"));
}

// ---- the menus

class StatusMenus : public partytest::PartyMenuTest {};

TEST_F(StatusMenus, TheEquipmentRowOpensTheMembersEquipmentAndItsChoice) {
    CListMenu* command = CommandWith({45});
    Frame();
    Press(kStatusReturn);  // "そうび": the members
    CListMenu* members = FindMenu("Members");
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->user_word1, 4);
    EXPECT_EQ(Texts(members->column_windows[0]), (std::vector<std::string>{"M10", "M30", "M20"}));
    Press(kStatusDown);
    Press(kStatusReturn);  // member 30's equipment
    CListMenu* equip = FindMenu("Equip");
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(equip->user_word1, 30);
    EXPECT_EQ(equip->x, members->x + 4);
    EXPECT_EQ(equip->y, 5);
    EXPECT_EQ(equip->rows, 9);
    EXPECT_EQ(equip->label_windows[0]->items[0]->text, StatusTestSj("　M30の装備"));
    CFrameWindow* w = equip->column_windows[0];
    // No slot here: the weapon row, then blank rows up to 38.
    ASSERT_EQ(w->items.size(), 9u);
    EXPECT_EQ(w->items[0]->text, StatusTestSj("武器  ：なし"));
    EXPECT_EQ(w->items[0]->id, 30);
    EXPECT_EQ(w->items[0]->flags, kRowList);
    EXPECT_EQ(w->items[8]->id, 38);
    EXPECT_EQ(w->items[8]->flags, kRowBlank);
    EXPECT_EQ(CFrameWindow::GetActive(), w);

    Press(kStatusReturn);  // the weapon's choice, with the comparison panel
    CListMenu* choice = FindMenu("EquipChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->user_word1, -1);
    EXPECT_EQ(choice->user_word2, 30);
    EXPECT_EQ(choice->x, equip->x + 10);
    EXPECT_EQ(choice->label_windows[0]->items[0]->text, StatusTestSj("　装備品　　　　　　　所持"));
    EXPECT_EQ(Texts(choice->column_windows[0]), (std::vector<std::string>{StatusTestSj("なし")}));
    EXPECT_EQ(choice->column_windows[0]->items[0]->colour, kGreyColour);
    EXPECT_NE(equip->highlighted, nullptr);
    CListMenu* panel = FindMenu("EmuStatus");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->x, choice->x + 17);
    EXPECT_EQ(panel->width, 18);
    // Titled with the member's name.
    ASSERT_FALSE(panel->label_windows.empty());
    ASSERT_FALSE(panel->label_windows[0]->items.empty());
    EXPECT_EQ(panel->label_windows[0]->items[0]->text, StatusTestSj("M30のつよさ"));
    ASSERT_EQ(panel->column_windows[0]->items.size(), 11u);
    // The store answers empty strength: nothing changes.
    EXPECT_EQ(panel->column_windows[0]->items[0]->text, StatusTestSj("ＨＰ    0"));

    // A choice decided (here the remove row): the choice and the panel go,
    // and the equipment cursor would move down one row; the rows below the
    // weapon are blank here (no slots), so it stays.
    CFrameWindow* cw = choice->column_windows[0];
    cw->ClearItems();
    cw->AddItem(MenuRow(kRowList, StatusTestSj(" はずす"), -1));
    EXPECT_EQ(CFrameWindow::SendEvent(cw, CFrameWindow::kEvDecide, 0), 1);
    EXPECT_EQ(FindMenu("EquipChoice"), nullptr);
    EXPECT_EQ(FindMenu("EmuStatus"), nullptr);
    EXPECT_EQ(w->cursor, 0);
    EXPECT_EQ(equip->highlighted, nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), w);
    Frame();
    Press(kStatusReturn);
    ASSERT_NE(FindMenu("EquipChoice"), nullptr);
    ASSERT_NE(FindMenu("EmuStatus"), nullptr);

    Press(kStatusEscape);  // back to the equipment; the panel goes with the choice
    EXPECT_EQ(FindMenu("EquipChoice"), nullptr);
    EXPECT_EQ(FindMenu("EmuStatus"), nullptr);
    EXPECT_EQ(equip->highlighted, nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), w);
    Press(kStatusEscape);
    Press(kStatusEscape);
    EXPECT_EQ(CFrameWindow::GetActive(), command->column_windows[0]);
}

TEST_F(StatusMenus, TheStatusMenuSwitchesMembersByPageKeysAndClosesOnDecide) {
    CListMenu* command = CommandWith({47});
    CListMenu* members = OpenSubList(command, 4, 5, -1, {55, 57, 56}, 5, &CommandMenuCallback, "Members");
    ASSERT_NE(members, nullptr);
    Frame();
    Press(kStatusReturn);  // member 10's status
    CListMenu* status = FindMenu("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->user_word1, 10);
    EXPECT_EQ(status->column_count, 2);
    EXPECT_EQ(status->rows, 13);
    EXPECT_EQ(status->label_windows[0]->items[0]->text, "M10 ");
    const std::vector<std::string> first = Texts(status->column_windows[0]);
    ASSERT_EQ(first.size(), 13u);
    EXPECT_EQ(first[0], StatusTestSj("レベル 0 "));
    EXPECT_EQ(first[2], StatusTestSj(" ＨＰ 0／0"));
    const std::vector<std::string> second = Texts(status->column_windows[1]);
    ASSERT_EQ(second.size(), 11u);
    EXPECT_EQ(second[0], StatusTestSj("あと 0"));
    EXPECT_EQ(second[2], StatusTestSj("武器  ：なし"));
    CListMenu* skills = FindMenu("SkillList");
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(skills->x, status->x + 31);
    EXPECT_EQ(Texts(skills->column_windows[0]), (std::vector<std::string>{StatusTestSj("　なし")}));
    EXPECT_EQ(CFrameWindow::GetActive(), status->column_windows[0]);

    Press(kStatusPageDown);  // the next member in party order: 30, its row marked
    status = FindMenu("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->user_word1, 30);
    ASSERT_NE(members->highlighted, nullptr);
    EXPECT_EQ(members->highlighted->id, 57);
    EXPECT_EQ(CFrameWindow::GetActive(), status->column_windows[0]);
    Press(kStatusPageUp);
    Press(kStatusPageUp);  // wraps round to the last member, 20
    status = FindMenu("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->user_word1, 20);
    EXPECT_EQ(members->highlighted->id, 56);
    EXPECT_EQ(FindMenu("SkillList") != nullptr, true);

    // MENU_UpdateStatusMenu keeps what it shows.
    script_binding::ScriptMenuUpdateStatusMenu();
    EXPECT_EQ(Texts(status->column_windows[0]), first);

    Press(kStatusReturn);  // decide closes it, with its skill panel
    EXPECT_EQ(FindMenu("Status"), nullptr);
    EXPECT_EQ(FindMenu("SkillList"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), members->column_windows[0]);
}

TEST_F(StatusMenus, TheStrengthRowOpensTheStatusWithItsEquipmentSelectable) {
    CListMenu* command = CommandWith({47});
    Frame();
    Press(kStatusReturn);  // "つよさ": the command menu's first value names the member
    CListMenu* status = FindMenu("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->user_word2, 1);
    CFrameWindow* second = status->column_windows[1];
    EXPECT_EQ(CFrameWindow::GetActive(), second);
    EXPECT_EQ(second->items[size_t(second->cursor)]->id, 30);
    Press(kStatusReturn);  // the weapon's choice opens from the status menu
    ASSERT_NE(FindMenu("EquipChoice"), nullptr);
    Press(kStatusEscape);
    EXPECT_EQ(FindMenu("EquipChoice"), nullptr);
    EXPECT_EQ(second->items[size_t(second->cursor)]->id, 30);
    EXPECT_EQ(CFrameWindow::GetActive(), second);
    Press(kStatusEscape);
    EXPECT_EQ(FindMenu("Status"), nullptr);
    EXPECT_EQ(FindMenu("SkillList"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), command->column_windows[0]);

    // A choice decided from the status menu closes the status menu with it.
    Frame();
    Press(kStatusReturn);
    status = FindMenu("Status");
    ASSERT_NE(status, nullptr);
    Press(kStatusReturn);
    CListMenu* choice = FindMenu("EquipChoice");
    ASSERT_NE(choice, nullptr);
    CFrameWindow* cw = choice->column_windows[0];
    cw->ClearItems();
    cw->AddItem(MenuRow(kRowList, StatusTestSj(" はずす"), -1));
    EXPECT_EQ(CFrameWindow::SendEvent(cw, CFrameWindow::kEvDecide, 0), 1);
    for (const char* name : {"EquipChoice", "EmuStatus", "Status", "SkillList"}) EXPECT_EQ(FindMenu(name), nullptr) << name;
    EXPECT_EQ(CFrameWindow::GetActive(), command->column_windows[0]);
}

TEST_F(StatusMenus, OnlyTheCommandMenuMakesTheMiniIndicators) {
    CListMenu* command = CommandWith({45});
    CListMenu* members = OpenSubList(command, 4, 5, -1, {55, 57}, 4, &CommandMenuCallback, "Members");
    ASSERT_NE(members, nullptr);
    CFrameWindow::SendEvent(command->column_windows[0], CFrameWindow::kEvAllDrawn, 0);
    CFrameWindow::SendEvent(members->column_windows[0], CFrameWindow::kEvAllDrawn, 0);
    CFrameWindow::SendEvent(members->column_windows[0], CFrameWindow::kEvAllDrawn, 0);
    EXPECT_EQ(party_.indicators_made, 1);
}

TEST_F(StatusMenus, UpdatesWithoutTheirMenusDoNothing) {
    script_binding::ScriptMenuUpdateStatusMenu();
    UpdateComparison(10, 5);
    UpdateEasyStatus(true, 100, 5, false);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(StatusMenus, ATargetMemberTakesTheUseAndTheListComesBack) {
    dungeon_.running = true;
    CListMenu* command = CommandWith({40});
    CListMenu* items = OpenItemList(command, 16, true);
    ASSERT_NE(items, nullptr);
    last_item() = 7;
    party_.stock[7] = 2;
    CListMenu* targets = OpenTargetList(items, 1);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->x, items->x + 14);
    EXPECT_EQ(targets->width, 17);
    CFrameWindow* w = targets->column_windows[0];
    ASSERT_EQ(w->items.size(), 3u);
    EXPECT_EQ(w->items[1]->id, 57);
    EXPECT_EQ(w->items[1]->text, "{00}M30       [a0a0a0]H   0/   0  [a0a0a0]M  0/  0");
    Frame();
    Press(kStatusDown);
    Press(kStatusReturn);  // member 30
    EXPECT_EQ(scenario_.vars["Result"], 3);
    EXPECT_EQ(dungeon_.result, 3);
    EXPECT_EQ(dungeon_.params[1], 30);
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
    EXPECT_NE(targets->highlighted, nullptr);

    // Pieces are left: the menus come back to the target list.
    script_binding::ScriptMenuResetUseItemMenu();
    EXPECT_EQ(targets->highlighted, nullptr);
    script_binding::ScriptMenuReturn();
    EXPECT_EQ(CFrameWindow::GetActive(), w);

    // The last piece went: the target list goes, the item list comes back.
    Press(kStatusReturn);
    party_.stock[7] = 0;
    script_binding::ScriptMenuResetUseItemMenu();
    EXPECT_EQ(FindMenu("DefSelect"), nullptr);
    script_binding::ScriptMenuReturn();
    EXPECT_EQ(CFrameWindow::GetActive(), items->column_windows[0]);
}

TEST_F(StatusMenus, ASkillUseOnATargetTellsTheDungeonTheCaster) {
    dungeon_.running = true;
    CListMenu* command = CommandWith({44});
    CListMenu* skills = OpenSkillList(command, 20, true);
    ASSERT_NE(skills, nullptr);
    CFrameWindow* sw = skills->column_windows[0];
    sw->ClearItems();
    sw->AddItem(MenuRow(kRowList, "heal", 9));
    // The empty skill record needs no target: the use goes at once, with the caster.
    EXPECT_EQ(CFrameWindow::SendEvent(sw, CFrameWindow::kEvDecide, 0), 1);
    EXPECT_EQ(scenario_.vars["Result"], 4);
    EXPECT_EQ(scenario_.vars["Code"], 9);
    EXPECT_EQ(dungeon_.result, 4);
    EXPECT_EQ(dungeon_.params[2], 20);
    EXPECT_EQ(dungeon_.params[1], 0);
    EXPECT_EQ(last_skill(), 9);
    // With parameter 1 set and no target list the menus go back to the script at once.
    CListMenu::Resume();
    dungeon_.params[1] = 10;
    script_binding::ScriptMenuResetUseSkillMenu();
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);
    EXPECT_NE(skills->highlighted, nullptr);
}

}  // namespace status_menus_test
