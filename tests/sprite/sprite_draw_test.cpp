// Sprite drawing through the recording fake device: screen rectangles and
// mirrors, blend kinds, once-per-frame drawing, rotation centres, ground
// shadows and 3-D quads (plain and lit).
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_transforms.h"
#include "tests/sprite/sprite_fixture.h"

namespace spritefile {
namespace {

using platform::fake::D3D9;

// Checks sprite drawing by decoding the vertex data and render states that a fake device records.
// Tests make a sprite from a small generated file, clear the recorded calls, draw, and then read
// the quads back through structs that must match the drawn vertex layouts byte for byte. Since
// recorded calls pile up until they are cleared, each count covers everything drawn since the last
// clear. The 3-D tests add a camera, whose set-up has to come before any drawing.
struct Vertex28 {
    float x, y, z, w;
    uint32_t color;
    float u, v;
};
// A shadow corner in world space, matching vertex format 0x1C2. At 28 bytes it is as large as
// Vertex28, so size cannot tell the two apart and the format filter of Quads has to.
struct Ground {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};
// A world-space corner with a normal and no colour, 32 bytes, matching vertex format 0x112. The
// colour reaches the device as a material instead.
struct Lit {
    float x, y, z, nx, ny, nz, u, v;
};

class SpriteDraw : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        PutPicture("tex.png", 64, 64);
        PutPicture("add.png", 64, 64);
    }
    // One cell at (-16, -32) sized 32 x 32 from the source (0, 0) on frame 0,
    // a second frame with an additive texture's cell.
    ISprite* Make(int32_t texture_kind = 0, const std::string& magic = "SPA2") {
        SpriteFileDesc d;
        d.magic = magic;
        d.textures = {{"tex.png", texture_kind}, {"add.png", 2}};
        // Each row starts with the texture index and then the frame. Frame 0 has one cell; frame 1
        // has two, one from each texture, which lets the pass test tell the kinds apart.
        d.cells = {{0, 0, 0, 0, 32, 32, -16, -32}, {1, 1, 32, 0, 16, 16, 0, 0}, {0, 1, 0, 32, 16, 16, 0, 0}};
        d.animations = {{"still", "p0"}, {"two", "p1"}};
        PutSprite("draw", d);
        ISprite* s = ISprite::Create("draw", 1);
        EXPECT_NE(s, nullptr);
        // EXPECT does not leave the function, so a failed creation has to be skipped here before
        // the pointer is used.
        if (s) {
            EXPECT_TRUE(s->SetAnimation("still", kSpriteVisible | kSpritePlaying, 0));
        }
        return s;
    }
    template <class V>
    std::vector<std::vector<V>> Quads(const char* fvf = nullptr) {
        // Replays the recorded calls in order, remembering the latest vertex format, and returns
        // one vertex list per draw call.
        std::vector<std::vector<V>> out;
        std::string last_fvf;
        for (const auto& c : D3D9().calls()) {
            if (c.name == "SetFVF") last_fvf = c.args;
            if (c.name != "DrawPrimitiveUP") continue;
            // A draw with no SetFVF since the last clear has an empty format, so a filter leaves
            // it out. A null filter takes every draw.
            if (fvf && last_fvf != fvf) continue;
            // The vertex count comes from the byte count: 112 bytes of Vertex28 make 4 corners.
            // The wrong struct would give wrong values without an error.
            std::vector<V> q(c.data.size() / sizeof(V));
            std::memcpy(q.data(), c.data.data(), q.size() * sizeof(V));
            out.push_back(q);
        }
        return out;
    }
    // The values last set for a render state.
    std::vector<std::string> StateSets(unsigned state) {
        std::vector<std::string> v;
        // The comma and space end the number, so state 19 does not also match 190. From "19, 5"
        // the value "5" is kept.
        const std::string prefix = std::to_string(state) + ", ";
        for (const auto& c : D3D9().calls())
            if (c.name == "SetRenderState" && c.args.rfind(prefix, 0) == 0) v.push_back(c.args.substr(prefix.size()));
        return v;
    }
};

TEST_F(SpriteDraw, CellsCoverTheirRectangleAndMirrorTheSource) {
    ISprite* s = Make();
    s->position[0] = 100, s->position[1] = 200;
    struct Case {
        uint32_t mirror;
        float scale;
        win::RECT rect;
        float u_left, v_top;
    };
    // The cell spans -16 to 16 across and -32 to 0 down. Mirroring in x keeps that span and swaps
    // the source edges, so the left edge reads u = 32 / 64 = 0.5. Mirroring in y moves the cell
    // below the position, 200 to 232. Scale 2 doubles the offsets: 100 - 32 = 68 and 200 - 64 =
    // 136.
    for (const Case& c : {Case{0, 1, {84, 168, 116, 200}, 0.0f, 0.0f}, Case{kSpriteMirrorX, 1, {84, 168, 116, 200}, 0.5f, 0.0f},
                          Case{kSpriteMirrorY, 1, {84, 200, 116, 232}, 0.0f, 0.5f},
                          Case{0, 2, {68, 136, 132, 200}, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.mirror * 10 + int(c.scale));
        s->flags = kSpriteVisible | c.mirror;
        s->scale[0] = s->scale[1] = c.scale;
        D3D9().ClearCalls();
        s->Draw(true);
        win::RECT r;
        s->GetRect(&r);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        auto quads = Quads<Vertex28>();
        ASSERT_EQ(quads.size(), 1u);
        ASSERT_EQ(quads[0].size(), 4u);
        const Vertex28& tl = quads[0][0];
        EXPECT_FLOAT_EQ(tl.x, float(c.rect.left) - 0.5f);
        EXPECT_FLOAT_EQ(tl.y, float(c.rect.top) - 0.5f);
        EXPECT_FLOAT_EQ(tl.u, c.u_left);
        EXPECT_FLOAT_EQ(tl.v, c.v_top);
        EXPECT_EQ(tl.color, 0xFFFFFFFFu);
        // Still 1 after several draws of the same sprite, so this is a mark and not a count, and
        // it does not hold back a direct Draw.
        EXPECT_EQ(s->drawn, 1);
    }
    // A frame without cells draws nothing and leaves the empty extremes.
    s->frame = 7;
    D3D9().ClearCalls();
    s->Draw(true);
    win::RECT r;
    s->GetRect(&r);
    // The extremes start inside out, with left at the largest value and right at its negative, so
    // that the first cell would replace both. No cell has done so here.
    EXPECT_EQ(r.left, 0x7FFFFFFF);
    EXPECT_EQ(r.right, -0x7FFFFFFF);
    EXPECT_TRUE(Quads<Vertex28>().empty());
}

TEST_F(SpriteDraw, BlendKindsChooseTheFactors) {
    struct Case {
        int sprite_kind, texture_kind;
        const char* source;
        const char* destination;
    };
    // With sprite kind 5 the texture's kind chooses the factors. Kind 1 follows the texture for 2
    // and 3 but falls back to plain alpha blending for 4. In the rows for sprite kinds 2, 3 and 4,
    // the sprite's own kind decides.
    const Case cases[] = {
        {5, 0, "5", "6"}, {5, 2, "5", "2"},  {5, 3, "1", "4"}, {5, 4, "1", "10"}, {1, 2, "5", "2"},
        {1, 3, "1", "4"}, {1, 4, "5", "6"},  {4, 0, "1", "10"}, {3, 1, "1", "4"},  {2, 5, "5", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sprite_kind) + "/" + std::to_string(c.texture_kind));
        ISprite* s = Make(c.texture_kind);
        s->blend_kind = c.sprite_kind;
        D3D9().ClearCalls();
        s->Draw(true);
        // States 19 and 20 are the source and destination blend factors. Comparing whole lists
        // also checks that each is set exactly once.
        EXPECT_EQ(StateSets(19), std::vector<std::string>{c.source});
        EXPECT_EQ(StateSets(20), std::vector<std::string>{c.destination});
        D3D9().ClearCalls();
        // With false the factors are left as the caller set them.
        s->Draw(false);
        EXPECT_TRUE(StateSets(19).empty());
        // Released before the next Make writes the same sprite file with another texture kind.
        ISprite::Release(s);
    }
}

TEST_F(SpriteDraw, DrawSpritesDrawsEachVisibleSpriteOncePerFrame) {
    ISprite* a = Make();
    ISprite* hidden = a->Clone();
    ISprite* other = a->Clone();
    hidden->flags &= ~kSpriteVisible;
    other->layer = 2;
    D3D9().ClearCalls();
    DrawSprites(0, 1);
    // The second call finds the sprite already marked as drawn and adds no quad.
    DrawSprites(0, 1);
    EXPECT_EQ(Quads<Vertex28>().size(), 1u);
    // Neither the hidden clone nor the one on layer 2 is reached by a draw of layers 0 and 1.
    EXPECT_EQ(hidden->drawn + other->drawn, 0);
    // The update clears the drawn mark, even with no time passing. The calls are not cleared, so
    // the total below becomes 2.
    UpdateSprites(0, 0);
    DrawSprites(0, 1);
    EXPECT_EQ(Quads<Vertex28>().size(), 2u);
}

TEST_F(SpriteDraw, AnAngleTurnsAboutTheMiddleOfTheFirstCellOrThePivot) {
    ISprite* s = Make();
    s->position[0] = 100, s->position[1] = 200;
    s->angle = float(M_PI);
    struct Case {
        float pivot;
        float x, y;  // where the top-left corner goes
    };
    // Pivot NaN: the centre is (100, 184), the middle of the cell.
    for (const Case& c : {Case{NAN, 116, 200}, Case{0, 116, 232}, Case{16, 116, 200}}) {
        SCOPED_TRACE(c.pivot);
        s->pivot_y = c.pivot;
        D3D9().ClearCalls();
        s->Draw(true);
        auto quads = Quads<Vertex28>();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(quads[0][0].x, c.x - 0.5f, 1e-3);
        EXPECT_NEAR(quads[0][0].y, c.y - 0.5f, 1e-3);
        win::RECT r;
        s->GetRect(&r);
        EXPECT_EQ(r.left, 84);  // the rect stays the unrotated one
    }
}

TEST_F(SpriteDraw, GroundShadowsSlideAwayAsTheSpriteRises) {
    ISprite* s = Make();
    s->world[0] = 1, s->world[2] = 3;
    struct Case {
        float height;
        float z_shift;
    };
    // The shadow moves 0.2 towards negative z for each unit of height, so 10 gives -2. A sprite
    // below the ground gets no shift.
    for (const Case& c : {Case{0, 0}, Case{10, -2}, Case{-4, 0}}) {
        SCOPED_TRACE(c.height);
        s->world[1] = c.height;
        D3D9().ClearCalls();
        s->DrawByBlend(5, 128, 0);
        auto quads = Quads<Ground>("0x1C2");
        ASSERT_EQ(quads.size(), 1u);
        const Ground& tl = quads[0][0];
        const Ground& br = quads[0][3];
        // At 64 pixels a unit, the 32-pixel cell is half a unit wide, a quarter on each side of x
        // = 1.
        EXPECT_FLOAT_EQ(tl.x, 1 - 0.25f);
        EXPECT_FLOAT_EQ(br.x, 1 + 0.25f);
        // The quad lies flat at y = 0 whatever the sprite's height; the cell's height runs along z
        // instead.
        EXPECT_FLOAT_EQ(tl.y, 0);
        EXPECT_FLOAT_EQ(tl.z, 3 - 0.5f + c.z_shift);
        EXPECT_FLOAT_EQ(br.z, 3 + c.z_shift);
        // The shadow is black, with the second argument, 128 = 0x80, as its alpha.
        EXPECT_EQ(tl.diffuse, 0x80000000u);
        EXPECT_EQ(tl.specular, 0u);
    }
    // Pass 5 takes textures of kinds below 5; a transparent sprite casts nothing.
    D3D9().ClearCalls();
    s->DrawByBlend(2, 255, 0);
    EXPECT_TRUE(Quads<Ground>().empty());
    // Alpha 0 with the colour kept. The last height also cast a shadow above, so the alpha alone
    // explains the empty result.
    s->color = 0x00FFFFFF;
    s->DrawByBlend(5, 255, 0);
    EXPECT_TRUE(Quads<Ground>().empty());
}

class SpriteDraw3D : public SpriteDraw {
protected:
    void SetUp() override {
        SpriteDraw::SetUp();
        const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3D_SetViewLookAt(&eye, &at, &up);
        // The aspect ratio equals that of the viewport, so a world unit covers as many pixels
        // across as down.
        D3D_SetPerspective(float(M_PI) / 4, 1024.0f / 576.0f, 1.0f, 100.0f);
        const D3DVIEWPORT9 vp{0, 0, 1024, 576, 0, 1};
        D3D_SetViewport(&vp);
        // Comes last, once the view, the perspective and the viewport are all in place.
        D3D_UpdateViewProjection();
    }
};

TEST_F(SpriteDraw3D, QuadsFaceTheCameraAndLitOnesComeBackToTheWorld) {
    ISprite* s = Make(0, "SPX3");
    D3D9().ClearCalls();
    s->Draw3D(0);
    auto quads = Quads<Vertex28>("0x144");
    ASSERT_EQ(quads.size(), 1u);
    const auto& q = quads[0];
    EXPECT_NEAR((q[0].x + q[1].x) / 2, 512 - 0.5f, 1e-2);  // centred on the anchor
    EXPECT_NEAR(q[3].y, 288 - 0.5f, 1e-2);                   // feet on the anchor
    EXPECT_GT(q[0].w, 0);
    EXPECT_EQ(StateSets(22).size(), 2u);  // culling off, then back
    // State 22 is the cull mode and 1 turns culling off, so a mirrored quad is not dropped for its
    // winding.
    EXPECT_EQ(StateSets(22).front(), "1");
    EXPECT_EQ(s->drawn, 1);

    // Depth offsets off, so every corner lies at the anchor's distance.
    s->scale[2] = 0;
    s->depth_step = 0;
    s->flags |= kSpriteLit;
    // Without this the plain quad drawn above would still be among the recorded calls.
    D3D9().ClearCalls();
    s->Draw3D(0);
    auto lit = Quads<Lit>("0x112");
    ASSERT_EQ(lit.size(), 1u);
    // 32 pixels at 64 pixels a unit: half a unit wide, standing on the anchor.
    EXPECT_NEAR(lit[0][0].x, -0.25f, 1e-3);
    EXPECT_NEAR(lit[0][1].x, 0.25f, 1e-3);
    EXPECT_NEAR(lit[0][3].y, 0.0f, 1e-3);
    EXPECT_NEAR(lit[0][0].y, 0.5f, 1e-3);
    // No light: the normal points at the eye.
    EXPECT_NEAR(lit[0][0].nz, -1.0f, 1e-5);
    int materials = 0;
    for (const auto& c : D3D9().calls()) materials += c.name == "SetMaterial";
    EXPECT_EQ(materials, 2);  // the sprite's colour, then the saved one

    // A directional light from the right turns the normal between the eye and the light.
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {1, 0, 0};
    D3DApplication::Get()->device->SetLight(0, &light);
    D3DApplication::Get()->device->LightEnable(0, TRUE);
    D3D9().ClearCalls();
    s->Draw3D(0);
    lit = Quads<Lit>("0x112");
    ASSERT_EQ(lit.size(), 1u);
    // A light's direction is the way it travels, so (1, 0, 0) means the light lies towards (-1, 0,
    // 0). Added to the direction of the eye, (0, 0, -1), and normalised, this gives -sqrt(0.5) in
    // both x and z.
    EXPECT_NEAR(lit[0][0].nx, -std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(lit[0][0].nz, -std::sqrt(0.5f), 1e-5);

    s->color = 0x00FFFFFF;
    D3D9().ClearCalls();
    s->Draw3D(0);
    EXPECT_TRUE(Quads<Lit>().empty());
}

TEST_F(SpriteDraw3D, PassKindsFilterTheCells) {
    ISprite* s = Make(0, "SPX3");
    ASSERT_TRUE(s->SetAnimation("two", kSpriteVisible | kSpritePlaying, 0));
    struct Case {
        int pass;
        size_t quads;
    };
    // Frame 1 holds one cell of kind 2 and one of kind 0. Pass 5 takes both, passes 2 and 0 take
    // one each, and pass 3 finds none.
    for (const Case& c : {Case{5, 2}, Case{2, 1}, Case{0, 1}, Case{3, 0}}) {
        SCOPED_TRACE(c.pass);
        D3D9().ClearCalls();
        // Passes follow one another without an UpdateSprites between them, and each still yields
        // its quads, unlike repeated DrawSprites calls.
        DrawSprites3D(c.pass, 0);
        EXPECT_EQ(Quads<Vertex28>().size(), c.quads);
    }
}

}  // namespace
}  // namespace spritefile
