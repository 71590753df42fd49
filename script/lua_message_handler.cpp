#include "script/lua_message_handler.h"

// No script host exists yet, so there is no handler.
lua_CFunction GetLuaMessageHandler() { return nullptr; }
