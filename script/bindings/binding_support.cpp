#include "script/bindings/binding_support.h"

#include <bit>
#include <cmath>
#include <limits>

namespace script_binding {

int32_t NumberToInt(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (n >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);  // in range: truncation toward zero
}

uint32_t NumberToUnsigned(lua_Number n) {
    if (std::isnan(n)) return 0;
    int64_t wide;
    if (n <= -9223372036854775808.0) {
        wide = std::numeric_limits<int64_t>::min();
    } else if (n >= 9223372036854775808.0) {
        wide = std::numeric_limits<int64_t>::max();
    } else {
        wide = static_cast<int64_t>(n);
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(wide));
}

float NumberToFloat(lua_Number n) {
    if (std::isnan(n)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMax = std::numeric_limits<float>::max();
    // Up to half a unit above the largest float still rounds to it.
    constexpr double kLimit = kMax + 0x1p103;
    if (n > kMax) return n < kLimit ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
    if (n < -kMax) return n > -kLimit ? -std::numeric_limits<float>::max() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(n);
}

void RaiseError(lua_State* L, const char* message, tolua_Error* err) {
    if (!message) message = "";
    if (message[0] == '#' && message[1] != '\0' && err) {
        const char* given = tolua_typename(L, err->index);
        const char* expected = err->type ? err->type : "";
        if (message[1] == 'f') {
            lua_pushfstring(L, "%s\n     argument #%d is '%s'; '%s' expected.\n", message + 2, err->index, given,
                            expected);
        } else {
            lua_pushfstring(L, "%s\n     value is '%s'; '%s' expected.\n", message + 2, given, expected);
        }
    } else {
        lua_pushstring(L, message);
    }
    lua_error(L);
    for (;;) {
    }  // lua_error does not return
}

}  // namespace script_binding

const double script_quiet_nan = std::bit_cast<double>(uint64_t{0x7FF8000000000000});

double script_nan() { return script_quiet_nan; }
