// Effect 3-D models on the fake device: the procedural shapes and their
// buffers, colour and alpha writes, the model effect's tracks, drawing,
// shatter and its end callbacks, the type colours, the mesh holder and its
// alpha visitor, and the effect resource list.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/billboard_manager.h"
#include "effect/effect_builders.h"
#include "effect/effect_mesh.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_resources.h"
#include "foundation/system/random.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/effect_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using platform::fake::D3D9;

// Copies the vertices out through a lock, so the shape must have been built and its buffers must
// exist. If the lock fails, the result still has the full size, with every vertex zero.
std::vector<EffectModelVertex> ReadVertices(C3DModel& m) {
    std::vector<EffectModelVertex> out(m.vertex_count());
    void* data = m.buffers->vertices.Lock();
    if (data) {
        std::memcpy(out.data(), data, out.size() * sizeof(EffectModelVertex));
        m.buffers->vertices.Unlock();
    }
    return out;
}

// Works like ReadVertices for the indices, which are 16 bits wide, hence the 2 bytes for each.
std::vector<uint16_t> ReadIndices(C3DModel& m) {
    std::vector<uint16_t> out(m.index_count());
    void* data = m.buffers->indices.Lock();
    if (data) {
        std::memcpy(out.data(), data, out.size() * 2);
        m.buffers->indices.Unlock();
    }
    return out;
}

using EffectModelTest = effecttest::EffectDeviceTest;

TEST_F(EffectModelTest, CylinderGridCountsPositionsAndTriangles) {
    C3DModel m;
    m.color = 0x80112233u;
    ASSERT_TRUE(m.BuildCylinder(32, 1, 0.5f, 1.0f));
    // Each row has 33 vertices for 32 slices, because the seam is stored twice to carry both u = 0
    // and u = 1. Two rows make 66, and 32 quads of two triangles make 192 indices.
    EXPECT_EQ(m.vertex_count(), 66u);
    EXPECT_EQ(m.index_count(), 192u);
    std::vector<EffectModelVertex> v = ReadVertices(m);
    ASSERT_EQ(v.size(), 66u);
    // Vertex 0: top row, radius 0.5, at the seam (angle -pi/2).
    EXPECT_NEAR(v[0].x, 0, 1e-6);
    EXPECT_FLOAT_EQ(v[0].y, 1);
    EXPECT_FLOAT_EQ(v[0].z, -0.5f);
    EXPECT_EQ(v[0].u, 0);
    EXPECT_EQ(v[0].v, 0);
    EXPECT_EQ(v[0].color, 0x80112233u);
    // Vertex 8: a quarter round, angle 0.
    EXPECT_FLOAT_EQ(v[8].x, 0.5f);
    EXPECT_NEAR(v[8].z, 0, 1e-6);
    EXPECT_FLOAT_EQ(v[8].u, 0.25f);
    // Vertex 65: bottom row, radius 1, back at the seam.
    EXPECT_NEAR(v[65].x, 0, 1e-6);
    EXPECT_FLOAT_EQ(v[65].y, 0);
    EXPECT_FLOAT_EQ(v[65].z, -1);
    EXPECT_EQ(v[65].u, 1);
    EXPECT_EQ(v[65].v, 1);
    std::vector<uint16_t> i = ReadIndices(m);
    // Vertex 33 lies directly below vertex 0. Each quad is split into (top, next top, bottom) and
    // (next top, next bottom, bottom), so both triangles wind the same way, which culling depends
    // on.
    EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 12),
              (std::vector<uint16_t>{0, 1, 33, 1, 34, 33, 1, 2, 34, 2, 35, 34}));
    // 66 vertices x 24 bytes = 1584. The format 0x142 is position, diffuse and one texture
    // coordinate pair, or 12 + 4 + 8 bytes, and must match EffectModelVertex. The last 1 is the
    // managed pool.
    EXPECT_EQ(Calls("CreateVertexBuffer", "1584, 0x0, 0x142, 1"), 1);
    // 192 indices x 2 bytes = 384; 101 is the 16-bit index format.
    EXPECT_EQ(Calls("CreateIndexBuffer", "384, 0x0, 101, 1"), 1);
}

TEST_F(EffectModelTest, SphereBandFromPoleToPole) {
    C3DModel m;
    ASSERT_TRUE(m.BuildSphere(4, 2, 0, 3.1415927f));
    std::vector<EffectModelVertex> v = ReadVertices(m);
    // Four slices need five columns and two bands need three rows, so 15 vertices. The rows start
    // at 0, 5 and 10, and the angle runs from 0 at the top pole to pi at the bottom.
    ASSERT_EQ(v.size(), 15u);
    EXPECT_FLOAT_EQ(v[0].y, 1);      // the top pole
    EXPECT_NEAR(v[5].y, 0, 1e-6);    // the equator: cos phi = -1 turns the circle round
    EXPECT_NEAR(v[5].z, 1, 1e-6);
    EXPECT_NEAR(v[6].x, -1, 1e-6);
    EXPECT_FLOAT_EQ(v[14].y, -1);    // the bottom pole
}

TEST_F(EffectModelTest, CreateAndLockFailuresLeaveNoShape) {
    // Each round fails one step of the build. Whatever was created before that step must be given
    // up as well, so that a null buffers pointer reliably means there is no shape.
    for (const char* call : {"CreateVertexBuffer", "CreateIndexBuffer", "Buffer::Lock"}) {
        C3DModel m;
        D3D9().FailNext(call, D3DERR_INVALIDCALL);
        EXPECT_FALSE(m.BuildCylinder(8, 2, 1, 1)) << call;
        EXPECT_EQ(m.buffers, nullptr) << call;
    }
    C3DModel m;
    // No slices are refused outright, and the model is left without buffers for the next check.
    EXPECT_FALSE(m.BuildCylinder(0, 1, 1, 1));
    EXPECT_FALSE(m.SetColor(0xFFFFFFFF));  // no shape: nothing to lock
    ASSERT_TRUE(m.BuildCylinder(4, 1, 1, 1));
    D3D9().FailNext("Buffer::Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(m.SetColor(0xFF00FF00u));
    // The failed write leaves the colour the cylinder was built with, which is 0 because the model
    // was given none.
    EXPECT_EQ(ReadVertices(m)[0].color, 0u);
}

TEST_F(EffectModelTest, ResizeKeepsWhatFits) {
    CBasicVertexBuffer b;
    // The second argument asks for the old contents to be carried over into the new buffer.
    ASSERT_TRUE(b.Resize(2, true));
    auto* v = static_cast<EffectModelVertex*>(b.Lock());
    ASSERT_NE(v, nullptr);
    v[0].color = 1;
    v[1].color = 2;
    b.Unlock();
    // Kept only for comparing addresses: an equal pointer after the next call shows that no new
    // buffer was made. It must not be used once the buffer has been resized.
    IDirect3DVertexBuffer9* first = b.buffer;
    EXPECT_TRUE(b.Resize(2, true));  // same count: nothing happens
    EXPECT_EQ(b.buffer, first);
    ASSERT_TRUE(b.Resize(3, true));
    // Only the two old vertices are checked; the third is new and nothing has been written to it.
    v = static_cast<EffectModelVertex*>(b.Lock());
    EXPECT_EQ(v[0].color, 1u);
    EXPECT_EQ(v[1].color, 2u);
    b.Unlock();
    D3D9().FailNext("Buffer::Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(b.Resize(5, true));  // the copy fails: the old buffer stays
    // The new buffer replaces the old one only after the copy succeeds, so the count of 3 still
    // matches the buffer that stays.
    EXPECT_EQ(b.count, 3u);
    // A size of zero is a success that lets the buffer go, not an error.
    EXPECT_TRUE(b.Resize(0, true));
    EXPECT_EQ(b.buffer, nullptr);
}

TEST_F(EffectModelTest, ColourAndAlphaRampsRowByRow) {
    C3DModel m;
    // Two slices and two rows give 3 x 3 vertices: 0 to 2 at the top, 3 to 5 in the middle and 6
    // to 8 at the bottom.
    ASSERT_TRUE(m.BuildCylinder(2, 2, 1, 1));
    ASSERT_TRUE(m.SetColorRamp(1, 0, 0, 1, 0, 0, 1, 0, nullptr));
    std::vector<EffectModelVertex> v = ReadVertices(m);
    EXPECT_EQ(v[0].color, 0xFFFF0000u);
    EXPECT_EQ(v[2].color, 0xFFFF0000u);
    EXPECT_EQ(v[3].color, 0x80800080u);  // 0.5 x 255 + 0.5 truncated
    EXPECT_EQ(v[8].color, 0x000000FFu);
    // The model remembers the top colour of a ramp as its own.
    EXPECT_EQ(m.color, 0xFFFF0000u);

    ASSERT_TRUE(m.SetAlphaRamp(255, -240, nullptr));  // 255, 255 + trunc(0.5 x -495), clamped -240
    v = ReadVertices(m);
    EXPECT_EQ(v[0].color >> 24, 255u);
    // Clamping comes after the blend. If -240 were raised to 0 first, the middle row would be near
    // 128 instead of 255 - 247 = 8.
    EXPECT_EQ(v[4].color >> 24, 8u);
    EXPECT_EQ(v[8].color >> 24, 0u);
    // An alpha ramp writes only the top byte; the red and blue of the colour ramp stay.
    EXPECT_EQ(v[4].color & 0xFFFFFF, 0x800080u);

    // 300 is held to 255. Only the alpha changes, so the bottom row becomes opaque blue while the
    // model's colour stays opaque red.
    ASSERT_TRUE(m.SetAlpha(300));
    v = ReadVertices(m);
    EXPECT_EQ(v[8].color, 0xFF0000FFu);
    EXPECT_EQ(m.color, 0xFFFF0000u);
    // SetColor replaces colour and alpha on every vertex, ending the ramp.
    ASSERT_TRUE(m.SetColor(0x12345678u));
    EXPECT_EQ(ReadVertices(m)[5].color, 0x12345678u);
}

// A model effect of kind 5 held outside the table for direct updates.
struct HeldModel {
    explicit HeldModel(EffectModelParams p = {}, double life = 1.0) : model(new CEffectModel(p, life, 5)) {
        // Once out of the table, the model belongs to this holder alone, and the destructor
        // deletes it.
        UnregisterEffect(model);
    }
    ~HeldModel() { delete model; }
    CEffectModel* model;
};

TEST_F(EffectModelTest, ModelEffectTracksAlphaAndColours) {
    EffectModelParams p;
    p.color0 = p.color1 = 0xC8102030u;  // alpha 200
    p.position = D3DXVECTOR3(1, 2, 3);
    HeldModel h(p);
    CEffectModel& e = *h.model;
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.pause_group, 1u);
    // The effect hands its first colour to the shape on construction, so a shape built later
    // starts with it.
    EXPECT_EQ(e.model.color, 0xC8102030u);
    ASSERT_TRUE(e.model.BuildCylinder(2, 1, 1, 1));
    e.model.SetColor(p.color0);
    const float zero = 0;
    // A track blends from the value the effect started with to the target given here, by the
    // easing function, over the effect's life.
    e.SetTrack(kModelAlpha, TrackBlendFloat, t_lerp, &zero);
    const float to[3] = {3, 2, 1};
    e.SetTrack(kModelPosition, TrackBlendVec3, t_lerp, to);
    // With a life of 1.0 the blend factor is 0.5: x goes from 1 towards 3 and is 2, and alpha goes
    // from 200 towards 0 and is 100, or 0x64.
    e.time = 0.5;
    EXPECT_TRUE(e.Update(0));
    EXPECT_FLOAT_EQ(e.position.x, 2);
    EXPECT_EQ(ReadVertices(e.model)[0].color, 0x64102030u);  // 200 x 0.5
    EXPECT_EQ(e.color0 >> 24, 100u);

    // Differing colour tracks give a ramp; equal ones one colour.
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The alpha track is made constant so that it does not go on fading what the two colour tracks
    // now write, whose own alpha is 1.
    e.SetTrack(kModelAlpha, TrackConstant, t_lerp);
    e.SetTrack(kModelColor0, TrackBlendVec4, t_lerp, red);
    e.SetTrack(kModelColor1, TrackBlendVec4, t_lerp, blue);
    // The time has to stay just below the life, because at 1.0 the effect ends before its tracks
    // run.
    e.time = 1.0 - 1e-9;  // the blend factor rounds to 1.0f: the track ends
    EXPECT_TRUE(e.Update(0));
    std::vector<EffectModelVertex> v = ReadVertices(e.model);
    EXPECT_EQ(v[0].color, 0xFFFF0000u);
    EXPECT_EQ(v[3].color, 0xFF0000FFu);
    // With both targets red the top and bottom rows agree, so the bottom vertex 3 turns from blue
    // to red.
    e.SetTrack(kModelColor1, TrackBlendVec4, t_lerp, red);
    EXPECT_TRUE(e.Update(0));
    v = ReadVertices(e.model);
    EXPECT_EQ(v[3].color, 0xFFFF0000u);
}

TEST_F(EffectModelTest, TheEndComesBeforeTheTracks) {
    HeldModel h;
    CEffectModel& e = *h.model;
    const float to[3] = {9, 9, 9};
    e.SetTrack(kModelPosition, TrackBlendVec3, t_lerp, to);
    int frames = 0;
    e.frame_callback = [&](CEffectModel&, double) { ++frames; };
    e.time = 0.5;
    EXPECT_TRUE(e.Update(0));
    EXPECT_EQ(frames, 1);
    // The time equal to the life already counts as the end. Update returns before the tracks and
    // the frame callback run, so the position cleared here stays 0 instead of jumping to 9 and the
    // frame count stays at 1.
    e.time = 1.0;
    e.position = D3DXVECTOR3(0, 0, 0);
    EXPECT_FALSE(e.Update(0));
    EXPECT_EQ(e.position.x, 0);
    EXPECT_EQ(frames, 1);
    // A callback that returns true keeps the effect alive past its end, so it decides whether
    // Update reports the end.
    e.end_callback = [](CEffectModel*) { return true; };
    EXPECT_TRUE(e.Update(0));
}

TEST_F(EffectModelTest, DrawSetsItsStatesAndPutsThemBack) {
    HeldModel h;
    CEffectModel& e = *h.model;
    ASSERT_TRUE(e.model.BuildCylinder(32, 1, 0.5f, 1.0f));
    e.cull_back = true;
    e.depth_test = false;
    e.clip = true;
    e.clip_plane[1] = 1;
    e.address_mode = D3DTADDRESS_CLAMP;
    // The cull mode is set to something other than the one Draw chooses, so that the restored
    // value can be told from one left behind.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    D3D9().ClearCalls();
    EXPECT_TRUE(e.Draw());
    EXPECT_EQ(Calls("SetRenderState", "22, 3"), 1);  // counter-clockwise culling
    // State 24 is the texture transform flag and 2 means two coordinates; without it the device
    // would ignore the texture matrix.
    EXPECT_EQ(Calls("SetTextureStageState", "0, 24, 2"), 1);  // two texture coordinates
    // The plane (0, 1, 0, 0) keeps what has y of at least 0. State 152 then enables plane 0
    // through its lowest bit.
    EXPECT_EQ(Calls("SetClipPlane", "0, 0 1 0 0"), 1);
    EXPECT_EQ(Calls("SetRenderState", "152, 1"), 1);
    // A triangle list over all 66 vertices, with 192 / 3 = 64 triangles.
    EXPECT_EQ(Calls("DrawIndexedPrimitive", "4, 0, 0, 66, 0, 64"), 1);
    // Draw works on the shared device, so every state it touched has to be back, or whatever is
    // drawn next would inherit the culling, the clip plane or the missing depth test.
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 0u);
    EXPECT_EQ(State(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(Stage0(D3DTSS_TEXTURETRANSFORMFLAGS), 0u);
}

TEST_F(EffectModelTest, WorldAndTextureMatrices) {
    EffectModelParams p;
    p.position = D3DXVECTOR3(1, 2, 3);
    p.scale = D3DXVECTOR3(2, 2, 2);
    p.rect[0] = 0.5f, p.rect[1] = 0.25f, p.rect[2] = 2.5f, p.rect[3] = 1.25f;
    HeldModel h(p);
    D3DXMATRIX w, t;
    // Scaling comes before moving: (0, 1, 0) x 2 = (0, 2, 0), and adding (1, 2, 3) gives y = 4. In
    // the other order the position would be scaled too.
    h.model->GetWorldMatrix(&w);
    const D3DXVECTOR3 top(0, 1, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &top, &w);
    EXPECT_NEAR(out.x, 1, 1e-6);
    EXPECT_NEAR(out.y, 4, 1e-6);
    h.model->aim = true;  // +y along the axis
    h.model->axis = D3DXVECTOR3(1, 0, 0);
    h.model->GetWorldMatrix(&w);
    // Aiming turns the scaled point (0, 2, 0) to (2, 0, 0) before the move, which gives (3, 2, 3).
    D3DXVec3TransformCoord(&out, &top, &w);
    EXPECT_NEAR(out.x, 3, 1e-5);
    EXPECT_NEAR(out.y, 2, 1e-5);
    h.model->GetTextureMatrix(&t);
    // The rectangle is left, top, right, bottom: the scale is 2.5 - 0.5 = 2 by 1.25 - 0.25 = 1.
    // The offset sits in the third row, because two-coordinate texture transforms take their
    // translation from there.
    EXPECT_FLOAT_EQ(t._11, 2);
    EXPECT_FLOAT_EQ(t._22, 1);
    EXPECT_FLOAT_EQ(t._31, 0.5f);
    EXPECT_FLOAT_EQ(t._32, 0.25f);
}

TEST_F(EffectModelTest, ShatterMakesOneTriangleForEachFaceFromTheLockedBuffers) {
    C3DModel m;
    m.color = 0xFF00FF00u;
    ASSERT_TRUE(m.BuildCylinder(2, 1, 1, 1));  // 6 vertices, 4 triangles
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10, 0, 0);
    ASSERT_TRUE(m.Shatter("", 1.0, 13.0f, 5, &world, nullptr));
    CVertexMgr* manager = BillboardManager(5);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->LiveCount(), 4);
    // Triangle 0 is (0, 1, 3): (0, 1, -1), (0, 1, 1), (0, 0, -1), moved by 10 on x.
    auto* t = dynamic_cast<CTriangle*>(manager->EntryAt(0));
    ASSERT_NE(t, nullptr);
    // The position is the centre of the face: y = (1 + 1 + 0) / 3 and z = (-1 + 1 - 1) / 3, with x
    // moved by the world matrix.
    EXPECT_NEAR(t->initial.position.x, 10, 1e-5);
    EXPECT_NEAR(t->initial.position.y, 2.0f / 3.0f, 1e-5);
    EXPECT_NEAR(t->initial.position.z, -1.0f / 3.0f, 1e-5);
    // Corners are kept relative to that centre, so the triangle can spin about it: -1 - (-1/3) =
    // -2/3.
    EXPECT_NEAR(t->corners[0].z, -2.0f / 3.0f, 1e-5);
    EXPECT_EQ(t->corner_colors[2], 0xFF00FF00u);
    EXPECT_FLOAT_EQ(t->uv_offsets[1].x, 0.5f);
    // Each triangle draws its own life within 30 percent of the 1.0 asked for, so only a range can
    // be checked.
    EXPECT_GE(t->duration, 0.7);
    EXPECT_LE(t->duration, 1.3);

    D3D9().FailNext("Buffer::Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(m.Shatter("", 1.0, 13.0f, 5, nullptr, nullptr));
    // The failed lock is noticed before any triangle is added, so the four from the first shatter
    // are all there is.
    EXPECT_EQ(manager->LiveCount(), 4);
}

TEST_F(EffectModelTest, ShatterEndsTheEffectWithSparksOnlyForARadius) {
    // A life of 0 ends the effect on its first update. It was made with new and stays in the
    // table, which deletes it, so the pointer must not be used after UpdateEffects.
    auto* e = new CEffectModel(EffectModelParams{}, 0.0, 5);
    ASSERT_TRUE(e->model.BuildCylinder(2, 1, 1, 1));
    e->end_callback = ShatterModelEnd;
    UpdateEffects(0.1);
    UpdateEffects(0.1);
    EXPECT_EQ(EffectLiveCount(5), 1);  // the effect has gone; the manager stays
    // The spark radius was left alone, so there are only the four triangles and no trails.
    EXPECT_EQ(BillboardManager(5)->LiveCount(), 4);

    CEffectModel sparks(EffectModelParams{}, 0.0, 5);
    UnregisterEffect(&sparks);
    ASSERT_TRUE(sparks.model.BuildCylinder(2, 1, 1, 1));
    sparks.spark_radius = 4;
    // The callback is called directly here. It returns false because the effect is to end, its
    // pieces living on in the manager.
    EXPECT_FALSE(ShatterModelEnd(&sparks));
    EXPECT_EQ(BillboardManager(5)->LiveCount(), 4 + 4 + 2);          // the triangles and two spark trails
    EXPECT_FALSE(ShatterModelEndIce(&sparks));
    EXPECT_EQ(BillboardManager(5)->LiveCount(), 4 + 4 + 2 + 4 + 2 + 4);  // triangles, trails and four shards

    // A model whose buffers cannot be locked makes no triangles, only its two spark trails.
    D3D9().FailAlways("Buffer::Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(ShatterModelEnd(&sparks));
    // Setting the result to S_OK lifts the lasting failure, so later locks work again.
    D3D9().FailAlways("Buffer::Lock", S_OK);
    EXPECT_EQ(BillboardManager(5)->LiveCount(), 20 + 2);
}

TEST(EffectTypeColours, TableByType) {
    struct Case {
        int type;
        // The particle colours carry an alpha of 0xC8 in the top byte, while the two flash colours
        // leave it at 0. Types outside 1 to 6, tried here with 0 and 7, share a default row that
        // differs from type 6 only in the second flash colour.
        D3DCOLOR particle, a, b;
    } cases[] = {{1, 0xC8C85032u, 0xC85032u, 0xC83232u}, {2, 0xC86464C8u, 0x6464C8u, 0x3232C8u},
                 {3, 0xC832C832u, 0x32C832u, 0x145014u}, {4, 0xC8969632u, 0x969632u, 0x969632u},
                 {5, 0xC8643296u, 0xC86496u, 0x28143Cu}, {6, 0xC8C86432u, 0xC86432u, 0xC86432u},
                 {0, 0xC8C86432u, 0xC86432u, 0xC85032u}, {7, 0xC8C86432u, 0xC86432u, 0xC85032u}};
    for (const Case& c : cases) {
        EXPECT_EQ(TypeParticleColor(c.type), c.particle) << c.type;
        EXPECT_EQ(TypeFlashColorA(c.type), c.a) << c.type;
        EXPECT_EQ(TypeFlashColorB(c.type), c.b) << c.type;
    }
}

// ---- the mesh holder

// A one-container field mesh that counts the walks.
class OneMeshModel final : public CModel {
public:
    void SetWorldMatrix(const D3DXMATRIX&) override {}
    void SetAnimation(int, double) override {}
    HRESULT GetBoundingBox(D3DXVECTOR3* low, D3DXVECTOR3* high) override {
        *low = D3DXVECTOR3(0, 0, 0);
        *high = D3DXVECTOR3(1, 2, 1);
        return S_OK;
    }
    int VisitMeshes(MeshVisitor visitor, void* user) override {
        // The walk is counted even when there is no container, so a test can tell that no walk was
        // started from a walk that found nothing.
        ++walks;
        return container ? visitor(this, nullptr, container, nullptr, user) : 1;
    }
    int walks = 0;
    D3DMesh* container = nullptr;
};

class OneMeshMap final : public CFieldMap {
public:
    // References are only counted. Release never deletes, because the map is a member of the
    // fixture; the count starts at 1 for the fixture itself.
    LONG AddRef() override { return ++refs; }
    LONG Release() override { return --refs; }
    CModel* model() override { return &model_; }
    LONG refs = 1;
    OneMeshModel model_;
};

OneMeshMap* g_map = nullptr;
std::string g_loaded, g_looked_up;
bool g_map_listed = false;
int g_creates = 0;

// The field's maps: the one map of the test, listed or not, made on request.
class OneMapField : public contracts::FieldStandIn {
public:
    // Hands out the listed map without adding a reference, so a caller that keeps it has to add
    // its own.
    CFieldMap* FindFieldMap(const char* path) override {
        g_looked_up = path;
        return g_map_listed ? g_map : nullptr;
    }
    bool CreateFieldMap(const char* path, CFieldMap** out) override {
        ++g_creates;
        g_loaded = path;
        // A created map comes with a reference that belongs to the caller, unlike one that was
        // found.
        g_map->AddRef();
        *out = g_map;
        return true;
    }
};

class EffectMeshTest : public EffectModelTest {
protected:
    OneMapField field_;

    void SetUp() override {
        EffectModelTest::SetUp();
        g_map = &map;
        g_map_listed = false;
        g_creates = 0;
        contracts::install_field(&field_);
    }
    void TearDown() override {
        // The field is taken out first, since it is a member that dies with the fixture. The
        // container is released while the base fixture has not yet torn down, as its mesh belongs
        // to the device.
        contracts::install_field(nullptr);
        if (container) container->Release();
        EffectModelTest::TearDown();
    }
    // A container of three coloured vertices at y = 0, 1, 2.
    void MakeContainer() {
        container = new D3DMesh;
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &mesh), D3D_OK);
        // The layout has to match the mesh format: 12 bytes of position followed by a 4-byte
        // colour.
        struct V {
            float x, y, z;
            D3DCOLOR c;
        } *v = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
        for (int i = 0; i < 3; ++i) v[i] = V{0, float(i), 0, 0xC8102030u};
        mesh->UnlockVertexBuffer();
        // The container takes over the one reference to the mesh, so there is no Release here.
        container->MeshData.pMesh = mesh;
        map.model_.container = container;
    }
    // Reads the colours back in vertex order, from y = 0 up to 2. If the lock fails the list is
    // empty and no comparison with expected colours can pass by chance.
    std::vector<D3DCOLOR> Colours() {
        std::vector<D3DCOLOR> out;
        struct V {
            float x, y, z;
            D3DCOLOR c;
        } *v = nullptr;
        ID3DXMesh* mesh = container->MeshData.pMesh;
        if (SUCCEEDED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)))) {
            for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) out.push_back(v[i].c);
            mesh->UnlockVertexBuffer();
        }
        return out;
    }
    OneMeshMap map;
    D3DMesh* container = nullptr;
};

TEST_F(EffectMeshTest, LoadMeasuresTheBoxAndReleaseDropsTheReference) {
    EffectMesh holder;
    ASSERT_TRUE(holder.Load("block", 31, false));
    EXPECT_NE(g_loaded.find("block"), std::string::npos);
    // One reference is the fixture's and one is the holder's.
    EXPECT_EQ(map.refs, 2);
    EXPECT_FLOAT_EQ(holder.box_max.y, 2);
    EXPECT_EQ(g_creates, 1);
    EXPECT_FALSE(holder.Load("..\\block", 31, false));  // a name that is no bare name never reaches the loader
    // Even a refused load first gives up the mesh held before, so the holder is empty afterwards
    // and the count is back to 1.
    EXPECT_EQ(holder.mesh, nullptr);
    EXPECT_EQ(map.refs, 1);

    g_map_listed = true;  // a loaded map of that path is shared...
    ASSERT_TRUE(holder.Load("block", 31, false));
    // The search and the creation use the same full path; otherwise a loaded map would never be
    // found again.
    EXPECT_EQ(g_looked_up, g_loaded);
    EXPECT_EQ(g_creates, 1);
    // The shared map gets a reference from the holder itself, so letting it go later stays
    // balanced.
    EXPECT_EQ(map.refs, 2);
    EffectMesh own;  // ...unless a map of its own is asked for
    ASSERT_TRUE(own.Load("block", 31, true));
    EXPECT_EQ(g_creates, 2);
    EXPECT_EQ(map.refs, 3);
}

TEST_F(EffectMeshTest, AlphaFadesAlongTheAxis) {
    MakeContainer();
    EffectMesh holder;
    ASSERT_TRUE(holder.Load("block", 31, false));
    holder.easing = t_lerp;
    holder.alpha_max = 1;
    holder.alpha_min = 0.5f;
    map.model_.VisitMeshes(EffectMeshAlphaVisitor, &holder);
    // The box runs from y = 0 to 2, so the factors are 0.5, 0.75 and 1. Times the alpha of 200
    // they give 100, 150 and 200, or 0x64, 0x96 and 0xC8; the colour bits stay.
    EXPECT_EQ(Colours(), (std::vector<D3DCOLOR>{0x64102030u, 0x96102030u, 0xC8102030u}));
}

TEST_F(EffectMeshTest, AFlatOrEmptyBoxGivesTheMinimumSidesAlpha) {
    MakeContainer();
    EffectMesh holder;
    holder.easing = t_lerp;
    holder.alpha_max = 1;
    holder.alpha_min = 0.5f;
    // This box has its minimum above its maximum, so its height is negative and no position along
    // it makes sense.
    holder.box_min = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);  // the empty box
    holder.box_max = -holder.box_min;
    EXPECT_EQ(EffectMeshAlphaVisitor(nullptr, nullptr, container, nullptr, &holder), 1);
    EXPECT_EQ(Colours(), (std::vector<D3DCOLOR>{0x64102030u, 0x64102030u, 0x64102030u}));
    // With both ends at y = 1 the height is 0, and dividing by it has to be avoided.
    holder.box_min = holder.box_max = D3DXVECTOR3(0, 1, 0);  // flat
    holder.alpha_min = 0.25f;
    EffectMeshAlphaVisitor(nullptr, nullptr, container, nullptr, &holder);
    // 200 x 0.25 = 50, or 0x32. The alpha is taken from the mesh's original 200 and not from the
    // 100 written by the call before, so repeated visits do not fade the mesh further each time.
    EXPECT_EQ(Colours()[2], 0x32102030u);
}

TEST_F(EffectMeshTest, SetAlphaWalksOnlyOnAChange) {
    MakeContainer();
    EffectMesh holder;
    ASSERT_TRUE(holder.Load("block", 31, false));
    holder.alpha_max = holder.alpha_min = 0.5f;
    // Both sides already have this alpha and there is no easing, so the vertices need no
    // rewriting.
    holder.SetAlpha(0.5f);
    EXPECT_EQ(map.model_.walks, 0);
    holder.easing = t_lerp;
    holder.alpha_min = 0;
    holder.SetAlpha(0.5f);  // the two sides differ: one alpha for the whole mesh
    EXPECT_EQ(map.model_.walks, 1);
    // One alpha for the whole mesh ends the fade along the axis, so the easing is dropped.
    EXPECT_EQ(holder.easing, nullptr);
    // The factor is cut to a whole byte before it is applied, which is why the result is 99 and
    // not the 100 that the fading visitor gives.
    EXPECT_EQ(Colours()[1] >> 24, 99u);  // trunc(0.5 x 255) = 127; 200 x 127 / 255
}

// ---- the resource list

TEST_F(EffectModelTest, ResourceListHoldsOneReferenceForEachPreload) {
    platform::fake::Files().WriteFile("\\game\\bmp\\effect\\spark.png",
                                      imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 8,
                                                                       imagetest::Pattern(16, 8))));
    shell::game_settings().FieldReduce = 1;
    D3DTexture* kept = nullptr;
    {
        SEffectResources first;
        {
            // The inner scope ends the second list before the first, which shows that each list
            // releases only its own reference.
            SEffectResources second;
            ASSERT_TRUE(first.PreloadTexture("spark"));
            // The divisor is back at 1 after the preload, so the reduction does not reach textures
            // loaded later by others.
            EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
            ASSERT_TRUE(second.PreloadTexture("spark"));
            EXPECT_FALSE(second.PreloadTexture("missing"));
            EXPECT_FALSE(second.PreloadTexture("..\\spark"));
            // The missing file and the name with a folder part add no entry, so every entry in the
            // list is a loaded texture.
            ASSERT_EQ(second.textures.size(), 1u);
            // A plain pointer without a reference of its own; it may be read only while one of the
            // lists still holds the texture.
            kept = first.textures[0];
            EXPECT_EQ(kept, second.textures[0]);
            EXPECT_EQ(kept->refs, 2);
            EXPECT_EQ(kept->image_width, 8u);  // "FieldReduce" 1: half size
        }
        EXPECT_EQ(kept->refs, 1);  // the texture outlives the first holder's end
        struct Preloading : CResourceEffect {
            // The preload belongs to the effect's own list, so the texture stays loaded for
            // exactly as long as the effect lives.
            Preloading() : CResourceEffect(5, 1, 1, 0, kRegisterByKind) { resources.PreloadTexture("spark"); }
            bool Update(double) override { return false; }
        };
        // The effect registers itself by its kind, and the table deletes it when Update returns
        // false.
        new Preloading;
        EXPECT_EQ(kept->refs, 2);
        UpdateEffects(0);  // it ends: its list goes with it
        EXPECT_EQ(kept->refs, 1);
        // This drops the last reference, so the kept pointer must not be read from here on.
        first.ReleaseAll();
        EXPECT_TRUE(first.textures.empty());
    }
}

}  // namespace
