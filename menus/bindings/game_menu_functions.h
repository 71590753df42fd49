// The GM_ and MENU_ script functions of the in-game list menus: the offer
// lists, the command menu, the shop, the smith and the quest board, closing,
// resuming, the shared help balloon, bringing the item and skill lists back
// and refreshing the status menu and its panels.
#pragma once
#include <cstdint>

namespace script_binding {

bool ScriptGmCommand(const char* title, bool extra);
void ScriptGmClearItemList();
void ScriptGmAddItemList(int32_t id);
void ScriptGmClearTradeList();
void ScriptGmAddTradeList(int32_t id);
bool ScriptGmStore(const char* title, bool with_trade);
void ScriptGmClearAlchemyList();
void ScriptGmAddAlchemyList(int32_t id);
bool ScriptGmSmith(const char* title, bool with_synthesis);
void ScriptGmClearQuestList();
void ScriptGmAddQuestList(int32_t id);
bool ScriptGmQuest(const char* title, int32_t level);
void ScriptMenuUpdateUseItemMenu();
void ScriptMenuResetUseItemMenu();
void ScriptMenuNothing();
void ScriptMenuResetUseSkillMenu();
void ScriptMenuUpdateStatusMenu();
void ScriptMenuReturn();
void ScriptMenuRelease();
void ScriptMenuSetBalloon(const char* text);
void ScriptMenuClearBalloon();

}  // namespace script_binding
