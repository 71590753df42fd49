// The script host's message handler: protected calls pass it to lua_pcall so
// that the script call stack is added to the error. None while no script
// host exists. It only reads the host and never fails.
#pragma once
#include <lua.hpp>

lua_CFunction GetLuaMessageHandler();
