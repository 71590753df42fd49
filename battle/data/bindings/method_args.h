// Reading the arguments and pushing the results of the party and unit script
// methods. Numbers are read as Lua numbers and converted with the checked
// conversions of the script interface: an integer argument out of the 32-bit
// range saturates instead of wrapping through an undefined cast. A missing or
// non-numeric argument is the ordinary Lua argument error.
#pragma once
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/bindings/binding_support.h"

namespace ronsel::lua_args {

inline int32_t check_int(lua_State* L, int index) { return script_binding::NumberToInt(luaL_checknumber(L, index)); }
inline int32_t opt_int(lua_State* L, int index, int32_t def) {
    return script_binding::NumberToInt(luaL_optnumber(L, index, lua_Number(def)));
}
inline double check_number(lua_State* L, int index) { return luaL_checknumber(L, index); }
inline float check_float(lua_State* L, int index) { return script_binding::NumberToFloat(luaL_checknumber(L, index)); }

// A new table {[1] = v[0], [2] = v[1], ...}.
template <class T>
void push_array(lua_State* L, const std::vector<T>& values) {
    lua_createtable(L, int(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        lua_pushnumber(L, lua_Number(values[i]));
        lua_rawseti(L, -2, int(i + 1));
    }
}

inline void set_number_field(lua_State* L, const char* key, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// One script method: its name and its function.
struct method_t {
    const char* name;
    lua_CFunction function;
};

// Sets each method as a field of the table at `index`, in table order. A name
// that shares the function of an earlier one gets that entry's function value,
// so that scripts see the two names as one method.
template <size_t N>
void register_methods(lua_State* L, int index, const method_t (&methods)[N]) {
    for (size_t i = 0; i < N; ++i) {
        const method_t* earlier = nullptr;
        for (size_t k = 0; k < i && !earlier; ++k)
            if (methods[k].function == methods[i].function) earlier = &methods[k];
        if (earlier) lua_getfield(L, index, earlier->name);
        else lua_pushcclosure(L, methods[i].function, 0);
        lua_setfield(L, index, methods[i].name);
    }
}

}  // namespace ronsel::lua_args
