// The shop and smith menus on the fake device: the offer rules (refusals and
// the largest quantity), the root rows of GM_Store and GM_Smith, the buying,
// selling, trade and synthesis lists driven by scripted keys, the quantity
// menu and the synthesis confirmation, with a party whose stock and bag
// answer from the test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/scenario.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/shop_menus.h"
#include "platform/win32/text.h"
#include "tests/ui/ui_fixture.h"

namespace shop_menus_test {

using namespace menus;

constexpr BYTE kReturn = 28, kEscape = 1, kUp = 200, kDown = 208;

std::string ShopSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

class ShopScenario : public contracts::ScenarioStandIn {
public:
    int32_t GetScriptVariable(const char* name) override { return vars[name]; }
    void SetScriptVariable(const char* name, int32_t value) override { vars[name] = value; }
    bool CallScriptFunction(const char* name) override {
        calls.push_back(name);
        return true;
    }
    std::map<std::string, int32_t> vars;
    std::vector<std::string> calls;
};

// A party bag: stocks by item, a bag that may be full, and the changes asked of it.
class ShopParty : public contracts::BattleStandIn {
public:
    int32_t PartyAddItem(int32_t item, int32_t count) override {
        added.push_back({item, count});
        stock[item] += count;
        return stock[item];
    }
    int32_t PartyItemCount(int32_t item) override { return stock.count(item) ? stock[item] : 0; }
    bool PartyItemOverflow(int32_t, int32_t) override { return bag_full; }
    std::map<int32_t, int32_t> stock;
    bool bag_full = false;
    std::vector<std::pair<int32_t, int32_t>> added;
};

class ShopMenus : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        contracts::install_scenario(&scenario_);
        contracts::install_battle(&party_);
        scenario_.vars["Result"] = 77;
        game_menu_offers() = GameMenuOffers{};
    }
    void TearDown() override {
        CListMenu::CloseAll();
        contracts::install_scenario(nullptr);
        contracts::install_battle(nullptr);
        game_data_store().recipes.clear();
        game_data_store().trades.clear();
        game_menu_offers() = GameMenuOffers{};
        UiTest::TearDown();
    }
    void Press(BYTE key) {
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
    // The text of the one-shot message that a list shows next to its row.
    static std::string MessageOf(CListMenu* list) {
        if (!list || !list->child || list->child->column_windows.empty()) return "";
        const CFrameWindow* w = list->child->column_windows[0];
        return w->items.empty() ? "" : w->items[0]->text;
    }
    ShopScenario scenario_;
    ShopParty party_;
};

TEST(ShopOffers, BuyingSellingAndTradingRules) {
    struct Buy {
        bool full;
        int32_t max_count, stock, money, price;
        const char* refusal;
        int32_t maximum;
    };
    const Buy buys[] = {
        {false, 99, 95, 100, 30, "", 3},   // the money pays for 3 of the 4 that fit
        {false, 99, 95, 1000, 30, "", 4},  // the bag's room is the limit
        {false, 99, 95, 0, 0, "", 4},      // price 0: the room left
        {false, 99, 95, 29, 30, "お金が足りません", 0},
        {true, 99, 0, 1000, 30, "アイテム袋がいっぱいでこれ以上買えません", 0},
        {false, 0, 0, 0, 0, "", 0},  // what this system's neutral store answers
    };
    for (const Buy& b : buys) {
        const ShopOffer o = OfferToBuy(b.full, b.max_count, b.stock, b.money, b.price);
        EXPECT_EQ(o.refusal, ShopSj(b.refusal)) << b.stock << " " << b.money;
        EXPECT_EQ(o.maximum, b.maximum) << b.stock << " " << b.money;
    }
    EXPECT_EQ(OfferToSell(5, false).refusal, ShopSj("このアイテムは売れません"));
    EXPECT_EQ(OfferToSell(0, true).refusal, ShopSj("アイテム袋にひとつもありません"));
    EXPECT_EQ(OfferToSell(5, true).refusal, "");
    EXPECT_EQ(OfferToSell(5, true).maximum, 5);
    const std::string shards = ShopSj("ラピスの欠片");
    // Cost 0 and no currency: the stock is not below the cost.
    EXPECT_EQ(OfferToTrade(false, 10, 4, 0, 0, shards).refusal, "");
    EXPECT_EQ(OfferToTrade(false, 10, 4, 0, 0, shards).maximum, 6);
    EXPECT_EQ(OfferToTrade(false, 10, 0, 7, 3, shards).maximum, 2);
    EXPECT_EQ(OfferToTrade(false, 10, 0, 2, 3, shards).refusal, ShopSj("ラピスの欠片が足りません"));
    EXPECT_EQ(OfferToTrade(true, 10, 0, 9, 3, shards).refusal, ShopSj("アイテム袋がいっぱいでこれ以上交換できません"));
}

TEST(ShopOffers, WeaponCategoryHeaders) {
    const std::pair<int32_t, const char*> cases[] = {{10, "- 大剣 -"}, {20, " 片手剣 "}, {30, "- 槍斧 -"}, {40, "-- 杖 --"},
                                                     {50, " 双頭剣 "}, {60, "-- 弓 --"}, {0, "-------"},   {15, "-------"}};
    for (const auto& [category, text] : cases) EXPECT_EQ(WeaponCategoryText(category), ShopSj(text)) << category;
}

TEST_F(ShopMenus, ShopAndSmithRootRows) {
    ASSERT_TRUE(script_binding::ScriptGmStore("", true));
    EXPECT_EQ(scenario_.vars["Result"], 0);
    CListMenu* shop = FindMenu("Shop");
    ASSERT_NE(shop, nullptr);
    CFrameWindow* w = shop->column_windows[0];
    EXPECT_EQ(Texts(w), (std::vector<std::string>{ShopSj("交換"), ShopSj("買う"), ShopSj("売る"), ShopSj("準備する"), ShopSj("-やめる-")}));
    EXPECT_EQ(Values(w), (std::vector<int32_t>{79, 69, 71, 76, -1}));
    EXPECT_EQ(w->cursor, 1);  // with trading the cursor starts on "買う"
    EXPECT_EQ(shop->x, 4);
    EXPECT_EQ(shop->y, 5);

    ASSERT_TRUE(script_binding::ScriptGmSmith("", false));
    EXPECT_EQ(FindMenu("Shop"), nullptr);
    ASSERT_EQ(CListMenu::List().size(), 1u);
    CFrameWindow* sw = CListMenu::List()[0]->column_windows[0];
    EXPECT_EQ(Texts(sw), (std::vector<std::string>{ShopSj("買う"), ShopSj("売る"), ShopSj("準備する"), ShopSj("-やめる-")}));
    EXPECT_EQ(Values(sw), (std::vector<int32_t>{78, 71, 76, -1}));
    EXPECT_EQ(sw->cursor, 0);
    ASSERT_TRUE(script_binding::ScriptGmSmith("", true));
    EXPECT_EQ(Values(CListMenu::List()[0]->column_windows[0]), (std::vector<int32_t>{77, 78, 71, 76, -1}));
}

TEST_F(ShopMenus, AnEmptyItemListShowsTheSoldOutRowAndCancelLeaves) {
    ASSERT_TRUE(script_binding::ScriptGmStore("", false));
    CListMenu* shop = FindMenu("Shop");
    Frame();
    Press(kReturn);  // "買う": the consumables
    CListMenu* list = FindMenu("ShopList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent, shop);
    CFrameWindow* w = list->column_windows[0];
    EXPECT_EQ(Texts(w), (std::vector<std::string>{ShopSj("品切れ中です"), ShopSj("-やめる-")}));
    EXPECT_EQ(Values(w), (std::vector<int32_t>{-2, -1}));
    EXPECT_EQ(w->items[0]->colour, kGreyColour);
    EXPECT_EQ(w->cursor, 1);  // the cursor cannot stop on the grey row
    EXPECT_EQ(list->x, 10);   // consumables: the parent's column + 6
    EXPECT_EQ(list->width, 18);
    Press(kUp);
    EXPECT_EQ(w->cursor, 1);
    Press(kEscape);  // back to the shop
    EXPECT_EQ(FindMenu("ShopList"), nullptr);
    EXPECT_EQ(CFrameWindow::GetActive(), shop->column_windows[0]);
    scenario_.vars["Result"] = 5;
    Press(kEscape);  // the shop goes with every list menu
    EXPECT_EQ(scenario_.vars["Result"], 0);
    EXPECT_FALSE(CListMenu::IsActive());
}

TEST_F(ShopMenus, BuyingRowsAndTheFullBagRefusal) {
    game_menu_offers().items = {9, 4, 9};
    party_.stock[4] = 2;
    ASSERT_TRUE(script_binding::ScriptGmStore("", false));
    Frame();
    Press(kReturn);
    CListMenu* list = FindMenu("ShopList");
    ASSERT_NE(list, nullptr);
    CFrameWindow* w = list->column_windows[0];
    // Sorted, duplicates kept; the neutral record: no name, price 0, and 0 is
    // not below price 0, so the rows are not grey.
    EXPECT_EQ(Values(w), (std::vector<int32_t>{4, 9, 9, -1}));
    EXPECT_EQ(w->items[0]->text, " " + std::string(20, ' ') + "     0      2");
    EXPECT_EQ(w->cursor, 0);
    party_.bag_full = true;
    Press(kReturn);
    EXPECT_EQ(MessageOf(list), ShopSj("アイテム袋がいっぱいでこれ以上買えません"));
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    EXPECT_TRUE(party_.added.empty());
}

TEST_F(ShopMenus, QuantityRowsAndABuyThroughThem) {
    game_menu_offers().items = {4};
    ASSERT_TRUE(script_binding::ScriptGmStore("", false));
    Frame();
    Press(kReturn);
    CListMenu* list = FindMenu("ShopList");
    ASSERT_NE(list, nullptr);
    // The neutral store leaves no room in the bag: only "-やめる-".
    Press(kReturn);
    CListMenu* none = FindMenu("Quantity");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Texts(none->column_windows[0]), (std::vector<std::string>{ShopSj("-やめる-")}));
    EXPECT_EQ(list->column_windows[0]->items[0]->colour, 0xFF00FFFFu);  // the row is marked
    Press(kReturn);
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    EXPECT_EQ(list->column_windows[0]->items[0]->colour, kDefaultColour);

    // The offer of the 99/95/100/30 case, from 3 down, the cursor on "1".
    CListMenu* q = OpenQuantity(list, 30, 6, OfferToBuy(false, 99, 95, 100, 30).maximum, false, 4, 16);
    ASSERT_NE(q, nullptr);
    CFrameWindow* qw = q->column_windows[0];
    EXPECT_EQ(Texts(qw), (std::vector<std::string>{ShopSj(" 3個買う"), ShopSj(" 2個買う"), ShopSj(" 1個買う"), ShopSj("-やめる-")}));
    EXPECT_EQ(Values(qw), (std::vector<int32_t>{3, 2, 1, -1}));
    EXPECT_EQ(qw->cursor, 2);
    EXPECT_EQ(q->width, 5);
    Frame();
    Press(kUp);
    Press(kReturn);  // 2 pieces
    EXPECT_EQ(party_.added, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    // The list's rows were rebuilt with the new stock.
    EXPECT_EQ(list->column_windows[0]->items[0]->text, " " + std::string(20, ' ') + "     0      2");
    EXPECT_EQ(CFrameWindow::GetActive(), list->column_windows[0]);
}

TEST_F(ShopMenus, SellingAndTradingQuantities) {
    ASSERT_TRUE(script_binding::ScriptGmStore("", true));
    CListMenu* shop = FindMenu("Shop");
    CListMenu* sell = OpenShopList(shop, true, kShopConsumables);
    ASSERT_NE(sell, nullptr);
    EXPECT_EQ(Texts(sell->column_windows[0]), (std::vector<std::string>{ShopSj("何も持っていません"), ShopSj("-やめる-")}));
    EXPECT_EQ(sell->x, 8);  // selling: the parent's column + 4
    CListMenu* q = OpenQuantity(sell, 30, 6, 2, true, 6, kShopConsumables);
    EXPECT_EQ(Texts(q->column_windows[0]), (std::vector<std::string>{ShopSj(" 2個売る"), ShopSj(" 1個売る"), ShopSj("-やめる-")}));
    party_.stock[6] = 5;
    Frame();
    Press(kUp);
    Press(kReturn);
    EXPECT_EQ(party_.added, (std::vector<std::pair<int32_t, int32_t>>{{6, -2}}));
    CListMenu::Destroy(sell);

    // A trade: the item comes in, the currency (item 0) goes out, the voice is called.
    game_data_store().trades.push_back({3, 2});
    CListMenu* trade = OpenTradeList(shop);
    ASSERT_NE(trade, nullptr);
    CListMenu* tq = OpenQuantity(trade, 30, 6, 1, false, 3, 0);
    EXPECT_EQ(Texts(tq->column_windows[0]), (std::vector<std::string>{ShopSj(" 1個交換"), ShopSj("-やめる-")}));
    Frame();
    Press(kReturn);
    // The party stock ignores the currency (item 0): nothing of it can go out.
    EXPECT_EQ(party_.added, (std::vector<std::pair<int32_t, int32_t>>{{6, -2}, {3, 1}}));
    EXPECT_EQ(scenario_.calls, (std::vector<std::string>{"trade_voice"}));
}

// A money panel as a game could open one: the money row 26 and the price row 27.
CListMenu* OpenMoneyPanel() {
    CListMenu::LayoutParams p;
    p.x = 1, p.y = 1, p.width = 12, p.rows = 2;
    CListMenu* panel = MakeMenu(nullptr, "EasyStatus", p);
    if (!panel) return nullptr;
    panel->column_windows[0]->AddItem(MenuRow(kRowBlank, "", 26));
    panel->column_windows[0]->AddItem(MenuRow(kRowBlank, "", 27));
    return panel;
}

// In a quantity menu the price row shows the total of the count under the
// cursor (count x unit price: the cost for a trade); after the deal it shows
// the unit price again. The neutral store holds no money, so a price above 0
// shows in the short-of colour "[ff7040]".
TEST_F(ShopMenus, TheQuantityCursorShowsTheTotalAndTheDealTheUnitPrice) {
    game_data_store().trades = {{3, 4}};
    ASSERT_TRUE(script_binding::ScriptGmStore("", true));
    CListMenu* panel = OpenMoneyPanel();
    ASSERT_NE(panel, nullptr);
    auto price_row = [&] { return panel->FindItemById(27)->text; };
    auto price_text = [](const char* amount) {
        return ShopSj("合計金額：") + "[ff7040]" + amount + ShopSj("Ｇ");
    };
    CListMenu* trade = OpenTradeList(FindMenu("Shop"));
    ASSERT_NE(trade, nullptr);
    CListMenu* q = OpenQuantity(trade, 30, 6, 3, false, 3, 0);
    ASSERT_NE(q, nullptr);
    Frame();
    Press(kUp);  // from "1" to "2": 2 x 4
    EXPECT_EQ(price_row(), price_text("      8"));
    Press(kUp);  // 3 x 4
    EXPECT_EQ(price_row(), price_text("     12"));
    Press(kUp);  // wrapped round to "-やめる-": no count, the price row is blank
    EXPECT_EQ(price_row(), ShopSj("合計金額：-------Ｇ"));
    Press(kDown);
    Press(kDown);  // "2"
    EXPECT_EQ(price_row(), price_text("      8"));
    Press(kReturn);
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    EXPECT_EQ(party_.added, (std::vector<std::pair<int32_t, int32_t>>{{3, 2}}));
    EXPECT_EQ(price_row(), price_text("      4"));
    EXPECT_EQ(panel->FindItemById(26)->text, ShopSj("所持金：　      0Ｇ"));
}

TEST_F(ShopMenus, TradeListRowsAndRefusals) {
    game_data_store().trades = {{3, 0}, {8, 4}};
    game_menu_offers().trades = {8, 3};
    ASSERT_TRUE(script_binding::ScriptGmStore("", true));
    Frame();
    Press(kUp);
    Press(kReturn);  // "交換"
    CListMenu* trade = FindMenu("TradeList");
    ASSERT_NE(trade, nullptr);
    CFrameWindow* w = trade->column_windows[0];
    EXPECT_EQ(Values(w), (std::vector<int32_t>{3, 8, -1}));
    // Item 8 costs 4 pieces the party does not hold: grey.
    EXPECT_EQ(w->items[0]->text, ShopSj(" ") + std::string(20, ' ') + ShopSj("   0個      0 / --"));
    EXPECT_EQ(w->items[1]->text, ShopSj(" [a0a0a0]") + std::string(20, ' ') + ShopSj("   4個      0 / --"));
    // Cost 0 with no currency: the quantity menu opens.
    Press(kReturn);
    ASSERT_NE(FindMenu("Quantity"), nullptr);
    Press(kEscape);
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    Press(kDown);
    Press(kReturn);
    EXPECT_EQ(MessageOf(trade), ShopSj("が足りません"));  // the currency has no name here
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
}

TEST_F(ShopMenus, SynthesisConfirmationUsesTheMaterials) {
    SRecipeData r{};
    r.id = 12, r.price = 0;
    r.materials[0] = {5, 1};
    r.materials[1] = {6, 2};
    game_data_store().recipes.push_back(r);
    game_menu_offers().alchemy = {12, 13};
    party_.stock[5] = 1;
    party_.stock[6] = 1;
    ASSERT_TRUE(script_binding::ScriptGmSmith("", true));
    Frame();
    Press(kReturn);  // "合成"
    CListMenu* list = FindMenu("AlchemyList");
    ASSERT_NE(list, nullptr);
    CListMenu* panel = FindMenu("AlcMaterials");
    ASSERT_NE(panel, nullptr);
    CFrameWindow* w = list->column_windows[0];
    // One header for the one category, the cursor on the first item after it.
    EXPECT_EQ(Values(w), (std::vector<int32_t>{0, 12, 13, -1}));
    EXPECT_EQ(w->items[0]->text, "----------------" + std::string("-------") + "----------------");
    EXPECT_EQ(w->cursor, 1);
    // Material 6 is short: the base slot default, the second grey.
    CFrameWindow* pw = panel->column_windows[0];
    EXPECT_EQ(pw->items[0]->text, std::string(20, ' ') + "   1 /  1 /  0");
    EXPECT_EQ(pw->items[1]->text, "[a0a0a0]" + std::string(20, ' ') + "   2 /  1 /  0");
    EXPECT_EQ(pw->items[2]->text, "");
    Press(kReturn);
    EXPECT_EQ(MessageOf(list), ShopSj("素材が足りません"));
    EXPECT_EQ(FindMenu("Quantity"), nullptr);
    party_.stock[6] = 2;
    Press(kReturn);  // the message goes on the decide input
    EXPECT_EQ(list->child, nullptr);
    Press(kReturn);
    CListMenu* confirm = list->child;
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->label_windows[0]->items[0]->text, ShopSj("合成しますか？"));
    Press(kUp);
    Press(kReturn);  // "はい"
    EXPECT_EQ(party_.added, (std::vector<std::pair<int32_t, int32_t>>{{12, 1}, {5, -1}, {6, -2}}));
    EXPECT_EQ(MessageOf(list), ShopSj("『』を作ってもらった！"));
    // Item 13 has no recipe: refused.
    Press(kReturn);
    Press(kDown);
    Press(kReturn);
    EXPECT_EQ(MessageOf(list), ShopSj("素材が足りません"));
    Press(kReturn);
    // The panel goes with the list.
    Press(kEscape);
    EXPECT_EQ(FindMenu("AlchemyList"), nullptr);
    EXPECT_EQ(FindMenu("AlcMaterials"), nullptr);
}

}  // namespace shop_menus_test
