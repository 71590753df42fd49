// The darkening panel on the OpenGL device: drawn through the battle core's
// drawing tree on a window whose screen is a sixteenth of the virtual one,
// it covers the frame with black at 120/255 once it is fully faded in,
// and draws nothing before its fade begins.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "battle/presentation/screen_shading.h"
#include "rlib/drawing_tree.h"
#include "shell/shell_state.h"
#include "tests/rlib/bare_core.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace ronsel;

class RenderedDarkening : public testsupport::OffscreenApplicationTest {
protected:
    // 1024 x 576 at a sixteenth.
    static constexpr win::UINT kW = 64, kH = 36;
    RenderedDarkening() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        shell::ShellState& s = shell::shell_state();
        saved_scale_ = s.view_scale;
        saved_rect_ = s.view_rect;
        s.view_scale = 1.0 / 16.0;
        s.view_rect = {0, 0, win::LONG(kW), win::LONG(kH)};
        core_ = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        core_.reset();
        shell::shell_state().view_scale = saved_scale_;
        shell::shell_state().view_rect = saved_rect_;
        OffscreenApplicationTest::TearDown();
    }
    void Frame() {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        core_->drawing().draw();
    }
    std::shared_ptr<rlibtest::bare_core_t> core_;
    double saved_scale_ = 0.0;
    win::RECT saved_rect_{};
};

TEST_F(RenderedDarkening, AtLevelOneTheWholeFrameIsDarkened) {
    auto token = std::make_shared<int>(0);
    battle::request_darkness(*core_, token);
    // Level 0 before the first frame: nothing drawn.
    Frame();
    EXPECT_TRUE(testsupport::Near(Pixel(kW / 2, kH / 2), 0x808080u, 1)) << std::hex << Pixel(kW / 2, kH / 2);

    rlibtest::advance_core(*core_, 0.25);  // fading in at 4 a second
    std::shared_ptr<battle::dark_t> dark = battle::current_darkness();
    ASSERT_TRUE(dark);
    ASSERT_EQ(dark->level, 1.0);
    Frame();
    // Black at 120/255 over grey 0x80: 0x80 x 135/255 = 67.8, about 0x44,
    // from edge to edge (the pixels whose centres lie on the panel's edges
    // are left to the device's fill rule).
    for (auto [x, y] : {std::pair<win::UINT, win::UINT>{0, 1}, {kW - 1, 1}, {0, kH - 1}, {kW - 1, kH - 1},
                        {kW / 2, kH / 2}, {kW / 2, 1}})
        EXPECT_TRUE(testsupport::Near(Pixel(x, y), 0x444444u, 3)) << x << "," << y << std::hex << " " << Pixel(x, y);
}

}  // namespace
