// What the battle data uses of the scenario engine: integer script variables
// ("ContinueFlag", "Difficulty") and the layer copy, through the scenario's
// contract (contracts/scenario.h), and the script host's Lua state.
#pragma once
#include <cstdint>

struct lua_State;

namespace ronsel::scenario_port {

// The integer value of a script variable, 0 when it does not exist.
int32_t get_script_var(const char* name);
void set_script_var(const char* name, int32_t value);
// (layer name or null for "BG", source layer or null for the back buffer, priority, scale) -> status, < 0 on failure
int32_t create_layer(const char* name, const char* source, int32_t priority, float scale);

// The script host's Lua state; null before the host has started.
lua_State* lua_state();

}  // namespace ronsel::scenario_port
