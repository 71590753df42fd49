// One frame of a grid menu drawn by the OpenGL device: the nine-slice frame
// from solid skin pieces made here, the vertical scroll thumb and the cursor
// at a fixed pulse time (pi/4 s: fully visible), each where the layout puts it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/system/state_reset.h"
#include "media/text/d3d_font.h"
#include "platform/win32/real/native_path.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"
#include "ui/menu2_menu.h"

namespace {

using testsupport::Near;
using namespace win;

using testsupport::kRed;
using testsupport::kGreen;
using testsupport::kBlue;
using testsupport::kYellow;
using testsupport::kOrange;
using testsupport::kMagenta;

class MenuRendered : public testsupport::OffscreenApplicationTest {
protected:
    MenuRendered() : OffscreenApplicationTest(256, 160) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        shell::shell_state().view_rect = RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
        menu2::GetWidgetRegistry() = menu2::CWidgets{};
        menu2::ResetMainFrameForTests();
        engine_ = win::backend::EngineFromNative(scratch_->path());
        win::backend::RememberRoot(engine_, scratch_->path());
    }
    void TearDown() override {
        menu_.reset();
        menu2::GetWidgetRegistry() = menu2::CWidgets{};
        menu2::ResetMainFrameForTests();
        foundation::reset_state("shell.shell_state");
        OffscreenApplicationTest::TearDown();
    }
    // A 16 x 16 image, loaded as a texture.
    template <class F>
    menu2::TexturePtr Image(const std::string& name, F colour) {
        std::vector<uint32_t> px(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) px[size_t(y * 16 + x)] = 0xFF000000u | colour(x, y);
        scratch_->Write(name, imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 16, px, true)));
        return menu2::MakeTexture(resource_path_t::program_built(engine_ + "\\" + name));
    }

    std::string engine_;
    menu2::Menu2Ptr menu_;
};

TEST_F(MenuRendered, FrameScrollBarAndCursorLandWhereTheLayoutPutsThem) {
    // A menu at (40, 30) of 120 x 72: three rows of 24 in view, six in all.
    menu_ = menu2::NewMenu2(menu2::Float2{40, 30}, menu2::Float2{120, 72}, nullptr);
    menu2::CMenu2& m = *menu_;
    m.SetCurrentGroup(0);
    for (int i = 0; i < 6; ++i) m.CurrentGroupItems().insert(m.ItemsEndForInsert(), menu2::CMenu2Item("x"));
    m.font = std::make_shared<D3DFont>();  // items are drawn only with a font; no drawer here
    m.fixed_cell = menu2::Float2{120, 24};
    m.ItemDraw = nullptr;
    m.show_arrows = 0;
    // The skin: solid pieces; the thumb image has its caps (left half) and its body (right half).
    auto& parts = m.frame_appearance->parts;
    parts[0].texture = Image("f0.png", [](int, int) { return kRed; });
    parts[1].texture = Image("f1.png", [](int, int) { return kGreen; });
    parts[2].texture = Image("f2.png", [](int, int) { return kBlue; });
    parts[3].texture = Image("f3.png", [](int, int) { return kYellow; });
    ASSERT_TRUE(parts[0].texture && parts[3].texture);
    auto bar = std::dynamic_pointer_cast<menu2::CStandardScrollBarAppearance>(m.scroll_bars[0].appearance);
    ASSERT_TRUE(bar);
    bar->texture = Image("f4.png", [](int x, int) { return x < 8 ? kOrange : kMagenta; });
    m.frame_appearance->dirty = 1;
    m.dirty |= menu2::MENU_DIRTY_FRAME | menu2::MENU_DIRTY_DECORATIONS;

    menu2::GetWidgetRegistry().RefreshOrder();  // active and focused: the pulsing cursor
    m.Validate();
    m.UpdateDecorations();
    ASSERT_EQ(m.bar_shown[0], 1);
    m.cursor_appearance->elapsed = 3.14159265358979 / 4;

    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    menu2::GetWidgetRegistry().DrawFrame();

    // Edges of 8 (half the 16-pixel corner image): the centre reaches 7 to the
    // left and top and 8 to the right and bottom; pieces lie outside the menu.
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* part;
    } probes[] = {
        {100, 90, kRed, "centre under the items"},
        {35, 60, kGreen, "left side"},
        {164, 60, kGreen, "right side"},
        {100, 25, kBlue, "top side"},
        {100, 105, kBlue, "bottom side"},
        {35, 25, kYellow, "top-left corner"},
        {165, 106, kYellow, "bottom-right corner"},
        {20, 60, 0x000000, "outside"},
        // The thumb: 8 wide at x 154..161, its body (half of 72) from y 30,
        // caps of 4 before and after.
        {156, 45, kMagenta, "thumb body"},
        {156, 28, kOrange, "thumb start cap"},
        {156, 68, kOrange, "thumb end cap"},
        {156, 90, kRed, "track below the thumb"},
        // The cursor on row 0, added to the centre in 0xA0 blue at full alpha.
        {100, 40, 0xFF00A0, "cursor"},
        {100, 60, kRed, "row 1"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour)) << p.part << ": " << std::hex << Pixel(p.x, p.y);
}

}  // namespace
