// 2-D puppets drawn by the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa):
// two overlapping puppets with and without the depth pass, and a puppet
// drawn grey through the grey-scale pixel shader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "media/d3d/d3d_application.h"
#include "platform/win32/files.h"
#include "rlib/puppet2d.h"
#include "rlib/puppet_timing.h"
#include "tools/common/sprite_file_writer.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace ronsel;
using namespace ronsel::puppet;
using testsupport::Near;

class PuppetRendered : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;
    PuppetRendered() : OffscreenApplicationTest(kW, kH) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        game_ = scratch_->path() + "/game";
        win::backend::SetProgramFolderNative(game_);
        reset_timing_table_for_tests();
        WriteSquare("RED", 0xFFFF0000u);
        WriteSquare("GREEN", 0xFF00FF00u);
    }
    void TearDown() override {
        red_.reset();
        green_.reset();
        reset_timing_table_for_tests();
        OffscreenApplicationTest::TearDown();
        win::backend::SetProgramFolderNative(std::filesystem::current_path().string());
    }

    void Write(const std::string& name, const std::string& bytes) {
        const std::string path = game_ + "/sprite/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A sprite of one opaque 16 x 16 square (its top left corner at the
    // sprite's position) and a one-frame "STAND".
    void WriteSquare(const std::string& name, uint32_t argb) {
        Write(name + ".png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 16,
                                                              imagetest::Solid(16, 16, argb), true)));
        spritefile::SpriteFileDesc d;
        d.textures = {{name + ".png", 0}};
        for (uint16_t f = 0; f < 2; ++f) d.cells.push_back({0, f, 0, 0, 16, 16, 0, 0});
        d.animations = {{"STAND", "p1"}};
        Write(name + ".spr", spritefile::WriteSpriteFile(d));
    }
    static std::shared_ptr<sprite_puppet2d_t> Make(const char* name, float x, float y, float depth) {
        auto p = std::make_shared<sprite_puppet2d_t>(string_t(name), string_t("STAND"), false, 1, 0, 1.0f);
        EXPECT_TRUE(p->is_loaded()) << name;
        p->x = x, p->y = y, p->depth = depth;
        inputter::state_t s;
        p->advance(s);  // the passive motion: its first frame shows
        return p;
    }
    void DrawBoth() {
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        drawer::draw_context_t context;
        red_->draw(context);
        green_->draw(context);
    }

    std::string game_;
    std::shared_ptr<sprite_puppet2d_t> red_, green_;
};

TEST_F(PuppetRendered, TheDepthPassHidesAFartherSinglePassPuppet) {
    red_ = Make("RED", 20, 20, 0.2f);
    green_ = Make("GREEN", 28, 28, 0.8f);
    // Both with the depth pass: the later colour pass lies on top.
    DrawBoth();
    EXPECT_EQ(Pixel(24, 24), 0xFF0000u);
    EXPECT_EQ(Pixel(32, 32), 0x00FF00u);
    EXPECT_EQ(Pixel(40, 40), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0x000000u);
    // The farther puppet drawn in one pass with the depth test: the nearer
    // one's silhouette hides it where they overlap.
    auto token = green_->suppress_depth_pass();
    DrawBoth();
    EXPECT_EQ(Pixel(24, 24), 0xFF0000u);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u);
    EXPECT_EQ(Pixel(40, 40), 0x00FF00u);
    // The token gone, two passes again.
    token.reset();
    DrawBoth();
    EXPECT_EQ(Pixel(32, 32), 0x00FF00u);
}

TEST_F(PuppetRendered, AGreyPuppetBesideAColouredOne) {
    red_ = Make("RED", 20, 20, 0.2f);
    green_ = Make("GREEN", 28, 28, 0.8f);
    auto grey = red_->add_saturation(0.0f);
    DrawBoth();
    const uint32_t g = Pixel(24, 24);
    const uint32_t r = (g >> 16) & 0xFF, gr = (g >> 8) & 0xFF, b = g & 0xFF;
    EXPECT_TRUE(r == gr && gr == b) << std::hex << g;  // grey
    EXPECT_GT(r, 0u);
    EXPECT_LT(r, 0xFFu);
    EXPECT_EQ(Pixel(40, 40), 0x00FF00u);  // the other puppet keeps its colour
    // Half grey lies between the colour and the grey.
    *grey = 0.5f;
    DrawBoth();
    const uint32_t h = Pixel(24, 24);
    EXPECT_GT((h >> 16) & 0xFF, r);
    EXPECT_LT((h >> 8) & 0xFF, gr);
    grey.reset();
    DrawBoth();
    EXPECT_EQ(Pixel(24, 24), 0xFF0000u);
}

}  // namespace
