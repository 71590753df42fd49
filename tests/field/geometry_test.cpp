// Geometry helpers: closest points, headings, the vertices and boxes of one
// material of an in-memory mesh with 16- and 32-bit indices.
#include <gtest/gtest.h>

#include <cmath>

#include "field/geometry.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"

namespace {

using field::ClosestPointOnLine;
using field::ClosestPointOnSegment;
using field::ClosestPointsOfLines;
using field::HeadingAngle;

using fieldtest::ExpectVec;

// The lines are skew: they pass three units apart and never meet, so each parameter marks the near
// point on its own line. Parameter 0 is the line's first point and 1 its second, so t = 0.5 on
// (0,0,0)-(2,0,0) gives pa = (1,0,0). Both parameters start at -1, which no expectation here
// accepts, so a call that leaves them unwritten fails.
TEST(FieldGeometry, ClosestPointsOfCrossingLines) {
    D3DXVECTOR3 pa, pb;
    float t = -1, s = -1;
    // x axis from (0,0,0) to (2,0,0); a line along z at x = 1, y = 3.
    EXPECT_TRUE(ClosestPointsOfLines(&pa, &pb, &t, &s, {0, 0, 0}, {2, 0, 0}, {1, 3, -1}, {1, 3, 1}));
    EXPECT_NEAR(t, 0.5f, 1e-6);
    EXPECT_NEAR(s, 0.5f, 1e-6);
    ExpectVec(pa, 1, 0, 0);
    ExpectVec(pb, 1, 3, 0);
    // Parameters are not clamped.
    EXPECT_TRUE(ClosestPointsOfLines(&pa, &pb, &t, &s, {0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {4, 1, 1}));
    // The second line stands at x = 4 and the first is one unit long, so its near point lies four
    // lengths from the start. A clamped result would be 1.
    EXPECT_NEAR(t, 4.0f, 1e-6);
    EXPECT_NEAR(s, 0.0f, 1e-6);
}

// Parallel lines have no single closest pair. The false return reports that, yet all four outputs
// are still filled: t is fixed at the start of the first line, and that start is projected onto
// the second.
TEST(FieldGeometry, ParallelLinesReportFalseWithTheStartAndItsProjection) {
    D3DXVECTOR3 pa, pb;
    float t = -1, s = -1;
    EXPECT_FALSE(ClosestPointsOfLines(&pa, &pb, &t, &s, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {4, 1, 0}));
    EXPECT_EQ(t, 0.0f);
    EXPECT_NEAR(s, -1.0f, 1e-6);  // a0 = (0,0,0) lies at b0 - 1 x (b1 - b0) along the second line
    ExpectVec(pa, 0, 0, 0);
    ExpectVec(pb, 0, 1, 0);
}

TEST(FieldGeometry, ClosestPointOnSegmentAndLine) {
    D3DXVECTOR3 p;
    // Each case gives the query point and the parameter expected with and without clamping to
    // 0..1. For q = (5,1,0) on a segment two units long, 5 / 2 = 2.5 on the line, and the segment
    // stops at 1.
    struct Case { D3DXVECTOR3 q; float segment_t, line_t; };
    for (const Case& c : {Case{{5, 1, 0}, 1.0f, 2.5f}, Case{{-3, 0, 0}, 0.0f, -1.5f}, Case{{1, 7, 0}, 0.5f, 0.5f}}) {
        EXPECT_NEAR(ClosestPointOnSegment(&p, c.q, {0, 0, 0}, {2, 0, 0}), c.segment_t, 1e-6);
        // The segment starts at the origin and runs two units along x, so parameter t is the point
        // (2t, 0, 0).
        ExpectVec(p, 2 * c.segment_t, 0, 0);
        EXPECT_NEAR(ClosestPointOnLine(&p, c.q, {0, 0, 0}, {2, 0, 0}), c.line_t, 1e-6);
        ExpectVec(p, 2 * c.line_t, 0, 0);
    }
}

// The angle is measured in the xz plane from +x toward +z; y has no influence, hence the 9 and the
// 2 in the table. Directions with negative z wrap upward: (1,0,-1) is -pi/4, reported as 1.75 pi.
TEST(FieldGeometry, HeadingAngleTable) {
    const float pi = 3.14159265f;
    struct Case { D3DXVECTOR3 d; float angle; };
    for (const Case& c : {Case{{1, 0, 0}, 0}, Case{{0, 9, 1}, pi / 2}, Case{{-1, 0, 0}, pi}, Case{{0, 2, -1}, 1.5f * pi},
                          Case{{1, 0, -1}, 1.75f * pi}}) {
        float a = HeadingAngle(c.d);
        EXPECT_NEAR(a, c.angle, 1e-5) << c.d.x << "," << c.d.z;
        EXPECT_GE(a, 0.0f);
        // The range is half open: a full turn has to come back as 0, not as 2 pi.
        EXPECT_LT(a, 2 * pi);
    }
}

// Meshes are created on a device, so each test gets one before its body runs.
class FieldMeshGeometry : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
    }
};

TEST_F(FieldMeshGeometry, MaterialVerticesAndBoxesWithEitherIndexWidth) {
    // Without the 32BIT option the mesh has 16-bit indices. The casts give both list entries one
    // type, which the loop needs to deduce its list.
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
        ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, fieldtest::TwoQuads(),
                                              fieldtest::TwoQuadIndices(), fieldtest::TwoQuadAttributes(), options);
        ASSERT_NE(mesh, nullptr);
        D3DMesh* c = fieldtest::MakeContainer(mesh, 3);
        // The stale 99 shows that a successful call replaces the list instead of appending to it.
        std::vector<uint32_t> list{99};
        // Each vertex is listed once and in ascending order, although the triangles of a quad
        // share corners.
        EXPECT_EQ(field::MaterialVertexIndices(c, 1, &list), D3D_OK);
        EXPECT_EQ(list, (std::vector<uint32_t>{4, 5, 6, 7}));
        EXPECT_EQ(field::MaterialVertexIndices(c, 2, &list), D3D_OK);  // no range has it
        EXPECT_TRUE(list.empty());

        D3DXVECTOR3 low, high, centre;
        EXPECT_EQ(field::IndexedBoundingBox(c, {4, 5, 6, 7}, &low, &high), D3D_OK);
        ExpectVec(low, 10, 5, 0);
        ExpectVec(high, 12, 5, 2);
        EXPECT_EQ(field::IndexedBoundingCenter(c, {0, 1, 2, 3}, &centre), D3D_OK);
        ExpectVec(centre, 1, 0, 1);
        // With no vertex to shrink it, the box stays inverted, low above high. Success therefore
        // doesn't promise a usable box, and callers with a possibly empty list have to check for
        // that.
        EXPECT_EQ(field::IndexedBoundingBox(c, {}, &low, &high), D3D_OK);  // empty: start values
        EXPECT_EQ(low.x, 3.4028235e38f);
        EXPECT_EQ(high.x, -3.4028235e38f);
        // The mesh has vertices 0 to 7, so 8 is the first index past the end.
        EXPECT_EQ(field::IndexedBoundingBox(c, {8}, &low, &high), D3DERR_INVALIDCALL);  // outside the buffer

        EXPECT_EQ(field::MeshBoundingBox(mesh, &low, &high, nullptr), D3D_OK);
        ExpectVec(low, 0, 0, 0);
        ExpectVec(high, 12, 5, 2);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
        // The matrix moves the box with the vertices: high goes from (12,5,2) to (13,7,5).
        EXPECT_EQ(field::MeshBoundingBox(mesh, &low, &high, &m), D3D_OK);
        ExpectVec(low, 1, 2, 3);
        ExpectVec(high, 13, 7, 5);
        c->Release();
    }
}

TEST_F(FieldMeshGeometry, AttributeRangeOutsideTheIndicesIsRefused) {
    ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ, fieldtest::TwoQuads(), fieldtest::TwoQuadIndices(),
                                          fieldtest::TwoQuadAttributes());
    ASSERT_NE(mesh, nullptr);
    D3DMesh* c = fieldtest::MakeContainer(mesh, 2);
    // The range starts on a valid face and only its end is too far: it would read up to index 24
    // of 12. Checking the start alone would let it through.
    c->attribute_table = {{1, 3, 5, 0, 0}};  // faces 3..7 of 4
    std::vector<uint32_t> list{42};
    EXPECT_EQ(field::MaterialVertexIndices(c, 1, &list), D3DERR_INVALIDCALL);
    // A refused call leaves the caller's list alone, unlike a material without a range, which
    // succeeds and empties it.
    EXPECT_EQ(list, (std::vector<uint32_t>{42}));
    c->Release();
}

// A mesh whose buffer locks succeed but hand back no memory; it counts the
// unlocks so a test sees that every lock taken is undone.
class NoMemoryLockMesh : public ID3DXMesh {
public:
    // Takes over the caller's reference to the inner mesh without adding one; the last Release
    // gives it back.
    explicit NoMemoryLockMesh(ID3DXMesh* inner) : inner_(inner) {}
    int vertex_unlocks = 0, index_unlocks = 0;

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override {
        // The count is kept in a local because the member is gone after delete this.
        const int left = --refs_;
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return ULONG(left);
    }
    HRESULT DrawSubset(DWORD id) override { return inner_->DrawSubset(id); }
    DWORD GetNumFaces() override { return inner_->GetNumFaces(); }
    DWORD GetNumVertices() override { return inner_->GetNumVertices(); }
    DWORD GetFVF() override { return inner_->GetFVF(); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 d[MAXD3DDECLLENGTH]) override { return inner_->GetDeclaration(d); }
    DWORD GetNumBytesPerVertex() override { return inner_->GetNumBytesPerVertex(); }
    DWORD GetOptions() override { return inner_->GetOptions(); }
    HRESULT GetDevice(IDirect3DDevice9** d) override { return inner_->GetDevice(d); }
    HRESULT CloneMeshFVF(DWORD o, DWORD f, IDirect3DDevice9* d, ID3DXMesh** out) override {
        return inner_->CloneMeshFVF(o, f, d, out);
    }
    HRESULT CloneMesh(DWORD o, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* d, ID3DXMesh** out) override {
        return inner_->CloneMesh(o, decl, d, out);
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) override { return inner_->GetVertexBuffer(vb); }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) override { return inner_->GetIndexBuffer(ib); }
    // Success with a null pointer forces callers to test the pointer as well as the result code.
    HRESULT LockVertexBuffer(DWORD, void** data) override {
        *data = nullptr;
        return D3D_OK;
    }
    // The inner mesh was never locked, so the unlock is only counted and not passed on.
    HRESULT UnlockVertexBuffer() override {
        ++vertex_unlocks;
        return D3D_OK;
    }
    HRESULT LockIndexBuffer(DWORD, void** data) override {
        *data = nullptr;
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override {
        ++index_unlocks;
        return D3D_OK;
    }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* t, DWORD* n) override { return inner_->GetAttributeTable(t, n); }
    HRESULT LockAttributeBuffer(DWORD f, DWORD** data) override { return inner_->LockAttributeBuffer(f, data); }
    HRESULT UnlockAttributeBuffer() override { return inner_->UnlockAttributeBuffer(); }
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* t, DWORD n) override {
        return inner_->SetAttributeTable(t, n);
    }

private:
    ID3DXMesh* inner_;
    int refs_ = 1;
};

// A lock that succeeds without memory fails the call, leaves the outputs as
// they were (the index list) or at their start values (the boxes), and the
// lock is undone each time.
TEST_F(FieldMeshGeometry, ALockWithoutMemoryFailsAndIsUndone) {
    ID3DXMesh* real = fieldtest::MakeMesh(D3DFVF_XYZ, fieldtest::TwoQuads(), fieldtest::TwoQuadIndices(),
                                          fieldtest::TwoQuadAttributes());
    ASSERT_NE(real, nullptr);
    auto* mesh = new NoMemoryLockMesh(real);
    D3DMesh* c = fieldtest::MakeContainer(mesh, 2);

    std::vector<uint32_t> list{42};
    EXPECT_EQ(field::MaterialVertexIndices(c, 1, &list), D3DERR_INVALIDCALL);
    EXPECT_EQ(list, (std::vector<uint32_t>{42}));
    // The lock reported success, so an unlock is owed even though there was nothing to read.
    EXPECT_EQ(mesh->index_unlocks, 1);

    // None of these values matches an expected result, so the checks below prove that the outputs
    // were written.
    D3DXVECTOR3 low{1, 1, 1}, high{1, 1, 1}, centre{5, 5, 5};
    EXPECT_EQ(field::IndexedBoundingBox(c, {0, 1}, &low, &high), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->vertex_unlocks, 1);
    EXPECT_EQ(low.x, 3.4028235e38f);
    EXPECT_EQ(high.x, -3.4028235e38f);
    EXPECT_EQ(field::IndexedBoundingCenter(c, {0, 1}, &centre), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->vertex_unlocks, 2);
    // On failure the centre is set to zero rather than left at 5.
    ExpectVec(centre, 0, 0, 0);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Covers the call with and without a transform. The array type is spelled out because nullptr
    // and a matrix pointer share no deducible type.
    const D3DXMATRIX* const matrices[] = {nullptr, &identity};
    for (const D3DXMATRIX* m : matrices) {
        EXPECT_EQ(field::MeshBoundingBox(mesh, &low, &high, m), D3DERR_INVALIDCALL);
    }
    // The counter runs through the whole test: one box, one centre and two mesh boxes make four.
    EXPECT_EQ(mesh->vertex_unlocks, 4);
    // Comes last because the counters live in the mesh, which must outlive the checks that read
    // them.
    c->Release();
}

}  // namespace
