// The BTL_ script functions: quests, feats, dungeon cell codes, the party's
// inventory and members, and weighted draws, answered by the game-data store
// (the party's items and members through it from the party data). The
// members of the family without data behind them answer fixed values.
#pragma once
#include <cstdint>

namespace script_binding {

void ScriptBtlInitData();
void ScriptBtlTransferData(bool clear_feats);
void ScriptBtlLoadCache();
void ScriptBtlReleaseCache();
bool ScriptBtlIsAreaChange(int32_t cell);
bool ScriptBtlIsExit(int32_t cell);
bool ScriptBtlIsUpDown(int32_t cell);
bool ScriptBtlIsHole(int32_t cell);
bool ScriptBtlIsDoor(int32_t cell);
bool ScriptBtlIsBox(int32_t cell);
bool ScriptBtlIsHealPoint(int32_t cell);
bool ScriptBtlIsSwitch(int32_t cell);
int32_t ScriptBtlGetQuestDataCount();
int32_t ScriptBtlGetQuestDataID(int32_t index);
bool ScriptBtlIsClearQuest(int32_t quest);
void ScriptBtlSetClearQuest(int32_t quest);
void ScriptBtlInitQuestParam();
void ScriptBtlSetQuestParam(int32_t index, int32_t value);
int32_t ScriptBtlGetQuestParam(int32_t index);
const char* ScriptBtlGetQuestScript();
void ScriptBtlSetQuestScript(const char* name);
// The quest getters answer 0 or "" for a quest the table does not hold.
const char* ScriptBtlGetQuestScriptFilename(int32_t quest);
const char* ScriptBtlGetQuestName(int32_t quest);
int32_t ScriptBtlGetQuestMapNo(int32_t quest);
int32_t ScriptBtlGetQuestLevel(int32_t quest);
int32_t ScriptBtlGetQuestReward(int32_t quest);
const char* ScriptBtlGetQuestClient(int32_t quest);
int32_t ScriptBtlGetAwardFeatTotal();
void ScriptBtlSetAwardFeat(int32_t feat);
void ScriptBtlDeleteAwardFeat(int32_t feat);
bool ScriptBtlIsAwardFeat(int32_t feat);
const char* ScriptBtlGetAwardFeatName(int32_t feat);
const char* ScriptBtlGetAwardFeatComment(int32_t feat);
bool ScriptBtlIsItemOverflow(int32_t item, int32_t count);
int32_t ScriptBtlAddItem(int32_t item, int32_t count);
bool ScriptBtlIsItemCollect(int32_t item);
int32_t ScriptBtlGetItemCount(int32_t item);
const char* ScriptBtlGetItemName(int32_t id);
bool ScriptBtlApplyItem(int32_t a, int32_t b);
bool ScriptBtlApplyItem(int32_t a, int32_t b, int32_t c);
bool ScriptBtlIsHealItem(int32_t item);
bool ScriptBtlIsCureItem(int32_t item);
void ScriptBtlResetStatus();
int32_t ScriptBtlGetPlayerID(int32_t index);
int32_t ScriptBtlGetPlayerNum();
int32_t ScriptBtlGetLevel(int32_t id);
int32_t ScriptBtlGetMaxLevel();
int32_t ScriptBtlGetLevelCap();
bool ScriptBtlIsMoneyOverflow(int32_t amount);
int32_t ScriptBtlAddMoney(int32_t amount);
void ScriptBtlSetMoney(int32_t amount);
int32_t ScriptBtlGetMoney();
int32_t ScriptBtlMaxMoney();
double ScriptBtlGetStatusHp(int32_t id);
double ScriptBtlGetStatusMp(int32_t id);
bool ScriptBtlIsPoison(int32_t id);
void ScriptBtlConsumeSkillCost(int32_t a, int32_t b);
double ScriptBtlGetSkillCostHp(int32_t skill);
double ScriptBtlGetSkillCostMp(int32_t skill);
const char* ScriptBtlGetSkillName(int32_t skill);
bool ScriptBtlIsHealSkill(int32_t skill);
bool ScriptBtlIsCureSkill(int32_t skill);
// The battle counters: no records are kept; always 0.
int32_t ScriptBtlGetCount();
int32_t ScriptBtlGetCount(int32_t a);
void ScriptBtlInitLots();
void ScriptBtlAddLots(int32_t weight, int32_t value);
int32_t ScriptBtlGetTotalLots();
int32_t ScriptBtlGetLots();

}  // namespace script_binding

namespace menus {
// Hands the BTL_ functions to the script host (at start-up, from the wiring).
void install_script_bindings();
}  // namespace menus
