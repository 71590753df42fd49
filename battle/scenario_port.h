// What the battle data uses of the scenario engine: integer script variables
// ("ContinueFlag", "Difficulty"), the script host's Lua state and the layer
// copy. The scenario engine binds these by installing its hooks; until it
// does, script variables live in a table of this module and the layer copy
// reports failure (each says so once in the log).
#pragma once
#include <cstdint>

struct lua_State;

namespace ronsel::scenario_port {

struct hooks_t {
    int32_t (*get_script_var)(const char* name) = nullptr;
    void (*set_script_var)(const char* name, int32_t value) = nullptr;
    // (layer name or null for "BG", source layer or null for the back buffer, priority, scale) -> status, < 0 on failure
    int32_t (*create_layer)(const char* name, const char* source, int32_t priority, float scale) = nullptr;
};

// Installs the scenario engine's hooks (null members keep the stand-ins).
void install_hooks(const hooks_t& hooks);

// The integer value of a script variable, 0 when it does not exist.
int32_t get_script_var(const char* name);
void set_script_var(const char* name, int32_t value);
int32_t create_layer(const char* name, const char* source, int32_t priority, float scale);

// The script host's Lua state; null before the host has started.
lua_State* lua_state();

}  // namespace ronsel::scenario_port
