/*
 * Lets scripts fill the offer lists and open the in-game menus. A script clears a list, adds ids
 * one by one, then opens the shop, smith or quest board. The lists belong to the object behind
 * game_menu_offers(), and no opener here empties them, so ids pile up until the matching clear
 * call.
 */
#include "menus/bindings/game_menu_functions.h"

#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "menus/shop_menus.h"
#include "ui/list_menu.h"

namespace script_binding {

using menus::game_menu_offers;

// The second argument has no effect.
bool ScriptGmCommand(const char* title, bool) {
    // The root menu is prepared before the open call, here with both switches on; the store, smith
    // and quest openers turn them off.
    menus::PrepareRootMenu(title, true, true);
    return menus::OpenCommandMenu() != nullptr;
}
void ScriptGmClearItemList() { game_menu_offers().items.clear(); }
// Ids are appended unchecked: adding 5 twice leaves two entries.
void ScriptGmAddItemList(int32_t id) { game_menu_offers().items.push_back(id); }
void ScriptGmClearTradeList() { game_menu_offers().trades.clear(); }
void ScriptGmAddTradeList(int32_t id) { game_menu_offers().trades.push_back(id); }
bool ScriptGmStore(const char* title, bool with_trade) {
    menus::PrepareRootMenu(title, false, false);
    return menus::OpenShop(with_trade) != nullptr;
}
void ScriptGmClearAlchemyList() { game_menu_offers().alchemy.clear(); }
void ScriptGmAddAlchemyList(int32_t id) { game_menu_offers().alchemy.push_back(id); }
bool ScriptGmSmith(const char* title, bool with_synthesis) {
    menus::PrepareRootMenu(title, false, false);
    return menus::OpenSmith(with_synthesis) != nullptr;
}
void ScriptGmClearQuestList() { game_menu_offers().quests.clear(); }
void ScriptGmAddQuestList(int32_t id) { game_menu_offers().quests.push_back(id); }
bool ScriptGmQuest(const char* title, int32_t level) {
    menus::PrepareRootMenu(title, false, false);
    return menus::OpenQuestBoard(nullptr, level) != nullptr;
}
void ScriptMenuUpdateUseItemMenu() { menus::UpdateUseItemMenu(); }
void ScriptMenuResetUseItemMenu() { menus::ResetUseItemMenu(); }
void ScriptMenuNothing() {}
void ScriptMenuResetUseSkillMenu() { menus::ResetUseSkillMenu(); }
void ScriptMenuUpdateStatusMenu() { menus::UpdateStatusMenu(); }
void ScriptMenuReturn() { CListMenu::Resume(); }
void ScriptMenuRelease() { CListMenu::CloseAll(); }
// A null text becomes "", so the call gets a valid pointer. The four numbers match those
// OpenCommandMenu gives SetHelpLines.
void ScriptMenuSetBalloon(const char* text) { CListMenu::ShowSharedHelp(text ? text : "", 13, 20, 26, 3); }
void ScriptMenuClearBalloon() { CListMenu::ClearSharedHelp(); }

}  // namespace script_binding
