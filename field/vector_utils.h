// Small rotations and angle helpers of the field renderer, the walk-collision
// mesh and the effects (row vectors, left-handed): rotations between two
// directions with stable fallbacks for nearly parallel ones, the part of a
// vector across a normal, a point-in-triangle test in the ground plane,
// angles on a circle and the camera ray through a screen point.
#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace field {

// The (unnormalised) axis a x b and the angle between unit vectors a and b:
// asin(|a x b|), or pi minus it when they point apart. Nearly parallel
// (|a x b| < 1e-6): the axis is (0, 1, 0) x a, else (0, 0, 1) x a, angle 0
// (pi when apart).
D3DXVECTOR3* AxisAngleBetween(D3DXVECTOR3* axis, float* angle, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// The rotation turning a onto b.
D3DXQUATERNION* QuaternionBetween(D3DXQUATERNION* q, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// The rotation turning a onto b, followed by the one turning c (so rotated) onto d.
D3DXQUATERNION* QuaternionBetweenEx(D3DXQUATERNION* q, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                    const D3DXVECTOR3& c, const D3DXVECTOR3& d);
D3DXMATRIX* MatrixBetween(D3DXMATRIX* m, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXMATRIX* MatrixBetweenEx(D3DXMATRIX* m, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                            const D3DXVECTOR3& d);
// a without its part along the unit n, normalised; fallbacks (0, 1, 0) and
// (0, 0, 1) without their parts along n when too short.
D3DXVECTOR3* PerpendicularPart(D3DXVECTOR3* v, const D3DXVECTOR3& n, const D3DXVECTOR3& a);
// 1 when p lies in the triangle abc seen from above (x and z only), else 0.
int PointInTriangleXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
// The shorter distance between two angles on the circle, in [0, pi].
float AngleDistance(float a, float b);
// `angle` clamped into the arc from..to (going up from `from`, across 0 when
// from > to); returns where the angle lies in the arc (0 at from, 1 at to).
float ClampAngleToArc(float* clamped, float angle, float from, float to);
// The camera ray through screen point (x, y) of the viewport (origin and
// size; the back buffer when null): direction and origin in object space of
// the device's world x view. Returns 1.
int PickRay(D3DXVECTOR3* direction, D3DXVECTOR3* origin, float x, float y, const POINT* viewport_origin,
            const SIZE* viewport_size);

}  // namespace field
