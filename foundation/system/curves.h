// Easing curves: a progress t from 0 to 1 mapped onto a value. Every curve
// computes in double precision with the single-precision constants of pi and
// converts its result to single precision.
#pragma once

using curve_t = float (*)(double t);

float t_none(double t);
float t_lerp(double t);
float t_sin(double t);
float t_cos(double t);
float t_sqrt(double t);
float t_sqrt2(double t);
float t_sqrt3(double t);
float t_sqrt4(double t);
float t_pow(double t);
float t_pow2(double t);
float t_pow3(double t);
float t_pow4(double t);
float t_rlerp(double t);
float t_rsin(double t);
float t_rcos(double t);
float t_rsqrt(double t);
float t_rsqrt2(double t);
float t_rsqrt3(double t);
float t_rsqrt4(double t);
float t_rpow(double t);
float t_rpow2(double t);
float t_rpow3(double t);
float t_rpow4(double t);
float t_pi(double t);
float t_pi2(double t);
float t_pi3(double t);
float t_pi4(double t);

struct curve_name_t {
    char name[32];
    curve_t curve;
};
inline constexpr int kCurveNameCount = 27;
// "t_none", "t_lerp" ... "t_rpow4", "t_pi" ... "t_pi4".
extern const curve_name_t curve_name_table[kCurveNameCount];
// The curve of a name (exact comparison), or null.
curve_t find_curve(const char* name);
// Indices 1 to 22: t_lerp to t_rpow4; any other index gives null.
curve_t curve_by_index(int index);
