#include "battle/bindings/party_functions.h"

#include "foundation/system/seam_log.h"

namespace script_binding {

void ScriptActiveMouse() { foundation::seam_called("ScriptActiveMouse"); }

int32_t ScriptBtlAddItem(int32_t item, int32_t count) {
    if (item == 0) return 0;
    foundation::seam_called("ScriptBtlAddItem");
    return 0;
}

int32_t ScriptBtlAddMoney(int32_t) { return 0; }

bool ScriptBtlApplyItem(int32_t, int32_t) { return false; }
bool ScriptBtlApplyItem(int32_t, int32_t, int32_t) { return false; }

void ScriptBtlConsumeSkillCost(int32_t, int32_t) {}

void ScriptBtlDeleteAwardFeat(int32_t) { foundation::seam_called("ScriptBtlDeleteAwardFeat"); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    foundation::seam_called("SetScriptVar");
    return true;
}

}  // namespace script_binding
