// D3DX ray probes, tangents and subset draws over in-memory meshes: box
// probes, the nearest face of one attribute, tangent frames from texture
// coordinates, the runs of faces a subset without a table draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "tests/support/fake_application.h"

namespace {

TEST(D3DXProbe, BoxBoundProbeTable) {
    D3DXVECTOR3 lo(0, 0, 0), hi(1, 1, 1);
    struct Case { D3DXVECTOR3 pos, dir; BOOL hit; };
    for (const Case& c : {Case{{-1, 0.5f, 0.5f}, {1, 0, 0}, TRUE},     // straight through
                          Case{{-1, 0.5f, 0.5f}, {-1, 0, 0}, FALSE},   // pointing away
                          Case{{0.5f, 0.5f, 0.5f}, {0, 1, 0}, TRUE},   // starts inside
                          Case{{-1, 2, 0.5f}, {1, 0, 0}, FALSE},       // passes above
                          Case{{-1, -1, 0.5f}, {1, 1, 0}, TRUE},       // through the edge line
                          Case{{2, 2, 2}, {0, 0, 0}, FALSE},           // no direction, outside
                          Case{{0.2f, 0.2f, 0.2f}, {0, 0, 0}, TRUE}})  // no direction, inside
        EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.pos, &c.dir), c.hit) << c.pos.x << "," << c.pos.y;
}

class D3DXMeshProbe : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
    }
    // Two unit squares in the z = 0 and z = 5 planes (attributes 0 and 1) and a
    // third square of attribute 0 at z = 2; positions, normals (0,0,-1), uv.
    ID3DXMesh* Squares(DWORD options) {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(6, 12, options, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                    D3DApplication::Get()->device, &mesh),
                  D3D_OK);
        float* v = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        const float zs[3] = {0, 5, 2};
        for (int q = 0; q < 3; ++q) {
            const float corners[4][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {1, 0, 1, 1}};  // x, y, u, v
            for (int k = 0; k < 4; ++k) {
                float* at = v + (q * 4 + k) * 8;
                float data[8] = {corners[k][0], corners[k][1], zs[q], 0, 0, -1, corners[k][2], corners[k][3]};
                std::memcpy(at, data, sizeof data);
            }
        }
        mesh->UnlockVertexBuffer();
        void* ib = nullptr;
        mesh->LockIndexBuffer(0, &ib);
        for (int q = 0; q < 3; ++q) {
            uint32_t b = uint32_t(q * 4), tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            for (int k = 0; k < 6; ++k) {
                if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ib)[q * 6 + k] = tri[k];
                else static_cast<uint16_t*>(ib)[q * 6 + k] = uint16_t(tri[k]);
            }
        }
        mesh->UnlockIndexBuffer();
        DWORD* a = nullptr;
        mesh->LockAttributeBuffer(0, &a);
        const DWORD attributes[6] = {0, 0, 1, 1, 0, 0};
        std::memcpy(a, attributes, sizeof attributes);
        mesh->UnlockAttributeBuffer();
        return mesh;
    }
};

TEST_F(D3DXMeshProbe, IntersectSubsetFindsTheNearestFaceOfTheAttribute) {
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
        ID3DXMesh* mesh = Squares(options);
        D3DXVECTOR3 pos(0.25f, 0.5f, -10), dir(0, 0, 2);
        BOOL hit = FALSE;
        DWORD face = 99, count = 0;
        float u = -1, v = -1, dist = -1;
        EXPECT_EQ(D3DXIntersectSubset(mesh, 0, &pos, &dir, &hit, &face, &u, &v, &dist, nullptr, &count), D3D_OK);
        EXPECT_TRUE(hit);
        EXPECT_EQ(count, 2u);  // the squares at z = 0 and z = 2
        EXPECT_EQ(face, 0u);
        EXPECT_NEAR(dist, 5.0f, 1e-5);  // in units of the direction's length
        EXPECT_NEAR(u, 0.25f, 1e-5);    // (0.25, 0.5) = v0 + u (v1 - v0)... of face (0,0) (0,1) (1,1)
        EXPECT_NEAR(v, 0.25f, 1e-5);
        EXPECT_EQ(D3DXIntersectSubset(mesh, 1, &pos, &dir, &hit, &face, &u, &v, &dist, nullptr, &count), D3D_OK);
        EXPECT_TRUE(hit);
        EXPECT_EQ(face, 2u);
        EXPECT_NEAR(dist, 7.5f, 1e-5);
        D3DXVECTOR3 away(0, 0, -1);
        EXPECT_EQ(D3DXIntersectSubset(mesh, 0, &pos, &away, &hit, &face, &u, &v, &dist, nullptr, &count), D3D_OK);
        EXPECT_FALSE(hit);
        EXPECT_EQ(count, 0u);
        mesh->Release();
    }
}

// The DrawIndexedPrimitive calls of one subset: "first vertex, vertices, start
// index, triangles".
std::vector<std::string> SubsetDraws(ID3DXMesh* mesh, DWORD subset) {
    IDirect3DDevice9* device = D3DApplication::Get()->device;
    device->BeginScene();
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(mesh->DrawSubset(subset), D3D_OK);
    device->EndScene();
    std::vector<std::string> draws;
    for (const auto& c : platform::fake::D3D9().calls()) {
        if (c.name != "DrawIndexedPrimitive") continue;
        unsigned type = 0, min = 0, count = 0, start = 0, triangles = 0;
        int base = -1;
        EXPECT_EQ(std::sscanf(c.args.c_str(), "%u, %d, %u, %u, %u, %u", &type, &base, &min, &count, &start, &triangles), 6);
        EXPECT_EQ(type, unsigned(D3DPT_TRIANGLELIST));
        EXPECT_EQ(base, 0);
        draws.push_back(std::to_string(min) + ", " + std::to_string(count) + ", " + std::to_string(start) + ", " +
                        std::to_string(triangles));
    }
    return draws;
}

TEST_F(D3DXMeshProbe, SubsetDrawsItsRangesOfTheTableOrItsRunsOfFacesAndFollowsChanges) {
    ID3DXMesh* mesh = Squares(D3DXMESH_MANAGED);  // attributes 0 0 1 1 0 0
    using Draws = std::vector<std::string>;
    EXPECT_EQ(SubsetDraws(mesh, 0), (Draws{"0, 12, 0, 2", "0, 12, 12, 2"}));
    EXPECT_EQ(SubsetDraws(mesh, 1), (Draws{"0, 12, 6, 2"}));
    EXPECT_EQ(SubsetDraws(mesh, 2), Draws{});
    // Written again after drawing: the next draws follow the new attributes.
    DWORD* a = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &a), D3D_OK);
    const DWORD attributes[6] = {1, 1, 1, 1, 0, 2};
    std::memcpy(a, attributes, sizeof attributes);
    mesh->UnlockAttributeBuffer();
    EXPECT_EQ(SubsetDraws(mesh, 1), (Draws{"0, 12, 0, 4"}));
    EXPECT_EQ(SubsetDraws(mesh, 0), (Draws{"0, 12, 12, 1"}));
    EXPECT_EQ(SubsetDraws(mesh, 2), (Draws{"0, 12, 15, 1"}));
    // A clone draws from its own copy of the attributes.
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, mesh->GetFVF(), nullptr, &clone), D3D_OK);
    EXPECT_EQ(SubsetDraws(clone, 1), (Draws{"0, 12, 0, 4"}));
    clone->Release();
    // With a table the subset draws its ranges in the table's order, whatever
    // the attribute buffer says; a range without faces draws nothing.
    const D3DXATTRIBUTERANGE table[4] = {{1, 2, 2, 4, 4}, {0, 4, 2, 8, 4}, {0, 0, 2, 0, 4}, {2, 0, 0, 0, 0}};
    ASSERT_EQ(mesh->SetAttributeTable(table, 4), D3D_OK);
    EXPECT_EQ(SubsetDraws(mesh, 0), (Draws{"8, 4, 12, 2", "0, 4, 0, 2"}));
    EXPECT_EQ(SubsetDraws(mesh, 1), (Draws{"4, 4, 6, 2"}));
    EXPECT_EQ(SubsetDraws(mesh, 2), Draws{});
    // A table set again replaces the ranges.
    const D3DXATTRIBUTERANGE one[1] = {{2, 0, 6, 0, 12}};
    ASSERT_EQ(mesh->SetAttributeTable(one, 1), D3D_OK);
    EXPECT_EQ(SubsetDraws(mesh, 0), Draws{});
    EXPECT_EQ(SubsetDraws(mesh, 2), (Draws{"0, 12, 0, 6"}));
    mesh->Release();
}

TEST_F(D3DXMeshProbe, ComputeTangentFollowsTheTextureDirections) {
    ID3DXMesh* plain = Squares(D3DXMESH_MANAGED);
    EXPECT_EQ(D3DXComputeTangent(plain, 0, 0, 0, TRUE, nullptr), D3DERR_INVALIDCALL);  // no tangent elements
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    plain->GetDeclaration(decl);
    UINT n = D3DXGetDeclLength(decl);
    decl[n] = D3DVERTEXELEMENT9{0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0};
    decl[n + 1] = D3DVERTEXELEMENT9{0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0};
    decl[n + 2] = D3DDECL_END();
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(plain->CloneMesh(D3DXMESH_MANAGED, decl, D3DApplication::Get()->device, &mesh), D3D_OK);
    plain->Release();
    ASSERT_EQ(mesh->GetNumBytesPerVertex(), 56u);
    EXPECT_EQ(D3DXComputeTangent(mesh, 0, 0, 0, TRUE, nullptr), D3D_OK);
    const float* v = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, const_cast<void**>(reinterpret_cast<const void**>(&v)));
    for (int k = 0; k < 12; ++k) {
        const float* t = v + k * 14 + 8;
        const float* b = v + k * 14 + 11;
        // u grows with x, v shrinks with y.
        EXPECT_NEAR(t[0], 1, 1e-5);
        EXPECT_NEAR(t[1], 0, 1e-5);
        EXPECT_NEAR(t[2], 0, 1e-5);
        EXPECT_NEAR(b[0], 0, 1e-5);
        EXPECT_NEAR(b[1], -1, 1e-5);
        EXPECT_NEAR(b[2], 0, 1e-5);
    }
    mesh->UnlockVertexBuffer();
    mesh->Release();
}

}  // namespace
