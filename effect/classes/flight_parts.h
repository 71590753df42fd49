// What the flying effect classes (the arrow and bolt, the thrown projectile)
// share: the path of two quadratic halves from a start through a middle
// point to an end, the turn of a mesh's axis onto the flight, and the drawing
// of their own mesh and glow at the placement they computed.
#pragma once

#include "effect/billboard.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9math.h"

namespace flight_parts {

// The point at progress u: for u < 0.5 the half from start to middle with the
// control point middle - k at s = 2u, else the half from middle to end with
// the control point middle + k at s = 2u - 1, k being a quarter of the chord
// (end - start). The halves share the tangent at the middle.
D3DXVECTOR3 PathPoint(const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float u);
// The normalised direction from the point at s to the point at s + 0.1 on
// the same half.
D3DXVECTOR3 FlightDirection(const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float u);
// The rotation that turns the y axis onto the unit direction (a half turn
// about x when it points straight down).
D3DXMATRIX TurnYOnto(const D3DXVECTOR3& direction);
// Draws the mesh at the world matrix with lighting off for the call, and the
// glow moved to the matrix's origin: a kind-0 glow with the current states,
// any other with the depth test off for the call. Either may be null.
void DrawAtPlacement(D3DObject* mesh, CBillboard* glow, const D3DXMATRIX& world);

}  // namespace flight_parts
