// Part drawing on the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa): the
// blend kinds against a grey background, and the stencil-layered mode
// against a nearer wall.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "platform/win32/files.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/project_cache.h"
#include "sprite/articulated/render_preprocess.h"
#include "tests/sprite/articulated/articulated_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/rendered_frame.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace articulated;
using namespace articulatedtest;
using testsupport::Near;

// Draws small figures with a real device and reads the pixels back, to check how part colours mix
// with the target and how a layered figure is hidden by nearer geometry. Each test writes its own
// project under a scratch program folder, creates a player from it, places and updates it, draws
// it inside a render preprocess, and then reads the frame. The preprocess lives in its own block
// so that it has ended before pixels and device states are checked. Every test uses the same
// project name, so the cache has to be emptied between them.
class RenderedParts : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;

    RenderedParts() : OffscreenApplicationTest(kW, kH) {}

    void SetUp() override {
        // Stops here if the base set-up fails, since the lines below need the scratch folder it
        // makes.
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        game_ = scratch_->path() + "/game";
        win::backend::SetProgramFolderNative(game_);
        // The tests write different projects to the same path; a cached one would hide the new
        // files.
        foundation::reset_state("sprite.articulated_cache");
    }
    void TearDown() override {
        // Empties the cache before the base class tears its own set-up down, the reverse of the
        // order in SetUp.
        foundation::reset_state("sprite.articulated_cache");
        OffscreenApplicationTest::TearDown();
        win::backend::SetProgramFolderNative(std::filesystem::current_path().string());
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::string path = game_ + "/articulated/t/" + name;
        // Creates the folders first, because opening an output stream does not create missing
        // directories.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps the image bytes as they are, with no newline translation.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Cells of 16 x 16 over a 64 x 16 image: opaque red, green at half alpha,
    // black at half alpha, opaque (0x20, 0x40, 0x60).
    void WriteProject(const std::vector<PartDef>& parts, const std::vector<AnimDef>& anims) {
        std::vector<uint32_t> px(64 * 16);
        const uint32_t colours[4] = {0xFFFF0000u, 0x8000FF00u, 0x80000000u, 0xFF204060u};
        // Integer division picks the column's colour: x = 40 gives 40 / 16 = 2, the
        // half-transparent black.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = colours[x / 16];
        Write("cells.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 64, 16, px, true)));
        Write("t.sspj",
              "<SpriteStudioProject><cellmapNames><value>cells.ssce</value></cellmapNames><animepackNames>"
              "<value>t.ssae</value></animepackNames></SpriteStudioProject>");
        Write("t.ssae", PackXml("pack", parts, anims));
        Write("cells.ssce", CellMapXml({{"red", 0, 0, 16, 16}, {"green", 16, 0, 16, 16}, {"shade", 32, 0, 16, 16},
                                        {"dark", 48, 0, 16, 16}}));
    }

    // A part with `cell` centred at (x, y) of the screen (the player at the origin).
    static PartAnimeDef At(const std::string& part, const std::string& cell, int x, int y) {
        // Animation y points up and screen y down, so y is negated: screen y 16 is written as POSY
        // -16.
        return {part, Shown(cell, {At0("POSX", std::to_string(x)), At0("POSY", std::to_string(-y))})};
    }

    // Drops alpha so that colours compare as RGB. Nothing checks the range; x and y must be below
    // 64.
    uint32_t Pixel(const std::vector<uint32_t>& px, UINT x, UINT y) { return px[y * kW + x] & 0x00FFFFFF; }

    std::string game_;
};

TEST_F(RenderedParts, BlendKindsOverGrey) {
    // Each part covers 16 x 16 pixels in its own quadrant, 8 to 24 or 40 to 56 on each axis, so no
    // two blends overlap and the middle of the target stays bare.
    WriteProject({{"mul", -1, "normal", "mul"}, {"sub", -1, "normal", "sub"}, {"add", -1, "normal", "add"},
                  {"mix", -1, "normal", "mix"}},
                 {{"a", 30, 30, {At("mul", "shade", 16, 16), At("sub", "dark", 48, 16), At("add", "dark", 16, 48),
                                 At("mix", "green", 48, 48)}}});
    auto p = CArticulated::Create("t\\t", 1);
    ASSERT_NE(p, nullptr);
    p->SetPosition(0, 0, 0.5f);
    // The first update starts the animation; a step of 0 does so without advancing it.
    p->Update(0);
    // Only the colour target is cleared below, so depth testing is off to keep old depth values
    // from hiding parts. FALSE is also the value expected back after the draw.
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre);
    }
    auto px = Read();
    // Multiply: half-transparent black fades to grey 0.5 before it multiplies.
    EXPECT_TRUE(Near(Pixel(px, 16, 16), 0x404040)) << std::hex << Pixel(px, 16, 16);
    // Subtract: the destination less the source.
    EXPECT_TRUE(Near(Pixel(px, 48, 16), 0x604020)) << std::hex << Pixel(px, 48, 16);
    // The opaque source is added channel by channel: 0x80 + 0x20 = 0xA0, 0x80 + 0x40 = 0xC0, 0x80
    // + 0x60 = 0xE0.
    EXPECT_TRUE(Near(Pixel(px, 16, 48), 0xA0C0E0)) << std::hex << Pixel(px, 16, 48);
    // Half green over half grey: green is about 0x80 + 0x40 = 0xC0, and the other channels keep
    // 0x40.
    EXPECT_TRUE(Near(Pixel(px, 48, 48), 0x40C040)) << std::hex << Pixel(px, 48, 48);
    EXPECT_TRUE(Near(Pixel(px, 32, 32), 0x808080));  // between the parts
    // The preprocess put the device back.
    DWORD v = 0;
    dev_->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    // A second texture stage left on would alter the colours of whatever is drawn next.
    dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_DISABLE));
}

TEST_F(RenderedParts, LayeredFigureHidesAsOneBehindANearerWall) {
    // A red back part and a half-transparent green front part overlapping it.
    WriteProject({{"back"}, {"front"}}, {{"a", 30, 30, {At("back", "red", 32, 32), At("front", "green", 40, 32)}}});
    auto p = CArticulated::Create("t\\t", 1);
    ASSERT_NE(p, nullptr);
    p->SetPosition(0, 0, 0.5f);
    p->Update(0);

    // Depth starts at the far end, so the figure at 0.5 passes except where the wall has written
    // 0.3. The stencil starts at 0xFF, so the figure cannot lean on a zeroed one.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0xFF),
              D3D_OK);
    // The wall: blue over the left half, nearer than the figure.
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev_->SetFVF(kPartVertexFVF);
    // Direct3D 9 puts pixel centres on whole coordinates, so edges at -0.5 and 31.5 cover columns
    // 0 to 31 exactly.
    PartVertex wall[4] = {{-0.5f, -0.5f, 0.3f, 1, 0xFF0000FF, 0, 0},
                          {31.5f, -0.5f, 0.3f, 1, 0xFF0000FF, 0, 0},
                          {-0.5f, 63.5f, 0.3f, 1, 0xFF0000FF, 0, 0},
                          {31.5f, 63.5f, 0.3f, 1, 0xFF0000FF, 0, 0}};
    // Without a texture the wall shows its plain vertex colour.
    dev_->SetTexture(0, nullptr);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wall, sizeof(PartVertex)), D3D_OK);

    BoundsF bounds;
    // Taken before drawing, because the preprocess needs the figure's rectangle before Draw runs.
    p->GetBounds(bounds, nullptr);
    {
        CExternalTransformRenderPreprocess3D pre(nullptr, false, 0, true);
        BoundsRect r = BoundsToRect(bounds);
        pre.clearRect = r.rect;
        pre.rectValid = r.valid;
        p->Draw(pre);
        EXPECT_EQ(pre.stencilRef, 1);
    }
    auto px = Read();
    EXPECT_TRUE(Near(Pixel(px, 28, 32), 0x0000FF)) << std::hex << Pixel(px, 28, 32);  // behind the wall
    // Half green over opaque red leaves about half of each; on black, at x = 44, just the half
    // green remains.
    EXPECT_TRUE(Near(Pixel(px, 36, 32), 0x808000)) << std::hex << Pixel(px, 36, 32);  // green over red
    EXPECT_TRUE(Near(Pixel(px, 44, 32), 0x008000)) << std::hex << Pixel(px, 44, 32);  // green over black
    EXPECT_TRUE(Near(Pixel(px, 36, 20), 0x000000));                                  // outside the figure
    DWORD v = 0;
    dev_->GetRenderState(D3DRS_STENCILENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    dev_->GetRenderState(D3DRS_COLORWRITEENABLE, &v);
    // 15 is all four channel bits, 1 + 2 + 4 + 8; a smaller mask would make later draws lose
    // colour channels.
    EXPECT_EQ(v, 15u);
}

}  // namespace
