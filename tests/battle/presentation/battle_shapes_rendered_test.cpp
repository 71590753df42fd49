// Battle drawers on the OpenGL device: a row of panels under every blend
// preset compared with a small golden image worked out from the blend
// equations, and a text drawn under the alpha test it sets itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "media/d3d/raw_render_states.h"
#include "rlib/drawing_tree.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace ronsel::battle::shapes;

class RenderedBattleShapes : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 56, kH = 16;
    RenderedBattleShapes() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        shell::shell_state().view_scale = 1.0;
    }
    void Clear(uint32_t argb) { dev_->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0); }
    // Draws a node as the drawing container does: under the 2-D states and
    // the node's own blend preset, from the top-left corner of the target.
    void DrawNode(ronsel::drawer::node_t& node) {
        ronsel::drawer::render_states_2d_t states;
        ronsel::drawer::blend_ex_scope_t blend(1);
        ronsel::drawer::draw_context_t c;
        c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        c.frame->effective = &c.frame->own_copy;
        ronsel::drawer::container_t::draw_node(node, c);
    }
};

// Background (64, 96, 128); each panel (255, 128, 64) at alpha 128 (vertex
// colour 0x80FF8040), 8 x 8 pixels at x = 8 x preset + 1, rows 5..12.
// With a = 128 / 255, s the panel and d the background, per channel:
//   0, 1  s a + d (1 - a)     (160, 112, 96)
//   2     s a + d             (192, 160, 160)
//   3     d (1 - s)           (0, 48, 96)
//   4     d (1 - d)           (48, 60, 64)
//   5     d s                 (64, 48, 32)
//   6     d - s a             (0, 32, 96)
TEST_F(RenderedBattleShapes, BlendPresetsMatchTheGoldenImage) {
    const uint32_t background = 0x406080u;
    const uint32_t golden_panel[ronsel::graphic::kBlendPresetCount] = {
        0xA07060u, 0xA07060u, 0xC0A0A0u, 0x003060u, 0x303C40u, 0x403020u, 0x002060u,
    };
    std::vector<std::shared_ptr<panel_drawer_t>> panels;
    Clear(0xFF000000u | background);
    for (int preset = 0; preset < ronsel::graphic::kBlendPresetCount; ++preset) {
        // Edges between pixel centres, so that no fill rule decides.
        auto p = std::make_shared<panel_drawer_t>(float(8 * preset) + 4.5f, 8.5f, 8.0f, 8.0f);
        p->set_color(1.0f, 0.5f, 0.25f, 0.5f).set_round(0);
        p->attributes.blend_index = preset;
        DrawNode(*p);
        panels.push_back(p);
    }
    const std::vector<uint32_t> frame = Read();
    int wrong = 0;
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            const bool in_panel = y >= 5 && y <= 12 && x >= 1;
            const uint32_t want = in_panel ? golden_panel[(x - 1) / 8] : background;
            const uint32_t got = frame[y * kW + x] & 0xFFFFFFu;
            if (!testsupport::Near(got, want, 3)) {
                if (++wrong <= 8) ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        }
    EXPECT_EQ(wrong, 0);
    if (wrong)
        for (UINT y = 0; y < kH; ++y) {
            std::string row;
            for (UINT x = 0; x < kW; x += 4) {
                char b[12];
                std::snprintf(b, sizeof b, "%06x ", frame[y * kW + x] & 0xFFFFFFu);
                row += b;
            }
            ADD_FAILURE() << row;
        }
}

class RenderedBattleText : public RenderedBattleShapes {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RenderedBattleShapes::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
    }
    void TearDown() override {
        fonts_.Stop();
        RenderedBattleShapes::TearDown();
    }
    fonttest::DeviceFonts fonts_;
};

// The text sets the alpha test to pass every pixel whose alpha is above 0 and
// puts the reference back afterwards: under an enabled test whose reference
// would pass nothing, the text still shows and the panel drawn under the
// same states does not.
TEST_F(RenderedBattleText, TextPassesTheAlphaTestItSets) {
    auto font = std::make_shared<font_t>(14, 1);
    text_drawer_t text(font, 2, 2);
    text.set_fit(-2, -2);
    text.set_value(ronsel::basic_string_t<char>("HI"));
    panel_drawer_t panel(40, 8, 8, 8);  // white, right of the text

    Clear(0xFF000000u);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAREF, 0xFF);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    {
        ronsel::drawer::blend_ex_scope_t blend(1);
        ronsel::drawer::draw_context_t c;
        c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        c.frame->effective = &c.frame->own_copy;
        text.draw(c);
        DWORD ref = 0;
        dev_->GetRenderState(D3DRS_ALPHAREF, &ref);
        EXPECT_EQ(ref, 0xFFu);  // restored
        ronsel::drawer::draw_context_t c2;
        c2.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        c2.frame->effective = &c2.frame->own_copy;
        panel.draw(c2);
    }
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    const std::vector<uint32_t> frame = Read();
    int text_pixels = 0, panel_pixels = 0;
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            const uint32_t p = frame[y * kW + x] & 0xFFFFFFu;
            if (p == 0) continue;
            if (x < 32) ++text_pixels;
            if (x >= 36) ++panel_pixels;
        }
    EXPECT_GT(text_pixels, 10);
    EXPECT_EQ(panel_pixels, 0);
}

}  // namespace
