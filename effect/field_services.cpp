#include "effect/field_services.h"

#include <cmath>

#include "foundation/files/path_keys.h"

namespace {

float FieldVectorLength(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }

// The rotation turning `from` onto `to` about their cross product; false
// (nothing written) when they are parallel.
bool RotationOnto(D3DXMATRIX* out, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    D3DXVECTOR3 f, t, axis;
    D3DXVec3Normalize(&f, &from);
    D3DXVec3Normalize(&t, &to);
    D3DXVec3Cross(&axis, &f, &t);
    float s = FieldVectorLength(axis);
    if (s < 1e-6f) return false;
    float angle = std::atan2(s, D3DXVec3Dot(&f, &t));
    D3DXMatrixRotationAxis(out, &axis, angle);
    return true;
}

}  // namespace

int32_t CountPeriodicTicks(double p, double t, double dt) {
    if (p == 0) return 0;
    auto trunc64 = [](double q) -> int64_t {
        if (!(std::fabs(q) < 9.2e18)) return 0;  // NaN or out of range: no tick
        return int64_t(q);
    };
    return int32_t(trunc64(t / p) - trunc64((t - dt) / p));
}

D3DXMATRIX* MakeRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
    if (!RotationOnto(out, *from, *to)) D3DXMatrixIdentity(out);
    return out;
}

D3DXMATRIX* MakeRotationBetweenEx(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                  const D3DXVECTOR3* c, const D3DXVECTOR3* d) {
    D3DXMATRIX r1, r2;
    if (!RotationOnto(&r1, *a, *c)) D3DXMatrixIdentity(&r1);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, b, &r1);
    if (!RotationOnto(&r2, turned, *d)) D3DXMatrixIdentity(&r2);
    D3DXMatrixMultiply(out, &r1, &r2);
    return out;
}

D3DXQUATERNION* RotationBetween(D3DXQUATERNION* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, from, to);
    float length = FieldVectorLength(axis);
    float angle;
    if (length < 1e-6f) {
        D3DXVECTOR3 up{0, 1, 0}, forward{0, 0, 1};
        D3DXVec3Cross(&axis, &up, from);
        if (FieldVectorLength(axis) < 1e-6f) D3DXVec3Cross(&axis, &forward, from);
        angle = 0;
    } else {
        angle = std::asin(std::fmin(length, 1.0f));
        if (D3DXVec3Dot(from, to) < 0) angle = 3.1415927f - angle;
    }
    return D3DXQuaternionRotationAxis(out, &axis, angle);
}

D3DXVECTOR3* MakePerpendicular(D3DXVECTOR3* out, const D3DXVECTOR3* axis, const D3DXVECTOR3* v) {
    D3DXVECTOR3 p = *v - *axis * D3DXVec3Dot(axis, v);
    if (FieldVectorLength(p) < 1e-6f) {
        // Any direction across the axis: the axis turned onto the least-used coordinate.
        D3DXVECTOR3 other = std::fabs(axis->x) < 0.9f ? D3DXVECTOR3{1, 0, 0} : D3DXVECTOR3{0, 1, 0};
        p = other - *axis * D3DXVec3Dot(axis, &other);
    }
    D3DXVec3Normalize(out, &p);
    return out;
}

const char* MakePathIfRelative(int key, const char* name) {
    // Names come from data: every one goes through the path builder, which
    // refuses (logs, gives "") absolute names, drives and "..".
    return name ? make_path(key, name) : "";
}
