/*
 * Passes two script calls on to the menu and scenario contracts and keeps no state of its own.
 */
#include "battle/data/bindings/party_functions.h"

#include "battle/data/party_port.h"
#include "contracts/menus.h"
#include "contracts/scenario.h"

namespace script_binding {

void ScriptActiveMouse() { contracts::menus().ActivateTitleMouse(); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    contracts::scenario().SetScriptVariable("Difficulty", difficulty);
    return true;
}

}  // namespace script_binding
