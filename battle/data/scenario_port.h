// What the battle data uses of the script host: its Lua state. The scenario's
// script variables and layers are asked of the scenario's contract
// (contracts/scenario.h).
#pragma once

struct lua_State;

namespace ronsel::scenario_port {

// The script host's Lua state; null before the host has started.
lua_State* lua_state();

}  // namespace ronsel::scenario_port
