// The Lua call-stack report written for every script error, and the text form
// of single Lua values.
#pragma once
#include <ostream>
#include <string>
#include <string_view>

struct lua_State;

// Flags of a value reference.
inline constexpr unsigned kLuaExpandHere = 1;    // expand this table / call this userdata's __tostring
inline constexpr unsigned kLuaExpandNested = 2;  // the flags passed to values inside a table

// A Lua value to print: {expansion flags, stack index, state}. Negative indices
// count from the top.
struct LuaValueRef {
    unsigned flags;
    int index;
    lua_State* state;
};

// Text form of one value (nil, true/false, numbers with the stream's
// formatting, strings in double quotes, tables expanded as {1,2, x=3} when asked,
// functions as fun(addr), threads as co(addr), userdata as <addr,size[,text]>).
// Expansion stops at a depth of kLuaValueMaxDepth nested tables and prints a
// table already expanded within this value in its short form, so a table that
// holds itself (or _G) ends; one value's text is cut after kLuaValueMaxLength
// bytes with "...". The Lua stack is left as it was.
std::ostream& WriteLuaValue(std::ostream& out, const LuaValueRef& ref);

inline constexpr int kLuaValueMaxDepth = 6;
inline constexpr std::size_t kLuaValueMaxLength = 1024;

// Writes the levels of the call stack of `walked` (one line each, "\r\n" between
// them). Values shown are read on `walked`.
void WriteLuaCallStack(std::ostream& out, lua_State* walked);

// The report: the error value on top of L (text or number, else "unknown
// error"), "Lua call stack", then the levels of `thread` (L when null).
std::string DumpLuaCallStack(lua_State* L, lua_State* thread = nullptr);

// The error function of every protected call of the host: replaces the error
// value by the report. Returns 1.
int LuaMessageHandler(lua_State* L);

// Every "/" (and "/" directly followed by "\") becomes one "\"; double-byte
// characters are stepped over whole. length -1: up to the terminating zero.
std::string NormalizeSlashes(const char* text, int length = -1);
