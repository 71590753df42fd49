// The field condition's tint on the OpenGL device: once faded in, the dark
// field's panel darkens the whole screen by its alpha; faded out, nothing
// is left of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/presentation/condition_indicators.h"
#include "rlib/drawing_tree.h"
#include "shell/shell_state.h"
#include "tests/rlib/bare_core.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace ronsel;

class RenderedFieldCondition : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 32, kH = 16;
    RenderedFieldCondition() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        shell::shell_state().view_scale = 1.0;
        core = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        core.reset();
        OffscreenApplicationTest::TearDown();
    }
    void Advance(double seconds) { rlibtest::advance_core(*core, seconds); }
    std::vector<uint32_t> DrawFrame() {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
        core->drawing().draw();
        return Read();
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
};

// 0x50000000: black at alpha 80 / 255 over (0x20, 0x40, 0x60) leaves
// 175 / 255 of each channel: (0x16, 0x2C, 0x42).
TEST_F(RenderedFieldCondition, TheDarkFieldDimsTheWholeScreenOnceFadedIn) {
    auto handle = make_field_condition(*core, 0x02400002);
    Advance(0.5);
    std::vector<uint32_t> frame = DrawFrame();
    for (auto [x, y] : {std::pair<UINT, UINT>{0, 0}, {31, 0}, {16, 8}, {0, 15}, {31, 15}})
        EXPECT_TRUE(testsupport::Near(frame[y * kW + x] & 0xFFFFFFu, 0x162C42u, 3))
            << x << "," << y << std::hex << " " << frame[y * kW + x];
    handle.reset();
    Advance(0.5);
    frame = DrawFrame();
    EXPECT_TRUE(testsupport::Near(frame[8 * kW + 16] & 0xFFFFFFu, 0x204060u, 2)) << std::hex << frame[8 * kW + 16];
}

}  // namespace
