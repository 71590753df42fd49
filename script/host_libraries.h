// The host's own script libraries: "print" to the log, the bit32 table and
// "coroutine_resume" with the call-stack report.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

// print(...): the tostring texts of the arguments, tab-separated, then "\r\n",
// through append_to_log (whether or not logging is on). Also the panic function.
int LuaPrint(lua_State* L);

// Installs the global table bit32 (band, bor, bxor, btest, bnot, lshift,
// rshift, arshift, lrotate, rrotate, extract, replace).
void RegisterBit32(lua_State* L);

// coroutine_resume(co, ...): like coroutine.resume, but an error inside the
// coroutine comes back as the full call-stack report.
int LuaCoroutineResume(lua_State* L);

// After the bindings are registered: tolua.cast checks the object's real
// type, ITEMSTOCK:new() objects get their collector, and the debug library
// does not swap the metatable of a userdata.
void GuardBindings(lua_State* L);

namespace script_host {

// Operand of bit32: truncated toward zero to a 64-bit integer, low 32 bits kept
// (-1 -> 2^32-1). Numbers beyond the 64-bit range saturate first, NaN gives 0.
uint32_t Bit32Operand(lua_Number n);
// Shift or rotation count: truncated toward zero, saturated to the signed
// 32-bit range (NaN gives 0); every count of 32 or more already empties a shift.
int32_t Bit32Displacement(lua_Number n);

// The tail of a guard that passed: calls the original function (upvalue 1 of
// the running C closure) with all the arguments and returns all its results.
int CallGuardedOriginal(lua_State* L);

// coroutine_resume nests at most this deep (each level costs native stack).
inline constexpr int kMaxResumeDepth = 180;

}  // namespace script_host
