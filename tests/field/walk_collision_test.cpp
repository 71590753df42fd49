// The walk-collision mesh on small floors built from arrays: the outline and
// its corners, sliding along walls, stopping in concave corners, going round
// convex ones, ground following, placing, loading and broken mesh data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/walk_collision.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"

namespace walk_collision_tests {

using field::CollisionBody;
using field::CollisionMesh;
using fieldtest::ExpectVec;

struct Floor {
    std::vector<fieldtest::Vertex> vertices;
    std::vector<uint32_t> indices;
};

// A floor at height y from corner points (x, z) and triangles over them,
// each wound like the outline (clockwise seen from above), which makes the
// face normals point up.
Floor MakeFloor(const std::vector<std::pair<float, float>>& corners, const std::vector<uint32_t>& triangles,
                float y = 0) {
    Floor f;
    for (auto [x, z] : corners) f.vertices.push_back({x, y, z});
    f.indices = triangles;
    return f;
}

// The square room 0..10 x 0..10.
Floor Square() { return MakeFloor({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {0, 1, 2, 0, 2, 3}); }
// The same room with its corner at (10, 10) cut off: a 135 degree corner at (5, 10).
Floor CutSquare() {
    return MakeFloor({{0, 0}, {0, 10}, {5, 10}, {10, 5}, {10, 0}}, {0, 1, 2, 0, 2, 3, 0, 3, 4});
}
// An L: the square without its quarter 5..10 x 5..10; (5, 5) is a convex corner.
Floor LShape() {
    return MakeFloor({{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}}, {0, 1, 2, 0, 2, 3, 0, 3, 5, 3, 4, 5});
}

class WalkCollision : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        material_.MatD3D.Diffuse = {1, 1, 1, 1};
    }
    void TearDown() override {
        field::Collision_Release(nullptr);
        FakeApplicationTest::TearDown();
    }

    // Builds the collision data of the floor into mesh_; the build's result.
    HRESULT Build(const Floor& f, DWORD options = D3DXMESH_MANAGED, DWORD materials = 1) {
        std::vector<DWORD> attributes(f.indices.size() / 3, 0);
        ID3DXMesh* mesh = fieldtest::MakeMesh(D3DFVF_XYZ, f.vertices, f.indices, attributes, options);
        EXPECT_NE(mesh, nullptr);
        if (!mesh) return E_FAIL;
        HRESULT hr = field::SetCollisionFromMesh(&mesh_, mesh, nullptr, &material_, materials);
        mesh->Release();
        return hr;
    }
    CollisionBody Placed(float x, float z, float radius = 1) {
        CollisionBody b;
        field::Collision_InitBody(&b, {x, 0, z}, radius, 4);
        EXPECT_GE(field::Collision_Place(&mesh_, &b, {x, 0, z}), 0);
        return b;
    }

    CollisionMesh mesh_;
    D3DXMATERIAL material_;
};

TEST_F(WalkCollision, FaceFramesAndOutlineOfTheSquare) {
    ASSERT_EQ(Build(Square()), D3D_OK);
    ASSERT_EQ(mesh_.FaceCount(), 2u);
    ExpectVec(mesh_.Normal(0), 0, 1, 0);
    ExpectVec(mesh_.Normal(1), 0, 1, 0);
    // Face 0 is (0,0)-(0,10)-(10,10): the wall x = 0 has normal +x, the wall z = 10 normal -z.
    ExpectVec(mesh_.EdgeNormal(0, 0), 1, 0, 0);
    ExpectVec(mesh_.EdgeNormal(0, 1), 0, 0, -1);
    ExpectVec(mesh_.centroids[0], 10.0f / 3, 0, 20.0f / 3);
    ExpectVec(mesh_.boxCentres[0], 5, 0, 5);
    EXPECT_NEAR(mesh_.radii[0], 0.5f * std::sqrt(200.0f), 1e-5);
    EXPECT_FALSE(mesh_.IsOutline(0, 2));  // the diagonal is shared
    EXPECT_TRUE(mesh_.IsOutline(0, 0));

    // The ring 0 -> 1 -> 2 -> 3 -> 0, every corner concave (value 1 for right angles).
    const int next[4] = {1, 2, 3, 0}, previous[4] = {3, 0, 1, 2};
    for (int v = 0; v < 4; ++v) {
        const field::OutlinePoint& p = mesh_.points[size_t(v)];
        EXPECT_TRUE(p.onOutline) << v;
        EXPECT_EQ(p.next, next[v]) << v;
        EXPECT_EQ(p.previous, previous[v]) << v;
        EXPECT_EQ(p.hasPrevious, 1) << v;
        EXPECT_NEAR(p.corner, 1.0f, 1e-5) << v;
    }
    // At (10, 0) the wall comes down x = 10 (direction -z) and goes along z = 0 (direction -x).
    ExpectVec(mesh_.points[3].outgoing, -1, 0, 0);
    ExpectVec(mesh_.points[3].incomingReversed, 0, 0, 1);
    EXPECT_NEAR(mesh_.points[3].angle, 3.14159265f, 1e-5);
    EXPECT_NEAR(mesh_.points[3].previousAngle, 1.5f * 3.14159265f, 1e-5);
    EXPECT_FALSE(Logged("Collision: CreatePointInfo: : warning: The outline has run out."));
}

TEST_F(WalkCollision, ConvexCornerOfTheLIsNegative) {
    ASSERT_EQ(Build(LShape()), D3D_OK);
    EXPECT_NEAR(mesh_.points[3].corner, -1.0f, 1e-5);  // (5, 5)
    for (int v : {0, 1, 2, 4, 5}) EXPECT_NEAR(mesh_.points[size_t(v)].corner, 1.0f, 1e-5) << v;
    // The 135 degree corner of the cut square: cos 45 degrees.
    mesh_ = CollisionMesh();
    ASSERT_EQ(Build(CutSquare()), D3D_OK);
    EXPECT_NEAR(mesh_.points[2].corner, 0.70710678f, 1e-5);
}

// Moves from the middle of the square room (radius 1): the body follows the
// move until it is one radius from a wall, then slides along it.
TEST_F(WalkCollision, SlidesAlongWallsAndStopsInCorners) {
    ASSERT_EQ(Build(Square()), D3D_OK);
    struct Case {
        D3DXVECTOR3 move;
        float x, z;
    };
    for (const Case& c : {Case{{2, 0, 1}, 7, 6},       // nothing in the way
                          Case{{10, 0, 3}, 9, 8},      // slides up the wall x = 10
                          Case{{-3, 0, -10}, 2, 1},    // slides left along z = 0
                          Case{{10, 0, 10}, 9, 9},     // stops in the corner (10, 10)
                          Case{{-20, 0, 20}, 1, 9}}) { // and in (0, 10)
        CollisionBody b = Placed(5, 5);
        field::Collision_Move(&mesh_, &b, c.move);
        EXPECT_NEAR(b.position.x, c.x, 1e-4) << c.move.x << "," << c.move.z;
        EXPECT_NEAR(b.position.z, c.z, 1e-4) << c.move.x << "," << c.move.z;
        EXPECT_NEAR(b.position.y, 0, 1e-6);
        EXPECT_GE(b.face, 0);
        ExpectVec(b.resolved, b.position.x, b.position.y, b.position.z);
    }
}

// However a body is pushed about, it never comes closer than its radius to a wall.
TEST_F(WalkCollision, NeverCloserThanTheRadius) {
    ASSERT_EQ(Build(Square()), D3D_OK);
    CollisionBody b = Placed(5, 5, 0.5f);
    const D3DXVECTOR3 moves[] = {{7, 0, 0.5f},  {0.3f, 0, 6},   {-9, 0, -9}, {12, 0, -1},
                                 {-0.2f, 0, 8}, {-20, 0, 3},    {4, 0, -13}, {0.05f, 0, 0.05f},
                                 {3.3f, 0, 9.1f}, {-6, 0, -0.01f}};
    for (const D3DXVECTOR3& m : moves) {
        field::Collision_Move(&mesh_, &b, m);
        EXPECT_GE(b.position.x, 0.5f - 1e-4) << m.x << "," << m.z;
        EXPECT_LE(b.position.x, 9.5f + 1e-4) << m.x << "," << m.z;
        EXPECT_GE(b.position.z, 0.5f - 1e-4) << m.x << "," << m.z;
        EXPECT_LE(b.position.z, 9.5f + 1e-4) << m.x << "," << m.z;
    }
}

// Pressing along the top wall into the 135 degree corner at (5, 10): the
// body stops where the two walls' inner lines meet, (5 - (sqrt 2 - 1), 9),
// and is pushed 0.17 further down the second wall (direction (1, -1)/sqrt 2).
TEST_F(WalkCollision, ConcaveCornerStopWithPush) {
    ASSERT_EQ(Build(CutSquare()), D3D_OK);
    CollisionBody b = Placed(3, 9);
    ExpectVec(b.position, 3, 0, 9);
    field::Collision_Step(&mesh_, &b, {2, 0, 0.4f});
    const float meet = 15 - std::sqrt(2.0f) - 9, push = 0.17f / std::sqrt(2.0f);
    EXPECT_NEAR(b.position.x, meet + push, 1e-4);
    EXPECT_NEAR(b.position.z, 9 - push, 1e-4);
    EXPECT_EQ(b.outlineFace, 0);
    EXPECT_EQ(b.outlineEdge, 1);
    // Walking straight along the top wall only meets the second wall: the
    // target (5, 9) is projected onto that wall's inner line x + z = 15 - sqrt 2.
    b = Placed(3, 9);
    field::Collision_Step(&mesh_, &b, {2, 0, 0});
    const float back = (14 - (15 - std::sqrt(2.0f))) / 2;
    EXPECT_NEAR(b.position.x, 5 - back, 1e-4);
    EXPECT_NEAR(b.position.z, 9 - back, 1e-4);
    EXPECT_EQ(b.outlineFace, 1);
    EXPECT_EQ(b.outlineEdge, 1);
}

// Passing the convex corner (5, 5) of the L: the body is kept on the circle
// of its radius around it, and past the arc it goes on along the next wall.
TEST_F(WalkCollision, ConvexCornerKeepsTheRadius) {
    ASSERT_EQ(Build(LShape()), D3D_OK);
    CollisionBody b = Placed(3, 4.5f);
    ExpectVec(b.position, 3, 0, 4.5f);
    // Target (4.5, 4.5) lies at 225 degrees from the corner, inside its arc.
    field::Collision_Step(&mesh_, &b, {1.5f, 0, 0});
    const float h = std::sqrt(0.5f);
    ExpectVec(b.position, 5 - h, 0, 5 - h);
    // On to (5.09, 4.29): past the end of the arc (270 degrees) and along
    // the outgoing wall z = 5, whose inner line is z = 4.
    field::Collision_Step(&mesh_, &b, {0.8f, 0, 0});
    EXPECT_NEAR(b.position.z, 4, 1e-4);
    EXPECT_GT(b.position.x, 5);
    // A long walk round the corner never comes within the radius of it.
    b = Placed(3, 4.5f);
    for (int i = 0; i < 40; ++i) {
        field::Collision_Move(&mesh_, &b, {0.3f, 0, i < 20 ? 0.0f : -0.1f});
        const float dx = b.position.x - 5, dz = b.position.z - 5;
        EXPECT_GE(std::sqrt(dx * dx + dz * dz), 1 - 1e-4) << i;
        EXPECT_LE(b.position.z, 4 + 1e-4 + (b.position.x < 5 ? 10 : 0)) << i;
    }
}

// A ramp: the body's height follows the ground plane.
TEST_F(WalkCollision, FollowsTheGround) {
    Floor ramp = Square();
    ramp.vertices[2].y = 5;  // (10, 10)
    ramp.vertices[3].y = 5;  // (10, 0): the floor rises by 0.5 per unit of x
    ASSERT_EQ(Build(ramp), D3D_OK);
    CollisionBody b = Placed(3, 5);
    EXPECT_NEAR(b.position.y, 1.5f, 1e-4);
    field::Collision_Move(&mesh_, &b, {4, 0, 1});
    ExpectVec(b.position, 7, 3.5f, 6);
}

TEST_F(WalkCollision, PlacingPutsTheBodyInside) {
    ASSERT_EQ(Build(Square()), D3D_OK);
    CollisionBody b;
    field::Collision_InitBody(&b, {0, 0, 0}, 1, 4);
    EXPECT_EQ(b.face, -1);
    EXPECT_EQ(b.outlineFace, -1);
    // Outside the room: the nearest point of the inner outline.
    EXPECT_GE(field::Collision_Place(&mesh_, &b, {12, 0, 5}), 0);
    ExpectVec(b.position, 9, 0, 5);
    // Inside but nearer than the radius to the wall x = 0.
    EXPECT_GE(field::Collision_Place(&mesh_, &b, {0.25f, 0, 5}), 0);
    ExpectVec(b.position, 1, 0, 5);
    // Far below the floor band and off to the side: the nearest outline point still wins.
    EXPECT_GE(field::Collision_Place(&mesh_, &b, {5, -50, 5}), 0);
    EXPECT_NEAR(b.position.y, 0, 1e-5);
    // No mesh at all: nothing happens.
    CollisionBody untouched = b;
    EXPECT_EQ(field::Collision_Place(nullptr, &b, {1, 0, 1}), -1);
    ExpectVec(b.position, untouched.position.x, untouched.position.y, untouched.position.z);
}

// The outline walk links vertices above 32767 correctly (32-bit indices).
TEST_F(WalkCollision, LinksBeyondSixteenBitVertexNumbers) {
    Floor f = Square();
    std::vector<fieldtest::Vertex> many;
    for (int i = 0; i < 40000; ++i) many.push_back({float(i), -100, float(i % 7)});
    for (const auto& v : f.vertices) many.push_back(v);
    for (uint32_t& i : f.indices) i += 40000;
    f.vertices = many;
    ASSERT_EQ(Build(f, D3DXMESH_MANAGED | D3DXMESH_32BIT), D3D_OK);
    EXPECT_EQ(mesh_.points[40000].next, 40001);
    EXPECT_EQ(mesh_.points[40000].previous, 40003);
    CollisionBody b = Placed(5, 5);
    field::Collision_Move(&mesh_, &b, {10, 0, 3});
    EXPECT_NEAR(b.position.x, 9, 1e-4);
}

TEST_F(WalkCollision, BrokenMeshDataIsRefusedWithALogLine) {
    // A face naming a vertex that does not exist.
    Floor bad = Square();
    bad.indices[4] = 9;
    EXPECT_EQ(Build(bad), E_FAIL);
    EXPECT_TRUE(Logged("Collision: SetCollisionFromMesh: : invalid mesh-data.")) << Log();
    // No material.
    EXPECT_EQ(Build(Square(), D3DXMESH_MANAGED, 0), E_FAIL);
    EXPECT_TRUE(Logged("Collision: CreateFaceInfo: : error.")) << Log();
    // No mesh.
    EXPECT_EQ(field::SetCollisionFromMesh(&mesh_, nullptr, nullptr, &material_, 1), E_FAIL);
    // A body on a mesh that failed to build finds nothing.
    CollisionBody b;
    field::Collision_InitBody(&b, {5, 0, 5}, 1, 4);
    EXPECT_EQ(field::Collision_Place(&mesh_, &b, {5, 0, 5}), -1);
    EXPECT_EQ(field::Collision_Step(&mesh_, &b, {1, 0, 0}), -1);
}

TEST_F(WalkCollision, DegenerateAndOddFacesDoNotBreakTheWalk) {
    // The square plus a face whose three corners coincide, a vertical wall
    // face (normal y = 0, which counts as floor) and a downward face.
    Floor f = MakeFloor({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {20, 20}, {20, 20}, {20, 20}}, {0, 1, 2, 0, 2, 3, 4, 5, 6});
    f.vertices.push_back({30, 0, 0});
    f.vertices.push_back({30, 5, 0});
    f.vertices.push_back({30, 0, 5});
    f.indices.insert(f.indices.end(), {7, 8, 9});  // in the plane x = 30
    f.vertices.push_back({40, 1, 0});
    f.vertices.push_back({45, 1, 0});
    f.vertices.push_back({40, 1, 5});
    f.indices.insert(f.indices.end(), {10, 11, 12});  // wound the other way: faces down
    ASSERT_EQ(Build(f), D3D_OK);
    EXPECT_TRUE(mesh_.IsFloor(3));
    EXPECT_NEAR(mesh_.Normal(3).y, 0, 1e-6);
    EXPECT_FALSE(mesh_.IsFloor(4));
    CollisionBody b = Placed(5, 5);
    field::Collision_Move(&mesh_, &b, {30, 0, 7});
    EXPECT_NEAR(b.position.x, 9, 1e-4);
    EXPECT_NEAR(b.position.z, 9, 1e-4);
    // Faces wound against their neighbour: the outline walk cannot turn
    // there; it says so and the mesh still loads.
    Floor twisted = Square();
    twisted.indices = {0, 1, 2, 0, 3, 2};
    mesh_ = CollisionMesh();
    EXPECT_EQ(Build(twisted), D3D_OK);
    EXPECT_TRUE(Logged("Collision: CreatePointInfo: : warning: The outline has run out.")) << Log();
}

TEST_F(WalkCollision, LoadingReleasingAndTheCurrentMesh) {
    platform::fake::Files().WriteFile("\\game\\mesh\\roomwayB.x", fieldtest::kFlatSquareX);
    platform::fake::Files().WriteFile("\\game\\mesh\\hallwayB.x", fieldtest::kFlatSquareX);
    platform::fake::Files().WriteFile("\\game\\mesh\\brokenwayB.x", "xof 0303txt 0032\nMesh {\n 4;\n 0;0;");
    CollisionMesh* room = nullptr;
    CollisionMesh* hall = nullptr;
    ASSERT_EQ(field::Collision_Load(&room, resource_path_t::from_key(25, "roomwayB")), D3D_OK) << Log();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "\\game\\mesh\\roomwayB.x");
    EXPECT_EQ(field::Collision_Current(), room);
    EXPECT_EQ(room->FaceCount(), 2u);
    ASSERT_EQ(field::Collision_Load(&hall, resource_path_t::from_key(25, "hallwayB")), D3D_OK);
    EXPECT_EQ(field::Collision_Current(), hall);

    // A body walks on the current mesh when no mesh is passed. Placed on
    // the corner (0, 0) it is resolved on the first face, whose only wall
    // there is x = 0, and pushed to (0.1, 0, 0), which lies on the second
    // face; walking right it stops at the far wall's inner line x = 1.9.
    CollisionBody b;
    field::Collision_InitBody(&b, {0, 0, 0}, 0.1f, 4.0f);
    EXPECT_EQ(field::Collision_Place(nullptr, &b, {0, 0, 0}), 1);
    ExpectVec(b.position, 0.1f, 0, 0);
    field::Collision_Move(nullptr, &b, {5, 0, 0.5f});
    ExpectVec(b.position, 1.9f, 0, 0.5f);

    // A missing and a broken file: logged, nothing added, the current mesh kept.
    CollisionMesh* none = room;
    EXPECT_EQ(field::Collision_Load(&none, resource_path_t::from_key(25, "nowayB")), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Logged("Collision: Collision_Load: : loading error. \\game\\mesh\\nowayB.x")) << Log();
    EXPECT_TRUE(FAILED(field::Collision_Load(&none, resource_path_t::from_key(25, "brokenwayB"))));
    EXPECT_EQ(field::Collision_Current(), hall);

    // Releasing: a second reference only counts down; releasing the current
    // mesh makes the last loaded remaining one current.
    room->references = 2;
    EXPECT_EQ(field::Collision_Release(room), 1);
    EXPECT_EQ(field::Collision_Release(hall), 0);
    EXPECT_EQ(field::Collision_Current(), room);
    EXPECT_EQ(field::Collision_Release(nullptr), 0);
    EXPECT_EQ(field::Collision_Current(), nullptr);
}

// A vertical face standing on the wall x = 10 (its normal has y = 0) has no
// height band: its open edges never block, however high they are, so a
// body moving toward it stops nowhere short of the floor's end.
TEST_F(WalkCollision, VerticalFacesDoNotBlock) {
    Floor f = Square();
    f.vertices.push_back({10, 5, 5});
    f.indices.insert(f.indices.end(), {3, 2, 4});
    ASSERT_EQ(Build(f), D3D_OK);
    EXPECT_NEAR(mesh_.Normal(2).y, 0, 1e-7);
    EXPECT_FALSE(mesh_.IsOutline(1, 1));  // the floor's edge x = 10 is shared with it
    CollisionBody b = Placed(8.5f, 5);
    field::Collision_Step(&mesh_, &b, {0.8f, 0, 0});
    ExpectVec(b.position, 9.3f, 0, 5);
    EXPECT_EQ(b.outlineFace, -1);
}

// Meshes in frames are joined in file coordinates: a square moved 100 along
// x by its frame and a second square beside the origin make one mesh.
TEST_F(WalkCollision, FramesMoveAndJoinTheMeshesOfAFile) {
    platform::fake::Files().WriteFile(
        "\\game\\mesh\\twowayB.x",
        "xof 0303txt 0032\nFrame Moved {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 100,0,0,1;; }\n"
        " Mesh A {\n  4;\n  0;0;0;, 0;0;2;, 2;0;2;, 2;0;0;;\n  2;\n  3;0,1,2;, 3;0,2,3;;\n }\n}\n"
        "Frame Still {\n Mesh B {\n  4;\n  0;0;0;, 0;0;2;, 2;0;2;, 2;0;0;;\n  2;\n  3;0,1,2;, 3;0,2,3;;\n }\n}\n");
    CollisionMesh* two = nullptr;
    ASSERT_EQ(field::Collision_Load(&two, resource_path_t::from_key(25, "twowayB")), D3D_OK) << Log();
    EXPECT_EQ(two->FaceCount(), 4u);
    CollisionBody b;
    field::Collision_InitBody(&b, {0, 0, 0}, 0.1f, 4.0f);
    EXPECT_GE(field::Collision_Place(two, &b, {101, 0, 1}), 0);
    ExpectVec(b.position, 101, 0, 1);
    field::Collision_Move(two, &b, {-5, 0, 0});
    ExpectVec(b.position, 100.1f, 0, 1);
    EXPECT_GE(field::Collision_Place(two, &b, {1, 0, 1}), 0);
    ExpectVec(b.position, 1, 0, 1);
}

}  // namespace walk_collision_tests
