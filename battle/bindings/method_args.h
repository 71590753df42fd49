// Reading the arguments and pushing the results of the party and unit script
// methods. Numbers are read as Lua numbers and converted with the checked
// conversions of the script interface: an integer argument out of the 32-bit
// range saturates instead of wrapping through an undefined cast. A missing or
// non-numeric argument is the ordinary Lua argument error.
#pragma once
#include <lua.hpp>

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

}  // namespace ronsel::lua_args
