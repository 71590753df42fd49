// A framed window drawn by the OpenGL device with a colour-coded skin made
// here: every part of the frame lands where the layout puts it, at the skin's
// natural size for line height 24 and at twice that size for line height 48.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/real/native_path.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"
#include "ui/frame_window.h"

namespace {

using testsupport::Near;

using testsupport::kRed;
using testsupport::kGreen;
using testsupport::kCyan;
using testsupport::kBlue;
using testsupport::kMagenta;
using testsupport::kYellow;
using testsupport::kOrange;
using testsupport::kPurple;
using testsupport::kGrey;

class FrameWindowRendered : public testsupport::OffscreenApplicationTest,
                            public ::testing::WithParamInterface<int> {
protected:
    FrameWindowRendered() : OffscreenApplicationTest(256, 160) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        shell::shell_state().view_scale = 1.0;
        // 16 x 16 images: the tiled background, the edges in halves, the corners in quarters.
        Put("frame0.png", [](int, int) { return kRed; });
        Put("frame1.png", [](int x, int) { return x < 8 ? kGreen : kCyan; });
        Put("frame2.png", [](int, int y) { return y < 8 ? kBlue : kMagenta; });
        Put("frame3.png", [](int x, int y) { return y < 8 ? (x < 8 ? kYellow : kOrange) : (x < 8 ? kPurple : kGrey); });
        std::string engine = win::backend::EngineFromNative(scratch_->path());
        win::backend::RememberRoot(engine, scratch_->path());
        CFrameWindow::LoadSkin(resource_path_t::program_built(engine + "\\frame.png"));
    }
    void TearDown() override {
        CFrameWindow::DestroyAll();
        CFrameWindow::OnWindowMessage(nullptr, WM_DESTROY, 0, 0);  // the shared skin goes before the device
        OffscreenApplicationTest::TearDown();
    }
    template <class F>
    void Put(const std::string& name, F colour) {
        std::vector<uint32_t> px(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) px[size_t(y * 16 + x)] = 0xFF000000u | colour(x, y);
        scratch_->Write(name, imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 16, px, true)));
    }
};

TEST_P(FrameWindowRendered, SkinPartsLandAroundTheItemAreaScaledByTheLineHeight) {
    const int line_height = GetParam();
    CFrameWindow* w = CFrameWindow::Create(100, 60, 64, 48, line_height, nullptr, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->border_width, 8);
    EXPECT_EQ(w->inner.left, 100);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    CFrameWindow::DrawAll();

    // The frame is s = 8 x line height / 24 pixels thick; probe each part near
    // its outer side, d pixels from the item area.
    const int s = 8 * line_height / 24, d = s - 3;
    const int L = 100, T = 60, R = 164, B = 108, mx = 132, my = 84;
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* part;
    } probes[] = {
        {mx, my, kRed, "background"},
        {L - d, my, kGreen, "left edge"},
        {R + d, my, kCyan, "right edge"},
        {mx, T - d, kBlue, "top edge"},
        {mx, B + d, kMagenta, "bottom edge"},
        {L - d, T - d, kYellow, "top-left corner"},
        {R + d, T - d, kOrange, "top-right corner"},
        {L - d, B + d, kPurple, "bottom-left corner"},
        {R + d, B + d, kGrey, "bottom-right corner"},
        {L - s - 3, my, 0x000000, "outside"},
        {mx, B + s + 3, 0x000000, "outside below"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(Pixel(UINT(p.x), UINT(p.y)), p.colour, 8))
            << p.part << " at " << p.x << "," << p.y << ": " << std::hex << Pixel(UINT(p.x), UINT(p.y));
}

INSTANTIATE_TEST_SUITE_P(LineHeights, FrameWindowRendered, ::testing::Values(24, 48));

}  // namespace
