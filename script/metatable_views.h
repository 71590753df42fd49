// Scripts see the metatables of userdata (files, bound classes, proxies)
// through views. Lua runs a finalizer ("__gc") with the hooks of the thread
// that ran the collector turned off, so the instruction budget cannot stop a
// finalizer that never returns; a view therefore stores every "__gc" a
// script writes as a C closure that runs it in a thread of its own, where
// the budget counts.
#pragma once

extern "C" {
#include <lua.h>
}

// Installs, after the libraries and the bindings are open: getmetatable,
// setmetatable, newproxy, debug.getmetatable and debug.getregistry as
// described in metatable_views.cpp, and the bound class tables as views;
// debug.getfenv of a C function or userdata as a read-only view,
// debug.setfenv refusing them, and tolua.setpeer/getpeer for objects of a
// bound class only.
void InstallMetatableViews(lua_State* L);

// The C closure a script's finalizer is stored in (upvalue 1: the script's
// value). Defined by the script host, which owns the instruction budget.
int RunScriptFinalizer(lua_State* L);

// Replaces the value on top of the stack by its finalizer closure (nil and
// closures already made stay as they are).
void WrapScriptFinalizer(lua_State* L);
