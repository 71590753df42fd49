/*
 * Turns raw 32-bit outputs of the shared generator into floats, doubles, integers, unit directions
 * and points. Step supplies the raw value, UnitFractionOf and AngleOf convert it, and the vector
 * functions combine the results with sines and cosines in the caller's vector. Because the
 * generator is shared state, adding, dropping or reordering one draw changes what later draws
 * return.
 */
#include "effect/effect_random.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_math.h"
#include "foundation/system/random.h"

namespace {

using namespace effect_math;

// 2^-52 * (1 + 2^-52): the top 52-bit value maps to exactly 1.0.
constexpr double kUnit52 = 0x1.0000000000001p-52;

uint32_t Step() { return global_xorshift128().next(); }

D3DXVECTOR3* Scaled(D3DXVECTOR3* out, float r) {
    out->x = r * out->x;
    out->y = r * out->y;
    out->z = r * out->z;
    return out;
}

}  // namespace

// The shift leaves 24 bits, so 0xFFFFFFFF gives 16777215 / 16777215 = 1.0 exactly.
float UnitFractionOf(uint32_t r) { return float(double(r >> 8) / 16777215.0); }
float AngleOf(uint32_t r) { return float(double(r >> 8) * 0x1p-24) * kTwoPi; }

float RandomUnitFloat() { return UnitFractionOf(Step()); }
float RandomFloatUpTo(float max) { return UnitFractionOf(Step()) * max; }
float RandomFloat(float a, float b) {
    float u = UnitFractionOf(Step());
    float span = b - a;
    return a + u * span;
}
double RandomDouble(double a, double b) {
    double v = global_xorshift128().next_uint52() * kUnit52;
    return a + (b - a) * v;
}

int32_t RandomInt(int32_t n) {
    if (n == 0) return 0;
    // The shift keeps the draw non-negative as int32_t, and the remainder takes the dividend's
    // sign: with n = -5 a shifted draw of 13 gives 3, returned as -3.
    int32_t v = int32_t(Step() >> 1) % n;  // 0 <= v < |n|
    return n < 0 ? -v : v;
}

int32_t RandomIntRange(int32_t a, int32_t b) {
    if (a == b) return a;
    int32_t lo = std::min(a, b);
    // Subtracting in 64 bits avoids signed overflow. With a = 5 and b = -3, lo is -3 and span is
    // 8, so a shifted draw of 13 gives -3 + 5 = 2.
    uint32_t span = uint32_t(int64_t(std::max(a, b)) - int64_t(lo));
    return int32_t(uint32_t(lo) + (Step() >> 1) % span);
}

uint32_t RandomUint(uint32_t n) {
    if (n == 0) return 0;
    return Step() % n;
}

uint32_t RandomUintRange(uint32_t a, uint32_t b) {
    // Equal ends must leave here, since a remainder by a span of 0 is undefined.
    if (a == b) return a;
    uint32_t lo = std::min(a, b), hi = std::max(a, b);
    return lo + Step() % (hi - lo);
}

D3DXVECTOR3* DirectionXZ(D3DXVECTOR3* out, float angle) {
    out->x = Cos(angle);
    out->y = 0;
    out->z = Sin(angle);
    return out;
}

D3DXVECTOR3* DirectionFromAngles(D3DXVECTOR3* out, float yaw, float pitch) {
    float cp = Cos(pitch);
    out->x = Cos(yaw) * cp;
    out->y = Sin(pitch);
    out->z = Sin(yaw) * cp;
    return out;
}

D3DXVECTOR3* RandomDirectionXZ(D3DXVECTOR3* out) { return DirectionXZ(out, AngleOf(Step())); }

D3DXVECTOR3* RandomDirectionXY(D3DXVECTOR3* out) {
    float a = AngleOf(Step());
    out->x = Sin(a);
    out->y = Cos(a);
    out->z = 0;
    return out;
}

D3DXVECTOR3* RandomDirection(D3DXVECTOR3* out) {
    // Two statements fix the order of the draws; as arguments of one call they could be evaluated
    // in either order.
    float pitch = AngleOf(Step());
    float yaw = AngleOf(Step());
    return DirectionFromAngles(out, yaw, pitch);
}

D3DXVECTOR3* RandomInRingXZ(D3DXVECTOR3* out, float p, float q) {
    // The radii may come in either order: p = 2, q = 4 and u = 0.25 give 3.5.
    float r = q + UnitFractionOf(Step()) * (p - q);
    float t = AngleOf(Step());
    out->x = r * Cos(t);
    out->y = 0;
    out->z = r * Sin(t);
    return out;
}

// The disk is the ring from 0 (q + u (p - q) is exactly u p for q = 0).
D3DXVECTOR3* RandomInDiskXZ(D3DXVECTOR3* out, float radius) { return RandomInRingXZ(out, radius, 0.0f); }

D3DXVECTOR3* RandomInDiskYZ(D3DXVECTOR3* out, float radius) {
    float r = UnitFractionOf(Step()) * radius;
    float t = AngleOf(Step());
    out->x = 0;
    out->y = r * Sin(t);
    out->z = r * Cos(t);
    return out;
}

D3DXVECTOR3* RandomInShell(D3DXVECTOR3* out, float p, float q) {
    float r = q + UnitFractionOf(Step()) * (p - q);
    float pitch = AngleOf(Step());
    float yaw = AngleOf(Step());
    return Scaled(DirectionFromAngles(out, yaw, pitch), r);
}

D3DXVECTOR3* RandomInBall(D3DXVECTOR3* out, float radius) { return RandomInShell(out, radius, 0.0f); }
