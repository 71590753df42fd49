// What the effect code uses beside the field: periodic ticks, rotations
// between directions and relative paths. The field's loaded meshes and model
// instances are asked of the field's contract (contracts::field(),
// contracts/field.h); until the field answers, its stand-in makes no map and
// animates nothing, each logging once.
#pragma once
#include <cstdint>

#include "contracts/field.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Boundaries of the grid of period p crossed in (t - dt, t]:
// trunc(t / p) - trunc((t - dt) / p); 0 when p is 0.
int32_t CountPeriodicTicks(double p, double t, double dt);

// The rotation turning `from` onto `to` about their cross product; the
// identity when they are parallel.
D3DXMATRIX* MakeRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to);
// R1 x R2: R1 turns a onto c, R2 turns R1 b onto d (either left out when parallel).
D3DXMATRIX* MakeRotationBetweenEx(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                  const D3DXVECTOR3* c, const D3DXVECTOR3* d);
// The quaternion turning `from` onto `to` (angle from the cross product's
// length, pi - angle when they point apart).
D3DXQUATERNION* RotationBetween(D3DXQUATERNION* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to);
// `v` without its component along the unit `axis`, normalised; a fallback
// perpendicular when that is shorter than 1e-6.
D3DXVECTOR3* MakePerpendicular(D3DXVECTOR3* out, const D3DXVECTOR3* axis, const D3DXVECTOR3* v);
// make_path(key, name). Names here come from data, so an absolute name is
// not used as it stands: the path builder refuses it ("" and a log line).
const char* MakePathIfRelative(int key, const char* name);
