#include "battle/bindings/party_functions.h"

#include "battle/party_port.h"
#include "battle/scenario_port.h"
#include "foundation/system/seam_log.h"

namespace script_binding {

void ScriptActiveMouse() { foundation::seam_called("ScriptActiveMouse"); }

int32_t ScriptBtlAddItem(int32_t item, int32_t count) { return ronsel::port::add_item(item, count); }

int32_t ScriptBtlAddMoney(int32_t) { return 0; }

bool ScriptBtlApplyItem(int32_t, int32_t) { return false; }
bool ScriptBtlApplyItem(int32_t, int32_t, int32_t) { return false; }

void ScriptBtlConsumeSkillCost(int32_t, int32_t) {}

void ScriptBtlDeleteAwardFeat(int32_t) { foundation::seam_called("ScriptBtlDeleteAwardFeat"); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    ronsel::scenario_port::set_script_var("Difficulty", difficulty);
    return true;
}

}  // namespace script_binding
