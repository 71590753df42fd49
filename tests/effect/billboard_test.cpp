// Billboards: the vertex writers of the seven classes, their tracks, sprite
// cells and after-image trails, and the managers that step and batch them
// (draw calls and states as the fake device records them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/billboard.h"
#include "effect/billboard_manager.h"
#include "effect/effect_view.h"
#include "tests/effect/effect_support.h"

namespace {

using platform::fake::D3D9;

// Fixes how billboards behave from a single quad up to a batched pass. Writer tests call
// WriteVertices on local billboards under the simple view of SetPlainView, so the expected corners
// can be worked out by hand. Manager tests register heap billboards, step them with UpdateEffects
// and read the calls DrawEffects leaves in the fake device's log. Registering hands a billboard to
// the manager of its kind, which deletes it at its end unless kBillboardUnregisterOnly is set.
// View and managers are shared state, so the fixture sets the view before a test and deletes the
// effects after it.
BillboardRecord Record(D3DXVECTOR3 position, D3DXVECTOR2 size, D3DCOLOR color = 0xFFFFFFFFu) {
    BillboardRecord r;
    const float whole[4] = {0, 0, 1, 1};
    MakeBillboardRecord(&r, position, size, 0, color, whole);
    return r;
}

// The view the writers read: identity projection, a 1024 x 576 viewport at
// (0, 0) and 2 pixels per unit at w = 1. A point (x, y, z) lands on
// (512 (x + 1), 288 (1 - y)) with rhw 1 / w.
void SetPlainView(float w_scale = 1) {
    // The shared view is changed in place, so a test may call this again with another w_scale. Fog
    // is switched off each time and must be turned on afterwards.
    CD3DXInfo& v = EffectView();
    D3DXMatrixIdentity(&v.view_projection);
    v.view_projection.m[3][3] = w_scale;  // w = w_scale for every point
    v.hw = 512;
    v.hh = 288;
    v.ox = 1;
    v.oy = 1;
    v.screen_scale = 2;
    v.fog_on = 0;
    v.fog_mode = 0;
}

// The scene is opened and the plain view set before each test body. On the way down the billboards
// go first, since they hold references to the textures, then the fixture drops its own references,
// and the base teardown comes last.
class BillboardTest : public effecttest::EffectDeviceTest {
protected:
    void SetUp() override {
        EffectDeviceTest::SetUp();
        device->BeginScene();
        SetPlainView();
    }
    void TearDown() override {
        DeleteAllEffects();
        for (D3DTexture* t : textures) t->Release();
        EffectDeviceTest::TearDown();
    }
    // The reference from creation stays with the fixture and is released in TearDown. A billboard
    // that is given the texture needs a reference of its own, as Plane adds.
    D3DTexture* Texture() {
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_CreateTexture(&t, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
        textures.push_back(t);
        return t;
    }
    // A screen-pixel quad of the kind with the texture (one reference added).
    C2DPlane* Plane(int32_t kind, D3DTexture* texture, float x = 10, float y = 10) {
        auto* p = new C2DPlane(Record({x, y, 0.5f}, {4, 4}), 10.0, kind);
        if (texture) {
            texture->AddRef();
            p->texture = texture;
        }
        // From here on the manager owns the plane; the returned pointer is good only until the
        // plane ends or the effects are deleted.
        return static_cast<C2DPlane*>(RegisterBillboard(p, false));
    }
    // Returns copies in the order the calls were made, so the result stays usable after the log is
    // cleared.
    std::vector<platform::fake::D3DCall> CallsNamed(const std::string& name) {
        std::vector<platform::fake::D3DCall> out;
        for (auto& c : D3D9().calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    // The log is cleared between the update and the draw, so a test sees only what drawing did.
    // The default step of 0 runs an update without moving time on.
    void Frame(int32_t pass, double dt = 0) {
        UpdateEffects(dt);
        D3D9().ClearCalls();
        DrawEffects(pass, 0xFFFFFFFFu, true);
    }
    std::vector<D3DTexture*> textures;
};

// For the classes that write 32-byte screen vertices; the world quads need a BillboardWorldVertex
// buffer instead. When a writer returns 0 the four vertices mean nothing, so tests of that case
// look at the count.
std::vector<BillboardScreenVertex> Screen(CBillboard& b, int32_t* count = nullptr) {
    std::vector<BillboardScreenVertex> v(4);
    int32_t n = b.WriteVertices(v.data());
    if (count) *count = n;
    return v;
}

// ---- vertex writers

TEST_F(BillboardTest, ScreenQuadCornersFollowPivotAndRotation) {
    struct Case {
        D3DXVECTOR2 pivot;
        float rotation;
        float x[4], y[4];
    } cases[] = {
        // size (10, 5) at 2 px per unit: 20 x 10 px half extents around (512, 288)
        {{0, 0}, 0, {492, 532, 492, 532}, {278, 278, 298, 298}},
        // pivot (1, 1): the point is the right and lower edge
        {{1, 1}, 0, {472, 512, 472, 512}, {268, 268, 288, 288}},
        {{-1, 0}, 0, {512, 552, 512, 552}, {278, 278, 298, 298}},
        // a quarter turn: (dx, dy) -> (-dy, dx)
        {{0, 0}, float(M_PI / 2), {522, 522, 502, 502}, {268, 308, 268, 308}},
    };
    // Corners run left top, right top, left bottom, right bottom. In the quarter turn, corner 0 at
    // (-20, -10) px becomes (10, -20), which lands on (522, 268).
    for (const Case& c : cases) {
        CBillboard b(Record({0, 0, 0.5f}, {10, 5}, 0xFF102030u), 1.0, 0);
        b.pivot = c.pivot;
        b.rotation = c.rotation;
        int32_t n = 0;
        auto v = Screen(b, &n);
        ASSERT_EQ(n, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, c.x[i], 1e-3) << i << " pivot " << c.pivot.x << " rot " << c.rotation;
            EXPECT_NEAR(v[i].y, c.y[i], 1e-3) << i;
            EXPECT_FLOAT_EQ(v[i].z, 0.5f);
            EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].diffuse, 0xFF102030u);
            EXPECT_EQ(v[i].specular, 0u);
        }
        // The texture follows the corner order: u grows from corner 0 to 1 and v from 0 to 2.
        EXPECT_FLOAT_EQ(v[0].u, 0);
        EXPECT_FLOAT_EQ(v[1].u, 1);
        EXPECT_FLOAT_EQ(v[2].v, 1);
    }
}

TEST_F(BillboardTest, ScreenQuadShrinksWithDistance) {
    SetPlainView(4);  // w = 4
    CBillboard b(Record({0, 0, 2}, {10, 5}), 1.0, 0);
    auto v = Screen(b);
    EXPECT_FLOAT_EQ(v[0].rhw, 0.25f);
    // Depth is z / w, here 2 / 4.
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_NEAR(v[1].x - v[0].x, 10, 1e-4);  // 2 x 10 x 2 px / 4
}

// Alpha 0x80 is 128 / 255, so kind 6 turns red 0xFF into 0x80, green 0x80 into 0x40 and blue 0x40
// into 0x20, and keeps alpha itself. Kind 5 leaves the colour alone. The world quad's writer has
// to apply the same rule, checked on its last corner.
TEST_F(BillboardTest, KindSixPremultipliesItsColours) {
    CBillboard six(Record({0, 0, 0.5f}, {1, 1}, 0x80FF8040u), 1.0, 6);
    CBillboard five(Record({0, 0, 0.5f}, {1, 1}, 0x80FF8040u), 1.0, 5);
    EXPECT_EQ(Screen(six)[0].diffuse, 0x80804020u);
    EXPECT_EQ(Screen(five)[0].diffuse, 0x80FF8040u);
    CPrimitive flat(Record({0, 0, 0}, {1, 1}, 0x80FF8040u), 1.0, 6, false, {0, 1, 0}, false);
    BillboardWorldVertex w[4];
    flat.WriteVertices(w);
    EXPECT_EQ(w[3].diffuse, 0x80804020u);
}

TEST_F(BillboardTest, PaddedTextureScalesTheRectangleToTheImage) {
    CBillboard b(Record({0, 0, 0.5f}, {1, 1}), 1.0, 0);
    b.rect[0] = 0.5f;
    b.rect[2] = 1.0f;
    b.texture = new D3DTexture;
    b.texture->texture_width = 64;
    b.texture->texture_height = 32;
    b.texture->image_width = 48;
    b.texture->image_height = 8;
    auto v = Screen(b);
    // The image fills 48 of 64 texels across and 8 of 32 down, so u is scaled by 0.75 (0.5 becomes
    // 0.375, 1 becomes 0.75) and v by 0.25.
    EXPECT_FLOAT_EQ(v[0].u, 0.375f);
    EXPECT_FLOAT_EQ(v[1].u, 0.75f);
    EXPECT_FLOAT_EQ(v[3].v, 0.25f);
    // A texture of unknown size leaves the rectangle as it is.
    b.texture->texture_width = 0;
    EXPECT_FLOAT_EQ(Screen(b)[1].u, 1.0f);
}

TEST_F(BillboardTest, BehindTheEyeNothingIsWrittenAndTheBillboardRunsOn) {
    // The plain view gives w = 1 for every point, so this one counts as behind the eye by its
    // projected depth of -1.
    auto* b = new CBillboard(Record({0, 0, -1}, {1, 1}), 1.0, 0);
    int32_t n = -1;
    Screen(*b, &n);
    EXPECT_EQ(n, 0);
    // With no vertices written there is nothing to draw, and DrawSingle reports that with false.
    EXPECT_FALSE(b->DrawSingle());
    RegisterBillboard(b, false);
    Frame(0, 0);
    EXPECT_TRUE(CallsNamed("DrawIndexedPrimitiveUP").empty());
    // Being invisible does not end a billboard or stop its clock: half of its 1 s has passed and
    // the manager still holds it.
    UpdateEffects(0.5);
    EXPECT_EQ(BillboardManager(0)->LiveCount(), 1);
    EXPECT_DOUBLE_EQ(b->time, 0.5);
}

TEST_F(BillboardTest, FogGoesIntoTheSpecularAlpha) {
    SetPlainView(2);
    CD3DXInfo& view = EffectView();
    view.fog_on = 1;
    view.fog_mode = D3DFOG_LINEAR;
    view.fog_density_or_start = 0;
    view.fog_end = 10;
    CBillboard b(Record({0, 0, 1}, {1, 1}, 0xFF00FF00u), 1.0, 0);
    auto v = Screen(b);
    // The fog distance is w, not z: (10 - 2) / 10 gives 0.8, which is 204 of 255 in the top byte.
    // Using z = 1 would give 0.9.
    EXPECT_EQ(v[0].specular, DWORD(0.8f * 255.0f) << 24);  // w = 2 of 10
    EXPECT_EQ(v[0].diffuse, 0xFF00FF00u);
    // Screen planes carry no fog.
    C2DPlane plane(Record({5, 5, 0.5f}, {1, 1}), 1.0, 0);
    EXPECT_EQ(Screen(plane)[0].specular, 0u);
}

TEST_F(BillboardTest, ScreenPlaneIsInPixelsOrAtAProjectedPoint) {
    // Without projection the position is already in pixels and the size is a half extent in
    // pixels: 100 - 8 = 92 and 50 - 4 = 46. The view's 2 pixels per unit play no part.
    C2DPlane plane(Record({100, 50, 0.25f}, {8, 4}), 1.0, 0);
    auto v = Screen(plane);
    EXPECT_FLOAT_EQ(v[0].x, 92);
    EXPECT_FLOAT_EQ(v[0].y, 46);
    EXPECT_FLOAT_EQ(v[3].x, 108);
    EXPECT_FLOAT_EQ(v[3].y, 54);
    EXPECT_FLOAT_EQ(v[0].z, 0.25f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);

    SetPlainView(2);
    // The last argument sends the position through the view. Its centre falls on x = 512, and the
    // 8 px half width gives 504 although w is 2. Only the depth is divided, 1 x 0.5.
    C2DPlane projected(Record({0, 0, 1}, {8, 4}), 1.0, 0, true);
    v = Screen(projected);
    EXPECT_FLOAT_EQ(v[0].x, 504);  // no scaling by distance
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);  // the position's own z x rhw
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    // A projected plane can be behind the eye like any screen quad, and then writes nothing.
    projected.position.z = -1;
    int32_t n = -1;
    Screen(projected, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(BillboardTest, WorldQuadLiesAroundItsPositionAndTurnsOntoTheAxis) {
    CPrimitive flat(Record({1, 2, 3}, {1, 2}), 1.0, 0, false, {0, 1, 0}, false);
    BillboardWorldVertex w[4];
    ASSERT_EQ(flat.WriteVertices(w), 4);
    // Unturned, the quad lies flat at y = 2: x is 1 - 1 or 1 + 1, and z is 3 + 2 for the first two
    // corners and 3 - 2 for the last two.
    const float expect[4][3] = {{0, 2, 5}, {2, 2, 5}, {0, 2, 1}, {2, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(w[i].x, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(w[i].y, expect[i][1]) << i;
        EXPECT_FLOAT_EQ(w[i].z, expect[i][2]) << i;
        EXPECT_EQ(w[i].specular, 0u);
    }
    // Oriented onto the z axis, with or without a spin: every corner stays in
    // the plane z = 3, at the same distance from the position.
    for (float spin : {0.0f, 0.7f}) {
        // The axis has length 5 on purpose: it gives only a direction and must not scale the quad.
        // Half extents 1 and 2 put each corner sqrt(1 + 4) from the position.
        CPrimitive facing(Record({1, 2, 3}, {1, 2}), 1.0, 0, true, {0, 0, 5}, false);
        facing.rotation = spin;
        facing.WriteVertices(w);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(w[i].z, 3, 1e-5) << i << " spin " << spin;
            EXPECT_NEAR(std::hypot(w[i].x - 1, w[i].y - 2), std::sqrt(5.0f), 1e-5);
        }
    }
    // Spun about the y axis without orient: a quarter turn takes x to -z.
    CPrimitive spun(Record({0, 0, 0}, {1, 1}), 1.0, 0, false, {0, 1, 0}, false);
    spun.rotation = float(M_PI / 2);
    spun.WriteVertices(w);
    EXPECT_NEAR(w[1].x, 1, 1e-5);   // corner (1, 0, 1) -> (1, 0, -1)
    EXPECT_NEAR(w[1].z, -1, 1e-5);
}

TEST_F(BillboardTest, FaceCameraQuadTurnsAboutItsAxisTowardsTheEye) {
    // The axis is y, so the eye's height of 5 must not tilt the quad; what remains of the
    // direction is (10, 0, 0), or (1, 0, 0) at unit length.
    D3DApplication::Get()->eye = D3DXVECTOR3{10, 5, 0};
    CPrimitive p(Record({0, 0, 0}, {1, 1}), 1.0, 0, false, {0, 1, 0}, true);
    BillboardWorldVertex w[4];
    p.WriteVertices(w);
    // The quad's plane holds the axis and faces (1, 0, 0): every x is 0.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i].x, 0, 1e-5) << i;
    // The quad stands upright at its full height, twice the half extent of 1.
    EXPECT_NEAR(std::fabs(w[0].y - w[2].y), 2, 1e-5);
}

TEST_F(BillboardTest, TriangleProjectsItsCornersAndRepeatsTheThird) {
    CTriangle t(Record({0, 0, 0.5f}, {1, 1}, 0x80FFFFFFu), 1.0, 6, false, {0, 1, 0});
    t.corners[0] = {0, 0, 0};
    t.corners[1] = {1, 0, 0};
    t.corners[2] = {0, -1, 0};
    t.corner_colors[0] = 0xFFFF0000u;
    t.corner_colors[1] = 0x8000FF00u;
    t.corner_colors[2] = 0x000000FFu;
    t.uv_offsets[1] = {0.5f, 0};
    t.rect[0] = 0.25f;
    int32_t n = 0;
    auto v = Screen(t, &n);
    ASSERT_EQ(n, 4);
    EXPECT_FLOAT_EQ(v[0].x, 512);
    EXPECT_FLOAT_EQ(v[1].x, 1024);
    EXPECT_FLOAT_EQ(v[2].y, 576);
    // The repeated third corner lets a triangle share the four-vertex quad batches: the quad's
    // second triangle then has two equal corners and covers no area.
    EXPECT_EQ(std::memcmp(&v[2], &v[3], sizeof v[2]), 0);
    // alpha x 128 / 255, then premultiplied (kind 6)
    EXPECT_EQ(v[0].diffuse, 0x80800000u);
    // Corner 1 has alpha 128, and times the billboard's 128 / 255 that is 64 (0x40); green 255 x
    // 64 / 255 is 0x40 too. Corner 2 has alpha 0, so premultiplying removes its blue as well.
    EXPECT_EQ(v[1].diffuse, 0x40004000u);
    EXPECT_EQ(v[2].diffuse, 0x00000000u);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    // The corner's own offset is added to the rectangle's left edge: 0.25 + 0.5.
    EXPECT_FLOAT_EQ(v[1].u, 0.75f);
    // One corner behind the eye: nothing.
    t.corners[2] = {0, 0, -5};
    Screen(t, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(BillboardTest, FamilyVertexFormatsAndStrides) {
    BillboardRecord r = Record({0, 0, 0.5f}, {1, 1});
    SpriteSheet sheet;
    CBillboard b(r, 1, 0);
    CPrimitive p(r, 1, 0, false, {0, 1, 0}, false);
    CTriangle t(r, 1, 0, false, {0, 1, 0});
    C2DPlane c(r, 1, 0);
    CBBAfter a(r, 1, 0);
    CBBSprite s(sheet, r, 1, 0);
    CPRSprite ps(sheet, r, 1, 0, false, {0, 1, 0});
    for (CBillboard* x : std::vector<CBillboard*>{&b, &t, &c, &a, &s}) {
        // 0x1C4 is a transformed position with diffuse, specular and one texture coordinate pair:
        // 16 + 4 + 4 + 8 = 32 bytes.
        EXPECT_EQ(x->GetFVF(), 0x1C4u);
        EXPECT_EQ(x->GetStride(), 32u);
    }
    for (CBillboard* x : std::vector<CBillboard*>{&p, &ps}) {
        // World vertices have a plain position without rhw, hence 0x1C2 and four bytes less.
        EXPECT_EQ(x->GetFVF(), 0x1C2u);
        EXPECT_EQ(x->GetStride(), 28u);
    }
}

TEST_F(BillboardTest, DrawSingleDrawsAStripOrOneTriangleWithItsFormat) {
    CBillboard b(Record({0, 0, 0.5f}, {1, 1}), 1.0, 0);
    CTriangle t(Record({0, 0, 0.5f}, {1, 1}), 1.0, 0, false, {0, 1, 0});
    t.corners[1] = {1, 0, 0};
    t.corners[2] = {0, 1, 0};
    // Drops the calls the fixture made, so that the first SetFVF found below is the one of b.
    D3D9().ClearCalls();
    EXPECT_TRUE(b.DrawSingle());
    EXPECT_TRUE(t.DrawSingle());
    auto draws = CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args, "5, 2, 32");  // triangle strip
    EXPECT_EQ(draws[1].args, "4, 1, 32");  // triangle list
    EXPECT_EQ(CallsNamed("SetFVF")[0].args, "0x1C4");
    // DrawSingle leaves the render states to its caller; only the vertex format is its own.
    EXPECT_TRUE(CallsNamed("SetRenderState").empty());
}

TEST_F(BillboardTest, ScreenRectAroundThePosition) {
    CBillboard b(Record({10, 20, 0}, {4, 2}), 1.0, 0);
    b.pivot = {1, -1};
    EffectRect r;
    // The rectangle is in the position's own units with y upwards, so bottom is smaller than top.
    // Pivot x = 1 makes 10 the right edge and 10 - 8 = 2 the left; pivot y = -1 makes 20 the top
    // and 20 - 4 = 16 the bottom.
    b.GetScreenRect(&r);
    EXPECT_FLOAT_EQ(r.left, 2);
    EXPECT_FLOAT_EQ(r.right, 10);
    EXPECT_FLOAT_EQ(r.top, 20);
    EXPECT_FLOAT_EQ(r.bottom, 16);
}

// ---- tracks

TEST_F(BillboardTest, TracksRunOverTheDurationAndAlphaWinsOverColour) {
    CBillboard b(Record({0, 0, 0}, {1, 1}, 0x80FF0000u), 2.0, 0);
    const float to[3] = {4, 0, 0}, blue[4] = {0, 0, 1, 1}, half = 0.5f;
    b.SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, to);
    b.SetTrack(kTrackColor, TrackBlendVec4, t_lerp, blue);
    // Time is set by hand and Update is given 0, so the tracks are read at exactly half of the 2
    // s.
    b.time = 1.0;
    EXPECT_TRUE(b.Update(0));
    EXPECT_FLOAT_EQ(b.position.x, 2);
    // red 1 -> 0 and blue 0 -> 1 half way, alpha 0.502 -> 1
    EXPECT_EQ(b.color, 0xBF7F007Fu);
    // The colour track is still set and also carries an alpha; the separate alpha track must
    // replace it, whatever the order of the slots.
    b.SetTrack(kTrackAlpha, TrackBlendFloat, t_lerp, &half);
    EXPECT_TRUE(b.Update(0));
    EXPECT_EQ(b.color >> 24, uint32_t((0.50196f + 0.5f * (0.5f - 0.50196f)) * 255.0f));
    // A time equal to the duration already counts as the end.
    b.time = 2.0;
    EXPECT_FALSE(b.Update(0));
}

TEST_F(BillboardTest, PersistentTrackKeepsTheBillboardUntilItEnds) {
    CBillboard b(Record({0, 0, 0}, {1, 1}), 1.0, 0);
    const float to[3] = {0, -1, 0}, apex[3] = {0, 1, 0};
    b.SetTrack(kTrackPosition, TrackArc, t_lerp, to, apex);  // ends once at or below the ground
    // The duration is 1 s, but the position track's bit keeps the billboard alive past it until
    // the arc itself reports its end.
    b.persistence = TrackBit(kTrackPosition);
    bool alive = true;
    double t = 0;
    // The limit of 10 s keeps the loop finite should the arc never end; alive would then still be
    // true and the check after the loop would fail.
    for (; alive && t < 10; t += 0.1) {
        b.time = t;
        alive = b.Update(0.1);
    }
    EXPECT_FALSE(alive);
    EXPECT_GT(t, 1.05);
    // A persistent constant track never ends.
    CBillboard forever(Record({0, 0, 0}, {1, 1}), 1.0, 0);
    forever.persistence = TrackBit(kTrackSize);
    forever.time = 50;
    EXPECT_TRUE(forever.Update(0));
}

TEST_F(BillboardTest, SetColorSetsInitialCurrentAndAlpha) {
    CBillboard b(Record({0, 0, 0}, {1, 1}, 0xFFFFFFFFu), 1.0, 0);
    b.SetColor(0x33445566u);
    EXPECT_EQ(b.color, 0x33445566u);
    EXPECT_EQ(b.initial.color, 0x33445566u);
    // The alpha is also kept as a fraction (0x33 is 51, so 0.2), and SetColor has to keep it in
    // step with the initial colour.
    EXPECT_FLOAT_EQ(b.initial_alpha, 0x33 / 255.0f);
}

TEST_F(BillboardTest, MadeWhileAGroupTwoEffectUpdatesJoinsGroupTwo) {
    effecttest::Journal journal;
    CBillboard* made = nullptr;
    auto* parent = new effecttest::ProbeEffect(&journal, "parent", 0, 0, kRegisterByKind, int32_t(kPauseGroupLinked));
    // The billboard is made inside the parent's update, since its constructor takes the pause
    // group from the effect being updated. The test on made limits this to one billboard even if
    // the update runs again.
    parent->on_update = [&] {
        if (!made) made = new CBillboard(Record({0, 0, 0}, {1, 1}), 1.0, 0);
    };
    UpdateEffects(0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->pause_group, kPauseGroupLinked);
    // It was never registered, so no manager will delete it.
    delete made;
    DeleteEffect(parent->handle());  // before the journal goes
    // Made outside any update, a billboard gets the plain defaults, group 1 among them.
    CBillboard outside(Record({0, 0, 0}, {1, 1}), 1.0, 0);
    EXPECT_EQ(outside.pause_group, 1u);
    EXPECT_EQ(outside.draw_mask, 1u);
    EXPECT_EQ(outside.depth_test, 1);
    EXPECT_EQ(outside.speed, 1.0);
}

// ---- sprite sheets

TEST(SpriteCells, PickedByTimeAndLoopMode) {
    SpriteSheet s;
    s.period = 1;
    s.cell_width = 0.25f;
    s.cell_height = 0.5f;
    s.columns = 4;
    s.rows = 2;
    s.cell_count = 4;
    // With four columns, cell 4 is the first of the second row, so a forgotten first_cell would
    // show in the v coordinate.
    s.first_cell = 4;
    struct Case {
        int32_t mode;
        double time;
        uint32_t cell;
    } cases[] = {
        {2, 0.0, 4}, {2, 0.25, 5}, {2, 0.5, 6}, {2, 0.7, 7}, {2, 1.0, 7}, {2, 1.5, 7}, {2, 9.0, 7},
        {1, 1.5, 5},  // fraction 0.5 of 3.5 cells
        {1, 1.99, 7}, {0, 1.5, 4}, {3, 1.2, 4},
    };
    // Mode 2 stays on the last cell from time 1.0 on, and mode 1 starts over with each period:
    // 1.99 s is 0.99 x 3.5 = 3.465, so the fourth cell. Modes 0 and 3 stay on the first cell at
    // the times tried.
    for (const Case& c : cases) {
        s.loop_mode = c.mode;
        float r[4];
        PickSpriteCell(s, c.time, r);
        EXPECT_FLOAT_EQ(r[0], float(c.cell % 4) * 0.25f) << c.mode << " t " << c.time;
        EXPECT_FLOAT_EQ(r[1], float(c.cell / 4) * 0.5f) << c.mode << " t " << c.time;
        EXPECT_FLOAT_EQ(r[2] - r[0], 0.25f);
        EXPECT_FLOAT_EQ(r[3] - r[1], 0.5f);
    }
    // No cells or no columns: the first cell, no division by zero.
    s.cell_count = 0;
    s.columns = 0;
    float r[4];
    PickSpriteCell(s, 0.5, r);
    // Zero columns are treated as one, which puts cell 4 in row 4: 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ(r[1], 2.0f);
}

TEST_F(BillboardTest, SpriteCellSitsInsideTheTrackedRectangle) {
    SpriteSheet s;
    s.period = 1;
    s.cell_width = 0.5f;
    s.cell_height = 1;
    s.columns = 2;
    s.cell_count = 2;
    s.loop_mode = kSpriteLoopHold;
    BillboardRecord r = Record({0, 0, 0.5f}, {1, 1});
    r.rect[0] = 0.5f;  // the sheet fills the right half of the image
    CBBSprite sprite(s, r, 5, 0);
    // 0.6 of the 1 s period picks the second of two cells. It covers 0.5 to 1 of the sheet, and
    // the sheet covers 0.5 to 1 of the image, so u runs from 0.5 + 0.5 x 0.5 = 0.75 to 1.
    sprite.time = 0.6;
    ASSERT_TRUE(sprite.Update(0));
    EXPECT_FLOAT_EQ(sprite.rect[0], 0.75f);
    EXPECT_FLOAT_EQ(sprite.rect[2], 1.0f);
    sprite.time = 0.1;  // reset to the initial rectangle before every pick
    // Without the reset the cell would be taken inside the previous cell, and the rectangle would
    // shrink with each update.
    sprite.Update(0);
    EXPECT_FLOAT_EQ(sprite.rect[0], 0.5f);
    EXPECT_FLOAT_EQ(sprite.rect[2], 0.75f);
    // The world sprite has to pick its cells in the same way as the screen sprite.
    CPRSprite flat(s, r, 5, 0, false, {0, 1, 0});
    flat.time = 0.6;
    flat.Update(0);
    EXPECT_FLOAT_EQ(flat.rect[0], 0.75f);
}

// ---- after-images

TEST_F(BillboardTest, AfterImageLeavesOneStillCopyPerFrame) {
    auto* trail = new CBBAfter(Record({0, 0, 0.5f}, {1, 1}), 2.0, 4);
    const float to[3] = {1, 0, 0.5f}, fade = 0;
    trail->SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, to);
    trail->SetTrack(kTrackAlpha, TrackBlendFloat, t_lerp, &fade);
    trail->interval = 0.033;
    trail->lifetime = 0.3;
    trail->flags |= kBillboardUnregisterOnly;  // kept by this test
    ASSERT_TRUE(RegisterBillboard(trail, false));
    // The first update starts the trail at time 0; no interval has passed, so no copy is made yet.
    UpdateEffects(0);
    CVertexMgr* m = BillboardManager(4);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->LiveCount(), 1);
    UpdateEffects(0.1);  // three intervals crossed, one copy
    ASSERT_EQ(m->LiveCount(), 2);
    CBillboard* copy = m->EntryAt(1);
    // A copy that took over this flag would not be deleted at its end, and nobody else owns it.
    EXPECT_FALSE(copy->flags & kBillboardUnregisterOnly);
    EXPECT_EQ(copy->duration, 0.3);
    EXPECT_EQ(copy->persistence, 0u);
    EXPECT_FLOAT_EQ(copy->position.x, trail->position.x);
    // After 0.1 of 2 s the trail is at x = 0.05. The trail moves on in the next update, and the
    // copy must not follow.
    const float stood = copy->position.x;
    UpdateEffects(0.1);
    EXPECT_EQ(m->LiveCount(), 3);
    EXPECT_FLOAT_EQ(copy->position.x, stood);  // stands still
    EXPECT_LT(copy->color >> 24, 255u);        // its other tracks replay
    UpdateEffects(0.25);  // a third copy at the end; then both older ones are over
    // Freed entries stay in the list as null: the trail, two empty places and the third copy make
    // 4.
    EXPECT_EQ(m->EntryCount(), 4);
    EXPECT_EQ(m->EntryAt(1), nullptr);
    EXPECT_EQ(m->EntryAt(2), nullptr);
    UpdateEffects(0.05);  // the next copy takes the most recently freed entry
    EXPECT_NE(m->EntryAt(2), nullptr);
    // Entry 1 was freed before entry 2, so it is the next to be filled and still empty here.
    EXPECT_EQ(m->EntryAt(1), nullptr);
    EXPECT_EQ(m->EntryCount(), 4);
    // Gives the trail back to the manager, so that DeleteAllEffects in TearDown deletes it.
    trail->flags &= ~kBillboardUnregisterOnly;
}

TEST_F(BillboardTest, FireBallPairReturnsTheBallAndHandsOverTheTrail) {
    CBillboard* ball = MakeFireBallPair(1.0, {0, 0, 0}, 2, 0xFFFF8000u, 0, 3, t_lerp);
    ASSERT_TRUE(ball);
    // The ball comes back unregistered and belongs to the caller, who can still change or register
    // it; the trail is already in the manager of the same kind.
    EXPECT_FALSE(ball->registered());
    EXPECT_EQ(ball->kind, 5);
    CVertexMgr* m = BillboardManager(5);
    ASSERT_TRUE(m);
    auto* trail = dynamic_cast<CBBAfter*>(m->EntryAt(0));
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->depth_test, 0);
    EXPECT_DOUBLE_EQ(trail->interval, 0.033);
    EXPECT_DOUBLE_EQ(trail->lifetime, 0.3);
    ball->time = 0.5;
    ball->Update(0);
    // Half of the 1 s flight covers half of the 3 units.
    EXPECT_FLOAT_EQ(ball->position.x, 1.5f);
    delete ball;
}

// ---- managers

TEST_F(BillboardTest, ThreeHundredQuadsDrawInTwoCalls) {
    D3DTexture* a = Texture();
    // The x position is the quad's number, which lets the check further down tell which quad opens
    // the second call.
    for (int i = 0; i < 300; ++i) Plane(2, a, float(i), 5);
    Frame(2);
    auto draws = CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    // One call holds at most 256 quads: 1024 vertices and 512 triangles. The other 44 make 176
    // vertices and 88 triangles. 101 stands for 16-bit indices and 32 is the vertex stride.
    EXPECT_EQ(draws[0].args, "4, 0, 1024, 512, 101, 32");
    EXPECT_EQ(draws[1].args, "4, 0, 176, 88, 101, 32");
    // The second call starts again at vertex 0 with the 257th quad, and the
    // shared index list makes quad i of (4i, 4i+1, 4i+2), (4i+2, 4i+1, 4i+3).
    const size_t index_bytes = 44 * 6 * 2;
    BillboardScreenVertex first;
    std::memcpy(&first, draws[1].data.data() + index_bytes, sizeof first);
    EXPECT_FLOAT_EQ(first.x, 256 - 4);
    const uint16_t* q = BillboardQuadIndices();
    EXPECT_EQ(std::vector<uint16_t>(q + 6, q + 12), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
    // The last index of the 256th quad is 4 x 255 + 3, the last vertex of a full batch.
    EXPECT_EQ(q[255 * 6 + 5], 1023);
    // Nothing may stay queued after the pass, or it would be drawn with the next one's states.
    EXPECT_EQ(BillboardPendingVertices(), 0);
}

TEST_F(BillboardTest, EveryKeyChangeCostsACall) {
    D3DTexture* a = Texture();
    D3DTexture* b = Texture();
    Plane(9, a);
    Plane(9, b);
    Plane(9, a);
    Plane(9, b)->draw_mask = 2;  // not of this draw mask: skipped
    Plane(9, b);
    // Frame draws with all mask bits set, so update and draw are done by hand here with draw mask
    // 1.
    UpdateEffects(0);
    D3D9().ClearCalls();
    DrawEffects(9, 1, true);
    // Billboards are drawn in the order they were registered and not sorted by texture: a, b, a, b
    // is four batches although there are only two textures.
    EXPECT_EQ(CallsNamed("DrawIndexedPrimitiveUP").size(), 4u);

    DeleteAllEffects();
    Plane(0, a);
    C2DPlane* flat = Plane(0, a);
    Plane(0, a);
    // The depth test is part of the batch key too, so this plane splits three that share one
    // texture into three calls. The world quad adds a fourth through its vertex format.
    flat->depth_test = 0;
    auto* world = new CPrimitive(Record({0, 0, 0}, {1, 1}), 10, 0, false, {0, 1, 0}, false);
    a->AddRef();
    world->texture = a;
    RegisterBillboard(world, false);
    Frame(0);
    auto draws = CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[3].args, "4, 0, 4, 2, 101, 28");
    auto z = CallsNamed("SetRenderState");
    std::vector<std::string> depth;
    // State 7 is D3DRS_ZENABLE; the other render states of the pass are left out.
    for (auto& c : z)
        if (c.args.rfind("7, ", 0) == 0) depth.push_back(c.args);
    // off by the guard, then per batch: on, off, on, on, then restored
    ASSERT_GE(depth.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(depth.begin(), depth.begin() + 5),
              (std::vector<std::string>{"7, 0", "7, 1", "7, 0", "7, 1", "7, 1"}));
    auto fvfs = CallsNamed("SetFVF");
    EXPECT_EQ(fvfs.back().args, "0x1C2");
}

TEST_F(BillboardTest, DrawSetsAndRestoresItsStates) {
    // These values differ from the ones the pass draws with, so a state that was not put back
    // would show.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 1, 2, 3);
    device->SetTransform(D3DTS_WORLD, &moved);
    Plane(3, nullptr);
    DWORD seen_u = 0, seen_light = 1;
    Frame(2);  // kind 3 draws in pass 2
    ASSERT_EQ(CallsNamed("DrawIndexedPrimitiveUP").size(), 1u);
    // Sampler 0, state 1 (ADDRESSU) set to 1 (wrap): seen exactly once, as the restore puts back
    // clamp.
    for (auto& c : CallsNamed("SetSamplerState")) seen_u += c.args == "0, 1, 1";
    // State 137 is D3DRS_LIGHTING. The flag starts at 1 and falls to 0 as soon as one call turns
    // lighting off.
    for (auto& c : CallsNamed("SetRenderState")) seen_light &= c.args != "137, 0";
    EXPECT_EQ(seen_u, 1u);
    EXPECT_EQ(seen_light, 0u);
    DWORD v = 0;
    device->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    device->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
    device->GetSamplerState(0, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, DWORD(D3DTADDRESS_MIRROR));
    D3DMATRIX now;
    device->GetTransform(D3DTS_WORLD, &now);
    EXPECT_EQ(std::memcmp(&now, &moved, sizeof now), 0);
    int identity_sets = 0;
    // 256 is D3DTS_WORLD, so this counts the changes of the world matrix.
    for (auto& c : CallsNamed("SetTransform")) identity_sets += c.args.rfind("256", 0) == 0;
    EXPECT_GE(identity_sets, 2);  // identity for the batch, then the old one back
}

TEST_F(BillboardTest, StartDelayCountsWhilePausedAndTracksWait) {
    auto* b = new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 0.5, 0);
    const float to[3] = {1, 0, 0.5f};
    b->SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, to);
    b->time = -0.2;
    RegisterBillboard(b, false);
    SetEffectPauseMask(0xFFFFFFFFu & ~1u);  // the billboard's group 1 paused, the manager's -1 not
    UpdateEffects(0);
    UpdateEffects(0.1);
    // The delay runs from -0.2 to -0.1 although the billboard's group is paused: a pause holds
    // only billboards that have started.
    EXPECT_DOUBLE_EQ(b->time, -0.1);
    UpdateEffects(0.15);
    EXPECT_NEAR(b->time, 0.05, 1e-12);  // the delay ran out: its first update
    UpdateEffects(0.1);
    EXPECT_NEAR(b->time, 0.05, 1e-12);  // started, but paused: stands still
    SetEffectPauseMask(0xFFFFFFFFu);
    UpdateEffects(0.2);
    // 0.05 + 0.2 is 0.25 of the 0.5 s, half of the way to x = 1.
    EXPECT_NEAR(b->position.x, 0.5f, 1e-6);
    UpdateEffects(0.25);  // 0.5 s after the delay: ended, and the manager with it
    EXPECT_EQ(BillboardManager(0), nullptr);
}

TEST_F(BillboardTest, LateBillboardIsUpdatedAtDrawTimeOrFreedUndrawn) {
    Plane(7, nullptr);
    UpdateEffects(0);
    // This one and the next are registered after the frame's update, so drawing has to give them
    // their first update, or they would be drawn with tracks never run.
    C2DPlane* late = Plane(7, nullptr, 40, 40);
    auto* dead = new C2DPlane(Record({60, 60, 0.5f}, {4, 4}), 0.0, 7);  // no duration: its first update ends it
    RegisterBillboard(dead, false);
    D3D9().ClearCalls();
    DrawEffects(7, 0xFFFFFFFFu, true);
    auto draws = CallsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    // Two quads make 8 vertices and 4 triangles: the late plane shares the call of the first, and
    // the dead one adds nothing.
    EXPECT_EQ(draws[0].args, "4, 0, 8, 4, 101, 32");
    EXPECT_FALSE(late->started());  // the draw-time update does not start it
    // The dead plane has left the manager during the draw.
    EXPECT_EQ(BillboardManager(7)->LiveCount(), 2);
}

TEST_F(BillboardTest, ManagerLivesAsLongAsItsBillboards) {
    auto* kept = new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 0.1, 9);
    kept->flags |= kBillboardUnregisterOnly;
    RegisterBillboard(kept, false);
    auto* gone = new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 0.1, 9);
    RegisterBillboard(gone, false);
    CVertexMgr* first = BillboardManager(9);
    ASSERT_TRUE(first);
    // Two billboards count as one live effect, because only their manager is in the effect table.
    EXPECT_EQ(EffectLiveCount(9), 1);
    UpdateEffects(0);
    UpdateEffects(0.2);  // both end: the manager is deleted on this update
    EXPECT_EQ(BillboardManager(9), nullptr);
    EXPECT_EQ(EffectLiveCount(9), 0);
    // At its end a billboard with kBillboardUnregisterOnly is taken off the list but not deleted,
    // so kept may still be read here.
    EXPECT_FALSE(kept->registered());  // survives its end, left to its owner
    EXPECT_TRUE(kept->started());
    // The first manager of kind 9 is gone, so registering has to make a new one.
    ASSERT_TRUE(RegisterBillboard(new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, 9), false));
    EXPECT_NE(BillboardManager(9), nullptr);
    // The manager's destruction also leaves the kept one alone.
    kept->flags &= ~kBillboardStarted;
    // The started mark was cleared first, so the ended billboard goes in like a new one.
    ASSERT_TRUE(RegisterBillboard(kept, false));
    DeleteAllEffects();
    EXPECT_EQ(BillboardManager(9), nullptr);
    EXPECT_FALSE(kept->registered());
    // Neither its end nor the manager's deletion freed it, so the test does.
    delete kept;
}

TEST_F(BillboardTest, FreedEntriesAreReusedMostRecentOrLowest) {
    std::vector<CBillboard*> b;
    for (int i = 0; i < 4; ++i) {
        b.push_back(new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, 8));
        RegisterBillboard(b.back(), false);
    }
    // The destructor takes a registered billboard off its manager's list; entries 1 and then 3
    // become free.
    delete b[1];  // an owner's delete leaves the list
    delete b[3];
    CVertexMgr* m = BillboardManager(8);
    EXPECT_EQ(m->LiveCount(), 2);
    auto* recent = RegisterBillboard(new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, 8), false);
    // With false the entry freed last is taken, which is 3.
    EXPECT_EQ(recent->manager_index, 3);
    delete recent;
    // True asks for the lowest free entry instead: 1, although 3 has just been freed again.
    auto* lowest = RegisterBillboard(new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, 8), true);
    EXPECT_EQ(lowest->manager_index, 1);
    EXPECT_EQ(RegisterBillboard(lowest, false), lowest);  // already registered: unchanged
    // Reuse keeps the list at the four entries of the start.
    EXPECT_EQ(m->EntryCount(), 4);
}

TEST_F(BillboardTest, KindWithoutASlotIsRefused) {
    // 16 and -1 lie on either side of the usable kinds and must not be used as an index into the
    // managers. Both ways of registering answer with null.
    EXPECT_EQ(RegisterBillboard(new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, 16), false), nullptr);
    EXPECT_EQ(AddBillboard("spark", new CBillboard(Record({0, 0, 0.5f}, {1, 1}), 1, -1), false), nullptr);
    // A refused billboard leaves no empty manager behind in the effect table.
    EXPECT_EQ(EffectTableSize(), 0);
}

}  // namespace
