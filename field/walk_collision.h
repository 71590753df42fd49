// The walk-collision mesh: an invisible triangle mesh (".x") that says where
// a character may walk on a 3-D field. Its faces that do not face downward
// are the ground; its open edges (edges of one face only) form the outline,
// a wall the body cannot cross. A body is a vertical cylinder (radius,
// height) that follows the ground, slides along the outline and is kept one
// radius away from outline edges and from convex outline corners.
//
// Several meshes may be loaded; the last one loaded is the current mesh,
// which every call that passes no mesh uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/win32/windows.h"

namespace field {

// One outline vertex: its outgoing edge (face and edge index), the
// directions in and out (y = 0, unit), their angles (atan2(z, x) in
// [0, 2 pi)), the inward edge normals of both edges and the corner value:
// above 0 the outline turns toward the ground there (a concave corner the
// body stops in), below 0 away from it (a convex corner the body goes round).
struct OutlinePoint {
    bool onOutline = false;
    float corner = 0;
    float previousAngle = 0;
    float angle = 0;
    D3DXVECTOR3 incomingReversed{0, 0, 0};
    D3DXVECTOR3 outgoing{0, 0, 0};
    // Links to the neighbouring outline vertices (-1 none); 32-bit so that
    // meshes of more than 32767 vertices link correctly.
    int32_t previous = -1;
    int32_t next = -1;
    int32_t face = -1;
    int32_t hasPrevious = 0;
    int32_t edge = -1;
    D3DXVECTOR3 previousNormal{0, 0, 0};
    D3DXVECTOR3 normal{0, 0, 0};
};

struct CollisionMesh {
    int32_t references = 1;
    std::string name;
    std::vector<D3DMATERIAL9> materials;
    // V0, V1, V2 of each face; edge k runs from Vk to V(k+1) mod 3. Vertices
    // at the same position are merged into the first one of them.
    std::vector<uint32_t> indices;
    // Neighbour across edge k; a value not below the face count: outline.
    std::vector<uint32_t> adjacency;
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> centroids;
    std::vector<D3DXVECTOR3> boxCentres;
    std::vector<float> radii;
    // Per face: the normal, then the three inward edge normals (y = 0).
    std::vector<D3DXVECTOR3> frames;
    std::vector<D3DXPLANE> planes;
    std::vector<OutlinePoint> points;
    // Scratch marks of the searches.
    std::vector<uint8_t> visitedFaces;
    std::vector<uint8_t> visitedEdges;
    float bestDistance = 0;

    uint32_t FaceCount() const { return uint32_t(indices.size() / 3); }
    uint32_t Vertex(uint32_t face, int k) const { return indices[size_t(face) * 3 + size_t(k % 3)]; }
    const D3DXVECTOR3& Normal(uint32_t face) const { return frames[size_t(face) * 4]; }
    const D3DXVECTOR3& EdgeNormal(uint32_t face, int k) const { return frames[size_t(face) * 4 + 1 + size_t(k)]; }
    bool IsOutline(uint32_t face, int k) const { return adjacency[size_t(face) * 3 + size_t(k)] >= FaceCount(); }
    bool IsFloor(uint32_t face) const;
};

struct CollisionBody {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 resolved{0, 0, 0};
    float radius = 0;
    float height = 0;
    // The face it stands on; -1 (or any value not below the face count): none.
    int32_t face = -1;
    int32_t reserved[3] = {-1, -1, -1};
    // The outline edge last slid along.
    int32_t outlineFace = -1;
    int32_t outlineEdge = -1;
    uint8_t flags = 0;
};

// Loads the mesh at `path`, builds its data and makes it current (stored in
// *out when out is given; *out is cleared first). Failures are logged and
// leave the list and the current mesh as they were.
HRESULT Collision_Load(CollisionMesh** out, const resource_path_t& path);
// Drops one reference; the mesh is destroyed at the last one (0 returned).
// No mesh: every mesh is destroyed.
int Collision_Release(CollisionMesh* mesh);
// The current mesh (null when none).
CollisionMesh* Collision_Current();
void Collision_InitBody(CollisionBody* body, const D3DXVECTOR3& position, float radius, float height);
// Puts the body at (or nearest to) the point on the mesh; the face, or -1
// with the body unchanged.
int Collision_Place(CollisionMesh* mesh, CollisionBody* body, const D3DXVECTOR3& point);
// One move of at most 0.9 x radius; the face, or -1.
int Collision_Step(CollisionMesh* mesh, CollisionBody* body, const D3DXVECTOR3& delta);
// Moves the body by delta in steps of 0.9 x radius.
void Collision_Move(CollisionMesh* mesh, CollisionBody* body, const D3DXVECTOR3& delta);

// Builds the mesh's data from a loaded mesh (adjacency null: made from the
// shared positions).
HRESULT SetCollisionFromMesh(CollisionMesh* target, ID3DXMesh* source, const DWORD* adjacency,
                             const D3DXMATERIAL* materials, DWORD material_count);
bool CreateFaceInfo(CollisionMesh* mesh);
bool CreatePointInfo(CollisionMesh* mesh);

}  // namespace field
