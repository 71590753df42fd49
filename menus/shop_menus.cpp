// The shop and smith menus: the root command windows, the buying, selling,
// trade and synthesis lists, the quantity menu, the synthesis confirmation
// and the materials panel.
#include "menus/shop_menus.h"

#include <algorithm>
#include <climits>

#include "contracts/scenario.h"
#include "foundation/system/safe_format.h"
#include "media/d3d/save_slot_services.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/menu_records.h"
#include "menus/party_menus.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

// Runs the shop and smith menus, from the root window down to the deal itself. A root or sub-menu
// row opens a list, deciding on an item row checks the deal, and the quantity menu or synthesis
// confirmation then changes the store's item counts and money and rewrites the parent list's rows.
// What a menu deals with travels in its user words: a list keeps the selling mark in user_word1
// and the kind flags in user_word2, where 0 means trade, and a quantity menu adds the item id in
// user_word3. Cursor events keep the help text and the side panels in step with the row.
constexpr int32_t kShopLeave = -1, kShopNothing = -2;
// Values of the command rows in the root and sub-menus. ShopCallback switches on them, and the
// same value picks the help text through HelpOf, so a new row needs both.
constexpr int32_t kRowBuy = 67, kRowBuyEquipment = 68, kRowBuyConsumables = 69, kRowSell = 71,
                  kRowSellWeapons = 72, kRowSellLapis = 73, kRowSellConsumables = 74, kRowSellMaterials = 75,
                  kRowPrepare = 76, kRowSynthesis = 77, kRowBuyWeapons = 78, kRowTrade = 79;
// The trade currency is itself an item, with id 0: it is counted with StockOf and paid by adding a
// negative count. Item rows must have an id above 0, so the currency can't be chosen in a list.
constexpr int32_t kTradeCurrency = 0;
// VisibleRows holds the row count between 1 and this, then adds the leave row: 0 rows give a
// height of 2, 5 give 6, and 40 give 18.
constexpr int kMostVisibleRows = 17;
constexpr const char* kGreyText = "[a0a0a0]";
constexpr const char* kYellowText = "[ffff00]";
// Bits of SItemData::flags, which is cast to unsigned before it is tested.
constexpr uint32_t kItemEquipment = 0x2, kItemMayBeSold = 0x4;

// Turns the UTF-8 literals into code page 932 for the menu text. Pure ASCII formats can skip it,
// since their bytes are the same in both encodings.
std::string Sj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// The record starts zeroed and the lookup's outcome is not checked, so a record the store does not
// fill reads as no flags and prices of 0.
SItemData ItemRecord(int32_t id) {
    SItemData d{};
    game_data_store().GetItemData(id, &d);
    return d;
}
bool IsEquipmentItem(const SItemData& d) { return (uint32_t(d.flags) & kItemEquipment) != 0; }
int32_t StockOf(int32_t id) { return game_data_store().GetItemCount(id); }
int32_t EquippedOf(int32_t id) { return game_data_store().GetEquippedCount(0, id); }
std::string ItemName(int32_t id) { return RecordText(ItemRecord(id).name); }

// n pieces at the unit price, held within the money's range.
int32_t TotalPrice(int32_t n, int32_t unit) {
    // The product is taken in 64 bits before it is clamped: 99 pieces at 50,000,000 make
    // 4,950,000,000, which is held at 2,147,483,647 instead of wrapping to a wrong amount.
    return int32_t(std::clamp<int64_t>(int64_t(n) * unit, INT32_MIN, INT32_MAX));
}

// Visible rows of a list: the rows, at least 1 and at most 17, plus one for "-やめる-".
int VisibleRows(size_t rows) { return int(std::clamp<size_t>(rows, 1, kMostVisibleRows)) + 1; }

// The cursor goes to the first row it may stop on.
void CursorToFirstStop(CFrameWindow* w) {
    // If every row is disabled, the cursor stays where it was. FinishList adds the leave row
    // before this runs, so that row takes part in the search.
    for (size_t i = 0; i < w->items.size(); ++i)
        if ((w->items[i]->flags & FrameWindowItem::kDisabled) == 0) {
            w->cursor = int(i);
            return;
        }
}

// One row per id (the row text from `text_of`), with a header row before
// each run of ids of the same weapon category when `grouped`.
template <typename TextOf>
void AddIdRows(CFrameWindow* w, const std::vector<int32_t>& ids, bool grouped, TextOf text_of) {
    // Forces a header before the first id even if its category equals the starting value 0.
    bool first = true;
    int32_t category = 0;
    for (int32_t id : ids) {
        if (grouped) {
            // Only a change from the previous id starts a header, so a category that comes back
            // after another one gets a second header. GroupedRowCount must keep to the same rule,
            // because it sizes the window for these rows. Headers carry the value 0, which the
            // list callbacks ignore on decide.
            const int32_t c = game_data_store().GetWeaponCategory(id);
            if (first || c != category)
                w->AddItem(MenuRow(kRowGroupHeader,
                                   foundation::safe_format("----------------%s----------------", {WeaponCategoryText(c)}),
                                   0));
            category = c;
        }
        first = false;
        // The item id is the row's value. Together with the kRowList flag it is how the callbacks
        // and RebuildRowTexts tell item rows from headers, placeholders and the leave row.
        w->AddItem(MenuRow(kRowList, text_of(id), id));
    }
}

// Counts the ids plus one header per run, as AddIdRows will add them: categories 10, 10, 20 give 3
// + 2 = 5 rows.
size_t GroupedRowCount(const std::vector<int32_t>& ids) {
    size_t rows = ids.size();
    for (size_t i = 0; i < ids.size(); ++i)
        if (i == 0 || game_data_store().GetWeaponCategory(ids[i]) != game_data_store().GetWeaponCategory(ids[i - 1]))
            ++rows;
    return rows;
}

// Works on its own copy, so the offers passed in keep their order. In grouped lists, the sorted
// order decides which ids stand next to each other and so where the headers fall.
std::vector<int32_t> SortedIds(std::vector<int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A refusal: "se003" and the message in a one-shot pop-up next to the row.
void Refuse(CListMenu* menu, CFrameWindow* window, intptr_t row, const std::string& message) {
    PlaySe("se003");
    CListMenu::Create(menu, menu->x + 2, MessageRowNextTo(window, row), message.c_str());
}

// Rewrites the text of the item rows in place, so the cursor and the rows themselves stay. The
// list is passed on to text_of because a shop row's text depends on the list's user words.
void RebuildRowTexts(CListMenu* list, std::string (*text_of)(int32_t id, CListMenu* list)) {
    if (!list || list->column_windows.empty()) return;
    for (FrameWindowItem* item : list->column_windows[0]->items)
        if (item->flags == kRowList && item->id > 0) item->text = text_of(item->id, list);
}

// ---- row texts

std::string TradeRowText(int32_t id) {
    // An item without a trade shows a cost of 0 but is always grey, so it does not look free.
    // Items that are not equipment show "--" in the equipped column.
    const SItemData d = ItemRecord(id);
    const STradeData* t = game_data_store().FindTrade(id);
    const int32_t cost = t ? t->cost : 0;
    const char* colour = (!t || StockOf(kTradeCurrency) < cost) ? kGreyText : "";
    if (IsEquipmentItem(d))
        return foundation::safe_format(Sj(" %s%-20s %3d個    %3d /%3d"),
                                       {colour, RecordText(d.name), cost, StockOf(id), EquippedOf(id)});
    return foundation::safe_format(Sj(" %s%-20s %3d個    %3d / --"), {colour, RecordText(d.name), cost, StockOf(id)});
}

int32_t RecipePrice(int32_t id) {
    const SRecipeData* r = game_data_store().FindRecipe(id);
    return r ? r->price : 0;
}

std::string RecipeRowText(int32_t id) {
    const int32_t price = RecipePrice(id);
    // Passing true also lets the equipped weapon count as material, so a recipe that can only be
    // made by giving up that weapon is not grey. SynthesisListCallback accepts the same case after
    // a separate question.
    const bool can = game_data_store().GetMoney() >= price && game_data_store().can_synthesize(id, true);
    return foundation::safe_format(" %s%-20s %5d    %3d /%3d",
                                   {can ? "" : kGreyText, ItemName(id), price, StockOf(id), EquippedOf(id)});
}

// These three give the row text functions the one signature RebuildRowTexts takes. Only the shop
// row needs the list, for its selling mark and kind flags.
std::string ShopRowOfList(int32_t id, CListMenu* list) { return ShopItemRowText(id, list->user_word1 != 0, list->user_word2); }
std::string TradeRowOfList(int32_t id, CListMenu*) { return TradeRowText(id); }
std::string RecipeRowOfList(int32_t id, CListMenu*) { return RecipeRowText(id); }

// ---- the quantity menu

// Cancel in a quantity menu or a synthesis confirmation: the list's row gets
// its colour back, the menu goes and the running game is stored into the
// pending save data.
int CancelDeal(CListMenu* menu) {
    PlaySe("se002");
    if (!menu) return 1;
    // The parent is read before Destroy, because the menu must not be touched afterwards.
    if (CListMenu* list = menu->parent) list->ClearHighlight();
    CListMenu::Destroy(menu);
    save_slot_services().PushGameData();
    return 1;
}

// The price of one piece in a quantity menu: the trade's cost (flags 0), else
// the item's sell or buy price.
int32_t QuantityUnitPrice(const CListMenu* menu) {
    const int32_t flags = menu->user_word2, item = menu->user_word3;
    if (flags == 0) {
        const STradeData* t = game_data_store().FindTrade(item);
        return t ? t->cost : 0;
    }
    const SItemData d = ItemRecord(item);
    return menu->user_word1 != 0 ? d.sell_price : d.buy_price;
}

// Each count row's value is the number of pieces, and deciding on it settles the deal at once:
// buying 3 pieces at 120 adds 3 items and takes 360 money. The limits are not tested again here,
// so the rows must hold only counts that the OfferTo functions allowed.
int QuantityCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        PlaySe("se001");
        CListMenu* list = menu->parent;
        if (list) list->ClearHighlight();
        const int32_t n = RowValue(window, argument);
        const bool selling = menu->user_word1 != 0;
        const int32_t flags = menu->user_word2, item = menu->user_word3;
        // Three outcomes: a count of 1 or more makes the deal and closes the menu, the leave row
        // only closes it, and any other value leaves it open.
        if (n >= 1) {
            CGameDataStore& store = game_data_store();
            const int32_t unit = QuantityUnitPrice(menu);
            if (flags == 0) {
                store.AddItem(item, n);
                // Payment is taken from the stock of the currency item, not from the money: 3
                // pieces at a cost of 5 remove 15 of item 0.
                store.AddItem(kTradeCurrency, -TotalPrice(n, unit));
                // Comes after both stock changes, because the row texts read the new counts. Less
                // currency can turn other rows grey, so all item rows are rewritten.
                RebuildRowTexts(list, &TradeRowOfList);
                // Script hook `trade_voice()`: runs when the player has bought an item in a
                // trade of the shop (a voice or sound to play). Optional.
                contracts::scenario().CallScriptFunction("trade_voice");
            } else if (selling) {
                store.AddItem(item, -n);
                store.AddMoney(TotalPrice(n, unit));
                // A selling row depends on its own item's stock and price but not on the money, so
                // only the sold item's row needs a new text.
                if (list) list->SetItemTextById(item, ShopItemRowText(item, true, flags).c_str());
            } else {
                store.AddItem(item, n);
                store.AddMoney(-TotalPrice(n, unit));
                // Buying lowers the money, which can turn rows of other items grey, so the whole
                // list is rewritten and not just the bought item.
                RebuildRowTexts(list, &ShopRowOfList);
            }
            // The price row (and the money beside it) show the deal's unit price again.
            UpdateEasyStatus(true, unit, item, selling);
            PlaySe("se087");
        } else if (n != kShopLeave) {
            return 1;
        }
        CListMenu::Destroy(menu);
        return 1;
    }
    case CFrameWindow::kEvCursor: {
        // The price row shows what the count under the cursor costs or fetches.
        if (!menu) return 0;
        // With a unit price of 250, the cursor on 4 shows 1000. The leave row's value is below 1
        // and shows 0.
        const int32_t n = RowValue(window, argument);
        UpdateEasyStatus(true, n >= 1 ? TotalPrice(n, QuantityUnitPrice(menu)) : 0, menu->user_word3,
                         menu->user_word1 != 0);
        return 1;
    }
    case CFrameWindow::kEvCancel: return CancelDeal(menu);
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

// ---- the buying, selling and trade lists

// Leaving a list by its last row or cancel: back to the menu it came from.
int LeaveList(CListMenu* menu, bool by_row) {
    // Cancel goes through the common CancelMenu, while the leave row plays the decide sound and
    // closes the list here.
    if (!by_row) return CancelMenu(menu);
    PlaySe("se001");
    CloseToParent(menu);
    return 1;
}

void ShowItemHelp(CListMenu* menu, CFrameWindow* window, intptr_t row) {
    // A missing row, a header, the placeholder and the leave row all get an empty text, so the
    // help of the item before does not linger.
    const FrameWindowItem* it = RowOf(window, row);
    const std::string text = (it && it->flags == kRowList && it->id > 0) ? ItemDescription(ItemRecord(it->id)) : "";
    menu->SetHelpText(text.c_str());
}

// The status panels follow the row under the cursor of a buying or
// selling list: the price row shows the unit price (hidden on "-やめる-"),
// and while buying equipment the comparison panel shows the item.
void TellPanelsOfShopRow(CListMenu* menu, const FrameWindowItem* it) {
    const bool selling = menu->user_word1 != 0;
    const bool item_row = it && it->flags == kRowList && it->id > 0;
    // Rows without an item use id 0. ItemRecord(0) is still looked up, but its price is passed
    // over in favour of 0 because item_row is false.
    const int32_t id = item_row ? it->id : 0;
    const SItemData d = ItemRecord(id);
    UpdateEasyStatus(true, item_row ? (selling ? d.sell_price : d.buy_price) : 0, id, selling);
    // OpenShopList opens the comparison panel under this same condition, so the two must be
    // changed together. Id 0 tells the panel that no item is under the cursor.
    if (!selling && (menu->user_word2 & kShopEquipmentKinds) != 0) UpdateComparison(0, id);
}

// Decide on an item row of a buying or selling list.
void DecideShopRow(CListMenu* menu, CFrameWindow* window, intptr_t argument, int32_t id) {
    const bool selling = menu->user_word1 != 0;
    // The row is marked before the offer is checked, so the refusal branch has to take the mark
    // off again.
    MarkRow(menu, window, argument);
    CGameDataStore& store = game_data_store();
    const SItemData d = ItemRecord(id);
    // An empty refusal means the deal may go on, and only then does the maximum count. When
    // buying, the overflow question is asked for one more piece.
    const ShopOffer offer =
        selling ? OfferToSell(StockOf(id), (uint32_t(d.flags) & kItemMayBeSold) != 0)
                : OfferToBuy(store.IsItemOverflow(id, 1), d.max_count, StockOf(id), store.GetMoney(), d.buy_price);
    if (!offer.refusal.empty()) {
        menu->ClearHighlight();
        Refuse(menu, window, argument, offer.refusal);
        return;
    }
    // The quantity menu opens at the list's right edge beside the chosen row, and takes over the
    // list's kind flags, from which it works out the unit price.
    OpenQuantity(menu, menu->x + menu->width, MessageRowNextTo(window, argument), offer.maximum, selling, id,
                 menu->user_word2);
    if (!selling) PlaySe("se001");
}

// Decide on an item row of the trade list.
void DecideTradeRow(CListMenu* menu, CFrameWindow* window, intptr_t argument, int32_t id) {
    CGameDataStore& store = game_data_store();
    const STradeData* t = store.FindTrade(id);
    if (!t) {
        // An item without a trade offer cannot be had for nothing.
        PlaySe("se003");
        return;
    }
    // Here the row is marked only once the offer is accepted, so a refusal has no mark to clear.
    const ShopOffer offer = OfferToTrade(store.IsItemOverflow(id, 1), ItemRecord(id).max_count, StockOf(id),
                                         StockOf(kTradeCurrency), t->cost, ItemName(kTradeCurrency));
    if (!offer.refusal.empty()) {
        Refuse(menu, window, argument, offer.refusal);
        return;
    }
    MarkRow(menu, window, argument);
    // The last argument 0 makes QuantityCallback treat the deal as a trade: it pays with the
    // currency item and reads the price from the trade data.
    OpenQuantity(menu, menu->x + menu->width, MessageRowNextTo(window, argument), offer.maximum, false, id, 0);
    PlaySe("se001");
}

// The buying, selling and trade lists (a trade list has the kind flags 0).
int ShopListCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const FrameWindowItem* it = RowOf(window, argument);
        // The leave row must be tested first, because its value -1 would also be caught by the
        // next test, which swallows decides on headers (0) and the placeholder (-2).
        if (it->id == kShopLeave) return LeaveList(menu, true);
        if (it->flags != kRowList || it->id <= 0) return 1;
        if (menu->user_word2 == 0) DecideTradeRow(menu, window, argument, it->id);
        else DecideShopRow(menu, window, argument, it->id);
        return 1;
    }
    case CFrameWindow::kEvCancel: return LeaveList(menu, false);
    case CFrameWindow::kEvCursor:
        if (menu) {
            ShowItemHelp(menu, window, argument);
            // Trade lists leave the price and comparison panels alone, since their cost is paid in
            // items and not in money.
            if (menu->user_word2 != 0) TellPanelsOfShopRow(menu, RowOf(window, argument));
        }
        return 1;
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window, {"EmuStatus"}); return 1;
    default: return 0;
    }
}

// ---- synthesis

// The confirmation's values: the recipe id and whether the equipped weapon is used.
int SynthesisConfirmCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        CListMenu* list = menu->parent;
        if (list) list->ClearHighlight();
        // Only the value 1 means yes. Any other choice closes the confirmation with nothing made.
        if (RowValue(window, argument) != 1) {
            CListMenu::Destroy(menu);
            return 1;
        }
        // The recipe and the position are copied now, because the message still needs them and the
        // menu is destroyed further down.
        const int32_t id = menu->user_word1;
        const bool equipped = menu->user_word2 != 0;
        const int column = menu->x, row = menu->y;
        CGameDataStore& store = game_data_store();
        // The new piece goes into the stock first, so that it is there to be equipped a few lines
        // below.
        store.AddItem(id, 1);
        if (const SRecipeData* r = store.FindRecipe(id)) {
            // Equipping comes before the materials are taken, so the old weapon has been replaced
            // by the time its count is lowered.
            if (equipped) store.EquipWeapon(0, id);
            // The material slots are a fixed set, and a slot with item 0 or no count is unused and
            // skipped.
            for (const auto& m : r->materials)
                if (m.item != 0 && m.count > 0) store.AddItem(m.item, -m.count);
            store.AddMoney(-r->price);
        }
        // Runs once the money and materials are gone. One synthesis can use up what other recipes
        // need, so every recipe row is worked out again.
        RebuildRowTexts(list, &RecipeRowOfList);
        UpdateMaterials(id);
        PlaySe("se087");
        const std::string message = foundation::safe_format(
            Sj(equipped ? "『%s』を作ってもらって装備した！" : "『%s』を作ってもらった！"), {ItemName(id)});
        // The message takes the confirmation's place: made first, so that the
        // confirmation's going does not hand the input back to the list.
        CListMenu* shown = list ? CListMenu::Create(list, column, row, message.c_str()) : nullptr;
        CListMenu::Destroy(menu);
        // Activated last, once the confirmation is gone, so that the message is what holds the
        // input. It may be null when there was no list or the pop-up could not be made.
        if (shown && !shown->column_windows.empty()) CFrameWindow::Activate(shown->column_windows[0]);
        return 1;
    }
    case CFrameWindow::kEvCancel: return CancelDeal(menu);
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

int SynthesisListCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const FrameWindowItem* it = RowOf(window, argument);
        if (it->id == kShopLeave) return LeaveList(menu, true);
        if (it->flags != kRowList || it->id <= 0) return 1;
        const int32_t id = it->id;
        // The reasons are tried in order, full bag, then money, then materials, and only the first
        // that applies is shown. Materials are refused only if they fall short even with the
        // equipped weapon counted.
        CGameDataStore& store = game_data_store();
        std::string refusal;
        if (store.IsItemOverflow(id, 1)) refusal = Sj("アイテム袋がいっぱいでこれ以上合成できません");
        else if (store.GetMoney() < RecipePrice(id)) refusal = Sj("お金が足りません");
        else if (!store.can_synthesize(id, false) && !store.can_synthesize(id, true)) refusal = Sj("素材が足りません");
        if (!refusal.empty()) {
            Refuse(menu, window, argument, refusal);
            return 1;
        }
        // The check above ensured that at least one of the two ways works, so failing without the
        // equipped weapon means it is needed. With 1 needed, 0 in stock and 1 equipped, the player
        // is asked about the equipped weapon.
        const bool equipped = !store.can_synthesize(id, false);
        const int row = MessageRowNextTo(window, argument);
        CListMenu* confirm =
            equipped ? Confirm(menu, menu->x + 19, row, 14, Sj("装備中の武器を合成しますか？"), &SynthesisConfirmCallback)
                     : Confirm(menu, menu->x + 19, row, 7, Sj("合成しますか？"), &SynthesisConfirmCallback);
        // The confirmation carries the recipe and the equipped mark in its user words, and
        // SynthesisConfirmCallback reads them back when the player decides.
        if (confirm) confirm->user_word1 = id, confirm->user_word2 = equipped ? 1 : 0;
        PlaySe("se001");
        MarkRow(menu, window, argument);
        return 1;
    }
    case CFrameWindow::kEvCancel: return LeaveList(menu, false);
    case CFrameWindow::kEvCursor: {
        if (!menu) return 1;
        const FrameWindowItem* it = RowOf(window, argument);
        // On headers, the placeholder and the leave row, the panels are all given 0, which empties
        // the materials panel.
        const bool item_row = it && it->flags == kRowList && it->id > 0;
        ShowItemHelp(menu, window, argument);
        UpdateMaterials(item_row ? it->id : 0);
        UpdateComparison(0, item_row ? it->id : 0);
        UpdateEasyStatus(true, item_row ? RecipePrice(it->id) : 0, item_row ? it->id : 0, false);
        return 1;
    }
    // The materials panel is made without a parent, so it is named here to go together with the
    // list.
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window, {"AlcMaterials", "EmuStatus"}); return 1;
    default: return 0;
    }
}

int MaterialsPanelCallback(CFrameWindow* window, int event, intptr_t, CListMenu* menu) {
    if (event == CFrameWindow::kEvDestroy) OnMenuWindowGone(menu, window);
    return 0;
}

// ---- the root menus

int ShopCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu);

// Sub-menus use ShopCallback as well, so one switch serves the rows of every level.
void OpenRowSubList(CListMenu* menu, const std::vector<int32_t>& values) {
    OpenSubList(menu, 4, 1, -1, values, 0, &ShopCallback, "ShopSub");
}

int ShopCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const int32_t value = RowValue(window, argument);
        // The root menu's second user value: 1 for the smith.
        CListMenu* root = menu;
        while (root->parent) root = root->parent;
        const bool smith = root->user_word2 != 0;
        if (value == kShopLeave) {
            PlaySe("se001");
            contracts::scenario().SetScriptVariable("Result", 0);
            CListMenu::CloseAll();
            return 1;
        }
        PlaySe("se001");
        MarkRow(menu, window, argument);
        switch (value) {
        case kRowBuy: OpenRowSubList(menu, {kRowBuyEquipment, kRowBuyConsumables}); break;
        case kRowBuyEquipment: OpenShopList(menu, false, kShopEquipment); break;
        case kRowBuyConsumables: OpenShopList(menu, false, kShopConsumables); break;
        case kRowSell:
            // The smith and the shop offer the same four selling lists, only in a different order.
            OpenRowSubList(menu, smith ? std::vector<int32_t>{kRowSellWeapons, kRowSellLapis, kRowSellConsumables,
                                                              kRowSellMaterials}
                                       : std::vector<int32_t>{kRowSellConsumables, kRowSellWeapons, kRowSellLapis,
                                                              kRowSellMaterials});
            break;
        case kRowSellWeapons: OpenShopList(menu, true, kShopWeapons); break;
        case kRowSellLapis: OpenShopList(menu, true, kShopLapis); break;
        case kRowSellConsumables: OpenShopList(menu, true, kShopConsumables); break;
        case kRowSellMaterials: OpenShopList(menu, true, kShopMaterials); break;
        case kRowPrepare: OpenCommandMenu(menu); break;
        case kRowSynthesis: OpenSynthesisList(menu); break;
        case kRowBuyWeapons: OpenShopList(menu, false, kShopWeapons); break;
        case kRowTrade: OpenTradeList(menu); break;
        // A value that opens nothing must not keep the mark set by MarkRow above.
        default: menu->ClearHighlight(); break;
        }
        return 1;
    }
    case CFrameWindow::kEvCancel:
        // Only the root reports to the script. Cancelling a sub-menu just goes back one level.
        if (menu && !menu->parent) contracts::scenario().SetScriptVariable("Result", 0);
        return CancelMenu(menu);
    case CFrameWindow::kEvCursor:
        if (menu) menu->SetHelpText(HelpOf(RowValue(window, argument, kLabelCount - 1)).c_str());
        return 1;
    case CFrameWindow::kEvDestroy:
        // A root going away leaves the script nothing chosen.
        if (menu && !menu->parent && window == menu->current_window())
            contracts::scenario().SetScriptVariable("Result", 0);
        // Comes after the test above, which still needs the menu's parent and current window.
        OnMenuWindowGone(menu, window);
        return 1;
    default: return 0;
    }
}

struct RootRow {
    const char* text;  // UTF-8
    int32_t value;
};

// first_row is an index into the finished window, where the leave row always comes last. The smith
// mark is stored in the root alone, and sub-menus find it by walking up their parents.
CListMenu* OpenRoot(const char* name, bool smith, const std::vector<RootRow>& rows, int first_row) {
    CListMenu::LayoutParams p;
    p.x = 4, p.y = 5, p.width = 4, p.rows = -1;
    p.callback = &ShopCallback;
    CListMenu* m = MakeMenu(nullptr, name, p);
    if (!m) return nullptr;
    // Set before the window is activated, so that the mark is in place when the callback first has
    // to read it.
    m->user_word2 = smith ? 1 : 0;
    CFrameWindow* w = m->column_windows[0];
    for (const RootRow& r : rows) w->AddItem(MenuRow(kRowCommand, Sj(r.text), r.value));
    w->AddItem(MenuRow(kRowCommand, Sj("-やめる-"), kShopLeave));
    w->cursor = first_row;
    m->SetHelpLines(13, 20, 26, 3);
    CFrameWindow::Activate(w);
    m->SetHelpText(HelpOf(RowValue(w, first_row, kLabelCount - 1)).c_str());
    return m;
}

// The row count must include group headers but not the leave row, which VisibleRows adds.
CListMenu* MakeList(CListMenu* parent, const char* name, const std::string& title, int column, int width,
                    size_t rows, ListMenuCallback callback) {
    CListMenu::LayoutParams p;
    // Only borrows the caller's string, which has to live until MakeMenu returns.
    p.title = title.c_str();
    p.x = column, p.y = 4, p.width = width, p.rows = VisibleRows(rows);
    p.callback = callback;
    return MakeMenu(parent, name, p);
}

// The last row, the help balloon, the cursor and the activation every list shares.
void FinishList(CListMenu* m) {
    // Call this last, after the item rows and user words are set: it adds the leave row at the
    // end, then looks for the starting row and hands the window the input.
    CFrameWindow* w = m->column_windows[0];
    w->AddItem(MenuRow(kRowCommand, Sj("-やめる-"), kShopLeave));
    m->SetHelpLines(13, 20, 26, 3);
    CursorToFirstStop(w);
    CFrameWindow::Activate(w);
}

}  // namespace

// A full bag is reported before a lack of money. Otherwise the maximum is the smaller of the room
// left and what the money pays for: with a limit of 99, 90 in stock, 1000 money and a price of
// 300, there is room for 9 but money for 3, so 3.
ShopOffer OfferToBuy(bool bag_full, int32_t max_count, int32_t stock, int32_t money, int32_t price) {
    if (bag_full) return {Sj("アイテム袋がいっぱいでこれ以上買えません"), 0};
    if (money < price) return {Sj("お金が足りません"), 0};
    int32_t maximum = int32_t(std::clamp<int64_t>(int64_t(max_count) - stock, INT32_MIN, INT32_MAX));
    // A price of 0 skips the division, and then only the room left limits the count.
    if (price != 0 && maximum >= money / price) maximum = money / price;
    return {"", maximum};
}

ShopOffer OfferToSell(int32_t stock, bool may_be_sold) {
    // An empty stock is reported first, even for an item that could not be sold anyway. Otherwise
    // the whole stock may go.
    if (stock == 0) return {Sj("アイテム袋にひとつもありません"), 0};
    if (!may_be_sold) return {Sj("このアイテムは売れません"), 0};
    return {"", stock};
}

ShopOffer OfferToTrade(bool bag_full, int32_t max_count, int32_t stock, int32_t currency_stock, int32_t cost,
                       const std::string& currency_name) {
    if (bag_full) return {Sj("アイテム袋がいっぱいでこれ以上交換できません"), 0};
    if (currency_stock < cost) return {foundation::safe_format(Sj("%sが足りません"), {currency_name}), 0};
    // Works like OfferToBuy with currency pieces in place of money: a limit of 10 with 4 in stock
    // leaves room for 6, but 25 pieces at a cost of 10 pay for 2, so the maximum is 2.
    int32_t maximum = int32_t(std::clamp<int64_t>(int64_t(max_count) - stock, INT32_MIN, INT32_MAX));
    if (cost != 0 && maximum >= currency_stock / cost) maximum = currency_stock / cost;
    return {"", maximum};
}

std::string WeaponCategoryText(int32_t category) {
    // Each named label fills eight bytes in code page 932, with dashes or spaces making up for
    // shorter names, so the group headers come out equally wide.
    switch (category) {
    case 10: return Sj("- 大剣 -");
    case 20: return Sj(" 片手剣 ");
    case 30: return Sj("- 槍斧 -");
    case 40: return Sj("-- 杖 --");
    case 50: return Sj(" 双頭剣 ");
    case 60: return Sj("-- 弓 --");
    default: return "-------";
    }
}

std::vector<int32_t> BuyableIds(const std::vector<int32_t>& offered, int32_t flags) {
    std::vector<int32_t> ids;
    for (int32_t id : offered) {
        const bool equipment = IsEquipmentItem(ItemRecord(id));
        // Offers are told apart only by the equipment bit: any of the equipment kind flags lets in
        // every piece of equipment, and the consumables flag lets in everything else. With both
        // set, all offers pass.
        if (((flags & kShopEquipmentKinds) && equipment) || ((flags & kShopConsumables) && !equipment)) ids.push_back(id);
    }
    return SortedIds(std::move(ids));
}

std::string ShopItemRowText(int32_t id, bool selling, int32_t flags) {
    const SItemData d = ItemRecord(id);
    const int32_t stock = StockOf(id);
    const int32_t price = selling ? d.sell_price : d.buy_price;
    // When buying, having exactly the price is enough: 300 money for a price of 300 is not grey.
    // When selling, a row is grey if none is in stock or the item fetches nothing.
    const bool grey = selling ? (stock == 0 || d.sell_price == 0) : game_data_store().GetMoney() < d.buy_price;
    const char* colour = grey ? kGreyText : "";
    if (flags & kShopEquipmentKinds)
        return foundation::safe_format(" %s%-20s %5d    %3d /%3d", {colour, RecordText(d.name), price, stock, EquippedOf(id)});
    return foundation::safe_format(" %s%-20s %5d    %3d", {colour, RecordText(d.name), price, stock});
}

// The shop's "買う" goes straight to the consumables (69).
CListMenu* OpenShop(bool with_trade) {
    std::vector<RootRow> rows;
    if (with_trade) rows.push_back({"交換", kRowTrade});
    rows.insert(rows.end(), {{"買う", kRowBuyConsumables}, {"売る", kRowSell}, {"準備する", kRowPrepare}});
    // The trade row shifts the others down by one, so starting at 1 puts the cursor on "買う" in
    // both cases.
    return OpenRoot("Shop", false, rows, with_trade ? 1 : 0);
}

// The smith's window has no name.
CListMenu* OpenSmith(bool with_synthesis) {
    std::vector<RootRow> rows;
    if (with_synthesis) rows.push_back({"合成", kRowSynthesis});
    rows.insert(rows.end(), {{"買う", kRowBuyWeapons}, {"売る", kRowSell}, {"準備する", kRowPrepare}});
    // The cursor starts at the top, which is synthesis when it is offered and buying when it is
    // not.
    return OpenRoot("", true, rows, 0);
}

CListMenu* OpenShopList(CListMenu* parent, bool selling, int32_t flags) {
    contracts::scenario().SetScriptVariable("Result", 0);
    std::vector<int32_t> ids;
    if (selling) {
        // Unlike the offers, these ids are not sorted here, so the group headers follow the order
        // in which the store returns them.
        game_data_store().GetItemsOfKind(&ids, flags + 256, 0);
    } else {
        ids = BuyableIds(game_menu_offers().items, flags);
    }
    const bool grouped = (flags & kShopWeapons) != 0;
    const bool equipment_kind = (flags & kShopEquipmentKinds) != 0;
    const int column = (parent ? parent->x : 0) + ((selling || grouped) ? 4 : 6);
    const std::string title =
        foundation::safe_format(Sj("　%-20s %5s   所持%s"), {Sj("名前"), Sj("金額"), equipment_kind ? Sj("/装備") : ""});
    CListMenu* m = MakeList(parent, "ShopList", title, column, equipment_kind ? 20 : 18,
                            grouped ? GroupedRowCount(ids) : ids.size(), &ShopListCallback);
    if (!m) return nullptr;
    // Both words must be set before FinishList activates the window, because ShopListCallback
    // reads them to tell buying, selling and trade apart.
    m->user_word1 = selling ? 1 : 0;
    m->user_word2 = flags;
    CFrameWindow* w = m->column_windows[0];
    // An empty list gets one placeholder row with the value -2, so deciding on it does nothing and
    // does not count as leaving.
    if (ids.empty())
        w->AddItem(MenuRow(kRowBlank, Sj(selling ? "何も持っていません" : "品切れ中です"), kShopNothing, kGreyColour));
    else
        AddIdRows(w, ids, grouped, [&](int32_t id) { return ShopItemRowText(id, selling, flags); });
    // Buying equipment shows the comparison panel, for no member and no item.
    if (!selling && equipment_kind) OpenComparison(m->x + 23, 4, 0, 0);
    // Comes after the comparison panel is opened, so the list is the window activated last.
    FinishList(m);
    return m;
}

CListMenu* OpenTradeList(CListMenu* parent) {
    const std::vector<int32_t> ids = SortedIds(game_menu_offers().trades);
    const std::string title = foundation::safe_format(Sj("　%-17s %8s   所持/装備"), {Sj("名前"), Sj("必要個数")});
    CListMenu* m = MakeList(parent, "TradeList", title, (parent ? parent->x : 0) + 6, 20, ids.size(), &ShopListCallback);
    if (!m) return nullptr;
    // The user words are not set here: ShopListCallback recognises a trade list by user_word2
    // being 0, so kind flags must not be stored in it.
    CFrameWindow* w = m->column_windows[0];
    if (ids.empty()) w->AddItem(MenuRow(kRowBlank, Sj("品切れ中です"), kShopNothing, kGreyColour));
    else AddIdRows(w, ids, false, &TradeRowText);
    FinishList(m);
    return m;
}

CListMenu* OpenSynthesisList(CListMenu* parent) {
    const std::vector<int32_t> ids = SortedIds(game_menu_offers().alchemy);
    const std::string title = foundation::safe_format(Sj("　%-20s %5s   所持/装備"), {Sj("名前"), Sj("金額")});
    CListMenu* m = MakeList(parent, "AlchemyList", title, (parent ? parent->x : 0) + 4, 20, GroupedRowCount(ids),
                            &SynthesisListCallback);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    if (ids.empty()) w->AddItem(MenuRow(kRowBlank, Sj("準備中です"), kShopNothing, kGreyColour));
    else AddIdRows(w, ids, true, &RecipeRowText);
    CListMenu::LayoutParams p;
    p.title = " ";
    p.x = m->x + 23, p.y = 4, p.width = 18, p.rows = 5;
    p.callback = &MaterialsPanelCallback;
    // The panel has no parent, and UpdateMaterials finds it by its name. If it can't be made, the
    // list still works and the updates simply return.
    if (CListMenu* panel = MakeMenu(nullptr, "AlcMaterials", p)) {
        // The five rows are made once and stay blank, because UpdateMaterials only rewrites texts
        // and adds no rows.
        for (int i = 0; i < 5; ++i) panel->column_windows[0]->AddItem(MenuRow(kRowBlank, "", 0));
    }
    OpenComparison(m->x + 23, 12, 0, 0);
    FinishList(m);
    // Must follow FinishList, which picks the starting row. Values of 0 or less, from the
    // placeholder or the leave row, become 0 so that the panels stay empty.
    UpdateMaterials(RowValue(w, w->cursor) > 0 ? RowValue(w, w->cursor) : 0);
    UpdateComparison(0, RowValue(w, w->cursor) > 0 ? RowValue(w, w->cursor) : 0);
    return m;
}

// The window shows one row at a time. The caller passes a checked maximum, and QuantityCallback
// gets the deal's terms from the three user words.
CListMenu* OpenQuantity(CListMenu* parent, int column, int row, int32_t maximum, bool selling, int32_t item,
                        int32_t flags) {
    CListMenu::LayoutParams p;
    p.x = column, p.y = row, p.width = 5, p.rows = 1;
    p.callback = &QuantityCallback;
    CListMenu* m = MakeMenu(parent, "Quantity", p);
    if (!m) return nullptr;
    m->user_word1 = selling ? 1 : 0;
    m->user_word2 = flags;
    m->user_word3 = item;
    CFrameWindow* w = m->column_windows[0];
    const std::string format = Sj(flags == 0 ? "%2d個交換" : selling ? "%2d個売る" : "%2d個買う");
    // The counts run downwards, so moving the cursor up means more pieces. A maximum of 0 or less
    // adds no count row at all.
    for (int32_t n = maximum; n >= 1; --n) w->AddItem(MenuRow(kRowList, foundation::safe_format(format, {n}), n));
    w->AddItem(MenuRow(kRowCommand, Sj("-やめる-"), kShopLeave));
    // Starts on one piece, just above the leave row: a maximum of 3 gives the rows 3, 2, 1 and
    // leave, so the cursor is 4 - 2 = 2. With the leave row alone, -1 is raised to 0.
    w->cursor = std::max(0, int(w->items.size()) - 2);
    CFrameWindow::Activate(w);
    return m;
}

// Does nothing when the panel is not open. Id 0, or an id without a recipe, blanks all the
// material rows.
void UpdateMaterials(int32_t recipe_id) {
    CListMenu* panel = FindMenu("AlcMaterials");
    if (!panel || panel->column_windows.empty()) return;
    CFrameWindow* w = panel->column_windows[0];
    const SRecipeData* r = recipe_id ? game_data_store().FindRecipe(recipe_id) : nullptr;
    panel->SetLabelText(recipe_id ? foundation::safe_format(Sj("%-20s 必要/所持/装備"), {ItemName(recipe_id)}).c_str() : "",
                        0);
    for (int i = 0; i < 5 && size_t(i) < w->items.size(); ++i) {
        std::string text;
        if (r && r->materials[i].item != 0 && r->materials[i].count > 0) {
            const int32_t item = r->materials[i].item, need = r->materials[i].count;
            const int32_t stock = StockOf(item), equipped = EquippedOf(item);
            const char* colour = "";
            // Only the first material may be covered by an equipped piece. With 1 needed, 0 in
            // stock and 1 equipped the row is yellow, while with 2 needed it is grey. The sum is
            // taken in 64 bits so that it can't overflow.
            if (i == 0) colour = int64_t(stock) + equipped < need ? kGreyText : equipped > 0 ? kYellowText : "";
            else if (stock < need) colour = kGreyText;
            text = foundation::safe_format("%s%-20s %3d /%3d /%3d", {colour, ItemName(item), need, stock, equipped});
        }
        // Also written when empty, so rows the new recipe does not use lose the text of the one
        // before.
        w->items[size_t(i)]->text = text;
    }
}

}  // namespace menus
