/*
 * Bodies of script functions: the difficulty goes to the scenario contract as a script variable,
 * the mouse call only to a seam.
 */
#include "battle/bindings/party_functions.h"

#include "battle/party_port.h"
#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"

namespace script_binding {

void ScriptActiveMouse() { foundation::seam_called("ScriptActiveMouse"); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    contracts::scenario().SetScriptVariable("Difficulty", difficulty);
    return true;
}

}  // namespace script_binding
