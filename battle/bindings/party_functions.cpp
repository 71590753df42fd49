#include "battle/bindings/party_functions.h"

#include "foundation/system/seam_log.h"

namespace script_binding {

void ScriptActiveMouse() { foundation::seam_called("ScriptActiveMouse"); }

bool ScriptSetBtlDifficulty(int32_t difficulty) {
    foundation::seam_called("SetScriptVar");
    return true;
}

}  // namespace script_binding
