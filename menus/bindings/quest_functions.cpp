/*
 * Answers the BTL_ script functions, nearly all by one call into the shared game-data store, which
 * holds the state between calls. Lookups by quest or feat id turn a missing record into 0 or "",
 * so a script never receives a null text. Text results pass through one shared buffer, apart from
 * the literal "" answers. Several functions ignore their arguments and give a fixed answer, so a
 * script can call them without an effect.
 */
#include "menus/bindings/quest_functions.h"

#include <cstring>
#include <string>

#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "script/bindings/registration.h"

int tolua_quest_functions_open(lua_State* L);

namespace script_binding {

namespace {

menus::CGameDataStore& store() { return menus::game_data_store(); }

// The text of a string result: the host copies it at once, so one buffer
// serves every call.
const char* Text(const std::string& text) {
    // Each call overwrites the last result: after asking for the name of quest 1 and then of quest
    // 2, the first pointer no longer holds quest 1's name and may dangle if the string had to
    // grow.
    static std::string buffer;
    buffer = text;
    return buffer.c_str();
}

// A zero-terminated text of a fixed record field, never read past the field.
template <size_t N>
const char* Field(const char (&field)[N]) {
    // N is deduced from the array, so a plain pointer does not compile here. A 4-byte field filled
    // with "abcd" and no terminator still gives exactly four characters.
    return Text(std::string(field, strnlen(field, N)));
}

}  // namespace

// Same effect as ScriptBtlTransferData(true).
void ScriptBtlInitData() { store().Reset(true); }
void ScriptBtlTransferData(bool clear_feats) { store().Reset(clear_feats); }
void ScriptBtlLoadCache() { store().EnsureDunUnits(false); }
// Does nothing, so whatever ScriptBtlLoadCache made the store prepare stays there.
void ScriptBtlReleaseCache() {}

bool ScriptBtlIsAreaChange(int32_t cell) { return menus::IsAreaChangeCell(cell); }
bool ScriptBtlIsExit(int32_t cell) { return menus::IsExitCell(cell); }
bool ScriptBtlIsUpDown(int32_t cell) { return menus::IsUpDownCell(cell); }
bool ScriptBtlIsHole(int32_t cell) { return menus::IsHoleCell(cell); }
bool ScriptBtlIsDoor(int32_t cell) { return menus::IsDoorCell(cell); }
bool ScriptBtlIsBox(int32_t cell) { return menus::IsBoxCell(cell); }
bool ScriptBtlIsHealPoint(int32_t cell) { return menus::IsHealPointCell(cell); }
bool ScriptBtlIsSwitch(int32_t cell) { return menus::IsSwitchCell(cell); }

int32_t ScriptBtlGetQuestDataCount() { return int32_t(store().quests.size()); }
// Turns a position in the quest table into a quest id. The functions below take that id, not the
// position.
int32_t ScriptBtlGetQuestDataID(int32_t index) { return store().GetQuestDataID(index); }
bool ScriptBtlIsClearQuest(int32_t quest) { return store().IsClearQuest(quest); }
void ScriptBtlSetClearQuest(int32_t quest) { store().SetClearQuest(quest); }
void ScriptBtlInitQuestParam() { store().InitQuestParam(); }
void ScriptBtlSetQuestParam(int32_t index, int32_t value) { store().SetQuestParam(index, value); }
int32_t ScriptBtlGetQuestParam(int32_t index) { return store().GetQuestParam(index); }
const char* ScriptBtlGetQuestScript() { return Field(store().quest_script); }
void ScriptBtlSetQuestScript(const char* name) { store().SetQuestScript(name); }

const char* ScriptBtlGetQuestScriptFilename(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    // A miss returns the literal and skips Text, so the shared buffer keeps its earlier content.
    return q ? Field(q->script_file) : "";
}
const char* ScriptBtlGetQuestName(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    return q ? Field(q->name) : "";
}
int32_t ScriptBtlGetQuestMapNo(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    // 0 stands for a missing quest as well as for a stored 0, so a script cannot tell the two
    // apart; level and reward behave alike.
    return q ? q->map_no : 0;
}
int32_t ScriptBtlGetQuestLevel(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    return q ? q->level : 0;
}
int32_t ScriptBtlGetQuestReward(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    return q ? q->reward : 0;
}
const char* ScriptBtlGetQuestClient(int32_t quest) {
    const menus::SQuestData* q = store().FindQuest(quest);
    return q ? Field(q->client) : "";
}

int32_t ScriptBtlGetAwardFeatTotal() { return int32_t(store().award_feats.size()); }
void ScriptBtlSetAwardFeat(int32_t feat) { store().AwardFeat(feat); }
void ScriptBtlDeleteAwardFeat(int32_t feat) { store().DeleteAwardFeat(feat); }
bool ScriptBtlIsAwardFeat(int32_t feat) { return store().IsAwardFeat(feat); }
const char* ScriptBtlGetAwardFeatName(int32_t feat) {
    const menus::SFeatData* f = store().FindFeat(feat);
    return f ? Field(f->name) : "";
}
const char* ScriptBtlGetAwardFeatComment(int32_t feat) {
    const menus::SFeatData* f = store().FindFeat(feat);
    // Uses Text rather than Field because the comment comes from a function, not from a fixed-size
    // record field.
    return f ? Text(menus::FeatComment(*f)) : "";
}

bool ScriptBtlIsItemOverflow(int32_t item, int32_t count) { return store().IsItemOverflow(item, count); }
int32_t ScriptBtlAddItem(int32_t item, int32_t count) { return store().AddItem(item, count); }
bool ScriptBtlIsItemCollect(int32_t) { return false; }
int32_t ScriptBtlGetItemCount(int32_t item) { return store().GetItemCount(item); }
const char* ScriptBtlGetItemName(int32_t id) { return Text(store().GetName(id)); }
bool ScriptBtlApplyItem(int32_t, int32_t) { return false; }
// The two-argument and three-argument forms both ignore their input and report false.
bool ScriptBtlApplyItem(int32_t, int32_t, int32_t) { return false; }
// True for any id, while the cure test below is false for any id; neither looks at the item.
bool ScriptBtlIsHealItem(int32_t) { return true; }
bool ScriptBtlIsCureItem(int32_t) { return false; }
void ScriptBtlResetStatus() { store().ResetStatus(); }

int32_t ScriptBtlGetPlayerID(int32_t index) {
    const std::vector<int32_t> ids = store().GetPlayerIds();
    // Positions count from 0, and the sign is tested before the cast, since -1 as size_t would be
    // huge. With three members, 0 to 2 give their ids, while 3 and -1 give 0.
    return index >= 0 && size_t(index) < ids.size() ? ids[size_t(index)] : 0;
}
int32_t ScriptBtlGetPlayerNum() { return int32_t(store().GetPlayerIds().size()); }

// No level, money, status or skill data stand behind these: fixed answers.
int32_t ScriptBtlGetLevel(int32_t) { return 0; }
int32_t ScriptBtlGetMaxLevel() { return 0; }
int32_t ScriptBtlGetLevelCap() { return 0; }
bool ScriptBtlIsMoneyOverflow(int32_t) { return false; }
// Unlike its neighbours, this one and ScriptBtlGetMoney do ask the store.
int32_t ScriptBtlAddMoney(int32_t amount) { return store().AddMoney(amount); }
// The amount is dropped, so the call leaves what ScriptBtlGetMoney reports unchanged.
void ScriptBtlSetMoney(int32_t) {}
int32_t ScriptBtlGetMoney() { return store().GetMoney(); }
int32_t ScriptBtlMaxMoney() { return 0; }
double ScriptBtlGetStatusHp(int32_t) { return 0.0; }
double ScriptBtlGetStatusMp(int32_t) { return 0.0; }
bool ScriptBtlIsPoison(int32_t) { return false; }
void ScriptBtlConsumeSkillCost(int32_t, int32_t) {}
double ScriptBtlGetSkillCostHp(int32_t) { return 0.0; }
double ScriptBtlGetSkillCostMp(int32_t) { return 0.0; }
const char* ScriptBtlGetSkillName(int32_t) { return ""; }
bool ScriptBtlIsHealSkill(int32_t) { return true; }
bool ScriptBtlIsCureSkill(int32_t) { return false; }
int32_t ScriptBtlGetCount() { return 0; }
int32_t ScriptBtlGetCount(int32_t) { return 0; }

void ScriptBtlInitLots() { store().InitLots(); }
// The entries stay in the store between calls, so a script starts with ScriptBtlInitLots, adds its
// weight and value pairs, and draws last. Weight comes first; swapping the two would still
// compile.
void ScriptBtlAddLots(int32_t weight, int32_t value) { store().AddLots(weight, value); }
int32_t ScriptBtlGetTotalLots() { return store().GetTotalLots(); }
int32_t ScriptBtlGetLots() { return store().GetLots(); }

}  // namespace script_binding

namespace menus {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kQuestFunctionsUnit, tolua_quest_functions_open);
}

}  // namespace menus
