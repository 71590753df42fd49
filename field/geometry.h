// Small geometry shared by the walk-collision mesh, the model instances and
// the field materials: closest points on lines and segments, the heading of
// a direction in the ground plane (x-z), the distinct vertices of one
// material of a mesh and boxes over mesh vertices.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx9mesh.h"
#include "platform/win32/windows.h"

class D3DMesh;

namespace field {

// The points of the lines a0->a1 and b0->b1 nearest to each other with their
// (unclamped) line parameters t and s. False for lines too close to parallel
// (|a c - b^2| at most the smallest normal float): then t is 0 (the start of
// the first line), s the projection of a0 on the second line, and the points
// follow from those.
bool ClosestPointsOfLines(D3DXVECTOR3* point_a, D3DXVECTOR3* point_b, float* t, float* s, const D3DXVECTOR3& a0,
                          const D3DXVECTOR3& a1, const D3DXVECTOR3& b0, const D3DXVECTOR3& b1);
// The point of the segment a->b nearest to p; returns its parameter in [0, 1].
// a and b must differ.
float ClosestPointOnSegment(D3DXVECTOR3* point, const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// The same on the unbounded line (the parameter not clamped).
float ClosestPointOnLine(D3DXVECTOR3* point, const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// Widens the box from low to high to hold p.
void Widen(D3DXVECTOR3* low, D3DXVECTOR3* high, const D3DXVECTOR3& p);
// atan2(z, x) in [0, 2 pi).
float HeadingAngle(const D3DXVECTOR3& direction);

// The distinct vertex indices of the faces of every attribute range of the
// container's attribute table with this id, ascending. 16- or 32-bit indices
// as the mesh says. A failing lock is returned (out unchanged); a face index
// outside the index buffer ends with D3DERR_INVALIDCALL (out unchanged).
HRESULT MaterialVertexIndices(D3DMesh* container, DWORD attribute_id, std::vector<uint32_t>* out);
// The box of the positions (the first three floats of each vertex) named by
// the indices; starts at (+max, -max) so an empty list leaves it there. An
// index outside the vertex buffer gives D3DERR_INVALIDCALL.
HRESULT IndexedBoundingBox(D3DMesh* container, const std::vector<uint32_t>& indices, D3DXVECTOR3* minimum,
                           D3DXVECTOR3* maximum);
// The centre of that box ((0, 0, 0) when it fails).
HRESULT IndexedBoundingCenter(D3DMesh* container, const std::vector<uint32_t>& indices, D3DXVECTOR3* centre);
// The box of every vertex position of the mesh, through the matrix when one is given.
HRESULT MeshBoundingBox(ID3DXMesh* mesh, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum, const D3DXMATRIX* matrix);

}  // namespace field
