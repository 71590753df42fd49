// In-memory meshes and mesh containers for the field tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9mesh.h"

namespace fieldtest {

// A ".x" text of one flat 2 x 2 square with one white material.
inline constexpr const char* kFlatSquareX =
    "xof 0303txt 0032\nFrame Root {\n Mesh Flat {\n  4;\n  0;0;0;, 0;0;2;, 2;0;2;, 2;0;0;;\n  2;\n"
    "  3;0,1,2;, 3;0,2,3;;\n  MeshNormals { 1; 0.0;1.0;0.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    "  MeshMaterialList { 1; 2; 0, 0;; Material { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n"
    " }\n}\n";

// v is (x, y, z) to within 1e-5.
inline void ExpectVec(const win::D3DXVECTOR3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

struct Vertex {
    float x, y, z;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};

// A mesh of the vertex format (positions first; normals and texture
// coordinates written when the format has them), faces given by index
// triples with one attribute each. The attribute table holds one range per
// run of equal attributes.
inline ID3DXMesh* MakeMesh(DWORD fvf, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                           const std::vector<DWORD>& attributes, DWORD options = D3DXMESH_MANAGED) {
    ID3DXMesh* mesh = nullptr;
    DWORD faces = DWORD(indices.size() / 3);
    if (FAILED(D3DXCreateMeshFVF(faces, DWORD(vertices.size()), options, fvf, D3DApplication::Get()->device, &mesh)))
        return nullptr;
    DWORD stride = mesh->GetNumBytesPerVertex();
    char* vb = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
    for (size_t i = 0; i < vertices.size(); ++i) {
        char* at = vb + i * stride;
        std::memcpy(at, &vertices[i].x, 12);
        at += 12;
        if (fvf & D3DFVF_NORMAL) {
            std::memcpy(at, &vertices[i].nx, 12);
            at += 12;
        }
        if (fvf & D3DFVF_DIFFUSE) {
            D3DCOLOR c = 0x80102030u;
            std::memcpy(at, &c, 4);
            at += 4;
        }
        if ((fvf & D3DFVF_TEXCOUNT_MASK) != 0) std::memcpy(at, &vertices[i].u, 8);
    }
    mesh->UnlockVertexBuffer();
    void* ib = nullptr;
    mesh->LockIndexBuffer(0, &ib);
    for (size_t i = 0; i < indices.size(); ++i) {
        if (options & D3DXMESH_32BIT) static_cast<uint32_t*>(ib)[i] = indices[i];
        else static_cast<uint16_t*>(ib)[i] = uint16_t(indices[i]);
    }
    mesh->UnlockIndexBuffer();
    DWORD* ab = nullptr;
    mesh->LockAttributeBuffer(0, &ab);
    std::vector<D3DXATTRIBUTERANGE> table;
    for (DWORD f = 0; f < faces; ++f) {
        ab[f] = attributes[f];
        if (table.empty() || table.back().AttribId != attributes[f]) table.push_back({attributes[f], f, 0, 0, 0});
        ++table.back().FaceCount;
    }
    mesh->UnlockAttributeBuffer();
    mesh->SetAttributeTable(table.data(), DWORD(table.size()));
    return mesh;
}

// A container holding the mesh, with `materials` white materials and its attribute table.
inline D3DMesh* MakeContainer(ID3DXMesh* mesh, DWORD materials) {
    auto* c = new D3DMesh;
    c->MeshData.pMesh = mesh;
    c->NumMaterials = materials;
    c->pMaterials = new D3DXMATERIAL[materials ? materials : 1];
    for (DWORD i = 0; i < materials; ++i) {
        c->pMaterials[i].MatD3D = D3DMATERIAL9{};
        c->pMaterials[i].MatD3D.Diffuse = {1, 1, 1, 0.5f};
    }
    c->textures.assign(materials, nullptr);
    c->textures2.assign(materials, nullptr);
    c->material_names.assign(materials, std::string());
    c->material_keys.assign(materials, 0);
    DWORD n = 0;
    mesh->GetAttributeTable(nullptr, &n);
    c->attribute_table.resize(n);
    if (n) mesh->GetAttributeTable(c->attribute_table.data(), &n);
    return c;
}

// Two quads: material 0 at y = 0 (x 0..2, z 0..2), material 1 at y = 5
// (x 10..12, z 0..2), both facing up, with texture coordinates.
inline std::vector<Vertex> TwoQuads() {
    std::vector<Vertex> v;
    for (float base : {0.0f, 10.0f}) {
        float y = base == 0 ? 0.0f : 5.0f;
        v.push_back({base, y, 0, 0, 1, 0, 0, 1});
        v.push_back({base, y, 2, 0, 1, 0, 0, 0});
        v.push_back({base + 2, y, 2, 0, 1, 0, 1, 0});
        v.push_back({base + 2, y, 0, 0, 1, 0, 1, 1});
    }
    return v;
}
inline std::vector<uint32_t> TwoQuadIndices() { return {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}; }
inline std::vector<DWORD> TwoQuadAttributes() { return {0, 0, 1, 1}; }

}  // namespace fieldtest
