#include "script/metatable_views.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "foundation/values/lua_helpers.h"

// A view is an empty table whose shared metatable sends reads and writes on
// to the real table; next and pairs walk the real table. Reads give views in place of the metatables they meet
// (a file's metatable is its own "__index"), and "__gc" reads back what the
// script wrote. Writes store "__gc" wrapped; a view written anywhere through
// a view or setmetatable stands for its table. rawset on a view stays in
// the view. The real tables never reach a script: no view holds its table in
// an upvalue the debug library could read; the registry keeps the links.

namespace {

char kViewOf;       // real table -> its view (weak values: one view while it is used)
char kTargetOf;     // view -> its real table (weak keys)
char kGuarded;      // tables a userdata may have as metatable (weak keys)
char kProxyTables;  // the metatables newproxy made (weak keys)
char kViewMeta;     // the metatable every view shares
char kSealedOf;     // real table -> its read-only view (weak values)
char kSealedTarget;  // read-only view -> its real table (weak keys)
char kSealedMeta;   // the metatable every read-only view shares
char kClassTables;  // the bound classes' metatables (weak keys)

void PushRegistryTable(lua_State* L, char* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void MakeRegistryTable(lua_State* L, char* key, const char* mode) {
    lua_pushlightuserdata(L, key);
    lua_newtable(L);
    if (mode) {
        lua_newtable(L);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int Absolute(lua_State* L, int index) { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1; }

// True when the value at index is a key of the registry table `set`.
bool InSet(lua_State* L, char* set, int index) {
    index = Absolute(L, index);
    if (!lua_istable(L, index)) return false;
    PushRegistryTable(L, set);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    const bool found = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return found;
}

// The table's own "__gc" (a library's or the bindings' collector) runs as a
// finalizer closure too: it may call back into script code (a file's
// "__close" in its environment, a class's ".collector"), which must not run
// with the hooks off either.
void WrapOwnFinalizer(lua_State* L, int index) {
    index = Absolute(L, index);
    lua_pushliteral(L, "__gc");
    lua_rawget(L, index);
    // The bindings' own release of their objects runs no script code, and it
    // knows its objects by that very function being their "__gc".
    if (lua_isnil(L, -1) || lua_tocfunction(L, -1) == RunScriptFinalizer ||
        lua_tocfunction(L, -1) == ronsel::lua::release_userdata) {
        lua_pop(L, 1);
        return;
    }
    WrapScriptFinalizer(L);
    lua_pushliteral(L, "__gc");
    lua_insert(L, -2);
    lua_rawset(L, index);
}

void AddToSet(lua_State* L, char* set, int index) {
    index = Absolute(L, index);
    PushRegistryTable(L, set);
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Pushes the table a view stands for (nil for anything but a view).
void PushTarget(lua_State* L, int index) {
    index = Absolute(L, index);
    if (!lua_istable(L, index)) {
        lua_pushnil(L);
        return;
    }
    PushRegistryTable(L, &kTargetOf);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// A view at index becomes the table it stands for.
void ReplaceByTarget(lua_State* L, int index) {
    index = Absolute(L, index);
    PushTarget(L, index);
    if (lua_isnil(L, -1)) lua_pop(L, 1);
    else lua_replace(L, index);
}

// Pushes the view of the table at index from the registry table view_of,
// made on first use with the metatable `meta` and recorded in target_of.
void PushCachedView(lua_State* L, int index, char* view_of, char* meta, char* target_of) {
    index = Absolute(L, index);
    PushRegistryTable(L, view_of);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);  // [viewof, view]
    PushRegistryTable(L, meta);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, index);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);  // viewof[table] = view
    lua_remove(L, -2);
    PushRegistryTable(L, target_of);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);  // targetof[view] = table
    lua_pop(L, 1);
}

// Pushes the view of the table at index (made on first use).
void PushView(lua_State* L, int index) { PushCachedView(L, index, &kViewOf, &kViewMeta, &kTargetOf); }

// Pushes the value at index as a script may see it: a metatable of userdata
// as its view, anything else as it is.
void PushForScript(lua_State* L, int index) {
    if (InSet(L, &kGuarded, index)) PushView(L, index);
    else lua_pushvalue(L, index);
}

bool IsGcKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* k = lua_tolstring(L, index, &n);
    return n == 4 && std::memcmp(k, "__gc", 4) == 0;
}

// The host keeps its own tables in the registry under light userdata keys
// (these views' links among them): a view of the registry hides them.
bool IsHostKey(lua_State* L, int table, int key) {
    if (lua_type(L, key) != LUA_TLIGHTUSERDATA) return false;
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    const bool registry = lua_rawequal(L, table, -1) != 0;
    lua_pop(L, 1);
    return registry;
}

// view[k]: table[k] (with the table's own metamethods); "__gc" gives what the
// script stored.
int ViewIndex(lua_State* L) {
    lua_settop(L, 2);
    PushTarget(L, 1);  // 3
    if (lua_isnil(L, 3) || IsHostKey(L, 3, 2)) return 0;
    ReplaceByTarget(L, 2);
    lua_pushvalue(L, 2);
    if (IsGcKey(L, 2)) {
        lua_rawget(L, 3);
        if (lua_tocfunction(L, -1) == RunScriptFinalizer) lua_getupvalue(L, -1, 1);
    } else {
        lua_gettable(L, 3);
    }
    PushForScript(L, -1);
    return 1;
}

// view[k] = v: table[k] = v, a view standing for its table; "__gc" stored as
// a finalizer closure.
int ViewNewIndex(lua_State* L) {
    lua_settop(L, 3);
    PushTarget(L, 1);  // 4
    if (lua_isnil(L, 4) || IsHostKey(L, 4, 2)) return 0;
    ReplaceByTarget(L, 2);
    ReplaceByTarget(L, 3);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    if (IsGcKey(L, 2)) {
        WrapScriptFinalizer(L);
        lua_rawset(L, 4);
    } else {
        lua_settable(L, 4);
    }
    return 0;
}

// view(...): calls the table (a bound class makes an object so).
int ViewCall(lua_State* L) {
    PushTarget(L, 1);
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Environments of C functions and userdata are seen read-only: the io
// library calls the "__close" of a file's environment as a C function, so a
// script that stored anything else there would crash the game. A read-only
// view never stands for its table (setmetatable, rawset and writes through
// other views keep it as the view), so the table cannot be reached writable.

void PushSealedTarget(lua_State* L, int index) {
    index = Absolute(L, index);
    PushRegistryTable(L, &kSealedTarget);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Pushes the read-only view of the table at index (made on first use).
void PushSealedView(lua_State* L, int index) { PushCachedView(L, index, &kSealedOf, &kSealedMeta, &kSealedTarget); }

// sealed[k]: table[k], as a read through a view gives it.
int SealedIndex(lua_State* L) {
    lua_settop(L, 2);
    PushSealedTarget(L, 1);  // 3
    if (lua_isnil(L, 3) || IsHostKey(L, 3, 2)) return 0;
    ReplaceByTarget(L, 2);
    lua_pushvalue(L, 2);
    lua_gettable(L, 3);
    if (IsGcKey(L, 2) && lua_tocfunction(L, -1) == RunScriptFinalizer) lua_getupvalue(L, -1, 1);
    PushForScript(L, -1);
    return 1;
}

int SealedNewIndex(lua_State* L) { return luaL_error(L, "this environment is read-only"); }

// debug.getfenv(value) as the debug library's (upvalue 1); the environment
// of a C function or a userdata as a read-only view.
int SealedDebugGetfenv(lua_State* L) {
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    const bool sealed = lua_iscfunction(L, 1) || lua_type(L, 1) == LUA_TUSERDATA;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (sealed && lua_istable(L, -1)) PushSealedView(L, -1);
    return 1;
}

// debug.setfenv(value, table) as the debug library's (upvalue 1), refused
// for C functions and userdata: a file made by an io function takes that
// function's environment, and the environments hold what closes files.
int SealedDebugSetfenv(lua_State* L) {
    if (lua_iscfunction(L, 1) || lua_type(L, 1) == LUA_TUSERDATA)
        return luaL_error(L, "debug.setfenv: the environment of a C function or userdata cannot be changed");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// tolua.setpeer and tolua.getpeer (upvalue 1) for objects of a bound class
// only: any other userdata's environment is its library's.
int ClassPeer(lua_State* L) {
    bool bound = false;
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        bound = InSet(L, &kClassTables, -1);
        lua_pop(L, 1);
    }
    if (!bound) return luaL_error(L, "tolua: only an object of a bound class has a peer");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// getmetatable(value) as the base library's ("__metatable" when the
// metatable has one), with metatables of userdata as views.
int ViewedGetmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    if (lua_type(L, 1) == LUA_TUSERDATA && !InSet(L, &kGuarded, 2)) {
        AddToSet(L, &kGuarded, 2);
        WrapOwnFinalizer(L, 2);
    }
    lua_pushliteral(L, "__metatable");
    lua_rawget(L, 2);
    if (lua_isnil(L, -1)) lua_pop(L, 1);
    PushForScript(L, -1);
    return 1;
}

// debug.getmetatable(value): for userdata and views what getmetatable gives;
// other values' metatables as they are, a userdata's metatable as its view.
int ViewedDebugGetmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    if (lua_type(L, 1) == LUA_TUSERDATA || InSet(L, &kTargetOf, 1)) return ViewedGetmetatable(L);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    PushForScript(L, 2);
    return 1;
}

// setmetatable and debug.setmetatable (upvalue 1) with a view standing for
// its table.
int UnwrappingSetmetatable(lua_State* L) {
    ReplaceByTarget(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// next(table, key) as the base library's (upvalue 1); over a view, the
// entries of its table as reads through the view give them.
int ViewedNext(lua_State* L) {
    PushTarget(L, 1);
    if (lua_isnil(L, -1) && lua_istable(L, 1)) {
        lua_pop(L, 1);
        PushSealedTarget(L, 1);
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    lua_replace(L, 1);
    lua_settop(L, 2);
    ReplaceByTarget(L, 2);
    for (;;) {
        if (!lua_next(L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        // A view as key (the bindings know a class's view by name too)
        // reads as its table, whose entry the walk gives already.
        if (!IsHostKey(L, 1, -2) && !InSet(L, &kTargetOf, -2)) break;
        lua_pop(L, 1);
    }
    const int key = lua_gettop(L) - 1;
    if (IsGcKey(L, key) && lua_tocfunction(L, key + 1) == RunScriptFinalizer) {
        lua_getupvalue(L, key + 1, 1);
        lua_replace(L, key + 1);
    }
    PushForScript(L, key);
    PushForScript(L, key + 1);
    return 2;
}

// pairs(table): the guarded next, the table, nil.
int ViewedPairs(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// debug.getregistry(): the registry as a view.
int ViewedRegistry(lua_State* L) {
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    PushView(L, -1);
    return 1;
}

// newproxy([true | proxy]) as the base library's; newproxy(proxy) shares the
// metatable of that proxy, which the script sees as a view.
int ViewedNewproxy(lua_State* L) {
    lua_settop(L, 1);
    lua_newuserdata(L, 0);
    if (lua_toboolean(L, 1) == 0) return 1;
    if (lua_isboolean(L, 1)) {
        lua_newtable(L);
        AddToSet(L, &kProxyTables, -1);
        AddToSet(L, &kGuarded, -1);
    } else {
        bool valid = false;
        if (lua_getmetatable(L, 1)) valid = InSet(L, &kProxyTables, -1);
        luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    }
    lua_setmetatable(L, 2);
    return 1;
}

// table[name] = f(table[name]) with the old value as upvalue 1.
void WrapField(lua_State* L, int table, const char* name, lua_CFunction f) {
    table = Absolute(L, table);
    lua_getfield(L, table, name);
    if (lua_isfunction(L, -1)) {
        lua_pushcclosure(L, f, 1);
        lua_setfield(L, table, name);
    } else {
        lua_pop(L, 1);
    }
}

void SetField(lua_State* L, int table, const char* name, lua_CFunction f) {
    table = Absolute(L, table);
    lua_pushcfunction(L, f);
    lua_setfield(L, table, name);
}

// Every table the registry holds under a name is taken as a metatable of
// userdata (the io library's files, the bound classes and their base), its
// own finalizer wrapped.
void GuardNamedTables(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            AddToSet(L, &kGuarded, -1);
            WrapOwnFinalizer(L, -1);
        }
        lua_pop(L, 1);
    }
}

// A metatable whose "__index" is a metatable (a file's is itself) would give
// its table to anyone reading "__index" of the userdata: it gets the view.
// A bound class's table is its metatable: the global becomes the view, which
// the bindings know by the class's name too.
void ViewReachableMetatables(lua_State* L) {
    PushRegistryTable(L, &kGuarded);
    const int guarded = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, guarded)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        if (InSet(L, &kGuarded, -1)) {
            PushView(L, -1);
            lua_pushliteral(L, "__index");
            lua_insert(L, -2);
            lua_rawset(L, -4);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && InSet(L, &kGuarded, -1)) {
            lua_pushvalue(L, -1);
            lua_rawget(L, LUA_REGISTRYINDEX);  // the bindings' name of the class
            if (lua_isstring(L, -1)) {
                PushView(L, -2);  // [key, table, name, view]
                lua_pushvalue(L, -1);
                lua_pushvalue(L, -3);
                lua_rawset(L, LUA_REGISTRYINDEX);  // registry[view] = name
                lua_pushvalue(L, -4);
                lua_insert(L, -2);
                lua_rawset(L, LUA_GLOBALSINDEX);  // replacing a key's value keeps lua_next going
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// The bound classes' metatables: the tables the bindings know by a name
// (the registry maps each to its class name), taken before any script runs.
void CollectClassTables(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_istable(L, -2) && lua_type(L, -1) == LUA_TSTRING) AddToSet(L, &kClassTables, -2);
        lua_pop(L, 1);
    }
}

}  // namespace

void InstallMetatableViews(lua_State* L) {
    MakeRegistryTable(L, &kViewOf, "v");
    MakeRegistryTable(L, &kTargetOf, "k");
    MakeRegistryTable(L, &kGuarded, "k");
    MakeRegistryTable(L, &kProxyTables, "k");
    MakeRegistryTable(L, &kViewMeta, nullptr);
    PushRegistryTable(L, &kViewMeta);
    SetField(L, -1, "__index", ViewIndex);
    SetField(L, -1, "__newindex", ViewNewIndex);
    SetField(L, -1, "__call", ViewCall);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");  // views keep their metatable
    lua_pop(L, 1);
    MakeRegistryTable(L, &kSealedOf, "v");
    MakeRegistryTable(L, &kSealedTarget, "k");
    MakeRegistryTable(L, &kClassTables, "k");
    MakeRegistryTable(L, &kSealedMeta, nullptr);
    PushRegistryTable(L, &kSealedMeta);
    SetField(L, -1, "__index", SealedIndex);
    SetField(L, -1, "__newindex", SealedNewIndex);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
    CollectClassTables(L);

    GuardNamedTables(L);
    ViewReachableMetatables(L);

    SetField(L, LUA_GLOBALSINDEX, "getmetatable", ViewedGetmetatable);
    SetField(L, LUA_GLOBALSINDEX, "newproxy", ViewedNewproxy);
    WrapField(L, LUA_GLOBALSINDEX, "setmetatable", UnwrappingSetmetatable);
    WrapField(L, LUA_GLOBALSINDEX, "next", ViewedNext);
    lua_getfield(L, LUA_GLOBALSINDEX, "next");
    lua_pushcclosure(L, ViewedPairs, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "pairs");
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        const int debug = lua_gettop(L);
        SetField(L, debug, "getmetatable", ViewedDebugGetmetatable);
        SetField(L, debug, "getregistry", ViewedRegistry);
        WrapField(L, debug, "setmetatable", UnwrappingSetmetatable);
        WrapField(L, debug, "getfenv", SealedDebugGetfenv);
        WrapField(L, debug, "setfenv", SealedDebugSetfenv);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        WrapField(L, -1, "setpeer", ClassPeer);
        WrapField(L, -1, "getpeer", ClassPeer);
    }
    lua_pop(L, 1);
}
