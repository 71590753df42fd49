/*
 * Computes closest points and headings by plain vector arithmetic, and gathers vertex indices and
 * boxes from locked D3DX mesh buffers. The mesh functions share one shape: check the arguments,
 * lock a buffer read-only, note a failure in hr instead of returning from inside the loop, unlock,
 * then report. Boxes start inverted and grow point by point. The indices that
 * MaterialVertexIndices collects can be passed to IndexedBoundingBox or IndexedBoundingCenter,
 * which read the positions they name.
 */
#include "field/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/field_constants.h"
#include "media/mesh/d3d_object.h"

namespace field {

namespace {

// A null container and a container without a mesh both come out as null, so callers need one test.
ID3DXMesh* ContainerMesh(D3DMesh* container) { return container ? container->MeshData.pMesh : nullptr; }

}  // namespace

// Each axis is handled on its own. From the inverted start (+max, -max) the first point becomes
// both corners.
void Widen(D3DXVECTOR3* low, D3DXVECTOR3* high, const D3DXVECTOR3& p) {
    low->x = std::min(low->x, p.x), low->y = std::min(low->y, p.y), low->z = std::min(low->z, p.z);
    high->x = std::max(high->x, p.x), high->y = std::max(high->y, p.y), high->z = std::max(high->z, p.z);
}

bool ClosestPointsOfLines(D3DXVECTOR3* point_a, D3DXVECTOR3* point_b, float* t, float* s, const D3DXVECTOR3& a0,
                          const D3DXVECTOR3& a1, const D3DXVECTOR3& b0, const D3DXVECTOR3& b1) {
    // The squared distance between a0 + t d1 and b0 + s d2 is least where a t - b s = -d and b t -
    // c s = -e; the quotients below solve that pair. For a0 (0,0,0), a1 (2,0,0), b0 (1,1,-1), b1
    // (1,1,1): a = c = 4, b = 0, d = -2, e = 2, den = 16, so t = s = 0.5 and the points are
    // (1,0,0) and (1,1,0).
    D3DXVECTOR3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    float a = D3DXVec3Dot(&d1, &d1), b = D3DXVec3Dot(&d1, &d2), c = D3DXVec3Dot(&d2, &d2);
    float d = D3DXVec3Dot(&r, &d1), e = D3DXVec3Dot(&r, &d2);
    float den = a * c - b * b;
    bool found = std::fabs(den) > 1.1754944e-38f;
    float tt, ss;
    if (found) {
        tt = (b * e - c * d) / den;
        ss = (a * e - b * d) / den;
    } else {
        tt = 0;
        // c is zero when b0 and b1 coincide; s then stays 0 and the second point is b0.
        ss = c != 0 ? e / c : 0;
    }
    // Each output may be null, so a caller can ask for just the parts it needs.
    if (t) *t = tt;
    if (s) *s = ss;
    if (point_a) *point_a = a0 + d1 * tt;
    if (point_b) *point_b = b0 + d2 * ss;
    return found;
}

float ClosestPointOnLine(D3DXVECTOR3* point, const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 d = b - a, ap = p - a;
    // For a (0,0,0), b (4,0,0) and p (6,3,0) this is 24 / 16 = 1.5, a point beyond b.
    float t = D3DXVec3Dot(&ap, &d) / D3DXVec3Dot(&d, &d);
    if (point) *point = a + d * t;
    return t;
}

float ClosestPointOnSegment(D3DXVECTOR3* point, const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 d = b - a, ap = p - a;
    // Clamping moves an overshoot to the nearer end: 1.5 becomes 1 and gives b, -0.5 becomes 0 and
    // gives a.
    float t = std::clamp(D3DXVec3Dot(&ap, &d) / D3DXVec3Dot(&d, &d), 0.0f, 1.0f);
    if (point) *point = a + d * t;
    return t;
}

float HeadingAngle(const D3DXVECTOR3& direction) {
    float angle = std::atan2(direction.z, direction.x);
    if (angle < 0) angle += kTwoPi;  // atan2 lies in [-pi, pi]: one turn is enough
    // A tiny negative angle plus one turn can round to kTwoPi itself; fmod turns that into 0 and
    // keeps the upper end of the range open.
    return std::fmod(angle, kTwoPi);
}

// Collects into a local list and moves it to out at the end. The container's attribute table must
// be filled beforehand: without a matching range the result is an empty list and D3D_OK.
HRESULT MaterialVertexIndices(D3DMesh* container, DWORD attribute_id, std::vector<uint32_t>* out) {
    ID3DXMesh* mesh = ContainerMesh(container);
    if (!mesh || !out) return D3DERR_INVALIDCALL;
    void* indices = nullptr;
    HRESULT hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
    if (FAILED(hr)) return hr;
    if (!indices) {  // a lock that gave no memory is still undone
        mesh->UnlockIndexBuffer();
        return D3DERR_INVALIDCALL;
    }
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    size_t count = size_t(mesh->GetNumFaces()) * 3;
    std::vector<uint32_t> list;
    hr = D3D_OK;
    for (const D3DXATTRIBUTERANGE& range : container->attribute_table) {
        if (range.AttribId != attribute_id) continue;
        size_t first = size_t(range.FaceStart) * 3, n = size_t(range.FaceCount) * 3;
        // Compares by subtraction, so the sum is not formed before it is known to fit: with count
        // 30, first 24 and n 9 fail because 9 > 6.
        if (first > count || n > count - first) {
            hr = D3DERR_INVALIDCALL;
            break;
        }
        for (size_t i = first; i < first + n; ++i)
            list.push_back(wide ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i]);
    }
    mesh->UnlockIndexBuffer();
    if (FAILED(hr)) return hr;
    // Triangles share corners, so indices repeat. unique drops adjacent equals alone and needs the
    // sort first: 2 0 1 2 1 3 becomes 0 1 2 3.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    *out = std::move(list);
    return D3D_OK;
}

HRESULT IndexedBoundingBox(D3DMesh* container, const std::vector<uint32_t>& indices, D3DXVECTOR3* minimum,
                           D3DXVECTOR3* maximum) {
    if (!minimum || !maximum) return D3DERR_INVALIDCALL;
    *minimum = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
    *maximum = -*minimum;
    ID3DXMesh* mesh = ContainerMesh(container);
    if (!mesh) return D3DERR_INVALIDCALL;
    DWORD stride = mesh->GetNumBytesPerVertex(), vertices = mesh->GetNumVertices();
    if (stride < sizeof(D3DXVECTOR3)) return D3DERR_INVALIDCALL;
    void* data = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    if (FAILED(hr)) return hr;
    if (!data) {  // a lock that gave no memory is still undone
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    hr = D3D_OK;
    for (uint32_t i : indices) {
        if (i >= vertices) {
            hr = D3DERR_INVALIDCALL;
            break;
        }
        D3DXVECTOR3 p;
        std::memcpy(&p, static_cast<const char*>(data) + size_t(i) * stride, sizeof p);
        Widen(minimum, maximum, p);
    }
    mesh->UnlockVertexBuffer();
    return hr;
}

HRESULT IndexedBoundingCenter(D3DMesh* container, const std::vector<uint32_t>& indices, D3DXVECTOR3* centre) {
    if (!centre) return D3DERR_INVALIDCALL;
    *centre = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 low, high;
    HRESULT hr = IndexedBoundingBox(container, indices, &low, &high);
    // An empty index list succeeds with the inverted box, whose corners cancel to the origin.
    if (SUCCEEDED(hr)) *centre = (low + high) * 0.5f;
    return hr;
}

HRESULT MeshBoundingBox(ID3DXMesh* mesh, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum, const D3DXMATRIX* matrix) {
    if (!mesh || !minimum || !maximum) return D3DERR_INVALIDCALL;
    DWORD stride = mesh->GetNumBytesPerVertex(), vertices = mesh->GetNumVertices();
    void* data = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    if (FAILED(hr)) return hr;
    if (!data) {  // a lock that gave no memory is still undone
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    if (!matrix) {
        hr = D3DXComputeBoundingBox(static_cast<const D3DXVECTOR3*>(data), vertices, stride, minimum, maximum);
    } else {
        *minimum = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
        *maximum = -*minimum;
        for (DWORD i = 0; i < vertices; ++i) {
            D3DXVECTOR3 p, t;
            std::memcpy(&p, static_cast<const char*>(data) + size_t(i) * stride, sizeof p);
            D3DXVec3TransformCoord(&t, &p, matrix);
            Widen(minimum, maximum, t);
        }
    }
    mesh->UnlockVertexBuffer();
    return hr;
}

}  // namespace field
