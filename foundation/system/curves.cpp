/*
 * Easing curves that map a progress t, meant to run from 0 to 1, to a single-precision weight, and
 * two lookups that hand them out as function pointers. One group climbs from 0 to 1; the other
 * comes back to 0 at the end, in part by feeding mirrored(t) through the same roots and powers.
 * Both lookups answer nullptr for an unknown curve. The curves keep no state and do not clamp t.
 */
#include "foundation/system/curves.h"

#include <cmath>
#include <cstring>

namespace {

// The single-precision values of pi and its multiples, as doubles.
constexpr double kPi = double(3.14159265358979323846f);         // 3.1415927410125732
constexpr double kHalfPi = double(1.57079632679489661923f);     // 1.5707963705062866
constexpr double kTwoPi = double(6.28318530717958647692f);      // 6.2831854820251465
constexpr double kThreePi = double(9.42477796076937971538f);    // 9.42477798461914
constexpr double kFourPi = double(12.5663706143591729538f);     // 12.566370964050293

// 2 x min(t, 1 - t) in single precision: 0 at both ends, 1 at t = 0.5.
double mirrored(double t) {
    // t = 0.25 and t = 0.75 both give 0.5. Outside 0 to 1 the result is negative, which the root
    // curves turn into NaN.
    double m = (1.0 - t > t) ? t : 1.0 - t;
    return double(float(2.0 * m));
}

}  // namespace

float t_none(double t) { return float(t); }
float t_lerp(double t) { return float(t); }
float t_sin(double t) { return float(std::sin(t * kHalfPi)); }
// Runs half a cosine wave from -1 up to 1 and rescales it to 0 to 1, so it starts and ends slowly:
// t = 0.25 gives about 0.146.
float t_cos(double t) {
    double d = 1.0 - t;
    double v = std::cos(d * kPi);
    return float((v + 1.0) * 0.5);
}
float t_sqrt(double t) { return float(std::sqrt(t)); }
// Nested roots: this is the fourth root (0.0625 gives 0.5), t_sqrt3 the eighth and t_sqrt4 the
// sixteenth.
float t_sqrt2(double t) { return float(std::sqrt(std::sqrt(t))); }
float t_sqrt3(double t) { return float(std::sqrt(std::sqrt(std::sqrt(t)))); }
float t_sqrt4(double t) { return float(std::sqrt(std::sqrt(std::sqrt(std::sqrt(t))))); }
// t to the power 1, the first of the power family.
float t_pow(double t) { return float(t); }
float t_pow2(double t) { return float(t * t); }
float t_pow3(double t) { return float((t * t) * t); }
float t_pow4(double t) {
    double s = t * t;
    return float(s * s);
}
float t_rlerp(double t) { return float(2.0 * ((1.0 - t > t) ? t : 1.0 - t)); }
// kPi lies slightly above pi, so t = 1 gives a tiny negative number, not exactly 0; t_pi takes the
// absolute value.
float t_rsin(double t) { return float(std::sin(t * kPi)); }
float t_rcos(double t) {
    // Spreads t over -1 to 1, which puts the cosine's peak at t = 0.5; t = 0.25 gives 0.5.
    double d = t * 2.0 - 1.0;
    double v = std::cos(d * kPi);
    return float((v + 1.0) * 0.5);
}
float t_rsqrt(double t) { return float(std::sqrt(mirrored(t))); }
float t_rsqrt2(double t) { return float(std::sqrt(std::sqrt(mirrored(t)))); }
float t_rsqrt3(double t) { return float(std::sqrt(std::sqrt(std::sqrt(mirrored(t))))); }
float t_rsqrt4(double t) { return float(std::sqrt(std::sqrt(std::sqrt(std::sqrt(mirrored(t)))))); }
// u to the power 1, the first of the mirrored power family.
float t_rpow(double t) { return float(mirrored(t)); }
float t_rpow2(double t) {
    double u = mirrored(t);
    return float(u * u);
}
float t_rpow3(double t) {
    double u = mirrored(t);
    return float((u * u) * u);
}
float t_rpow4(double t) {
    double u = mirrored(t);
    double s = u * u;
    return float(s * s);
}
float t_pi(double t) { return float(std::fabs(std::sin(t * kPi))); }
// The absolute value folds the negative half-wave up, giving two humps that peak at t = 0.25 and
// 0.75.
float t_pi2(double t) { return float(std::fabs(std::sin(t * kTwoPi))); }
float t_pi3(double t) { return float(std::fabs(std::sin(t * kThreePi))); }
float t_pi4(double t) { return float(std::fabs(std::sin(t * kFourPi))); }

const curve_name_t curve_name_table[kCurveNameCount] = {
    {"t_none", t_none},     {"t_lerp", t_lerp},     {"t_sin", t_sin},         {"t_cos", t_cos},
    {"t_sqrt", t_sqrt},     {"t_sqrt2", t_sqrt2},   {"t_sqrt3", t_sqrt3},     {"t_sqrt4", t_sqrt4},
    {"t_pow", t_pow},       {"t_pow2", t_pow2},     {"t_pow3", t_pow3},       {"t_pow4", t_pow4},
    {"t_rlerp", t_rlerp},   {"t_rsin", t_rsin},     {"t_rcos", t_rcos},       {"t_rsqrt", t_rsqrt},
    {"t_rsqrt2", t_rsqrt2}, {"t_rsqrt3", t_rsqrt3}, {"t_rsqrt4", t_rsqrt4},   {"t_rpow", t_rpow},
    {"t_rpow2", t_rpow2},   {"t_rpow3", t_rpow3},   {"t_rpow4", t_rpow4},     {"t_pi", t_pi},
    {"t_pi2", t_pi2},       {"t_pi3", t_pi3},       {"t_pi4", t_pi4},
};

curve_t find_curve(const char* name) {
    if (!name) return nullptr;
    for (const curve_name_t& row : curve_name_table) {
        if (std::strcmp(row.name, name) == 0) return row.curve;
    }
    return nullptr;
}

curve_t curve_by_index(int index) {
    // Numbers start at 1 (t_lerp) and end at 22 (t_rpow4), so the order here fixes what each
    // number means. t_none and the t_pi family can be found by name only.
    static const curve_t curves[22] = {t_lerp,  t_sin,    t_cos,    t_sqrt,   t_sqrt2, t_sqrt3, t_sqrt4, t_pow,
                                       t_pow2,  t_pow3,   t_pow4,   t_rlerp,  t_rsin,  t_rcos,  t_rsqrt, t_rsqrt2,
                                       t_rsqrt3, t_rsqrt4, t_rpow, t_rpow2, t_rpow3, t_rpow4};
    if (index < 1 || index > 22) return nullptr;
    return curves[index - 1];
}
