/*
 * Asks the script host singleton for its Lua state, passing on null without one.
 */
#include "battle/data/scenario_port.h"

#include "script/lua_script.h"

namespace ronsel::scenario_port {

lua_State* lua_state() {
    LuaScript* host = LuaScript::Instance();
    return host ? host->GetState() : nullptr;
}

}  // namespace ronsel::scenario_port
