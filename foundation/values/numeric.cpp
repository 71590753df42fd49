#include "foundation/values/numeric.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "foundation/system/random.h"

namespace {

// [lo, hi_excl) are exact doubles: the target's minimum and its maximum + 1.
template <class T>
T trunc_checked(double v, double lo, double hi_excl, bool* in_range) {
    bool ok = true;
    T r;
    if (std::isnan(v)) {
        ok = false;
        r = 0;
    } else if (v <= lo - 1.0) {
        // Below the range once truncated (v <= lo - 1 also covers -infinity).
        ok = false;
        r = std::numeric_limits<T>::min();
    } else if (v >= hi_excl) {
        ok = false;
        r = std::numeric_limits<T>::max();
    } else {
        r = T(v);  // in range: the conversion truncates toward zero
    }
    if (in_range) *in_range = ok;
    return r;
}

}  // namespace

int16_t trunc_to_int16(double v, bool* in_range) { return trunc_checked<int16_t>(v, -32768.0, 32768.0, in_range); }
int32_t trunc_to_int32(double v, bool* in_range) {
    return trunc_checked<int32_t>(v, -2147483648.0, 2147483648.0, in_range);
}
uint32_t trunc_to_uint32(double v, bool* in_range) { return trunc_checked<uint32_t>(v, 0.0, 4294967296.0, in_range); }
int64_t trunc_to_int64(double v, bool* in_range) {
    // lo - 1 is not representable near -2^63; -2^63 - 1 rounds to -2^63, and
    // every double above -2^63 - 1 and at most -2^63 is -2^63 itself, which fits.
    if (v == -9223372036854775808.0) {
        if (in_range) *in_range = true;
        return std::numeric_limits<int64_t>::min();
    }
    if (v < -9223372036854775808.0) {
        if (in_range) *in_range = false;
        return std::numeric_limits<int64_t>::min();
    }
    return trunc_checked<int64_t>(v, -9223372036854775808.0, 9223372036854775808.0, in_range);
}
uint64_t trunc_to_uint64(double v, bool* in_range) {
    return trunc_checked<uint64_t>(v, 0.0, 18446744073709551616.0, in_range);
}

float narrow_to_float(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (v > kMax || v < -kMax) {
        // Round to nearest keeps values less than half an ulp (2^103) above the
        // largest float at that float; anything further is an infinity.
        float big = std::fabs(v) < kMax + 0x1p103 ? std::numeric_limits<float>::max()
                                                  : std::numeric_limits<float>::infinity();
        return v > 0 ? big : -big;
    }
    return float(v);
}

bool is_whole_int32(double v) {
    bool ok = false;
    int32_t t = trunc_to_int32(v, &ok);
    return ok && double(t) == v;
}

bool is_whole_int64(double v) {
    bool ok = false;
    int64_t t = trunc_to_int64(v, &ok);
    return ok && double(t) == v;
}

double fmod_positive(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    if (y <= 0) return 0;
    if (std::isinf(y)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(x)) {
        if (x < 0) x = std::floor(-(x / y)) * y + y + x;
        return std::fmod(x, y);
    }
    return x > 0 ? y : 0;
}

float round_half_even(float x) {
    // Work in double: every float and every half-step between floats is exact there.
    double xd = x;
    double r = std::trunc(xd < 0 ? xd + -0.5 : xd + 0.5);
    double t = xd < 0 ? xd - std::trunc(xd - 1) : xd - std::trunc(xd);
    if (t == 0.5 && std::fmod(r, 2.0) != 0) r += xd < 0 ? 1 : -1;
    return float(r);
}

int format_to_buffer(char (&buffer)[kFormatBufferSize], const char* format, ...) {
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, kFormatBufferSize, format, ap);
    va_end(ap);
    if (n < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return n < kFormatBufferSize ? n : -1;
}

namespace ronsel {
float random_real(float a, float b) {
    uint32_t v = global_xorshift128().next() >> 8;
    float unit = float(double(v) * 0x1p-24);
    return unit * (b - a) + a;
}
}  // namespace ronsel
