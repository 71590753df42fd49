// The draw pass on the real OpenGL device: stencil layering between layers.
#include "media/d3d/d3d_application.h"
#include "media/d3d/state_guards.h"
#include "tests/support/rendered_frame.h"
#include "ui/menu2_registry.h"

using namespace win;

namespace {

// A flat rectangle in one colour (alpha included), drawn untextured.
class RectWidget : public menu2::CWidget {
public:
    // The base class takes the left and top edges as the position. The right and bottom values are
    // screen edges too, not a width and height.
    RectWidget(float l, float t, float r, float b, D3DCOLOR c) : CWidget(l, t), right(r), bottom(b), color(c) {}
    // Direct3D 9 puts pixel centres on whole coordinates, so the corners are moved back by half a
    // pixel. Edges 0 and 40 then fill columns 0 to 39 exactly.
    void Draw() override {
        struct V {
            float x, y, z, rhw;
            D3DCOLOR c;
        } v[4] = {{x - 0.5f, y - 0.5f, 0, 1, color},
                  {right - 0.5f, y - 0.5f, 0, 1, color},
                  {right - 0.5f, bottom - 0.5f, 0, 1, color},
                  {x - 0.5f, bottom - 0.5f, 0, 1, color}};
        // Stage 0 passes the vertex colour and alpha on unchanged, so blending works with the
        // alpha given to the constructor.
        TextureStageGuard cop(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), carg(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        TextureStageGuard aop(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), aarg(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        IDirect3DDevice9* d = D3D_CurrentDevice();
        // The format has to match V: four floats of already transformed position, then the colour.
        d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
    }
    uint32_t Input(const menu2::SInputEvent&, uint32_t flags) override { return flags; }
    float right, bottom;
    D3DCOLOR color;
};

class WidgetFrameTest : public testsupport::OffscreenApplicationTest {
protected:
    WidgetFrameTest() : OffscreenApplicationTest(64, 32) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        menu2::GetWidgetRegistry() = menu2::CWidgets{};
    }
};

// Blue at alpha 0x80 is about half strength: over black it gives 0x000080, and blended over red
// about 0x800080.
TEST_F(WidgetFrameTest, AHalfTransparentTopMenuHidesTheMenuBelowButNotTheScreen) {
    RectWidget low(0, 0, 40, 32, 0xFFFF0000u);
    RectWidget top(20, 0, 60, 32, 0x800000FFu);
    top.RaiseToNewLayer();

    for (bool stencil : {true, false}) {
        SCOPED_TRACE(stencil ? "stencil layers" : "plain blending");
        menu2::GetWidgetRegistry().stencil_mode = stencil ? 0 : -1;
        // Without this the second pass would blend over the pixels of the first.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        menu2::GetWidgetRegistry().DrawFrame();
        EXPECT_TRUE(testsupport::Near(Pixel(10, 16), 0xFF0000)) << std::hex << Pixel(10, 16);
        // Where they overlap the lower menu shows through only without stencil layering.
        const uint32_t overlap = stencil ? 0x000080 : 0x800080;
        // Column 30 lies in both rectangles, which share columns 20 to 39; 10 and 50 lie in one
        // each.
        EXPECT_TRUE(testsupport::Near(Pixel(30, 16), overlap)) << std::hex << Pixel(30, 16);
        EXPECT_TRUE(testsupport::Near(Pixel(50, 16), 0x000080)) << std::hex << Pixel(50, 16);
        EXPECT_TRUE(testsupport::Near(Pixel(62, 16), 0x000000)) << std::hex << Pixel(62, 16);
    }
    EXPECT_EQ(menu2::GetWidgetRegistry().stencil_max, 255);
}

}  // namespace
