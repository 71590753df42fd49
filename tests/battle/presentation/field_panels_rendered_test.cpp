// A grid drawer on the OpenGL device: its projected quad (a trapezoid, drawn
// as a fan of two triangles) is filled once with the normal blend and once
// more added on top, and the device's blend states are back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/presentation/field_panels.h"
#include "rlib/drawing_tree.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"

namespace {

using ronsel::battle::Interface::grid_drawer_t;

// A drawer whose projected corners the test sets itself.
class placed_grid_drawer_t : public grid_drawer_t {
public:
    placed_grid_drawer_t(const float p[3], const float q[3]) : grid_drawer_t(1000, p, q) {}
    void place_corners(const float (&c)[4][2]) {
        for (int i = 0; i < 4; ++i) {
            corners_[i][0] = c[i][0];
            corners_[i][1] = c[i][1];
        }
    }
};

class RenderedFieldPanels : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 32, kH = 16;
    RenderedFieldPanels() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        shell::shell_state().view_scale = 1.0;
    }
    void DrawOnce(grid_drawer_t& d) {
        ronsel::drawer::render_states_2d_t states;
        ronsel::drawer::blend_ex_scope_t blend(1);
        ronsel::drawer::draw_context_t c;
        c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        c.frame->own_copy.absolute = true;
        c.frame->effective = &c.frame->own_copy;
        DWORD before[3], after[3];
        const D3DRENDERSTATETYPE blend_states[3] = {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP};
        for (int i = 0; i < 3; ++i) dev_->GetRenderState(blend_states[i], &before[i]);
        d.draw(c);
        for (int i = 0; i < 3; ++i) {
            dev_->GetRenderState(blend_states[i], &after[i]);
            EXPECT_EQ(after[i], before[i]) << "blend state " << i << " put back";
        }
    }
};

// Background (0x20, 0x40, 0x60), the quad's colour (0x40, 0x80, 0x40) at
// alpha 0.5 (no picture: the colour alone). The normal pass gives
// s a + d (1 - a) = (0x30, 0x60, 0x50); the added pass adds s a = (0x20,
// 0x40, 0x20): (0x50, 0xA0, 0x70).
TEST_F(RenderedFieldPanels, QuadIsFilledThenAddedOnTop) {
    const float p[3] = {0, 0, 0}, q[3] = {1, 0, 1};
    placed_grid_drawer_t d(p, q);
    d.set_color(0.25f, 0.5f, 0.25f, 0.5f);
    // A trapezoid: narrow at the top (y 4.5), wide at the bottom (y 12.5).
    const float corners[4][2] = {{10.5f, 4.5f}, {20.5f, 4.5f}, {28.5f, 12.5f}, {2.5f, 12.5f}};
    d.place_corners(corners);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    DrawOnce(d);
    const std::vector<uint32_t> frame = Read();
    auto at = [&](UINT x, UINT y) { return frame[y * kW + x] & 0xFFFFFFu; };
    const uint32_t lit = 0x50A070u, background = 0x204060u;
    for (auto [x, y] : {std::pair<UINT, UINT>{15, 5}, {11, 5}, {19, 5}, {15, 11}, {4, 11}, {26, 11}, {8, 8}})
        EXPECT_TRUE(testsupport::Near(at(x, y), lit, 3)) << x << "," << y << std::hex << " " << at(x, y);
    // Outside the slanted sides and above and below the quad.
    for (auto [x, y] : {std::pair<UINT, UINT>{4, 5}, {26, 5}, {9, 5}, {15, 2}, {15, 14}, {1, 11}, {30, 11}})
        EXPECT_TRUE(testsupport::Near(at(x, y), background, 3)) << x << "," << y << std::hex << " " << at(x, y);
}

}  // namespace
