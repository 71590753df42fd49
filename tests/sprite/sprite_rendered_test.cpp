// Sprites rendered by the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa):
// the additive and darkening blend kinds, and point-filtered cells landing
// on whole pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3dx/d3dx9math.h"
#include "sprite/sprite_object.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace imagetest;
using testsupport::Near;

// Draws sprites into a 64 x 64 offscreen target and reads single pixels back. The tests share one
// route: raw texels become a texture, MakeSprite hangs textures and cells on a fresh sprite, the
// target is cleared, one drawing path runs, and pixels inside and just outside the expected shape
// are probed. Exact compares are used where the colour should arrive unchanged, and a near match
// where blending or lighting rounds. The base fixture owns the device, so it is set up first and
// torn down last.
class SpriteRendered : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;
    SpriteRendered() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        // The base SetUp can end without a device, and a skip or fatal failure there returns only
        // from that function, so this line may still run with dev_ null.
        if (dev_) dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
    void TearDown() override {
        sprite_.reset();  // its textures go before the device
        OffscreenApplicationTest::TearDown();
    }

    // Goes through a PNG in memory and the real loader; D3DX_FILTER_NONE keeps the texels from
    // being resampled. A failed load is a non-fatal failure, so the null pointer still reaches the
    // caller.
    D3DTexture* Picture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels) {
        Bytes png = Encode(win::dximage::kFilePng, w, h, pixels, true);
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &t, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              D3DX_FILTER_NONE, 0),
                  D3D_OK);
        return t;
    }
    // A sprite over hand-made data: one cell per texture, all on frame 0.
    void MakeSprite(const std::vector<std::pair<D3DTexture*, int>>& textures, const std::vector<SpriteCell>& cells) {
        auto* data = new SpriteData();
        for (size_t i = 0; i < textures.size(); ++i) {
            // The place in the list is the number that Cell's texture argument refers to, so the
            // order of the list matters.
            data->textures[i] = textures[i].first;
            data->blend_kinds[i] = textures[i].second;
        }
        data->texture_count = int(textures.size());
        data->cells = cells;
        sprite_ = std::make_unique<ISprite>();
        sprite_->data = data;
        sprite_->frame = 0;
        sprite_->flags = kSpriteVisible;
        sprite_->color = 0xFFFFFFFFu;
        sprite_->scale[0] = sprite_->scale[1] = sprite_->scale[2] = 1;
        sprite_->filter = 1;
    }
    // Only right and bottom are set; left and top keep the defaults of SpriteCell. Cell(1, 8, 8,
    // 24, 4) on an unmoved, unscaled sprite covers x 24 to 31 and y 4 to 11.
    static SpriteCell Cell(int texture, int w, int h, int x, int y) {
        SpriteCell c;
        c.texture = texture;
        c.right = w, c.bottom = h;
        c.offset_x = x, c.offset_y = y;
        return c;
    }
    std::unique_ptr<ISprite> sprite_;
};

TEST_F(SpriteRendered, AdditiveAndDarkeningKinds) {
    const uint32_t background = 0xFF804020u;
    const uint32_t grey = 0x80404040u;
    MakeSprite({{Picture(8, 8, Solid(8, 8, grey)), 2}, {Picture(8, 8, Solid(8, 8, grey)), 3},
                {Picture(8, 8, Solid(8, 8, grey)), 4}},
               {Cell(0, 8, 8, 4, 4), Cell(1, 8, 8, 24, 4), Cell(2, 8, 8, 44, 4)});
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    // The sprite is not passed in: this call has to find it by itself, unlike the direct draws in
    // the other tests.
    DrawSprites(0, 1);
    // 2: background + grey x alpha; 3: background x (1 - grey); 4: background x (1 - background).
    EXPECT_TRUE(Near(Pixel(8, 8), 0xA06040)) << std::hex << Pixel(8, 8);
    // Red is 128 x (1 - 64/255) = 96, which is 0x60; the alpha of the grey plays no part.
    EXPECT_TRUE(Near(Pixel(28, 8), 0x603018)) << std::hex << Pixel(28, 8);
    // The picture's own colour drops out: red is 128 x (1 - 128/255) = 64, green 64 x (1 - 64/255)
    // = 48.
    EXPECT_TRUE(Near(Pixel(48, 8), 0x40301C)) << std::hex << Pixel(48, 8);
    // Column 20 lies between the first cell (4 to 11) and the second (24 to 31), so the clear
    // colour must be untouched.
    EXPECT_EQ(Pixel(20, 8), 0x804020u);
}

TEST_F(SpriteRendered, PointFilteredCellsLandOnWholePixels) {
    const std::vector<uint32_t> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    MakeSprite({{Picture(2, 2, texels), 0}}, {Cell(0, 2, 2, 0, 0)});
    sprite_->position[0] = 40, sprite_->position[1] = 20;
    // Two texels times 4 give an 8 x 8 square over x 40 to 47 and y 20 to 27, each texel a 4 x 4
    // block.
    sprite_->scale[0] = sprite_->scale[1] = 4;
    struct Probe {
        UINT x, y;
        uint32_t rgb;
    };
    // The plain rectangle path, then the vertex path (a full turn).
    for (float angle : {0.0f, 2.0f * float(M_PI)}) {
        SCOPED_TRACE(angle);
        sprite_->angle = angle;
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        sprite_->Draw(true);
        // The first and last pixel of each block are probed, then one pixel beyond each side, so a
        // shift of one pixel in either path shows.
        for (const Probe& p : {Probe{40, 20, 0xFF0000}, Probe{43, 23, 0xFF0000}, Probe{44, 20, 0x00FF00},
                               Probe{47, 23, 0x00FF00}, Probe{40, 24, 0x0000FF}, Probe{43, 27, 0x0000FF},
                               Probe{44, 24, 0xFFFFFF}, Probe{47, 27, 0xFFFFFF}, Probe{39, 20, 0}, Probe{48, 27, 0},
                               Probe{40, 28, 0}, Probe{40, 19, 0}}) {
            EXPECT_EQ(Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
        }
    }
    win::RECT r;
    sprite_->GetRect(&r);
    EXPECT_EQ(r.left, 40);
    // Bottom is exclusive: 20 + 2 x 4 = 28, one past the last drawn row.
    EXPECT_EQ(r.bottom, 28);
}

TEST_F(SpriteRendered, ShadowsAndLitQuadsReachTheWorld) {
    MakeSprite({{Picture(32, 32, Solid(32, 32, 0xFFFFFFFFu)), 0}}, {Cell(0, 32, 32, -16, -32)});
    sprite_->unit_pixels = 8;  // the cell is 4 x 4 units
    const D3DVIEWPORT9 vp{0, 0, kW, kH, 0, 1};
    D3D_SetViewport(&vp);
    D3D_SetPerspective(float(M_PI) / 4, 1.0f, 1.0f, 100.0f);
    // Reads the view and projection when called, so it must be used after the camera of that step
    // has been set.
    auto screen = [&](float x, float y, float z) {
        D3DXVECTOR3 w(x, y, z), s;
        D3DApplication* app = D3DApplication::Get();
        D3DXVec3Project(&s, &w, &vp, &app->projection, &app->view, nullptr);
        return s;
    };

    // Looking straight down at the ground: the shadow lies from z -4 to 0.
    D3DXVECTOR3 eye(0, 10, 0), at(0, 0, 0), up(0, 0, 1);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_UpdateViewProjection();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    sprite_->DrawByBlend(5, 255, 0);
    // The two points mirror each other about the anchor, so a shadow thrown the wrong way fails
    // both checks.
    D3DXVECTOR3 inside = screen(0, 0, -2), outside = screen(0, 0, 2);
    EXPECT_EQ(Pixel(UINT(inside.x), UINT(inside.y)), 0x000000u);
    EXPECT_EQ(Pixel(UINT(outside.x), UINT(outside.y)), 0xFFFFFFu);

    // Facing the sprite with a light from behind the eye: the lit quad stands
    // on its anchor, four units tall.
    eye = D3DXVECTOR3(0, 0, -10), up = D3DXVECTOR3(0, 1, 0);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_UpdateViewProjection();
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    sprite_->flags |= kSpriteLit;
    sprite_->scale[2] = 0;
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    sprite_->Draw3D(0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // At distance 10 half the view height is 10 x tan(22.5 degrees) = 4.14 units, about 7.7 pixels
    // a unit, so the probes fall near rows 16 and 47, both inside the target.
    inside = screen(0, 2, 0), outside = screen(0, -2, 0);
    EXPECT_TRUE(Near(Pixel(UINT(inside.x), UINT(inside.y)), 0xFFFFFF)) << std::hex << Pixel(UINT(inside.x), UINT(inside.y));
    EXPECT_EQ(Pixel(UINT(outside.x), UINT(outside.y)), 0x000000u);
}

}  // namespace
