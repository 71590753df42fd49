#include "script/host_libraries.h"

#include <string>

extern "C" {
#include <lauxlib.h>
}
#include <tolua++.h>

#include "foundation/system/log.h"
#include "script/bindings/binding_support.h"
#include "script/lua_call_stack.h"

// These functions are called by Lua and raise Lua errors, which unwind with
// longjmp: no object with a destructor may be alive where an error can be raised.

int LuaPrint(lua_State* L) {
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);  // tostring
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (i > 1) append_to_log("\t");
        append_to_log(s ? s : "");
        lua_pop(L, 1);
    }
    append_to_log("\r\n");
    lua_pop(L, 1);
    return 0;
}

namespace script_host {

uint32_t Bit32Operand(lua_Number n) { return script_binding::NumberToUnsigned(n); }

int32_t Bit32Displacement(lua_Number n) { return script_binding::NumberToInt(n); }

int CallGuardedOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

}  // namespace script_host

namespace {

using script_host::Bit32Displacement;
using script_host::Bit32Operand;

// Raises "bit32.<name>: <what>" without a position prefix.
int Bit32Error(lua_State* L, const char* name, const char* what) {
    lua_settop(L, 0);
    lua_pushfstring(L, "bit32.%s: %s", name, what);
    return lua_error(L);
}

bool AllNumbers(lua_State* L, int n) {
    for (int i = 1; i <= n; ++i)
        if (!lua_isnumber(L, i)) return false;
    return true;
}

int PushUnsigned(lua_State* L, uint32_t v) {
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(v));
    return 1;
}

int PushSigned(lua_State* L, uint32_t v) {
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(static_cast<int32_t>(v)));
    return 1;
}

// band, bor, bxor, btest: one or more numbers.
bool FoldArguments(lua_State* L, const char* name, int op, uint32_t* result) {
    const int n = lua_gettop(L);
    if (n < 1 || !AllNumbers(L, n)) {
        Bit32Error(L, name, "invalid arguments.");
        return false;
    }
    uint32_t r = Bit32Operand(lua_tonumber(L, 1));
    for (int i = 2; i <= n; ++i) {
        uint32_t v = Bit32Operand(lua_tonumber(L, i));
        if (op == 0) r &= v;
        else if (op == 1) r |= v;
        else r ^= v;
    }
    *result = r;
    return true;
}

int BitAnd(lua_State* L) {
    uint32_t r = 0;
    FoldArguments(L, "band", 0, &r);
    return PushUnsigned(L, r);
}
int BitOr(lua_State* L) {
    uint32_t r = 0;
    FoldArguments(L, "bor", 1, &r);
    return PushUnsigned(L, r);
}
int BitXor(lua_State* L) {
    uint32_t r = 0;
    FoldArguments(L, "bxor", 2, &r);
    return PushUnsigned(L, r);
}
int BitTest(lua_State* L) {
    uint32_t r = 0;
    FoldArguments(L, "btest", 0, &r);
    lua_settop(L, 0);
    lua_pushboolean(L, r != 0);
    return 1;
}

int BitNot(lua_State* L) {
    if (lua_gettop(L) != 1 || !AllNumbers(L, 1)) return Bit32Error(L, "bnot", "invalid arguments.");
    return PushSigned(L, ~Bit32Operand(lua_tonumber(L, 1)));
}

// The two arguments of a shift or rotation.
void ShiftArguments(lua_State* L, const char* name, uint32_t* n, int64_t* d) {
    if (lua_gettop(L) != 2 || !AllNumbers(L, 2)) Bit32Error(L, name, "invalid arguments.");
    *n = Bit32Operand(lua_tonumber(L, 1));
    *d = Bit32Displacement(lua_tonumber(L, 2));  // widened: -d never overflows
}

uint32_t ShiftLeft(uint32_t n, int64_t d) { return d >= 32 ? 0u : n << d; }
uint32_t ShiftRight(uint32_t n, int64_t d) { return d >= 32 ? 0u : n >> d; }

uint32_t RotateLeft(uint32_t n, int64_t d) {
    int s = int(d % 32);
    return s == 0 ? n : (n << s) | (n >> (32 - s));
}

int BitLShift(lua_State* L) {
    uint32_t n;
    int64_t d;
    ShiftArguments(L, "lshift", &n, &d);
    return PushUnsigned(L, d >= 0 ? ShiftLeft(n, d) : ShiftRight(n, -d));
}

int BitRShift(lua_State* L) {
    uint32_t n;
    int64_t d;
    ShiftArguments(L, "rshift", &n, &d);
    return PushUnsigned(L, d >= 0 ? ShiftRight(n, d) : ShiftLeft(n, -d));
}

int BitArShift(lua_State* L) {
    uint32_t n;
    int64_t d;
    ShiftArguments(L, "arshift", &n, &d);
    if (d >= 32) return PushUnsigned(L, (n & 0x80000000u) ? 0xFFFFFFFFu : 0u);
    if (d <= -32) return PushUnsigned(L, 0);
    if (d >= 0) return PushUnsigned(L, static_cast<uint32_t>(static_cast<int32_t>(n) >> d));
    return PushUnsigned(L, n << -d);
}

int BitLRotate(lua_State* L) {
    uint32_t n;
    int64_t d;
    ShiftArguments(L, "lrotate", &n, &d);
    return PushUnsigned(L, d >= 0 ? RotateLeft(n, d) : RotateLeft(n, 32 - (-d) % 32));
}

int BitRRotate(lua_State* L) {
    uint32_t n;
    int64_t d;
    ShiftArguments(L, "rrotate", &n, &d);
    return PushUnsigned(L, d >= 0 ? RotateLeft(n, 32 - d % 32) : RotateLeft(n, (-d) % 32));
}

// The mask of a field; raises the range errors of extract and replace.
uint32_t FieldMask(lua_State* L, const char* name, uint32_t field, uint32_t width) {
    if (field >= 32) Bit32Error(L, name, "out of range. field >= 32");
    if (uint32_t(field + width - 1u) >= 32) Bit32Error(L, name, "out of range. (field + width) >= 32");
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}

int BitExtract(lua_State* L) {
    const int argc = lua_gettop(L);
    if ((argc != 2 && argc != 3) || !AllNumbers(L, argc)) return Bit32Error(L, "extract", "invalid arguments.");
    uint32_t n = Bit32Operand(lua_tonumber(L, 1));
    uint32_t field = Bit32Operand(lua_tonumber(L, 2));
    uint32_t width = argc == 3 ? Bit32Operand(lua_tonumber(L, 3)) : 1u;
    uint32_t mask = FieldMask(L, "extract", field, width);
    return PushSigned(L, (n >> field) & mask);
}

int BitReplace(lua_State* L) {
    const int argc = lua_gettop(L);
    if ((argc != 3 && argc != 4) || !AllNumbers(L, argc)) return Bit32Error(L, "replace", "invalid arguments.");
    uint32_t n = Bit32Operand(lua_tonumber(L, 1));
    uint32_t v = Bit32Operand(lua_tonumber(L, 2));
    uint32_t field = Bit32Operand(lua_tonumber(L, 3));
    uint32_t width = argc == 4 ? Bit32Operand(lua_tonumber(L, 4)) : 1u;
    uint32_t mask = FieldMask(L, "replace", field, width) << field;
    return PushSigned(L, ((v << field) & mask) | (n & ~mask));
}

const luaL_Reg kBit32[] = {
    {"band", BitAnd},         {"bor", BitOr},           {"bxor", BitXor},         {"btest", BitTest},
    {"bnot", BitNot},         {"lshift", BitLShift},    {"rshift", BitRShift},    {"arshift", BitArShift},
    {"lrotate", BitLRotate},  {"rrotate", BitRRotate},  {"extract", BitExtract},  {"replace", BitReplace},
    {nullptr, nullptr},
};

// --- coroutine_resume ---------------------------------------------------

enum { kRunning, kSuspended, kNormal, kDead };
const char* const kStatusNames[] = {"running", "suspended", "normal", "dead"};

int CoroutineStatus(lua_State* L, lua_State* co) {
    if (L == co) return kRunning;
    switch (lua_status(co)) {
    case LUA_YIELD: return kSuspended;
    case 0: {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar) > 0) return kNormal;  // it resumed another one
        if (lua_gettop(co) == 0) return kDead;
        return kSuspended;  // not started yet
    }
    default: return kDead;  // ended with an error
    }
}

int g_resume_depth = 0;

// Returns the number of results moved to L; -1 when the resume was refused
// (its message on top of L), -2 when the coroutine failed (its error value on
// top of L).
int ResumeCoroutine(lua_State* L, lua_State* co, int narg) {
    const int status = CoroutineStatus(L, co);
    if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
    if (status != kSuspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[status]);
        return -1;
    }
    if (g_resume_depth >= script_host::kMaxResumeDepth) {
        lua_pushstring(L, "C stack overflow");
        return -1;
    }
    lua_xmove(L, co, narg);
    // The coroutine runs on this native stack: it starts at the caller's
    // C-call level, so nesting is limited as a whole ("C stack overflow").
    lua_setlevel(L, co);
    ++g_resume_depth;
    const int result = lua_resume(co, narg);
    --g_resume_depth;
    if (result == 0 || result == LUA_YIELD) {
        const int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1)) luaL_error(L, "too many results to resume");
        lua_xmove(co, L, nres);
        return nres;
    }
    lua_xmove(co, L, 1);  // the error value
    return -2;
}

// The report of a failed resume: built outside the C++ frame's objects.
std::string g_resume_report;

}  // namespace

int LuaCoroutineResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int before = lua_gettop(L);
    const int r = ResumeCoroutine(L, co, before - 1);
    if (r < 0) {
        // A failure inside the coroutine carries its call stack.
        if (r == -2) {
            try {
                g_resume_report = DumpLuaCallStack(L, co);
            } catch (...) {
                g_resume_report = "unknown error";
            }
            lua_pop(L, 1);
            lua_pushlstring(L, g_resume_report.data(), g_resume_report.size());
        }
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(r + 1));
    return r + 1;
}

namespace {

// tolua.cast(object, type) with the object's real type checked: only an
// object of that type (or of a type derived from it) passes; anything else
// is a script error. The unchecked cast is upvalue 1.
int CheckedCast(lua_State* L) {
    if (lua_isnil(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    const char* type = luaL_checkstring(L, 2);
    tolua_Error error;
    if (!tolua_isusertype(L, 1, type, 0, &error))
        return luaL_error(L, "tolua.cast: a %s is not a %s", tolua_typename(L, 1), type);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// debug.setmetatable(value, table) for everything but userdata. A userdata's
// metatable is its type: swapping it would let a script use one engine object
// as another (a file as an ITEMSTOCK), or give it a finalizer that the
// instruction budget cannot reach, since finalizers run with hooks off.
int GuardedDebugSetmetatable(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA)
        return luaL_error(L, "debug.setmetatable: the metatable of a userdata cannot be changed");
    return script_host::CallGuardedOriginal(L);
}

void WrapDebugFunction(lua_State* L, const char* name, lua_CFunction guard) {
    lua_getfield(L, -1, name);
    if (lua_isfunction(L, -1)) {
        lua_pushcclosure(L, guard, 1);
        lua_setfield(L, -2, name);
    } else {
        lua_pop(L, 1);
    }
}

}  // namespace

void GuardBindings(lua_State* L) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        WrapDebugFunction(L, "setmetatable", GuardedDebugSetmetatable);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "cast");
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, CheckedCast, 1);
            lua_setfield(L, -2, "cast");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // ITEMSTOCK:new() hands the object to the script, which has no delete:
    // it is made like ITEMSTOCK:new_local(), with the collector attached.
    luaL_getmetatable(L, "ITEMSTOCK");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "new_local");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, "new");
            lua_insert(L, -2);
            lua_rawset(L, -3);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

void RegisterBit32(lua_State* L) { luaL_register(L, "bit32", kBit32); lua_pop(L, 1); }
