/*
 * Gives flying effects their position, heading and orientation, and draws their parts there.
 * PathPoint and FlightDirection evaluate the same two curve halves, so the heading fits the path
 * as long as both build their control points alike. TurnYOnto makes a rotation from such a
 * heading, and DrawAtPlacement takes a finished world matrix. Nothing is kept between calls.
 */
#include "effect/classes/flight_parts.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_math.h"
#include "media/d3d/state_guards.h"

namespace flight_parts {

namespace {

// One quadratic half from p0 to p2 with the control point c at s.
D3DXVECTOR3 FlightHalf(const D3DXVECTOR3& p0, const D3DXVECTOR3& c, const D3DXVECTOR3& p2, float s) {
    // The quadratic Bezier form multiplied out by powers of s: s = 0 gives p0 and s = 1 gives p2,
    // while c only pulls the curve.
    return p0 + (c - p0) * (2 * s) + (p0 - c * 2 + p2) * (s * s);
}

}  // namespace

D3DXVECTOR3 PathPoint(const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float u) {
    // Both halves have the tangent 2k at the middle, so there is no kink. With x running from 0
    // over 4 to 8, k is 2 and the control points lie at 2 and 6.
    const D3DXVECTOR3 k = (end - start) * 0.25f;
    if (u < 0.5f) return FlightHalf(start, middle - k, middle, 2 * u);
    return FlightHalf(middle, middle + k, end, 2 * u - 1);
}

D3DXVECTOR3 FlightDirection(const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float u) {
    const D3DXVECTOR3 k = (end - start) * 0.25f;
    const bool first = u < 0.5f;
    const D3DXVECTOR3& p0 = first ? start : middle;
    const D3DXVECTOR3 c = first ? middle - k : middle + k;
    const D3DXVECTOR3& p2 = first ? middle : end;
    const float s = first ? 2 * u : 2 * u - 1;
    // Near the end of a half, s + 0.1 goes past 1. The polynomial simply continues there, so a
    // direction still comes out at u = 1.
    D3DXVECTOR3 out = FlightHalf(p0, c, p2, s + 0.1f) - FlightHalf(p0, c, p2, s);
    D3DXVec3Normalize(&out, &out);
    return out;
}

D3DXMATRIX TurnYOnto(const D3DXVECTOR3& direction) {
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX turn;
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &up, &direction);
    // Rounding can push the dot product just past 1, where acos returns not-a-number.
    const float along = std::clamp(D3DXVec3Dot(&up, &direction), -1.0f, 1.0f);
    // For a direction parallel to y the cross product vanishes and gives no axis, so straight up
    // and straight down are handled apart.
    if (D3DXVec3Length(&axis) > 1e-6f) {
        D3DXVec3Normalize(&axis, &axis);
        D3DXMatrixRotationAxis(&turn, &axis, std::acos(along));
    } else if (along < 0) {
        const D3DXVECTOR3 x(1, 0, 0);
        D3DXMatrixRotationAxis(&turn, &x, effect_math::kPi);
    } else {
        D3DXMatrixIdentity(&turn);
    }
    return turn;
}

void DrawAtPlacement(D3DObject* mesh, CBillboard* glow, const D3DXMATRIX& world) {
    if (mesh) {
        mesh->world = world;
        mesh->flags = (mesh->flags & ~D3DObject::kPlacementDirty) | D3DObject::kFramesDirty;
        mesh->Update(0);
        RenderStateGuard lighting(D3DRS_LIGHTING, FALSE);
        mesh->Render(-1);
    }
    if (glow) {
        const D3DXVECTOR3 origin(0, 0, 0);
        // Transforming the origin picks out the matrix's translation. The glow keeps this position
        // after the call.
        D3DXVec3TransformCoord(&glow->position, &origin, &world);
        if (glow->kind == 0) {
            glow->DrawSingle();
        } else {
            RenderStateGuard depth(D3DRS_ZENABLE, FALSE);
            glow->DrawSingle();
        }
    }
}

}  // namespace flight_parts
