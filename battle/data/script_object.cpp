#include "battle/data/script_object.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/values/logstream.h"

namespace ronsel::lua {

namespace {

constexpr const char* kPins = "ronsel.lua.method_pins";

// The number of active call levels of L: the depth of the running method.
int call_depth(lua_State* L) {
    lua_Debug ar;
    int depth = 0;
    while (lua_getstack(L, depth, &ar)) ++depth;
    return depth;
}

// Pushes this thread's pin table (depth -> pinned value), made when missing.
// The table of all threads has weak keys, so finished threads drop theirs.
void push_pin_table(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kPins);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushstring(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kPins);
    }
    lua_pushthread(L);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushthread(L);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

// pins[depth] = the value at the (positive) index, nil for index 0.
void set_pin(lua_State* L, int index) {
    luaL_checkstack(L, 6, "method pin");
    int depth = call_depth(L);
    push_pin_table(L);
    if (index > 0) lua_pushvalue(L, index);
    else lua_pushnil(L);
    lua_rawseti(L, -2, depth);
    lua_pop(L, 1);
}

}  // namespace

std::string runtime_class_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = "class ";
    name += status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

namespace detail {

full_userdata_t* take_pinned_self(lua_State* L) {
    if (lua_gettop(L) < 1) {
        luaL_error(L, "no obejct. no augument.");
        return nullptr;
    }
    set_pin(L, 1);
    full_userdata_t* object = nullptr;
    {
        // Raises "no obejct. no shared_ptr" before it makes its copy.
        std::shared_ptr<full_userdata_t> owner = take_self(L);
        object = owner.get();
    }  // the pinned userdata keeps its own owner for the call
    return object;
}

void unpin_self(lua_State* L) { set_pin(L, 0); }

void type_mismatch_text(char (&error)[kErrorSize], const std::type_info& expected, const full_userdata_t& actual) {
    std::string a = runtime_class_name(expected);
    std::string b = runtime_class_name(typeid(actual));
    std::snprintf(error, kErrorSize, "no obejct. type mismatch. %s != %s", a.c_str(), b.c_str());
}

void exception_text(char (&error)[kErrorSize], const char* what) {
    if (!what) {
        std::snprintf(error, kErrorSize, "exception.");
        return;
    }
    // Script errors end up in the log: control characters are escaped.
    std::string text = printable_log_text(what);
    std::snprintf(error, kErrorSize, "exception. %s", text.c_str());
}

}  // namespace detail

bool global_defined(lua_State* L, const char* name) {
    if (!L || !name) return false;
    const int base = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    const bool defined = !lua_isnil(L, -1);
    lua_settop(L, base);
    return defined;
}

pcall_result_t invoke_global(lua_State* L, const char* name, const std::shared_ptr<full_userdata_t>& object) {
    std::string function = name ? name : "";
    if (!L) return {};
    // A script event the scripts do not define fails with an error that names
    // it: the interpreter's own would only say that a nil value was called.
    if (!function.empty()) {
        const int base = lua_gettop(L);
        if (!global_defined(L, function.c_str())) {
            lua_pushfstring(L, "the script function %s is not defined (attempt to call a nil value)", function.c_str());
            pcall_result_t r;
            r.L = L;
            r.base = base;
            r.results = 1;
            return r;
        }
    }
    call_t call(L);
    lua_getfield(L, LUA_GLOBALSINDEX, function.c_str());
    if (object) object->push(L);
    else lua_pushnil(L);
    return call.pcall();
}

}  // namespace ronsel::lua
