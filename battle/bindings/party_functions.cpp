#include "battle/bindings/party_functions.h"

#include "battle/party_port.h"
#include "battle/scenario_port.h"
#include "foundation/system/seam_log.h"

namespace script_binding {

void ScriptActiveMouse() { foundation::seam_called("ScriptActiveMouse"); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    ronsel::scenario_port::set_script_var("Difficulty", difficulty);
    return true;
}

}  // namespace script_binding
