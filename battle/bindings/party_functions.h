// Script functions of the battle, quest and title families whose bodies are
// plain (fixed results) or belong to subsystems not built yet (those answer
// through seams, which log once).
#pragma once
#include <cstdint>

namespace script_binding {

// ActiveMouse: makes the mouse active on the title screen.
void ScriptActiveMouse();
// BTL_AddItem: adds count of the item to the party's inventory within the
// item's limit; the number actually added.
int32_t ScriptBtlAddItem(int32_t item, int32_t count);
// BTL_AddMoney: there is no money to add; always 0, nothing changes.
int32_t ScriptBtlAddMoney(int32_t amount);
// BTL_ApplyItem and BTL_ApplySkill: nothing is applied; always false.
bool ScriptBtlApplyItem(int32_t a, int32_t b);
bool ScriptBtlApplyItem(int32_t a, int32_t b, int32_t c);
// BTL_ConsumeSkillCost: nothing to consume.
void ScriptBtlConsumeSkillCost(int32_t a, int32_t b);
// BTL_DeleteAwardFeat: removes the first occurrence of the feat from the
// awarded feats.
void ScriptBtlDeleteAwardFeat(int32_t feat);
// set_btl_difficulty: stores the difficulty in the script variable
// "Difficulty"; always true.
bool ScriptSetBtlDifficulty(int32_t difficulty);

}  // namespace script_binding
