// The balloon drawer over the toolkit's balloons on the fake device (a plain
// white balloon image of 16-pixel cells): fitting to the transformed
// rectangle, the anchor, opacity, and the device states around the draw.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/fake/memory_files.h"
#include "rlib/balloon_drawer.h"
#include "shell/shell_state.h"
#include "tests/media/d3d/texture_support.h"
#include "ui/balloon.h"

namespace {

using namespace ronsel;
using shape::balloon_drawer_t;

// Builds the context for one draw from an attribute record. The effective pointer aims at the
// frame's own copy; the frame lives on the heap behind a unique_ptr, so that pointer stays valid
// when the context is returned by value.
drawer::draw_context_t Context(const drawer::attributes_t& record = {}) {
    drawer::draw_context_t c;
    c.frame = std::make_unique<drawer::attribute_frame_t>();
    c.frame->own_copy = record;
    c.frame->effective = &c.frame->own_copy;
    return c;
}

class BalloonDrawer : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        // The view scale is global and one test leaves it at 2, so it is set back before each
        // test.
        shell::shell_state().view_scale = 1.0;
        PutSolid("bmp\\balloon.png", 64, 64, 0xFFFFFFFFu);
    }
    static void Draw(balloon_drawer_t& d, const drawer::attributes_t& record = {}) {
        auto context = Context(record);
        d.draw(context);
    }
};

// With a border of hx and hy per side, the width is w - 2 * hx and the height h - 2 * hy - 3: the
// first row gives 100 - 8 = 92 and 60 - 8 - 3 = 49. The border is 4 divided by the view scale, but
// at most half the side. The numbers given to set_center act as the left top corner here, so the
// anchor is 200 + 100 / 2 = 250.
TEST_F(BalloonDrawer, FitsTheBalloonInsideTheBorderAndAnchorsItAtTheCentre) {
    struct Case {
        double view_scale;
        float x, y, w, h;
        int inner_w, balloon_h;
        int anchor_x, anchor_y;
    } cases[] = {
        {1.0, 200, 100, 100, 60, 92, 49, 250, 130},  // hx = hy = 4
        {1.0, 200, 100, 6, 60, 0, 49, 203, 130},     // half the width: hx = 3, inner width 0
        {2.0, 200, 100, 100, 60, 96, 53, 250, 130},  // border limit 2
        {1.0, 200, 100, 5, 60, 1, 49, 202, 130},     // 2.5 rounds to 2; 202.5 rounds to 202
    };
    for (const Case& c : cases) {
        shell::shell_state().view_scale = c.view_scale;
        balloon_drawer_t d;
        d.set_center(c.x, c.y).set_size(c.w, c.h);
        Draw(d);
        ASSERT_NE(d.balloon(), nullptr);
        EXPECT_EQ(d.balloon()->inner_width, c.inner_w) << c.w << " at " << c.view_scale;
        EXPECT_EQ(d.balloon()->inner_height, c.balloon_h) << c.w << " at " << c.view_scale;
        EXPECT_EQ(d.balloon()->anchor_x, c.anchor_x) << c.w;
        EXPECT_EQ(d.balloon()->anchor_y, c.anchor_y) << c.w;
        // The drawn bit comes from the draw just made, so it is masked off; the other bits must
        // match exactly.
        EXPECT_EQ(d.balloon()->flags & ~CBalloon::kDrawn, 0x4010004u);
        EXPECT_EQ(d.balloon()->no_tail, 1);
    }
}

TEST_F(BalloonDrawer, TheRectangleIsTransformedOffsetAndRounded) {
    balloon_drawer_t d;
    d.set_center(10, 20).set_offset(-5, -5).set_size(50, 30).set_round(2);
    drawer::attributes_t record;
    record.x = 100.25;
    record.y = 50.5;
    record.scale_x = record.scale_y = 2.0;
    Draw(d, record);
    // Corners (5, 15)..(55, 45) scaled by 2 and moved: (110.25, 80.5)..(210.25, 140.5), snapped.
    EXPECT_FLOAT_EQ(d.box().left, 110.0f);
    EXPECT_FLOAT_EQ(d.box().top, 81.0f);  // halves round up
    EXPECT_FLOAT_EQ(d.box().right, 210.0f);
    EXPECT_FLOAT_EQ(d.box().bottom, 141.0f);
    // The snapped box is 100 by 60, so the fit is that of a plain box of this size; the anchor is
    // its middle, (110 + 210) / 2 = 160 and (81 + 141) / 2 = 111.
    EXPECT_EQ(d.balloon()->inner_width, 92);
    EXPECT_EQ(d.balloon()->inner_height, 49);
    EXPECT_EQ(d.balloon()->anchor_x, 160);
    EXPECT_EQ(d.balloon()->anchor_y, 111);
}

TEST_F(BalloonDrawer, RefitsOnlyWhenTheBoxChangesAndNeverRecreates) {
    balloon_drawer_t d;
    d.set_center(200, 100).set_size(100, 60);
    Draw(d);
    CBalloon* first = d.balloon();
    ASSERT_NE(first, nullptr);
    first->Resize(10, 10);  // a refit would undo this
    Draw(d);
    EXPECT_EQ(d.balloon()->inner_width, 10);
    d.set_center(220, 100);  // a pure move: same size, new anchor
    Draw(d);
    EXPECT_EQ(d.balloon(), first);
    // A move alone refits the size too, so the 10 set by hand is gone.
    EXPECT_EQ(d.balloon()->inner_width, 92);
    EXPECT_EQ(d.balloon()->anchor_x, 270);
    d.set_size(200, 60);
    Draw(d);
    EXPECT_EQ(d.balloon(), first);
    EXPECT_EQ(d.balloon()->inner_width, 192);
}

TEST_F(BalloonDrawer, OpacityDecidesWhetherTheBalloonIsDrawn) {
    // Creation and drawing have separate limits: 0.001 is enough to create the balloon but not to
    // draw it, 0.002 is enough for both.
    struct Case {
        double alpha;
        bool made, drawn;
    } cases[] = {{0.0, false, false}, {0.001, true, false}, {0.002, true, true}, {1.0, true, true}};
    for (const Case& c : cases) {
        balloon_drawer_t d;
        d.set_center(200, 100).set_size(100, 60);
        drawer::attributes_t record;
        record.alpha = c.alpha;
        Draw(d, record);
        EXPECT_EQ(d.balloon() != nullptr, c.made) << c.alpha;
        if (!d.balloon()) continue;
        EXPECT_EQ((d.balloon()->flags & CBalloon::kDrawn) != 0, c.drawn) << c.alpha;
        // The flag is set even when the balloon was not drawn, so the global pass leaves it alone
        // in that case too.
        EXPECT_NE(d.balloon()->flags & CBalloon::kOwnerDraws, 0u);
    }
}

TEST_F(BalloonDrawer, TheGlobalPassLeavesTheBalloonToItsDrawer) {
    balloon_drawer_t d;
    d.set_center(200, 100).set_size(100, 60);
    Draw(d);
    // Clears the drawn mark left by the drawer's own draw; without this the last check could not
    // tell which pass set it.
    ResetBalloonFlags();
    DrawBalloons();
    EXPECT_EQ(d.balloon()->flags & CBalloon::kDrawn, 0u);
}

TEST_F(BalloonDrawer, TheDrawPutsBackTheDeviceStates) {
    balloon_drawer_t d;
    d.set_center(200, 100).set_size(100, 60);
    IDirect3DDevice9* dev = device();
    // Known values for the states read back below, so that one left changed by the draw shows up.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetTexture(0, nullptr);
    // Drops the calls made by the setup above, so that the list checked below holds only the
    // draw's.
    platform::fake::D3D9().ClearCalls();
    Draw(d);
    // If nothing had been drawn, the unchanged states would prove nothing.
    ASSERT_NE(d.balloon()->flags & CBalloon::kDrawn, 0u);
    EXPECT_FALSE(platform::fake::D3D9().calls().empty());
    DWORD v = 0;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    dev->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_ONE));
    dev->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_ZERO));
    dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    dev->GetRenderState(D3DRS_ZWRITEENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    dev->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
    dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
    dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
    dev->GetFVF(&v);
    EXPECT_EQ(v, DWORD(D3DFVF_XYZ));
    IDirect3DBaseTexture9* t = nullptr;
    dev->GetTexture(0, &t);
    EXPECT_EQ(t, nullptr);
    // GetTexture adds a reference to what it returns, so an unexpected texture is released.
    if (t) t->Release();
}

// A balloon that could not be made (its picture does not load) shows
// nothing; the drawer asks again at each draw, but the picture is not read
// again: its failure is remembered for the run.
TEST_F(BalloonDrawer, AFailedCreationShowsNothingAndTheBadPictureIsNotReadAgain) {
    platform::fake::Files().WriteFile("\\game\\bmp\\balloon.png", "not an image");
    balloon_drawer_t d;
    d.set_center(200, 100).set_size(100, 60);
    Draw(d);
    EXPECT_EQ(d.balloon(), nullptr);
    // The baseline is taken after the first draw, whose own attempt to read the picture may count.
    const int opens = platform::fake::Files().Calls(platform::fake::MemoryFiles::Op::Open);
    for (int frame = 0; frame < 3; ++frame) Draw(d);
    EXPECT_EQ(d.balloon(), nullptr);
    EXPECT_EQ(platform::fake::Files().Calls(platform::fake::MemoryFiles::Op::Open), opens);
}

TEST_F(BalloonDrawer, OuterSizeAddsTheFrame) {
    balloon_drawer_t d;
    d.set_size(100, 40);
    // The frame adds 24 across and 26 down, and no draw is needed first.
    EXPECT_FLOAT_EQ(d.outer_size().width, 124.0f);
    EXPECT_FLOAT_EQ(d.outer_size().height, 66.0f);
}

}  // namespace
