// An image drawer's quad on the OpenGL device: the corners snapped to whole
// pixels and moved half a pixel cover exactly the cell's pixels, sampled
// without bleeding from the neighbouring cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>

#include "media/d3d/graphic_objects.h"
#include "platform/win32/files.h"
#include "rlib/image_drawer.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

class RenderedImageQuad : public testsupport::OffscreenApplicationTest {
protected:
    // The target is larger than the 16 x 16 quad, which leaves cleared pixels on all four sides to
    // probe.
    static constexpr UINT kW = 48, kH = 32;
    RenderedImageQuad() : OffscreenApplicationTest(kW, kH) {}

    void SetUp() override {
        // The base class makes the scratch folder and device used below; if it fails, the macro
        // returns before they are touched.
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        game_ = scratch_->path() + "/game";
        // The drawer is given only the bare name "cells", so the program folder must lead to the
        // game directory that holds bmp/cells.png.
        win::backend::SetProgramFolderNative(game_);
        shell::shell_state().view_scale = 1.0;
        // 32 x 16: the left half red, the right half green.
        std::vector<uint32_t> px(32 * 16);
        // Rows run top to bottom and colours are ARGB. The hard edge between columns 15 and 16
        // makes bleeding show as red.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) px[size_t(y * 32 + x)] = x < 16 ? 0xFFFF0000u : 0xFF00FF00u;
        std::filesystem::create_directories(game_ + "/bmp");
        std::ofstream(game_ + "/bmp/cells.png", std::ios::binary)
            << imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 32, 16, px, true));
    }
    void TearDown() override {
        OffscreenApplicationTest::TearDown();
        // The program folder outlives the fixture, so it is moved off the scratch directory for
        // whatever test runs next.
        win::backend::SetProgramFolderNative(std::filesystem::current_path().string());
    }
    std::string game_;
};

TEST_F(RenderedImageQuad, SnappedCornersCoverTheCellsPixels) {
    ronsel::shape::image_cell_t cell;
    // NaN offsets centre the cell on the given point: 20.25 - 16 / 2 = 12.25 and 10.25 - 16 / 2 =
    // 2.25.
    cell.x_offset = cell.y_offset = NAN;
    cell.left = 16, cell.top = 0, cell.right = 32, cell.bottom = 16;
    std::strcpy(cell.file, "cells");
    // Centre off the grid: corners (12.25, 2.25)-(28.25, 18.25) snap to (12, 2)-(28, 18).
    ronsel::shape::image_drawer_t d(&cell, 20.25f, 10.25f);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ronsel::drawer::draw_context_t c;
    c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
    c.frame->effective = &c.frame->own_copy;
    d.draw(c);
    ASSERT_EQ(d.texture()->state(), 1);
    // The first five probes are the corners and middle, with last pixels 12 + 16 - 1 = 27 and 2 +
    // 16 - 1 = 17. The other four lie one pixel beyond each edge and must stay black.
    struct Probe { UINT x, y; uint32_t want; } probes[] = {
        {12, 2, 0x00FF00}, {27, 2, 0x00FF00}, {12, 17, 0x00FF00}, {27, 17, 0x00FF00}, {20, 10, 0x00FF00},
        {11, 10, 0x000000}, {28, 10, 0x000000}, {20, 1, 0x000000}, {20, 18, 0x000000},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(testsupport::Near(Pixel(p.x, p.y), p.want)) << p.x << "," << p.y << " " << std::hex << Pixel(p.x, p.y);
}

}  // namespace
