// The party menus on the fake device: the record rows' caps, the item list
// opened from a command menu that lists the party rows, an item use handed
// to the script and brought back by the MENU_ functions, the titles and the
// member rows of the magic row.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/scenario.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "platform/win32/text.h"
#include "tests/menus/party_menu_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace party_menus_test {

using namespace menus;

constexpr BYTE kPartyReturn = 28, kPartyEscape = 1, kPartyDown = 208;

std::string PartyTestSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

class PartyMenus : public partytest::PartyMenuTest {};

TEST(PartyRecords, CountersAreCappedAtTheirWidths) {
    EXPECT_EQ(RecordRowTexts(100000, 1000, 999, 99999),
              (std::vector<std::string>{PartyTestSj("戦闘勝利回数 …… 99999回"), PartyTestSj("連続ヒット数 …… 999HIT"),
                                        PartyTestSj("連続KILL数 ……… 999KILL"), PartyTestSj("最高ダメージ …… 99999")}));
    EXPECT_EQ(RecordRowTexts(12, 0, 5, 123456)[3], PartyTestSj("最高ダメージ …… 99999"));
    EXPECT_EQ(RecordRowTexts(12, 0, 5, 123456)[0], PartyTestSj("戦闘勝利回数 …… 12回"));
}

TEST_F(PartyMenus, ItemRowsOpenTheirListsAndAnEmptyBagShowsNone) {
    CListMenu* command = CommandWith({39, 49});
    Frame();
    Press(kPartyReturn);  // "アイテム": the item kinds
    CListMenu* kinds = FindMenu("ItemKinds");
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(Texts(kinds->column_windows[0]),
              (std::vector<std::string>{PartyTestSj("使う"), PartyTestSj("武器"), PartyTestSj("ラピス"), PartyTestSj("素材")}));
    Press(kPartyReturn);  // "使う"
    CListMenu* items = FindMenu("UseItem");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->x, kinds->x + 4);
    EXPECT_EQ(items->y, 5);
    EXPECT_EQ(items->label_windows[0]->items[0]->text, PartyTestSj("　消耗品") + std::string(14, ' ') + PartyTestSj("総数"));
    CFrameWindow* w = items->column_windows[0];
    EXPECT_EQ(Texts(w), (std::vector<std::string>{PartyTestSj("なし")}));
    EXPECT_EQ(w->items[0]->colour, kGreyColour);
    Press(kPartyReturn);  // "なし" is not decided
    EXPECT_EQ(scenario_.vars["Result"], 0);
    Press(kPartyEscape);
    Press(kPartyEscape);
    EXPECT_EQ(FindMenu("UseItem"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), command->column_windows[0]);
    Press(kPartyDown);
    Press(kPartyReturn);  // the records
    CListMenu* records = FindMenu("Records");
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(Texts(records->column_windows[0]), RecordRowTexts(0, 0, 0, 0));
    Press(kPartyReturn);  // decide closes it
    EXPECT_EQ(FindMenu("Records"), nullptr);
}

TEST_F(PartyMenus, AnItemUseGoesToTheScriptAndComesBack) {
    // Without any "UseItem" the MENU_ functions change nothing.
    script_binding::ScriptMenuResetUseItemMenu();
    script_binding::ScriptMenuUpdateUseItemMenu();
    EXPECT_FALSE(CListMenu::IsActive());

    CListMenu* command = CommandWith({40});
    CListMenu* items = OpenItemList(command, 16, true);
    ASSERT_NE(items, nullptr);
    CFrameWindow* w = items->column_windows[0];
    w->ClearItems();
    w->AddItem(MenuRow(kRowList, "potion", 7));
    party_.stock[7] = 1;
    dungeon_.params[1] = 99;
    // An item that would need a target: outside a dungeon the use goes at
    // once, and the dungeon hears the result with no target member.
    EXPECT_EQ(CFrameWindow::SendEvent(w, CFrameWindow::kEvDecide, 0), 1);
    EXPECT_EQ(scenario_.vars["Result"], 3);
    EXPECT_EQ(scenario_.vars["Code"], 7);
    EXPECT_EQ(dungeon_.result, 3);
    EXPECT_EQ(dungeon_.params[1], 0);
    EXPECT_EQ(last_item(), 7);
    EXPECT_EQ(FindMenu("DefSelect"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), nullptr);  // the script runs

    // The script used the last piece: the row turns grey and unavailable.
    party_.stock[7] = 0;
    script_binding::ScriptMenuUpdateUseItemMenu();
    EXPECT_EQ(w->items[0]->text, "[a0a0a0] " + std::string(20, ' ') + "   0");
    EXPECT_EQ(w->items[0]->flags, kRowUnavailable);
    script_binding::ScriptMenuResetUseItemMenu();
    script_binding::ScriptMenuReturn();
    EXPECT_EQ(CFrameWindow::GetActive(), w);
    EXPECT_EQ(w->items[0]->colour, kGreyColour);

    // Opened again, the cursor goes to the last item.
    CListMenu::Destroy(items);
    CListMenu* again = OpenItemList(command, 16, true);
    EXPECT_EQ(again->column_windows[0]->cursor, 0);
}

TEST_F(PartyMenus, TitlesAndTheMagicMembers) {
    SFeatData f{};
    f.id = 4;
    std::strcpy(f.name, "Brave");
    game_data_store().feats.push_back(f);
    game_data_store().AwardFeat(4);
    CListMenu* command = CommandWith({48, 44});
    CListMenu* titles = OpenTitles(command);
    ASSERT_NE(titles, nullptr);
    EXPECT_EQ(Texts(titles->column_windows[0]), (std::vector<std::string>{" Brave"}));
    EXPECT_EQ(titles->label_windows[0]->items[0]->text,
              PartyTestSj("　称号　　　　　　　　　[ffffff]  1個"));
    CListMenu::Destroy(titles);
    Frame();
    Press(kPartyDown);
    Press(kPartyReturn);  // "まほう": the members in party order
    CListMenu* members = FindMenu("Members");
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(Texts(members->column_windows[0]), (std::vector<std::string>{"M10", "M30", "M20"}));
    Press(kPartyDown);
    Press(kPartyReturn);  // member 30's skills
    CListMenu* skills = FindMenu("UseSkill");
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(skills->user_word1, 30);
    EXPECT_EQ(skills->label_windows[0]->items[0]->text, PartyTestSj("　M30の魔法"));
    EXPECT_EQ(Texts(skills->column_windows[0]), (std::vector<std::string>{PartyTestSj("ここで使える魔法はありません")}));
}

}  // namespace party_menus_test
