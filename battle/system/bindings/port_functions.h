// The battle and camp port as scripts call it (btl_, camp_) and the party
// limits and battle-data texts of the same family.
#pragma once
#include <cstdint>

namespace script_binding {

bool ScriptBtlInitialize(int32_t group, int32_t base_level, bool retry);
bool ScriptBtlEraseRetry();
bool ScriptBtlIsVisible();
bool ScriptBtlIsActive();
void ScriptBtlSetVisible(bool on);
void ScriptBtlSetActive(bool on);
bool ScriptBtlRun();
// -2 while the running battle is undecided; without a battle the last result.
int32_t ScriptBtlResult();
// Always true, also when no battle exists (kept for the scripts that rely on it).
bool ScriptBtlRelease(int32_t result);
void ScriptBtlTerminate();
bool ScriptBtlCapture(const char* name, int32_t priority, float scale);

bool ScriptCampInitialize(int32_t field_number);
bool ScriptCampIsVisible();
bool ScriptCampIsActive();
void ScriptCampSetVisible(bool on);
void ScriptCampSetActive(bool on);
bool ScriptCampRun();
// Always true, also when no camp exists.
bool ScriptCampRelease();
void ScriptCampTerminate();
bool ScriptCampCapture(const char* name, int32_t priority, float scale);

const char* ScriptIdToName(int32_t id);
const char* ScriptIdToComment(int32_t id);
int32_t ScriptGetMaxLevel();
int32_t ScriptGetMaxExp();
int32_t ScriptGetMaxGemLevel();
double ScriptGetMaxGemExp();
int32_t ScriptGetMaxItem(int32_t item);
int32_t ScriptGetEquipPoint(int32_t item);
float ScriptGetEncounterPower();
int32_t ScriptGetBtlDifficulty();

}  // namespace script_binding

namespace script_binding {
// The two functions without an implementation: their arguments are still
// tested, then the constant is answered.
inline bool btl_initialize_for_fieldtest_(int32_t, const char*) { return false; }
inline bool can_btl_difficulty(int32_t) { return true; }
}  // namespace script_binding
