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
    EXPECT_NEAR(t, 4.0f, 1e-6);
    EXPECT_NEAR(s, 0.0f, 1e-6);
}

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
    struct Case { D3DXVECTOR3 q; float segment_t, line_t; };
    for (const Case& c : {Case{{5, 1, 0}, 1.0f, 2.5f}, Case{{-3, 0, 0}, 0.0f, -1.5f}, Case{{1, 7, 0}, 0.5f, 0.5f}}) {
        EXPECT_NEAR(ClosestPointOnSegment(&p, c.q, {0, 0, 0}, {2, 0, 0}), c.segment_t, 1e-6);
        ExpectVec(p, 2 * c.segment_t, 0, 0);
        EXPECT_NEAR(ClosestPointOnLine(&p, c.q, {0, 0, 0}, {2, 0, 0}), c.line_t, 1e-6);
        ExpectVec(p, 2 * c.line_t, 0, 0);
    }
}

TEST(FieldGeometry, HeadingAngleTable) {
    const float pi = 3.14159265f;
    struct Case { D3DXVECTOR3 d; float angle; };
    for (const Case& c : {Case{{1, 0, 0}, 0}, Case{{0, 9, 1}, pi / 2}, Case{{-1, 0, 0}, pi}, Case{{0, 2, -1}, 1.5f * pi},
                          Case{{1, 0, -1}, 1.75f * pi}}) {
        float a = HeadingAngle(c.d);
        EXPECT_NEAR(a, c.angle, 1e-5) << c.d.x << "," << c.d.z;
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 2 * pi);
    }
}

class FieldMeshGeometry : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
    }
};

TEST_F(FieldMeshGeometry, MaterialVerticesAndBoxesWithEitherIndexWidth) {
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
        ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, fieldtest::TwoQuads(),
                                              fieldtest::TwoQuadIndices(), fieldtest::TwoQuadAttributes(), options);
        ASSERT_NE(mesh, nullptr);
        D3DMesh* c = fieldtest::MakeContainer(mesh, 3);
        std::vector<uint32_t> list{99};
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
        EXPECT_EQ(field::IndexedBoundingBox(c, {}, &low, &high), D3D_OK);  // empty: start values
        EXPECT_EQ(low.x, 3.4028235e38f);
        EXPECT_EQ(high.x, -3.4028235e38f);
        EXPECT_EQ(field::IndexedBoundingBox(c, {8}, &low, &high), D3DERR_INVALIDCALL);  // outside the buffer

        EXPECT_EQ(field::MeshBoundingBox(mesh, &low, &high, nullptr), D3D_OK);
        ExpectVec(low, 0, 0, 0);
        ExpectVec(high, 12, 5, 2);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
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
    c->attribute_table = {{1, 3, 5, 0, 0}};  // faces 3..7 of 4
    std::vector<uint32_t> list{42};
    EXPECT_EQ(field::MaterialVertexIndices(c, 1, &list), D3DERR_INVALIDCALL);
    EXPECT_EQ(list, (std::vector<uint32_t>{42}));
    c->Release();
}

}  // namespace
