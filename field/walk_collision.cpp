/*
 * Builds walkable ground from a triangle mesh and moves round bodies over it, stopped by the
 * mesh's outline edges. Collision_Load joins the parts of a file into one mesh for
 * SetCollisionFromMesh, which welds vertices, links faces and runs CreateFaceInfo before
 * CreatePointInfo, since the second reads the frames of the first. Collision_Move cuts a long move
 * into Collision_Step calls; a step tries walls, then corners, then finds the floor. Loaded meshes
 * sit in one list, and the current one serves calls that name none. Searches keep scratch data
 * inside the mesh, so two searches on one mesh must not overlap.
 */
#include "field/walk_collision.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "field/geometry.h"
#include "field/vector_utils.h"
#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "foundation/system/start_values.h"
#include "media/d3d/d3d_application.h"

namespace field {
namespace {

constexpr const char* kWcLoad = "Collision_Load: ";
constexpr const char* kWcBuild = "SetCollisionFromMesh: ";
constexpr const char* kWcFaces = "CreateFaceInfo: ";
constexpr const char* kWcPoints = "CreatePointInfo: ";
// The largest finite float, the starting value of the nearest-distance searches. Collision_Place
// also uses it as the distance of a search that found nothing, so that the other candidate wins.
constexpr float kWcFar = 3.4028235e38f;
constexpr float kWcHalfPi = 1.5707964f;
// Walls of faces this close to vertical have no usable height band.
constexpr float kWcSteepest = 1e-4f;

// Owns the loaded meshes. The list holds pointers, not the meshes themselves, so a CollisionMesh*
// handed to a caller stays valid while the vector grows.
std::vector<std::unique_ptr<CollisionMesh>>& WcMeshes() {
    static std::vector<std::unique_ptr<CollisionMesh>> meshes;
    return meshes;
}
// Returned by reference because callers assign through it. It does not own the mesh, so whatever
// removes a mesh from the list must also reset this pointer, as WcDestroy does.
CollisionMesh*& WcCurrent() {
    static CollisionMesh* current = nullptr;
    return current;
}

void Collision_Log(const char* operation, const char* format, ...) ORVEN4_PRINTF(2, 3);
void Collision_Log(const char* operation, const char* format, ...) {
    // Longer messages are cut to 4095 characters and a terminating zero by vsnprintf.
    char detail[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    log_printf("Collision: %s: %s", operation, detail);
}

D3DXVECTOR3 WcFlat(D3DXVECTOR3 v) {
    v.y = 0;
    return v;
}
float WcLengthXZ(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
float WcDotXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.z * b.z; }
float WcLengthSq(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
D3DXVECTOR3 WcUnit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// Erasing the list entry deletes the mesh; after that the pointer is only compared, not followed.
// If it was the current mesh, the last one left in the list takes over, or none when the list is
// empty.
void WcDestroy(CollisionMesh* mesh) {
    auto& list = WcMeshes();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == mesh) {
            list.erase(it);
            break;
        }
    if (WcCurrent() == mesh) WcCurrent() = list.empty() ? nullptr : list.back().get();
}

// The mesh to use (the current one for none) when its data is complete.
CollisionMesh* WcUsable(CollisionMesh* mesh) {
    CollisionMesh* m = mesh ? mesh : WcCurrent();
    // A build that failed part-way leaves frames empty or points out of step with positions, and
    // such a mesh is refused here. The searches rely on this check and index those arrays without
    // testing their sizes.
    if (!m || m->FaceCount() == 0 || m->frames.size() != size_t(m->FaceCount()) * 4 ||
        m->points.size() != m->positions.size())
        return nullptr;
    return m;
}

// Keeps every mesh of a loaded hierarchy (one reference each) with its
// container, so that the frame each one hangs in can be found afterwards,
// and the materials of all of them.
class CollisionMeshCatcher : public ID3DXAllocateHierarchy {
public:
    // The container pointer serves as a key that ties the mesh to its frame in PlaceParts. It
    // dangles once the hierarchy is destroyed, while mesh stays valid through the reference taken
    // in CreateMeshContainer.
    struct Part {
        D3DXMESHCONTAINER* container = nullptr;
        ID3DXMesh* mesh = nullptr;
        D3DXMATRIX world;
        bool placed = false;
    };
    ~CollisionMeshCatcher() {
        for (Part& p : parts) p.mesh->Release();
    }
    HRESULT CreateFrame(const char*, D3DXFRAME** out) override {
        *out = new (std::nothrow) D3DXFRAME();
        if (*out) D3DXMatrixIdentity(&(*out)->TransformationMatrix);
        return *out ? D3D_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateMeshContainer(const char*, const D3DXMESHDATA* data, const D3DXMATERIAL* list, const D3DXEFFECTINSTANCE*,
                                DWORD count, const DWORD*, ID3DXSkinInfo*, D3DXMESHCONTAINER** out) override {
        *out = nullptr;
        // Success with a null container lets the loader carry on past an entry that has no mesh;
        // it simply adds no part.
        if (!data || !data->pMesh) return D3D_OK;
        auto* container = new (std::nothrow) D3DXMESHCONTAINER();
        if (!container) return E_OUTOFMEMORY;
        Part p;
        p.container = container;
        p.mesh = data->pMesh;
        // This reference keeps the mesh alive after the loader and D3DXFrameDestroy are done with
        // it; the destructor gives it back.
        p.mesh->AddRef();
        D3DXMatrixIdentity(&p.world);
        parts.push_back(p);
        for (DWORD i = 0; list && i < count; ++i) {
            materials.push_back(list[i]);
            // The name string belongs to the loader and may be gone when the materials are read,
            // so the copied pointer is dropped.
            materials.back().pTextureFilename = nullptr;
        }
        *out = container;
        return D3D_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* frame) override {
        delete frame;
        return D3D_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override {
        delete container;
        return D3D_OK;
    }

    // Gives every part the combined transform of the frames above it.
    void PlaceParts(const D3DXFRAME* root) {
        // An explicit stack replaces recursion, so a deep hierarchy cannot exhaust the call stack.
        std::vector<std::pair<const D3DXFRAME*, D3DXMATRIX>> todo;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        if (root) todo.push_back({root, identity});
        while (!todo.empty()) {
            auto [frame, parent] = todo.back();
            todo.pop_back();
            // With row vectors a frame's own matrix comes first and its parent's second. A frame
            // moved by (1, 0, 0) under a parent moved by (0, 0, 5) places its parts at (1, 0, 5).
            const D3DXMATRIX world = frame->TransformationMatrix * parent;
            for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
                for (Part& p : parts)
                    if (p.container == c) {
                        p.world = world;
                        p.placed = true;
                    }
            // A sibling hangs under the same parent, so it is pushed with the parent's matrix; a
            // child is pushed with the matrix just combined. Swapping the two would misplace whole
            // branches.
            if (frame->pFrameSibling) todo.push_back({frame->pFrameSibling, parent});
            if (frame->pFrameFirstChild) todo.push_back({frame->pFrameFirstChild, world});
        }
    }

    std::vector<Part> parts;
    std::vector<D3DXMATERIAL> materials;
};

// The POSITION (usage index 0) of every vertex of the mesh.
HRESULT WcReadPositions(ID3DXMesh* source, std::vector<D3DXVECTOR3>* out) {
    D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH];
    HRESULT hr = source->GetDeclaration(declaration);
    if (FAILED(hr)) return hr;
    int offset = -1;
    for (const D3DVERTEXELEMENT9& e : declaration) {
        // Stream 0xFF marks the end of a Direct3D vertex declaration; the array entries behind it
        // are not filled in.
        if (e.Stream == 0xFF) break;
        if (e.Stream == 0 && e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0 &&
            (e.Type == D3DDECLTYPE_FLOAT3 || e.Type == D3DDECLTYPE_FLOAT4)) {
            offset = e.Offset;
            break;
        }
    }
    const DWORD stride = source->GetNumBytesPerVertex();
    // Twelve bytes are copied from each vertex, so the three floats must fit inside the stride. Of
    // a FLOAT4 position the fourth component is left behind.
    if (offset < 0 || DWORD(offset) + 12 > stride) return E_FAIL;
    uint8_t* vb = nullptr;
    hr = source->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vb));
    if (FAILED(hr)) return hr;
    const DWORD n = source->GetNumVertices();
    out->resize(n);
    for (DWORD v = 0; v < n; ++v) std::memcpy(&(*out)[v].x, vb + size_t(v) * stride + size_t(offset), 12);
    source->UnlockVertexBuffer();
    return D3D_OK;
}

// The face indices as the mesh stores them (16 or 32 bits, by its options).
HRESULT WcReadIndices(ID3DXMesh* source, std::vector<uint32_t>* out) {
    const bool wide = (source->GetOptions() & D3DXMESH_32BIT) != 0;
    void* ib = nullptr;
    HRESULT hr = source->LockIndexBuffer(D3DLOCK_READONLY, &ib);
    if (FAILED(hr)) return hr;
    out->resize(size_t(source->GetNumFaces()) * 3);
    for (size_t i = 0; i < out->size(); ++i)
        (*out)[i] = wide ? static_cast<const uint32_t*>(ib)[i] : static_cast<const uint16_t*>(ib)[i];
    source->UnlockIndexBuffer();
    return D3D_OK;
}

// One mesh of positions from every caught part, each moved by its frames.
HRESULT WcMergeParts(const CollisionMeshCatcher& catcher, ID3DXMesh** out) {
    std::vector<D3DXVECTOR3> positions;
    std::vector<uint32_t> indices;
    for (const CollisionMeshCatcher::Part& p : catcher.parts) {
        std::vector<D3DXVECTOR3> part_positions;
        std::vector<uint32_t> part_indices;
        HRESULT hr = WcReadPositions(p.mesh, &part_positions);
        if (SUCCEEDED(hr)) hr = WcReadIndices(p.mesh, &part_indices);
        if (FAILED(hr)) return hr;
        // Indices of a part count from its own first vertex, so they are raised by the number of
        // vertices already gathered. After a first part of 100 vertices, index 3 of the second
        // part becomes 103.
        const uint32_t base = uint32_t(positions.size());
        for (D3DXVECTOR3& v : part_positions) {
            D3DXVECTOR3 moved;
            D3DXVec3TransformCoord(&moved, &v, &p.world);
            positions.push_back(moved);
        }
        // Adding base to an index outside its part could land on a vertex of a later part and pass
        // unnoticed, so a value that no vertex can have is stored instead.
        for (uint32_t i : part_indices) indices.push_back(i < part_positions.size() ? base + i : 0xFFFFFFFFu);
    }
    ID3DXMesh* mesh = nullptr;
    // Up to 65535 vertices 16-bit indices are enough: the highest valid index is then 65534, which
    // leaves 0xFFFF free as the out-of-range mark written below.
    const DWORD options = D3DXMESH_SYSTEMMEM | (positions.size() > 0xFFFF ? D3DXMESH_32BIT : 0);
    HRESULT hr = D3DXCreateMeshFVF(DWORD(indices.size() / 3), DWORD(positions.size()), options, D3DFVF_XYZ,
                                   D3D_CurrentDevice(), &mesh);
    if (FAILED(hr)) return hr;
    void* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(hr = mesh->LockVertexBuffer(0, &vb))) {
        mesh->Release();
        return hr;
    }
    std::memcpy(vb, positions.data(), positions.size() * sizeof(D3DXVECTOR3));
    mesh->UnlockVertexBuffer();
    if (FAILED(hr = mesh->LockIndexBuffer(0, &ib))) {
        mesh->Release();
        return hr;
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        // An index outside its own part stays out of range for the build to refuse.
        if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ib)[i] = indices[i];
        else static_cast<uint16_t*>(ib)[i] = indices[i] > 0xFFFF ? 0xFFFF : uint16_t(indices[i]);
    }
    mesh->UnlockIndexBuffer();
    *out = mesh;
    return D3D_OK;
}

// Compares bytes, so a matrix that differs only by a negative zero counts as moved. That costs a
// needless merge but does not change the positions.
bool WcIsIdentity(const D3DXMATRIX& m) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

// ---- searches

// The faces a search looks at: from `start` across edges, entering a face
// only when its box centre lies (horizontally) within its radius plus
// `reach` of the target. Every face for the whole-mesh variant (start < 0).
std::vector<uint32_t> WcSpread(CollisionMesh& m, int32_t start, const D3DXVECTOR3& target, float reach) {
    const uint32_t n = m.FaceCount();
    std::vector<uint32_t> out;
    if (start < 0) {
        out.resize(n);
        for (uint32_t f = 0; f < n; ++f) out[f] = f;
        return out;
    }
    if (uint32_t(start) >= n) return out;
    // The marks live in the mesh and are reset for each spreading search; CreatePointInfo gives
    // them their size, one per face.
    std::fill(m.visitedFaces.begin(), m.visitedFaces.end(), 0);
    m.visitedFaces[size_t(start)] = 1;
    out.push_back(uint32_t(start));
    // The list is both the result and the queue: faces appended below are visited later by this
    // same loop. It runs by index because push_back may move the storage.
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t f = out[i];
        for (int k = 0; k < 3; ++k) {
            const uint32_t g = m.adjacency[size_t(f) * 3 + size_t(k)];
            // An edge without a neighbour holds 0xFFFFFFFF, which is at least n, so this one test
            // also covers the mesh border.
            if (g >= n || m.visitedFaces[g]) continue;
            // A face that fails the test is not marked, and the spread does not go through it. A
            // near face that can be reached only across far ones is therefore left out.
            if (WcLengthXZ(m.boxCentres[g] - target) > m.radii[g] + reach) continue;
            m.visitedFaces[g] = 1;
            out.push_back(g);
        }
    }
    return out;
}

// The floor face under `point` (its triangle holds the point seen from
// above); the nearest plane crossing of the vertical line wins. `band` > 0
// keeps only crossings within that height of the point.
int32_t WcFloorUnder(CollisionMesh& m, const std::vector<uint32_t>& faces, const D3DXVECTOR3& point,
                     D3DXVECTOR3* on_floor, float band = 0) {
    // The mesh's bestDistance is left holding the squared distance of the winner, or kWcFar when
    // nothing is found. Collision_Place reads it straight after the call.
    m.bestDistance = kWcFar;
    int32_t best = -1;
    // This second point only gives the line its direction. The plane test takes an endless line,
    // so floors above the point are found as well as those below it.
    const D3DXVECTOR3 below = point - D3DXVECTOR3(0, 1, 0);
    for (uint32_t f : faces) {
        if (!m.IsFloor(f)) continue;
        const D3DXVECTOR3& a = m.positions[m.Vertex(f, 0)];
        const D3DXVECTOR3& b = m.positions[m.Vertex(f, 1)];
        const D3DXVECTOR3& c = m.positions[m.Vertex(f, 2)];
        if (!PointInTriangleXZ(point, a, b, c)) continue;
        D3DXVECTOR3 hit;
        if (!D3DXPlaneIntersectLine(&hit, &m.planes[f], &point, &below)) continue;
        if (band > 0 && std::fabs(hit.y - point.y) > band) continue;
        const float d = WcLengthSq(hit - point);
        if (d < m.bestDistance) {
            m.bestDistance = d;
            best = int32_t(f);
            if (on_floor) *on_floor = hit;
        }
    }
    return best;
}

// The floor face whose plane lies nearest to the point.
int32_t WcFloorByPlane(CollisionMesh& m, const std::vector<uint32_t>& faces, const D3DXVECTOR3& point) {
    // Here bestDistance is a plain distance, not a squared one, so it must not be compared with
    // what the other searches leave. Planes are endless, so the winner's triangle need not lie
    // near the point.
    m.bestDistance = kWcFar;
    int32_t best = -1;
    for (uint32_t f : faces) {
        // A face without area has no plane to be near to.
        if (!m.IsFloor(f) || m.Normal(f) == D3DXVECTOR3(0, 0, 0)) continue;
        const float d = std::fabs(D3DXPlaneDotCoord(&m.planes[f], &point));
        if (d < m.bestDistance) {
            m.bestDistance = d;
            best = int32_t(f);
        }
    }
    return best;
}

// A negative face means that nothing was found; edge and point then carry no meaning.
struct WcEdgeHit {
    int32_t face = -1;
    int edge = -1;
    D3DXVECTOR3 point{0, 0, 0};
};

// The ends of an outline edge moved by `radius` along its edge normal.
void WcMovedEdge(const CollisionMesh& m, uint32_t face, int edge, float radius, D3DXVECTOR3* a, D3DXVECTOR3* b) {
    // The edge normals built by CreateFaceInfo are horizontal and point into the face, so the
    // moved edge keeps its height and marks how close the centre of a body may come.
    const D3DXVECTOR3 shift = m.EdgeNormal(face, edge) * radius;
    *a = m.positions[m.Vertex(face, edge)] + shift;
    *b = m.positions[m.Vertex(face, edge + 1)] + shift;
}

// The nearest point of the outline edges moved inward by the radius.
WcEdgeHit WcNearestOutline(CollisionMesh& m, const std::vector<uint32_t>& faces, const D3DXVECTOR3& point,
                           float radius) {
    // Leaves the squared distance to the winner in bestDistance, the same measure as WcFloorUnder,
    // so that Collision_Place can weigh the two results against each other.
    m.bestDistance = kWcFar;
    WcEdgeHit best;
    for (uint32_t f : faces)
        for (int k = 0; k < 3; ++k) {
            if (!m.IsOutline(f, k)) continue;
            D3DXVECTOR3 a, b, c;
            WcMovedEdge(m, f, k, radius, &a, &b);
            // Both ends of an edge can be welded to one position; such a segment has no direction
            // to project on, so its single point is used.
            if (a == b) c = a;
            else ClosestPointOnSegment(&c, point, a, b);
            const float d = WcLengthSq(c - point);
            if (d < m.bestDistance) {
                m.bestDistance = d;
                best = {int32_t(f), k, c};
            }
        }
    return best;
}

// The first outline edge (moved in by the radius) the move from `from` to
// `target` crosses, coming from the outside of its normal.
WcEdgeHit WcWallInTheWay(CollisionMesh& m, const std::vector<uint32_t>& faces, const D3DXVECTOR3& from,
                         const D3DXVECTOR3& target, float radius) {
    m.bestDistance = kWcFar;
    WcEdgeHit best;
    const D3DXVECTOR3 move = target - from;
    const D3DXVECTOR3 direction = WcUnit(WcFlat(move));
    // The tested path starts one radius behind the body, so an edge line that the centre has
    // already touched or slightly passed still counts as crossed.
    const D3DXVECTOR3 start = from - direction * radius;
    for (uint32_t f : faces) {
        const float ny = m.Normal(f).y;
        if (std::fabs(ny) < kWcSteepest) continue;
        for (int k = 0; k < 3; ++k) {
            if (!m.IsOutline(f, k)) continue;
            // Normals point inward, so only a move with a part against the normal heads out over
            // this edge. A move without horizontal length gives 0 for every edge and meets no
            // wall, which Collision_Place relies on when it settles a body.
            if (WcDotXZ(m.EdgeNormal(f, k), move) >= 0) continue;
            D3DXVECTOR3 a, b;
            WcMovedEdge(m, f, k, radius, &a, &b);
            float t = 0, s = 0;
            if (!ClosestPointsOfLines(nullptr, nullptr, &t, &s, WcFlat(start), WcFlat(target), WcFlat(a), WcFlat(b)))
                continue;
            if (t < 0 || t > 1 || s < 0 || s > 1) continue;
            const D3DXVECTOR3 on_move = start + (target - start) * t;
            const D3DXVECTOR3 on_edge = a + (b - a) * s;
            // The two points agree in x and z, so this distance is their height difference, and
            // edges on another storey are ignored. The slope widens the allowance: radius 0.5
            // allows 0.5 on level ground and 1.0 where ny is 0.5. For a face turned downward the
            // limit is negative, so its edges do not count.
            if (std::sqrt(WcLengthSq(on_move - on_edge)) > radius / ny) continue;
            const float d = WcLengthSq(on_move - from);
            if (d < m.bestDistance) {
                m.bestDistance = d;
                best = {int32_t(f), k, on_edge};
            }
        }
    }
    return best;
}

// The nearest convex outline vertex that the move passes closer than the radius.
int32_t WcCornerInTheWay(CollisionMesh& m, const std::vector<uint32_t>& faces, const D3DXVECTOR3& from,
                         const D3DXVECTOR3& target, float radius) {
    m.bestDistance = kWcFar;
    int32_t best = -1;
    const D3DXVECTOR3 a = WcFlat(from), b = WcFlat(target);
    // Without horizontal movement there is no segment to measure from, and no corner can be in the
    // way.
    if (a == b) return -1;
    for (uint32_t f : faces)
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = m.Vertex(f, k);
            const OutlinePoint& p = m.points[v];
            // A negative corner value marks a vertex where the wall juts into the floor;
            // WcSetCorner assigns it. At other vertices the moved edges meet in front of the body,
            // and WcSlide handles them.
            if (!p.onOutline || !(p.corner < 0)) continue;
            D3DXVECTOR3 c;
            const D3DXVECTOR3 vx = WcFlat(m.positions[v]);
            ClosestPointOnSegment(&c, vx, a, b);
            if (WcLengthSq(c - vx) >= radius * radius) continue;
            const float d = WcLengthSq(vx - a);
            if (d < m.bestDistance) {
                m.bestDistance = d;
                best = int32_t(v);
            }
        }
    return best;
}

// `point` projected (in x-z) onto the line a-b, its height interpolated.
D3DXVECTOR3 WcOntoLine(const D3DXVECTOR3& point, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float* t_out = nullptr) {
    const D3DXVECTOR3 d = WcFlat(b - a);
    const float dd = WcDotXZ(d, d);
    // The parameter is not clamped, so the result may lie beyond either end with its height
    // carried on along the line; callers use t to notice this. With a = (0, 0, 0), b = (4, 2, 0)
    // and point (1, 9, 3), t is 4 / 16 = 0.25 and the result (1, 0.5, 0). Ends above one another
    // give t = 0 and the point a.
    const float t = dd > 0 ? WcDotXZ(point - a, d) / dd : 0;
    if (t_out) *t_out = t;
    return a + (b - a) * t;
}

// The body kept on the circle of its radius around convex corner v.
D3DXVECTOR3 WcRoundCorner(const CollisionMesh& m, uint32_t v, const D3DXVECTOR3& from, const D3DXVECTOR3& target,
                          float radius) {
    const OutlinePoint& p = m.points[v];
    const D3DXVECTOR3& vertex = m.positions[v];
    // The free arc runs from the incoming edge's normal to the outgoing one's
    // (an inward normal is its direction turned back a quarter).
    float angle = 0;
    // The fraction tells which side the target has left the arc on: above 1 it is past the
    // outgoing edge's normal, below 0 before the incoming one's. In between, the body stays on the
    // arc. Arriving along +x and leaving along +z, the arc runs from -pi/2 to 0.
    const float fraction = ClampAngleToArc(&angle, HeadingAngle(WcFlat(target - vertex)), p.previousAngle - kWcHalfPi,
                                           p.angle - kWcHalfPi);
    D3DXVECTOR3 on_arc(vertex.x + radius * std::cos(angle), vertex.y, vertex.z + radius * std::sin(angle));
    const D3DXVECTOR3 move = WcFlat(target - from);
    const D3DXVECTOR3* along = nullptr;
    D3DXVECTOR3 line_a, line_b;
    // Leaving the arc needs a move that does not go against the edge to be followed, and a known
    // vertex at its far end to define the line; otherwise the body stops at the end of the arc.
    if (fraction > 1 && WcDotXZ(move, p.outgoing) >= 0 && p.next >= 0) {
        along = &p.outgoing;
        line_a = vertex + p.normal * radius;
        line_b = m.positions[size_t(p.next)] + p.normal * radius;
    } else if (fraction < 0 && WcDotXZ(move, p.incomingReversed) >= 0 && p.hasPrevious && p.previous >= 0) {
        along = &p.incomingReversed;
        line_a = vertex + p.previousNormal * radius;
        line_b = m.positions[size_t(p.previous)] + p.previousNormal * radius;
    }
    if (!along) return on_arc;
    const float rest = WcLengthXZ(target - on_arc);
    if (rest <= 0) return on_arc;
    // Mixes in a push of roughly 0.01 units along the edge, so a move straight at the wall still
    // creeps off the corner. With rest 0.2 the blend is 0.05; from rest 0.01 downward it is 1 and
    // the heading is the edge direction alone.
    const float blend = std::min(1.0f, 0.01f / rest);
    const D3DXVECTOR3 heading = WcUnit(WcUnit(move) * (1 - blend) + *along * blend);
    // Projecting onto the moved edge line brings the body back to one radius from the wall,
    // whatever part of the heading pointed into it.
    return WcOntoLine(on_arc + heading * rest, line_a, line_b);
}

// The target slid along outline edge (face, edge) moved in by the radius,
// stopping in concave corners at either end.
D3DXVECTOR3 WcSlide(const CollisionMesh& m, uint32_t face, int edge, const D3DXVECTOR3& from,
                    const D3DXVECTOR3& target, float radius) {
    // The target is projected onto the moved edge, which removes the part of the move that goes
    // into the wall and keeps the part along it.
    D3DXVECTOR3 a, b;
    WcMovedEdge(m, face, edge, radius, &a, &b);
    float t = 0;
    D3DXVECTOR3 point = WcOntoLine(target, a, b, &t);
    const D3DXVECTOR3 move = WcFlat(target - from);
    const uint32_t end_b = m.Vertex(face, edge + 1), end_a = m.Vertex(face, edge);
    const OutlinePoint& pb = m.points[end_b];
    const OutlinePoint& pa = m.points[end_a];
    // Cuts the slide line with the neighbouring edge's moved line and stops the body at the
    // crossing if the slide went past it. For an edge from z = 0 to z = 4, radius 0.5 and a cross
    // wall at z = 4, the lines meet at z = 3.5, so tc is 0.875 and a target at t = 0.95 is held at
    // 3.5.
    auto stop_in_corner = [&](const D3DXVECTOR3& c0, const D3DXVECTOR3& c1, bool past_b, const D3DXVECTOR3& push) {
        D3DXVECTOR3 on_slide, on_other;
        float tc = 0, sc = 0;
        if (!ClosestPointsOfLines(nullptr, nullptr, &tc, &sc, WcFlat(a), WcFlat(b), WcFlat(c0), WcFlat(c1)))
            return false;
        if (past_b ? !(t > tc) : !(t < tc)) return false;
        on_slide = a + (b - a) * tc;
        on_other = c0 + (c1 - c0) * sc;
        // The lines meet in x and z but may differ in height, so the halfway point is taken.
        point = (on_slide + on_other) * 0.5f;
        // If the move also leads along the neighbouring edge, the body is set a little way onto
        // it, so that it does not stick in a wide corner. In a right-angled corner this cannot
        // happen: the neighbour's direction is then this wall's inward normal, which the move
        // opposes.
        if (WcDotXZ(move, push) >= 0) point += push * 0.17f;
        return true;
    };
    // Only corners that close in on the body can stop it. The margin of 0.001 leaves out almost
    // straight joints, where the two lines are nearly parallel and their crossing is unreliable.
    if (pb.onOutline && pb.next >= 0 && pb.corner > 0.001f &&
        stop_in_corner(m.positions[end_b] + pb.normal * radius, m.positions[size_t(pb.next)] + pb.normal * radius,
                       true, pb.outgoing))
        return point;
    if (pa.onOutline && pa.hasPrevious && pa.previous >= 0 && pa.corner > 0.001f)
        stop_in_corner(m.positions[size_t(pa.previous)] + pa.previousNormal * radius,
                       m.positions[end_a] + pa.previousNormal * radius, false, pa.incomingReversed);
    return point;
}

// The outline walk's next edge after edge (face, edge): turning round the
// edge's end vertex through the faces that share it. False when the turn
// comes back to where it started or the adjacency does not lead on.
bool WcNextOutlineEdge(const CollisionMesh& m, uint32_t face, int edge, uint32_t* next_face, int* next_edge) {
    const uint32_t n = m.FaceCount();
    const uint32_t pivot = m.Vertex(face, edge + 1);
    uint32_t f = face;
    int skip = edge;
    for (uint32_t guard = 0; guard <= n; ++guard) {
        // Edge k runs from vertex k to k + 1, so the edge after the one that ends at the pivot
        // starts there; after edge 2 comes edge 0.
        const int candidate = (skip + 1) % 3;
        if (m.Vertex(f, candidate) != pivot) return false;  // faces wound against each other
        if (m.IsOutline(f, candidate)) {
            *next_face = f;
            *next_edge = candidate;
            return true;
        }
        // The neighbour is used as an index without a range check, so IsOutline must hold for an
        // edge that has no neighbour.
        const uint32_t g = m.adjacency[size_t(f) * 3 + size_t(candidate)];
        if (g == face) return false;
        int back = -1;
        for (int j = 0; j < 3; ++j)
            if (m.adjacency[size_t(g) * 3 + size_t(j)] == f && m.Vertex(g, j + 1) == pivot) back = j;
        if (back < 0) return false;
        f = g;
        skip = back;
    }
    return false;
}

// The sign tells how the outline bends at p. Arriving along +z and leaving along +x, the reversed
// incoming direction (0, 0, -1) meets the inward normal (0, 0, -1) and gives 1, a corner that
// closes in. Leaving along -x gives -1, a corner that juts out.
void WcSetCorner(CollisionMesh& m, OutlinePoint& p, bool previous_edge_known) {
    p.corner = D3DXVec3Dot(&p.incomingReversed, &p.normal);
    // Zero means either straight on or doubling back. The two normals tell them apart: they agree
    // when it goes straight, and 0 is kept; they oppose when it doubles back, and the value
    // becomes -1, so the tip is rounded like a convex corner.
    if (p.corner == 0 && previous_edge_known) {
        const float d = D3DXVec3Dot(&p.previousNormal, &p.normal);
        if (d < 0) p.corner = d;
    }
    (void)m;
}

}  // namespace

// The y of a unit normal is the cosine of the slope, about 0.87 at 30 degrees. Faces turned
// downward have a negative one.
bool CollisionMesh::IsFloor(uint32_t face) const { return Normal(face).y > walkable_cos_limit; }

CollisionMesh* Collision_Current() { return WcCurrent(); }

HRESULT Collision_Load(CollisionMesh** out, const resource_path_t& path) {
    // Cleared first, so the caller holds null after a failure; a half-built mesh is then freed by
    // its unique_ptr and does not reach the list.
    if (out) *out = nullptr;
    auto owned = std::unique_ptr<CollisionMesh>(new (std::nothrow) CollisionMesh());
    if (!owned) {
        Collision_Log(kWcLoad, "out of memory.");
        return E_OUTOFMEMORY;
    }
    owned_file_buffer_t file = path.empty() ? owned_file_buffer_t() : load_file_owned(path);
    if (!file.data()) {
        Collision_Log(kWcLoad, "loading error. %s", path.c_str());
        return E_FAIL;
    }
    CollisionMeshCatcher catcher;
    D3DXFRAME* root = nullptr;
    HRESULT hr = D3DXLoadMeshHierarchyFromXInMemory(file.data(), file.size(), D3DXMESH_SYSTEMMEM,
                                                    D3D_CurrentDevice(), &catcher, nullptr, &root, nullptr);
    // Must come before the frames are destroyed, because the parts are matched by the container
    // pointers that hang in them.
    catcher.PlaceParts(root);
    if (root) D3DXFrameDestroy(root, &catcher);
    if (SUCCEEDED(hr) && catcher.parts.empty()) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // One mesh in an unmoved frame is used as it is; several, or a moved
        // one, are joined into one mesh in file coordinates.
        ID3DXMesh* source = nullptr;
        if (catcher.parts.size() == 1 && WcIsIdentity(catcher.parts[0].world)) {
            source = catcher.parts[0].mesh;
            // Balances the Release after the build, so that both branches own one reference to
            // source; the catcher gives up its own separately.
            source->AddRef();
        } else {
            hr = WcMergeParts(catcher, &source);
        }
        if (SUCCEEDED(hr)) {
            hr = SetCollisionFromMesh(owned.get(), source, nullptr, catcher.materials.data(),
                                      DWORD(catcher.materials.size()));
            source->Release();
        }
    }
    if (FAILED(hr)) {
        Collision_Log(kWcLoad, "%s", ResultName(hr));
        return hr;
    }
    owned->name = path.str();
    // The raw pointer is taken before the move empties owned; it stays valid because the list now
    // owns the same object. The new mesh also becomes the current one.
    CollisionMesh* mesh = owned.get();
    WcMeshes().push_back(std::move(owned));
    WcCurrent() = mesh;
    if (out) *out = mesh;
    return D3D_OK;
}

// Without a mesh all of them are freed, whatever their reference counts, and pointers kept
// elsewhere become invalid. Otherwise the return value is the number of references left, 0 once
// the mesh is gone.
int Collision_Release(CollisionMesh* mesh) {
    if (!mesh) {
        WcMeshes().clear();
        WcCurrent() = nullptr;
        return 0;
    }
    if (mesh->references >= 2) return --mesh->references;
    WcDestroy(mesh);
    return 0;
}

HRESULT SetCollisionFromMesh(CollisionMesh* target, ID3DXMesh* source, const DWORD* adjacency,
                             const D3DXMATERIAL* materials, DWORD material_count) {
    CollisionMesh& m = *target;
    // Everything is emptied before the first check, so a failed rebuild cannot leave old data
    // behind that WcUsable would accept.
    m.materials.clear();
    m.indices.clear();
    m.adjacency.clear();
    m.positions.clear();
    m.centroids.clear();
    m.boxCentres.clear();
    m.radii.clear();
    m.frames.clear();
    m.planes.clear();
    m.points.clear();
    m.visitedFaces.clear();
    m.visitedEdges.clear();
    if (!source) {
        Collision_Log(kWcBuild, "invalid mesh-data.");
        return E_FAIL;
    }
    const DWORD vertices = source->GetNumVertices(), faces = source->GetNumFaces();
    DWORD ranges = 0;
    HRESULT hr = source->GetAttributeTable(nullptr, &ranges);
    if (FAILED(hr)) {
        Collision_Log(kWcBuild, "%s", ResultName(hr));
        return hr;
    }
    if (vertices == 0 || faces == 0) {
        Collision_Log(kWcBuild, "invalid mesh-data.");
        return E_FAIL;
    }
    if (materials)
        for (DWORD i = 0; i < material_count; ++i) m.materials.push_back(materials[i].MatD3D);

    // Positions (the POSITION element of usage index 0) and the indices in
    // the mesh's own width; every index must name a vertex.
    hr = WcReadPositions(source, &m.positions);
    if (SUCCEEDED(hr)) hr = WcReadIndices(source, &m.indices);
    if (FAILED(hr)) {
        m.positions.clear();
        m.indices.clear();
        Collision_Log(kWcBuild, "%s", ResultName(hr));
        return hr;
    }
    // This test has to come before the welding below, which uses every index to look up the table
    // first.
    bool indices_ok = true;
    for (uint32_t i : m.indices)
        if (i >= vertices) indices_ok = false;
    if (!indices_ok) {
        m.indices.clear();
        Collision_Log(kWcBuild, "invalid mesh-data.");
        return E_FAIL;
    }
    // Vertices at one position are one vertex of the outline.
    {
        std::unordered_map<uint64_t, std::vector<uint32_t>> same;
        std::vector<uint32_t> first(vertices);
        for (uint32_t v = 0; v < vertices; ++v) {
            const D3DXVECTOR3& p = m.positions[v];
            uint32_t bits[3];
            std::memcpy(bits, &p.x, 12);
            // The key only has to spread positions over the map; vertices that share a key by
            // chance are told apart by the comparison of positions below.
            const uint64_t key = (uint64_t(bits[0]) * 0x9E3779B1u) ^ (uint64_t(bits[1]) << 21) ^ (uint64_t(bits[2]) << 42) ^ bits[2];
            first[v] = v;
            for (uint32_t w : same[key])
                if (m.positions[w] == p) {
                    first[v] = w;
                    break;
                }
            if (first[v] == v) same[key].push_back(v);
        }
        // Only the indices are redirected; the doubled positions stay in the array unused, so
        // points keeps the same size as positions. If vertices 2 and 7 coincide, each index 7
        // becomes 2.
        for (uint32_t& i : m.indices) i = first[i];
    }
    // Adjacency: given, or across edges whose ends lie at the same positions.
    m.adjacency.assign(size_t(faces) * 3, 0xFFFFFFFFu);
    if (adjacency) {
        for (size_t i = 0; i < m.adjacency.size(); ++i) m.adjacency[i] = adjacency[i];
    } else {
        std::unordered_map<uint64_t, uint32_t> open;
        for (uint32_t f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = m.Vertex(f, k), b = m.Vertex(f, k + 1);
                if (a == b) continue;
                // The smaller index goes first, so both faces form the same key whichever way each
                // runs along the edge.
                const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
                // Remembers the face and edge as one number. If edge 1 of face 0 and edge 2 of
                // face 4 share vertices 5 and 9, the first stores 1; the second then sets
                // adjacency[14] to 1 / 3 = 0 and adjacency[1] to 4.
                auto [it, added] = open.emplace(key, f * 3 + uint32_t(k));
                if (added || it->second == 0xFFFFFFFFu) continue;
                if (m.adjacency[it->second] == 0xFFFFFFFFu) {
                    m.adjacency[size_t(f) * 3 + size_t(k)] = it->second / 3;
                    m.adjacency[it->second] = f;
                }
                it->second = 0xFFFFFFFFu;  // a third face on an edge stays apart
            }
    }
    if (!CreateFaceInfo(&m) || !CreatePointInfo(&m)) return E_FAIL;
    return D3D_OK;
}

bool CreateFaceInfo(CollisionMesh* mesh) {
    CollisionMesh& m = *mesh;
    // Materials are required too: a mesh built without them is refused, although nothing below
    // reads them.
    if (m.indices.empty() || m.positions.empty() || m.materials.empty()) {
        Collision_Log(kWcFaces, "error.");
        return false;
    }
    const uint32_t n = m.FaceCount();
    m.centroids.resize(n);
    m.boxCentres.resize(n);
    m.radii.resize(n);
    // Four vectors for each face: its normal, followed by the inward normals of its three edges.
    m.frames.resize(size_t(n) * 4);
    m.planes.resize(n);
    for (uint32_t f = 0; f < n; ++f) {
        const D3DXVECTOR3 v[3] = {m.positions[m.Vertex(f, 0)], m.positions[m.Vertex(f, 1)],
                                  m.positions[m.Vertex(f, 2)]};
        m.centroids[f] = (v[0] + v[1] + v[2]) * 0.33333334f;
        D3DXVECTOR3 low = v[0], high = v[0];
        Widen(&low, &high, v[1]);
        Widen(&low, &high, v[2]);
        m.boxCentres[f] = (low + high) * 0.5f;
        const float dx = high.x - low.x, dz = high.z - low.z;
        // Half the diagonal of the box seen from above, the distance WcSpread reckons with. A box
        // of 3 by 4 gives 2.5.
        m.radii[f] = 0.5f * std::sqrt(dx * dx + dz * dz);
        D3DXVECTOR3 e[3];
        // These directions run backwards, from the end of an edge to its start. Both the cross
        // product and the quarter turn below depend on that: for (0, 0, 0), (0, 0, 1), (1, 0, 0)
        // the face normal points up and the first edge normal is (1, 0, 0), into the triangle.
        for (int k = 0; k < 3; ++k) e[k] = WcUnit(v[k] - v[(k + 1) % 3]);
        D3DXVECTOR3 normal;
        D3DXVec3Cross(&normal, &e[0], &e[1]);
        m.frames[size_t(f) * 4] = WcUnit(normal);
        for (int k = 0; k < 3; ++k) m.frames[size_t(f) * 4 + 1 + size_t(k)] = WcUnit(D3DXVECTOR3(-e[k].z, 0, e[k].x));
        D3DXPlaneFromPoints(&m.planes[f], &v[0], &v[1], &v[2]);
    }
    return true;
}

bool CreatePointInfo(CollisionMesh* mesh) {
    CollisionMesh& m = *mesh;
    const uint32_t n = m.FaceCount();
    if (m.positions.empty() || m.indices.empty() || m.adjacency.size() != size_t(n) * 3 ||
        m.frames.size() != size_t(n) * 4) {
        Collision_Log(kWcPoints, "error.");
        return false;
    }
    m.points.assign(m.positions.size(), OutlinePoint());
    m.visitedFaces.assign(n, 0);
    m.visitedEdges.assign(size_t(n) * 3, 0);
    // Fills what the vertex knows about the edge leaving it. The fields about the arriving edge
    // are left alone; they come from the vertex before it in the walk.
    auto fill_start = [&](OutlinePoint& p, uint32_t f, int k) {
        const uint32_t from = m.Vertex(f, k), to = m.Vertex(f, k + 1);
        p.onOutline = true;
        p.face = int32_t(f);
        p.edge = k;
        p.outgoing = WcUnit(WcFlat(m.positions[to] - m.positions[from]));
        p.angle = HeadingAngle(p.outgoing);
        p.normal = m.EdgeNormal(f, k);
        p.next = int32_t(to);
    };
    // Each outline edge not yet walked starts a new ring, so separate borders, such as the rim and
    // a hole, are followed one after the other.
    for (uint32_t f0 = 0; f0 < n; ++f0)
        for (int k0 = 0; k0 < 3; ++k0) {
            if (!m.IsOutline(f0, k0) || m.visitedEdges[size_t(f0) * 3 + size_t(k0)]) continue;
            m.visitedEdges[size_t(f0) * 3 + size_t(k0)] = 1;
            const uint32_t start = m.Vertex(f0, k0);
            OutlinePoint& s = m.points[start];
            fill_start(s, f0, k0);
            s.previous = -1;
            uint32_t f = f0, last = start;
            int k = k0;
            bool closed = false, ran_out = false;
            for (;;) {
                uint32_t nf = 0;
                int nk = 0;
                if (!WcNextOutlineEdge(m, f, k, &nf, &nk)) {
                    ran_out = true;
                    break;
                }
                // The visited marks end the walk. It is a proper ring only if the edge it ran into
                // leaves from the starting vertex; otherwise the start gets no previous edge and a
                // warning is logged.
                if (m.visitedEdges[size_t(nf) * 3 + size_t(nk)]) {
                    closed = m.Vertex(nf, nk) == start;
                    break;
                }
                m.visitedEdges[size_t(nf) * 3 + size_t(nk)] = 1;
                // A copy, because p can be this same entry when an edge has both ends welded to
                // one vertex, and fill_start would then overwrite the values read below.
                const OutlinePoint before = m.points[last];
                const uint32_t at = m.Vertex(nf, nk);
                OutlinePoint& p = m.points[at];
                fill_start(p, nf, nk);
                p.previousNormal = before.normal;
                p.previousAngle = before.angle;
                p.previous = int32_t(last);
                p.hasPrevious = 1;
                p.incomingReversed = -before.outgoing;
                WcSetCorner(m, p, before.edge >= 0);
                last = at;
                f = nf;
                k = nk;
            }
            if (ran_out) Collision_Log(kWcPoints, "warning: The outline has run out.");
            else if (!closed) Collision_Log(kWcPoints, "warning: The outline is not going around.");
            // Close the ring at the start; an open outline leaves its start
            // without a previous edge (there is none to take).
            if (closed && last != start) {
                // The edge that leads into the start is known only now that the ring is complete,
                // so the start's arriving side and its corner value are filled in last.
                const OutlinePoint& l = m.points[last];
                s.previousAngle = l.angle;
                s.previousNormal = l.normal;
                s.hasPrevious = l.hasPrevious;
                s.previous = int32_t(last);
                s.incomingReversed = -l.outgoing;
                WcSetCorner(m, s, l.edge >= 0);
            }
        }
    return true;
}

void Collision_InitBody(CollisionBody* body, const D3DXVECTOR3& position, float radius, float height) {
    *body = CollisionBody();
    body->position = position;
    body->radius = radius;
    body->height = height;
}

int Collision_Step(CollisionMesh* mesh_or_none, CollisionBody* body, const D3DXVECTOR3& delta) {
    CollisionMesh* mesh = WcUsable(mesh_or_none);
    if (!mesh || !body) return -1;
    CollisionMesh& m = *mesh;
    const uint32_t n = m.FaceCount();
    // Works on a copy, so a call that returns before a floor is found leaves the caller's body as
    // it was.
    CollisionBody b = *body;
    b.outlineFace = b.outlineEdge = -1;
    const float r = b.radius;
    // A body without a valid face is looked up over the whole mesh and then set to the middle of
    // the face found, not left where it stood; the move starts from there.
    if (b.face < 0 || uint32_t(b.face) >= n) {
        const int32_t f = WcFloorUnder(m, WcSpread(m, -1, b.position, 0), b.position, nullptr);
        if (f < 0) return -1;
        b.face = f;
        b.position = m.centroids[size_t(f)];
    }
    const D3DXVECTOR3 from = b.position;
    D3DXVECTOR3 point = from + delta;
    // Covers the way back to the start, the body's radius and one unit to spare. A move of 0.4
    // with radius 0.5 looks at faces within 1.9 of the target plus their own radius.
    const float reach = WcLengthXZ(delta) + r + 1;
    const std::vector<uint32_t> faces = WcSpread(m, b.face, point, reach);

    bool slid = false;
    int32_t slid_face = -1;
    const WcEdgeHit wall = WcWallInTheWay(m, faces, from, point, r);
    if (wall.face >= 0) {
        point = WcSlide(m, uint32_t(wall.face), wall.edge, from, point, r);
        slid = true;
        slid_face = wall.face;
        b.outlineFace = wall.face;
        b.outlineEdge = wall.edge;
    } else {
        // Corners are tried only when no wall was met, since WcSlide already deals with the ends
        // of its edge. A single step thus resolves one obstacle.
        const int32_t corner = WcCornerInTheWay(m, faces, from, point, r);
        if (corner >= 0) {
            point = WcRoundCorner(m, uint32_t(corner), from, point, r);
            slid = true;
            slid_face = m.points[size_t(corner)].face;
        }
    }
    // Written ahead of the floor search, because the next return skips the final copy: position
    // and face are then updated, while resolved and the outline fields keep their earlier values.
    if (slid) {
        body->position = point;
        body->face = slid_face;
    }
    D3DXVECTOR3 on_floor;
    int32_t face = WcFloorUnder(m, faces, point, &on_floor);
    if (face < 0 && slid) return slid_face;
    if (face >= 0) {
        point = on_floor;
    } else {
        // Off every triangle without having slid, the body goes to the floor whose plane is
        // nearest and keeps its height. If no floor is in reach the face becomes -1, and the next
        // step searches the whole mesh.
        face = WcFloorByPlane(m, faces, point);
    }
    b.position = b.resolved = point;
    b.face = face;
    *body = b;
    return face;
}

void Collision_Move(CollisionMesh* mesh, CollisionBody* body, const D3DXVECTOR3& delta) {
    if (!body) return;
    // Steps stay below the radius because one step resolves a single wall or corner; the next
    // obstacle is then met by a following step.
    const float s = 0.9f * body->radius;
    const float length = D3DXVec3Length(&delta);
    // The negated comparisons also catch NaN. A zero radius, a short move or an endless one is
    // made in a single step, which keeps the division and the loop count below within bounds.
    if (!(s > 0) || !(length > s) || !std::isfinite(length)) {
        Collision_Step(mesh, body, delta);
        return;
    }
    const D3DXVECTOR3 d = WcUnit(delta);
    const float rest = std::fmod(length, s);
    // With radius 0.5 and a move of length 1, s is 0.45 and rest 0.1, so two steps of 0.45 are
    // followed by one of 0.1.
    const int64_t steps = int64_t((length - rest) / s);
    for (int64_t i = 0; i < steps; ++i) Collision_Step(mesh, body, d * s);
    Collision_Step(mesh, body, d * rest);
}

int Collision_Place(CollisionMesh* mesh_or_none, CollisionBody* body, const D3DXVECTOR3& point_in) {
    CollisionMesh* mesh = WcUsable(mesh_or_none);
    if (!mesh || !body) return -1;
    CollisionMesh& m = *mesh;
    CollisionBody b = *body;
    b.position = b.resolved = point_in;
    const float r = b.radius;
    const std::vector<uint32_t> all = WcSpread(m, -1, point_in, 0);
    D3DXVECTOR3 on_floor;
    const int32_t floor = WcFloorUnder(m, all, point_in, &on_floor, b.height);
    // Must be read before WcNearestOutline runs, which overwrites bestDistance. Both values are
    // squared distances, so they can be compared directly.
    const float floor_distance = floor >= 0 ? m.bestDistance : kWcFar;
    const WcEdgeHit edge = WcNearestOutline(m, all, point_in, r);
    const float edge_distance = edge.face >= 0 ? m.bestDistance : kWcFar;
    int32_t face = -1;
    D3DXVECTOR3 point = point_in;
    // On equal distances the floor under the point wins, and x and z stay as given. Otherwise the
    // point moves to the nearest place on the outline, already one radius inside.
    if (floor >= 0 && floor_distance <= edge_distance) {
        face = floor;
    } else if (edge.face >= 0) {
        face = edge.face;
        point = edge.point;
    }
    if (face < 0) return -1;
    // Inside by the radius from the face's outline edges, out of its convex corners.
    for (int k = 0; k < 3; ++k) {
        if (!m.IsOutline(uint32_t(face), k)) continue;
        const D3DXVECTOR3& n = m.EdgeNormal(uint32_t(face), k);
        const float d = WcDotXZ(point - m.positions[m.Vertex(uint32_t(face), k)], n);
        // The distance is negative outside the edge, so the same formula brings the point in from
        // either side: with r = 0.5, d = 0.2 moves it by 0.3 and d = -0.1 by 0.6.
        if (d < r) point += n * (r - d);
    }
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = m.Vertex(uint32_t(face), k);
        if (!m.points[v].onOutline || !(m.points[v].corner < 0)) continue;
        const D3DXVECTOR3 away = WcFlat(point - m.positions[v]);
        const float d = WcLengthXZ(away);
        // Exactly on the vertex there is no direction to push in, so the point is left. Otherwise
        // it goes out to distance r from the vertex and keeps its height.
        if (d < r && d > 0) {
            const D3DXVECTOR3 pushed = m.positions[v] + away * (r / d);
            point.x = pushed.x;
            point.z = pushed.z;
        }
    }
    // The pushes may have carried the point over into a neighbouring face, so the floor is looked
    // up again around it. If none lies under it, the middle of the chosen face is used.
    const int32_t under = WcFloorUnder(m, WcSpread(m, face, point, r + 1), point, nullptr);
    if (under >= 0) {
        b.position = point;
        b.face = under;
    } else {
        b.position = m.centroids[size_t(face)];
        b.face = face;
    }
    b.resolved = b.position;
    // A step of zero length meets neither walls nor corners and so only sets the body's height
    // onto the floor. The caller's body is written after this succeeds; the failing returns leave
    // it unchanged.
    const int32_t settled = Collision_Step(&m, &b, D3DXVECTOR3(0, 0, 0));
    if (settled < 0) return -1;
    *body = b;
    return settled;
}

}  // namespace field
