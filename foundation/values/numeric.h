// Numeric helpers shared across the program, and the one way real numbers
// become integers: range first, so NaN and infinities get a defined result.
#pragma once
#include <cstdint>

// Truncation toward zero. NaN gives 0; values beyond the target's range give
// its nearest end. *in_range (when given) tells whether the value fitted.
int16_t trunc_to_int16(double v, bool* in_range = nullptr);
int32_t trunc_to_int32(double v, bool* in_range = nullptr);
uint32_t trunc_to_uint32(double v, bool* in_range = nullptr);
int64_t trunc_to_int64(double v, bool* in_range = nullptr);
uint64_t trunc_to_uint64(double v, bool* in_range = nullptr);

// double -> float; values beyond the float range become infinities.
float narrow_to_float(double v);

// True when v is finite, fits the range and has no fractional part.
bool is_whole_int32(double v);
bool is_whole_int64(double v);

// The remainder of x by y, never negative (NaN rules: see the implementation).
double fmod_positive(double x, double y);
// x rounded to the nearest whole number, ties to the even one.
float round_half_even(float x);

// printf-style formatting into a buffer of 4096 bytes, terminator included.
// Never writes past the buffer; returns the length, or -1 when the text did
// not fit (the buffer then holds as much as fits) or the format failed.
inline constexpr int kFormatBufferSize = 4096;
int format_to_buffer(char (&buffer)[kFormatBufferSize], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

namespace ronsel {
// A uniform random real in [a, b) from the program's global generator.
float random_real(float a, float b);
}  // namespace ronsel
