// What the generated script bindings need beside the tolua++ runtime: the
// checked number conversions the generator puts in place of plain casts, and
// the records and values the script interface itself owns.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

namespace script_binding {

// Lua number -> engine integer of an int argument or field: truncated toward
// zero. Numbers beyond the 32-bit range saturate to -2^31 or 2^31-1, NaN gives 0
// (a plain cast would be undefined there).
int32_t NumberToInt(lua_Number n);
// Lua number -> unsigned argument: truncated toward zero to a 64-bit integer and
// reduced to its low 32 bits (so -1 gives 2^32-1). Numbers beyond the 64-bit
// range saturate to -2^63 or 2^63-1 first, NaN gives 0.
uint32_t NumberToUnsigned(lua_Number n);
// Lua number -> float argument: the nearest float; numbers beyond the float
// range become infinities of their sign, NaN stays NaN.
float NumberToFloat(lua_Number n);

// The same, reading argument `index` like tolua_tonumber (def when missing).
inline int32_t ToInt(lua_State* L, int index, lua_Number def) { return NumberToInt(tolua_tonumber(L, index, def)); }
inline uint32_t ToUnsigned(lua_State* L, int index, lua_Number def) {
    return NumberToUnsigned(tolua_tonumber(L, index, def));
}
inline float ToFloat(lua_State* L, int index, lua_Number def) { return NumberToFloat(tolua_tonumber(L, index, def)); }

// Raises the script error of a rejected argument or field value, or of a
// missing object, with the binding runtime's texts and without a source
// position:
//   "#f..." + record: "<msg>\n     argument #<i> is '<given>'; '<expected>' expected.\n"
//   "#v..." + record: "<msg>\n     value is '<given>'; '<expected>' expected.\n"
//   anything else:    the message unchanged.
// Does not return.
[[noreturn]] void RaiseError(lua_State* L, const char* message, tolua_Error* err);

}  // namespace script_binding

// The quiet NaN (bits 0x7FF8000000000000) behind the read-only script variable
// `QuietNaN` and the result of the script function `NaN`.
extern const double script_quiet_nan;
double script_nan();

// Icon information handed to scripts by value (script-owned copy).
struct USERICONINF {
    int32_t div_x;
    int32_t div_y;
    int32_t size;
};

