// Registration of the script interface into a new Lua state.
#pragma once

struct lua_State;

namespace script_binding {

// One registration unit: a generated binding package (its tolua++ open
// function) or a hand-written step.
struct BindingUnit {
    const char* name;
    int (*open)(lua_State* L);
};

// Registers every unit of the interface, in the fixed order. Returns 1.
int RegisterScriptInterface(lua_State* L);

// The units in registration order (for tests and diagnostics).
const BindingUnit* BindingUnits(int* count);

}  // namespace script_binding
