// The shop and smith menus that GM_Store and GM_Smith open: buying from the
// script's item list, selling from the party's bag, trading against the trade
// currency (item 0) and having weapons made by recipe, each through a
// quantity or confirmation menu. The rules that decide what a row offers are
// free functions so that they can be checked against any answers of the
// game-data store (which answers money 0, prices 0 and empty records here).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/list_menu.h"

namespace menus {

// Kind flags of a shop list: 1 weapons, 2 equipment to buy, 4 lapis, 8
// materials, 16 consumables; 1, 2 and 4 are the equipment kinds.
inline constexpr int32_t kShopWeapons = 1, kShopEquipment = 2, kShopLapis = 4, kShopMaterials = 8,
                         kShopConsumables = 16;
inline constexpr int32_t kShopEquipmentKinds = kShopWeapons | kShopEquipment | kShopLapis;

// What decide on an item row comes to: a refusal (its CP932 message, shown
// with "se003") or the largest quantity the quantity menu offers.
struct ShopOffer {
    std::string refusal;  // empty: the quantity menu opens
    int32_t maximum = 0;
};
// Buying: a full bag or too little money refuses; otherwise the room left
// in the bag, lowered to what the money pays for when the price is not 0.
ShopOffer OfferToBuy(bool bag_full, int32_t max_count, int32_t stock, int32_t money, int32_t price);
// Selling: nothing in the bag or an item without the sale bit refuses; otherwise the whole stock.
ShopOffer OfferToSell(int32_t stock, bool may_be_sold);
// Trading: a full bag or too little currency refuses (the message names the
// currency); otherwise the room left, lowered to what the currency pays for.
ShopOffer OfferToTrade(bool bag_full, int32_t max_count, int32_t stock, int32_t currency_stock, int32_t cost,
                       const std::string& currency_name);

// The header text of a weapon category ("-------" for one without a name).
std::string WeaponCategoryText(int32_t category);
// Ids kept for a buying list: equipment for the equipment kinds, other
// items for consumables; ascending.
std::vector<int32_t> BuyableIds(const std::vector<int32_t>& offered, int32_t flags);
// The row text of an item in a buying or selling list.
std::string ShopItemRowText(int32_t id, bool selling, int32_t flags);

CListMenu* OpenShop(bool with_trade);
CListMenu* OpenSmith(bool with_synthesis);
CListMenu* OpenShopList(CListMenu* parent, bool selling, int32_t flags);
CListMenu* OpenTradeList(CListMenu* parent);
CListMenu* OpenSynthesisList(CListMenu* parent);
// Flags 0 stands for a trade.
CListMenu* OpenQuantity(CListMenu* parent, int column, int row, int32_t maximum, bool selling, int32_t item,
                        int32_t flags);
// Refreshes the materials panel "AlcMaterials" for the recipe (0: empty).
void UpdateMaterials(int32_t recipe_id);

}  // namespace menus
