// The scenario's message text composited by the OpenGL device with the installed
// Japanese faces (FreeType): the text goes into the 16-bit render target as
// light-grey coverage (upper half) and coloured glyphs (lower half), and the
// shadow, mask and word planes put it over the scene. It lives with the
// other FreeType frames: the real glyph rasteriser reads the real clock, which
// the scenario tests' virtual clock must not follow.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "scenario/later_hooks.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace scenario;
using testsupport::Near;

class MessageRendered : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 256, kH = 64;
    MessageRendered() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
        shell::ShellState& s = shell::shell_state();
        s.view_rect = win::RECT{0, 0, LONG(kW), LONG(kH)};
        s.view_scale = 1.0;
        s.base_font_size = 20;
        scenario_state() = ScenarioState{};
        ResetMessageWindows(false);
        ResetTextQueue();
    }
    void TearDown() override {
        ResetMessageWindows(false);
        ResetTextQueue();
        scenario_state() = ScenarioState{};
        fonts_.Stop();
        foundation::reset_state("shell.shell_state");
        OffscreenApplicationTest::TearDown();
    }
    fonttest::DeviceFonts fonts_;
};

TEST_F(MessageRendered, TheThreePlanesGiveColouredTextWithADarkOutlineAndShadow) {
    // The text area: the lower 32 rows of the screen; the texture is 256 x 64.
    MessageWindow& w = message_window(0);
    w.frameName = "*";
    w.namePoint = win::POINT{20, 32};
    w.textPoint = win::POINT{20, 32};
    scenario_state().windows[0].display_state = 2;  // shown, no fade
    ASSERT_TRUE(PrepareMessageTexture());
    ASSERT_NE(w.textTexture, nullptr);
    EXPECT_EQ(w.textTexture->format, win::D3DFMT_R5G6B5);
    EnsureWindowFont();
    ASSERT_NE(w.font, nullptr);
    // A full-width black square in red, at texture (20, 4).
    DrawMessageText(20, 4, w.font, 0xFFFF0000u, nullptr, "\x81\xA1");
    FinishMessageTextDraw();

    ASSERT_EQ(dev_->Clear(0, nullptr, win::D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), win::D3D_OK);
    for (D3DPlane* p : {w.shadowPlane, w.maskPlane, w.wordPlane}) ASSERT_EQ(p->Draw(true), 0);
    const std::vector<uint32_t> px = Read();
    auto at = [&](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; };

    // The glyph's row through its middle: red where the glyph is.
    int row = -1, left = -1, right = -1;
    for (int y = 32; y < int(kH) && row < 0; ++y)
        for (int x = 0; x < int(kW); ++x)
            if (Near(at(x, y), 0xFF0000u, 40)) {
                if (left < 0) left = x, row = y;
                right = x;
            }
    ASSERT_GE(row, 0) << "no red text on screen";
    row += 6;
    left = right = -1;
    for (int x = 0; x < int(kW); ++x)
        if (Near(at(x, row), 0xFF0000u, 40)) {
            if (left < 0) left = x;
            right = x;
        }
    ASSERT_GT(right - left, 8);
    EXPECT_GE(left, 20);
    EXPECT_LE(right, 20 + 22);
    // Inside: the red word over the scene darkened twice by the C6/C3 coverage
    // (R5G6B5 of C0C0C0): 128 x (1 - 198/255)^2 = 6, green 128 x (1 - 195/255)^2 = 7.
    EXPECT_TRUE(Near(at((left + right) / 2, row), 0xFF0707u, 4)) << std::hex << at((left + right) / 2, row);
    // Two pixels right of the glyph only the shadow darkens: 128 x 57/255 = 29, green 30.
    EXPECT_TRUE(Near(at(right + 2, row), 0x1D1E1Du, 4)) << std::hex << at(right + 2, row);
    // Far away the scene is untouched, and above the text area too.
    EXPECT_EQ(at(200, row), 0x808080u);
    EXPECT_EQ(at((left + right) / 2, 10), 0x808080u);
}

// A page longer than the window: lines that run below the text area are cut
// off at its bottom, in both halves of the texture, instead of spilling into
// the coloured half, which the screen would show at the window's top.
TEST_F(MessageRendered, LinesBelowTheTextAreaAreCutOffAtItsBottom) {
    MessageWindow& w = message_window(0);
    w.frameName = "*";
    w.namePoint = win::POINT{20, 32};
    w.textPoint = win::POINT{20, 32};
    scenario_state().windows[0].display_state = 2;
    ASSERT_TRUE(PrepareMessageTexture());
    EnsureWindowFont();
    ASSERT_NE(w.font, nullptr);
    auto composite = [&] {
        EXPECT_EQ(dev_->Clear(0, nullptr, win::D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), win::D3D_OK);
        for (D3DPlane* p : {w.shadowPlane, w.maskPlane, w.wordPlane}) EXPECT_EQ(p->Draw(true), 0);
        return Read();
    };
    // The text area is 32 rows high: a line at row 40 lies wholly below it
    // and shows nowhere.
    ASSERT_TRUE(PrepareMessageTexture());
    DrawMessageText(20, 40, w.font, 0xFFFF0000u, nullptr, "\x81\xA1\x81\xA1");
    FinishMessageTextDraw();
    std::vector<uint32_t> px = composite();
    int touched = 0;
    for (uint32_t p : px) touched += (p & 0xFFFFFFu) != 0x808080u;
    EXPECT_EQ(touched, 0) << "a line below the text area showed";

    // A line at row 20 runs over the bottom: its top part shows at the
    // bottom of the window, and the top of the window stays as it was.
    ASSERT_TRUE(PrepareMessageTexture());
    DrawMessageText(20, 20, w.font, 0xFFFF0000u, nullptr, "\x81\xA1\x81\xA1");
    FinishMessageTextDraw();
    px = composite();
    auto at = [&](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; };
    int red = 0;
    for (int y = 52; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) red += Near(at(x, y), 0xFF0000u, 40);
    EXPECT_GT(red, 20) << "the part inside the text area shows";
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < int(kW); ++x)
            ASSERT_EQ(at(x, y), 0x808080u) << "at (" << x << ", " << y << ")";
}

}  // namespace
