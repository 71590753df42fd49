/*
 * Forwards script variable access and layer capture to the scenario contract, and fetches the Lua
 * state from the script host on each call.
 */
#include "battle/scenario_port.h"

#include "contracts/scenario.h"
#include "script/lua_script.h"

namespace ronsel::scenario_port {

int32_t get_script_var(const char* name) { return contracts::scenario().GetScriptVariable(name ? name : ""); }

void set_script_var(const char* name, int32_t value) {
    contracts::scenario().SetScriptVariable(name ? name : "", value);
}

// Null names pass through unchanged, unlike in the variable calls, because null selects a default
// here.
int32_t create_layer(const char* name, const char* source, int32_t priority, float scale) {
    return contracts::scenario().CaptureLayer(name, source, priority, scale);
}

lua_State* lua_state() {
    LuaScript* host = LuaScript::Instance();
    return host ? host->GetState() : nullptr;
}


}  // namespace ronsel::scenario_port
