// Framework objects as script objects: the common wrapper of every script
// method, and script events that call a global function with one object.
//
// A method entry is a Lua C function made from a body that takes the object
// and the Lua state: lua_method<T, body>, body being void(T&, lua_State*). The wrapper takes the object out of
// argument 1 (so the body sees its first script argument at index 1), checks
// its class, runs the body and turns exceptions into script errors:
//   "no obejct. no augument."             no argument at all
//   "no obejct. no shared_ptr"            argument 1 is no framework object
//   "no obejct. type mismatch. %s != %s"  expected class, the object's class
//   "exception. %s" / "exception."        the body threw
// The body clears the stack once it has read its arguments and pushes its
// results; the method returns exactly what it pushed.
//
// Lua errors leave by a long jump that skips C++ destructors, so the wrapper
// raises them only after every owner it holds is gone, and keeps the object
// alive during the body through a registry slot rather than a C++ owner: a
// Lua argument error raised inside the body then leaves no reference behind
// (the slot is overwritten by the next method call at the same call depth).
#pragma once
#include <lua.hpp>

#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/values/lua_helpers.h"

namespace ronsel::lua {

// A class name as the error texts print it: "class ronsel::unit_dat_t".
std::string runtime_class_name(const std::type_info& type);

namespace detail {

inline constexpr size_t kErrorSize = 1024;

// Takes argument 1 (raising the two "no obejct" errors), pins it for the call
// and returns the object; the caller casts it.
full_userdata_t* take_pinned_self(lua_State* L);
// Releases the pin of this call.
void unpin_self(lua_State* L);
// Fills `error` with the type mismatch text.
void type_mismatch_text(char (&error)[kErrorSize], const std::type_info& expected, const full_userdata_t& actual);
void exception_text(char (&error)[kErrorSize], const char* what);

template <class T, void (*Body)(T& self, lua_State* L)>
int run_method(lua_State* L, char (&error)[kErrorSize]) {
    full_userdata_t* object = take_pinned_self(L);
    T* self = dynamic_cast<T*>(object);
    if (!self) {
        type_mismatch_text(error, typeid(T), *object);
        unpin_self(L);
        return -1;
    }
    int status = 0;
    try {
        Body(*self, L);
    } catch (const std::exception& e) {
        exception_text(error, e.what());
        status = -1;
    } catch (...) {
        exception_text(error, nullptr);
        status = -1;
    }
    unpin_self(L);
    return status;
}

}  // namespace detail

// The Lua C function of one script method of class T.
template <class T, void (*Body)(T& self, lua_State* L)>
int lua_method(lua_State* L) {
    // Only trivially destructible locals here: luaL_error does not return.
    char error[detail::kErrorSize];
    error[0] = '\0';
    if (detail::run_method<T, Body>(L, error) < 0) return luaL_error(L, "%s", error);
    return lua_gettop(L);
}

// A member function with the body's contract, as a body:
// lua_method<T, call_member<T, &T::method>>.
template <class T, void (T::*Member)(lua_State*)>
void call_member(T& self, lua_State* L) {
    (self.*Member)(L);
}

// Whether the scripts define the global `name` (a value other than nil).
bool global_defined(lua_State* L, const char* name);

// Calls the global function `name` with the object (nil for an empty owner)
// through a protected call with the script host's message handler. The
// results, or the error value, stay above result.base; the caller reads them
// and sets the top back to the base.
pcall_result_t invoke_global(lua_State* L, const char* name, const std::shared_ptr<full_userdata_t>& object);

}  // namespace ronsel::lua
