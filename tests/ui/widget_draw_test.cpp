/*
 * Checks what one DrawFrame call does to the Direct3D device and to the widgets drawn in it.
 * DrawPassTest creates a device on the fake D3D9 with a chosen depth format, and its recorder
 * callbacks read the render states at the moment a widget draws, giving text lines to compare with
 * the expected passes. Two visible layers on a format with stencil bits give a mask pass and then
 * a colour pass; in the other cases each widget draws once without stencil.
 */
#include <map>
#include <memory>

#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/ui/widget_fixture.h"

using namespace widgettest;
using namespace win;

namespace {

class DrawPassTest : public WidgetTest {
protected:
    void MakeDeviceWith(D3DFORMAT depth) {
        presentation_parameters().EnableAutoDepthStencil = TRUE;
        presentation_parameters().AutoDepthStencilFormat = depth;
        dev = MakeDevice()->device;
        ASSERT_NE(dev, nullptr);
    }
    DWORD State(D3DRENDERSTATETYPE s) {
        // Starts at zero so that a read which writes nothing still returns a defined value.
        DWORD v = 0;
        dev->GetRenderState(s, &v);
        return v;
    }
    // What a widget sees when it draws: the pass (by the depth function),
    // and the stencil reference and function when the stencil test is on.
    std::function<void()> Recorder(const std::string& name) {
        // The name is copied because the caller's string may be a temporary; this is captured as a
        // pointer, so the callback must not outlive the fixture.
        return [this, name] {
            std::string line = name;
            const DWORD zfunc = State(D3DRS_ZFUNC);
            if (!State(D3DRS_STENCILENABLE)) {
                line += " plain";
            } else {
                // With D3DCMP_NEVER the depth test rejects each pixel, so that pass can change the
                // stencil through the z-fail operation but writes no colour.
                line += zfunc == D3DCMP_NEVER ? " mask" : " colour";
                line += " ref " + std::to_string(State(D3DRS_STENCILREF));
                line += " func " + std::to_string(State(D3DRS_STENCILFUNC));
            }
            draws.push_back(line);
        };
    }
    // Counts Clear calls since the last ClearCalls, whatever they clear, so a test calls
    // ClearCalls just before the frames it wants to measure.
    int StencilClears() {
        int n = 0;
        for (const auto& c : platform::fake::D3D9().calls())
            if (c.name == "Clear") ++n;
        return n;
    }
    static constexpr D3DRENDERSTATETYPE kWatched[] = {
        D3DRS_CULLMODE,     D3DRS_LIGHTING,         D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,
        D3DRS_ZFUNC,        D3DRS_SRCBLEND,         D3DRS_DESTBLEND,        D3DRS_ALPHABLENDENABLE,
        D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC,     D3DRS_ALPHAREF,         D3DRS_STENCILENABLE,
        D3DRS_STENCILREF,   D3DRS_STENCILFUNC,      D3DRS_STENCILZFAIL,     D3DRS_STENCILPASS,
        D3DRS_SCISSORTESTENABLE};
    std::map<DWORD, DWORD> Snapshot() {
        std::map<DWORD, DWORD> out;
        for (D3DRENDERSTATETYPE s : kWatched) out[DWORD(s)] = State(s);
        DWORD f = 0;
        dev->GetSamplerState(0, D3DSAMP_MINFILTER, &f);
        // The sampler filter shares the map with the render states; 1000 lies above the D3D9
        // render state numbers, so the keys cannot collide.
        out[1000] = f;
        return out;
    }

    IDirect3DDevice9* dev = nullptr;
    std::vector<std::string> draws;
};

// Two layers; the top one holds the active widget.
TEST_F(DrawPassTest, EachDepthStencilFormatGetsItsStencilLayering) {
    struct Case {
        D3DFORMAT format;
        int stencil_max;  // 0: no stencil
        // With 255 as maximum the top layer masks with 255 and the lower one with 254. Function 7
        // is D3DCMP_GREATEREQUAL: low's colour, at reference 254, fails where the stencil holds
        // 255 and passes where it holds 254. Function 8 is D3DCMP_ALWAYS, which ignores the
        // reference.
        std::vector<std::string> expected;
    } cases[] = {
        {D3DFMT_D24S8, 255, {"low mask ref 254 func 8", "top mask ref 255 func 8", "low colour ref 254 func 7",
                             "top colour ref 254 func 8"}},
        {D3DFMT_D24X4S4, 15, {"low mask ref 14 func 8", "top mask ref 15 func 8", "low colour ref 14 func 7",
                              "top colour ref 14 func 8"}},
        // One stencil bit: every lower layer shares reference 0.
        {D3DFMT_D15S1, 1, {"low mask ref 0 func 8", "top mask ref 1 func 8", "low colour ref 0 func 7",
                           "top colour ref 0 func 8"}},
        {D3DFMT_D24X8, 0, {"low plain", "top plain"}},
        {D3DFMT_D16, 0, {"low plain", "top plain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(D3D_FormatName(c.format, nullptr));
        registry() = menu2::CWidgets{};
        draws.clear();
        MakeDeviceWith(c.format);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // A value that differs from the device default, so a pass that reset the state to its
        // default instead of restoring it would show up in the snapshot.
        dev->SetRenderState(D3DRS_STENCILREF, 7);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        const auto before = Snapshot();
        {
            // The inner scope destroys both widgets before the application is deleted and before
            // the next case replaces the registry.
            TestWidget low("low"), top("top");
            top.RaiseToNewLayer();
            low.on_draw = Recorder("low");
            top.on_draw = Recorder("top");
            platform::fake::D3D9().ClearCalls();
            registry().DrawFrame();
            EXPECT_EQ(draws, c.expected);
            EXPECT_EQ(registry().stencil_mode, c.stencil_max ? 1 : -1);
            EXPECT_EQ(registry().stencil_max, c.stencil_max);
            EXPECT_EQ(StencilClears(), c.stencil_max ? 2 : 0);
            EXPECT_EQ(Snapshot(), before);
        }
        D3DApplication::Delete();
    }
}

TEST_F(DrawPassTest, OneLayerLeavesTheStencilAloneAndTheFloorHidesLowerLayers) {
    MakeDeviceWith(D3DFMT_D24S8);
    TestWidget a("a"), b("b");
    a.on_draw = Recorder("a");
    b.on_draw = Recorder("b");
    platform::fake::D3D9().ClearCalls();
    registry().DrawFrame();
    EXPECT_EQ(draws, (std::vector<std::string>{"a plain", "b plain"}));  // b in front: drawn last
    EXPECT_EQ(StencilClears(), 0);

    // Below the floor, or hidden: not drawn.
    draws.clear();
    TestWidget modal("modal");
    modal.RaiseToNewLayer();
    modal.on_draw = Recorder("modal");
    // With the floor at modal's layer a single layer is left to draw, so the pass stays plain
    // although two layers exist.
    registry().SetLayerFloor(&modal);
    registry().DrawFrame();
    EXPECT_EQ(draws, (std::vector<std::string>{"modal plain"}));
    draws.clear();
    registry().ClearLayerFloor();
    // The hidden modal keeps its higher layer, yet a layer with nothing visible does not bring in
    // the mask pass.
    modal.visible = 0;
    registry().DrawFrame();
    EXPECT_EQ(draws, (std::vector<std::string>{"a plain", "b plain"}));
    EXPECT_EQ(StencilClears(), 0);
}

TEST_F(DrawPassTest, AWidgetDestroyedWhileDrawingIsSkippedAndFrameStampsAdvance) {
    MakeDeviceWith(D3DFMT_D16);
    auto a = std::make_unique<TestWidget>("a");
    auto b = std::make_unique<TestWidget>("b");
    // Each callback destroys the other widget, so whichever draws first survives, and the checks
    // below reveal the drawing order.
    b->on_draw = [&] { a.reset(); };
    a->on_draw = [&] { b.reset(); };
    const int frame = registry().current_frame;
    registry().DrawFrame();
    // a is at the back and draws first, destroying b before its turn.
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(registry().previous_frame, frame);
    EXPECT_EQ(registry().current_frame, frame + 1);
    // Widgets are stamped with the frame number from before the advance, so after DrawFrame a
    // drawn widget's stamp equals previous_frame.
    EXPECT_EQ(a->drawn_stamp, frame);
    a.reset();
    registry().current_frame = -1;
    registry().DrawFrame();  // no widgets: the stamps still advance, skipping 0
    EXPECT_EQ(registry().current_frame, 1);
}

}  // namespace
