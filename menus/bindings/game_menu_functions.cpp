#include "menus/bindings/game_menu_functions.h"

#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "ui/list_menu.h"

namespace menus {

namespace {
GameMenuOffers& offers_storage() {
    static GameMenuOffers o;
    return o;
}
const foundation::StateReset kGameMenuOffersReset("menus.game_menu_offers", foundation::kSubsystemLayer,
                                                  [] { offers_storage() = GameMenuOffers{}; });

// What every GM_ function does before its menu opens.
void PrepareGameMenu(bool with_code) {
    contracts::scenario().SetScriptVariable("Result", 0);
    if (with_code) contracts::scenario().SetScriptVariable("Code", 0);
    CListMenu::CloseAll();
}
}  // namespace

GameMenuOffers& game_menu_offers() { return offers_storage(); }

}  // namespace menus

namespace script_binding {

using menus::game_menu_offers;

bool ScriptGmCommand(const char*, bool) {
    menus::PrepareGameMenu(true);
    foundation::seam_called("GM_Command (command menu)");
    return false;
}
void ScriptGmClearItemList() { game_menu_offers().items.clear(); }
void ScriptGmAddItemList(int32_t id) { game_menu_offers().items.push_back(id); }
void ScriptGmClearTradeList() { game_menu_offers().trades.clear(); }
void ScriptGmAddTradeList(int32_t id) { game_menu_offers().trades.push_back(id); }
bool ScriptGmStore(const char*, bool) {
    menus::PrepareGameMenu(false);
    foundation::seam_called("GM_Store (shop menu)");
    return true;
}
void ScriptGmClearAlchemyList() { game_menu_offers().alchemy.clear(); }
void ScriptGmAddAlchemyList(int32_t id) { game_menu_offers().alchemy.push_back(id); }
bool ScriptGmSmith(const char*, bool) {
    menus::PrepareGameMenu(false);
    foundation::seam_called("GM_Smith (synthesis menu)");
    return true;
}
void ScriptGmClearQuestList() { game_menu_offers().quests.clear(); }
void ScriptGmAddQuestList(int32_t id) { game_menu_offers().quests.push_back(id); }
bool ScriptGmQuest(const char*, int32_t) {
    menus::PrepareGameMenu(false);
    foundation::seam_called("GM_Quest (quest board)");
    return false;
}
void ScriptMenuUpdateUseItemMenu() { foundation::seam_called("MENU_UpdateUseItemMenu (item-use menu)"); }
void ScriptMenuResetUseItemMenu() { foundation::seam_called("MENU_ResetUseItemMenu (item-use menu)"); }
void ScriptMenuNothing() {}
void ScriptMenuResetUseSkillMenu() { foundation::seam_called("MENU_ResetUseSkillMenu (skill-use menu)"); }
void ScriptMenuUpdateStatusMenu() { foundation::seam_called("MENU_UpdateStatusMenu (status menu)"); }
void ScriptMenuReturn() { CListMenu::Resume(); }
void ScriptMenuRelease() { CListMenu::CloseAll(); }
void ScriptMenuSetBalloon(const char* text) { CListMenu::ShowSharedHelp(text ? text : "", 13, 20, 26, 3); }
void ScriptMenuClearBalloon() { CListMenu::ClearSharedHelp(); }

}  // namespace script_binding
