// The scenario scene drawn by the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): a rule wipe, the transition effect, the letterbox curtain, a capture
// with its cross-fade, and layers that fail half-made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9effect.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace scenario;
using testsupport::Near;

class SceneDrawn : public testsupport::OffscreenApplicationTest {
protected:
    SceneDrawn(UINT w = 256, UINT h = 16) : OffscreenApplicationTest(w, h), w_(w), h_(h) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        View(0, 0, int(w_), int(h_), 0.25);
    }
    void TearDown() override {
        RemoveSceneEntries(nullptr);
        scenario_state().curtainTime = 0;
        scenario_state().curtainState = 0;
        shell::shell_state().view_scale = 0;
        OffscreenApplicationTest::TearDown();
    }
    static void View(int l, int t, int r, int b, double scale) {
        shell::shell_state().view_scale = scale;
        shell::shell_state().view_rect = {l, t, r, b};
    }
    // A managed A8R8G8B8 texture filled by pixel(x, y).
    template <class F>
    D3DTexture* Texture(UINT w, UINT h, F pixel) {
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_CreateTexture(&t, w, h, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
        if (!t) return nullptr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->plain()->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = pixel(x, y);
        t->plain()->UnlockRect(0);
        return t;
    }
    // A colour layer over the whole 256 x 16 frame with the rule ramp
    // (alpha = x) on its entry.
    SceneEntry* RampedLayer(D3DCOLOR colour) {
        EXPECT_EQ(CreateColorLayer("W", colour, 0, 1024, 64), D3D_OK);
        SceneEntry* e = FindSceneEntry("W");
        if (!e) return nullptr;
        e->rule = Texture(256, 1, [](UINT x, UINT) { return uint32_t(x) << 24 | 0xFFFFFFu; });
        return e;
    }
    static void SetAlpha(CLayer* layer, int alpha) {
        layer->color = (layer->color & 0xFFFFFFu) | uint32_t(alpha) << 24;
        layer->PlaneFlags |= kPlaneAlphaDirty;
    }
    UINT w_, h_;
};

TEST_F(SceneDrawn, ARuleWipeAtAlpha128ShowsTheRampFrom127On) {
    SceneEntry* e = RampedLayer(0xFFFF0000u);
    ASSERT_TRUE(e && e->rule);
    SetAlpha(e->layer, 128);
    DrawScene(1.0f, true);
    for (UINT x : {0u, 60u, 126u}) EXPECT_EQ(Pixel(x, 8), 0x000000u) << x;
    for (UINT x : {127u, 128u, 200u, 255u}) EXPECT_EQ(Pixel(x, 8), 0xFF0000u) << x;
    EXPECT_EQ(e->layer->color >> 24, 128u) << "the entry keeps its own alpha";

    // At alpha 0 nothing of the entry shows; at 255 all of it.
    SetAlpha(e->layer, 0);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(255, 8), 0x000000u);
    SetAlpha(e->layer, 255);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(0, 8), 0xFF0000u);
}

// A mode a script started: it paints the whole target blue.
class PaintingMode : public CProcess {
public:
    PaintingMode() : CProcess("Battle") {}
    bool Update(double) override { return true; }
    bool Draw() override {
        D3D_CurrentDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 0.0f, 0);
        return true;
    }
};

// The mode below the scenario is drawn instead of the background colour; a
// mode that does not draw leaves the background to the scene.
TEST_F(SceneDrawn, TheModeBelowIsDrawnInsteadOfTheBackground) {
    scenario_state().backgroundColour = 0xFF00FF00u;
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(100, 8), 0x00FF00u);
    auto* mode = new PaintingMode;
    CProcess* top = new CProcess("Script");  // the scenario's own process is passed over
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(100, 8), 0x0000FFu);
    mode->draw_enabled = 0;
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(100, 8), 0x00FF00u);
    top->Release();
    mode->Release();
    scenario_state().backgroundColour = 0xFF000000u;
}

TEST_F(SceneDrawn, TheTransitionEffectFadesAlongTheRuleWithASoftEdge) {
    SceneEntry* e = RampedLayer(0xFFFFFFFFu);
    ASSERT_TRUE(e && e->rule);
    D3DTexture* green = Texture(4, 4, [](UINT, UINT) { return 0xFF00FF00u; });
    e->layer->SetTexture(green);
    green->Release();
    D3DEffect* fx = nullptr;
    ASSERT_EQ(D3D_CreateEffect(&fx, "shader\\transition.fx", 2048, nullptr), D3D_OK);
    e->transition = fx;
    e->technique = fx->effect->GetTechniqueByName("universal");
    ASSERT_NE(e->technique, nullptr);
    e->smoothness = 0.25f;
    SetAlpha(e->layer, 128);
    DrawScene(1.0f, true);
    for (UINT x : {20u, 90u, 110u, 130u, 150u, 200u}) {
        const float r = float(x) / 255, p = 128.0f / 255;
        const float shown = std::clamp((r + p * 1.25f - 1) / 0.25f, 0.0f, 1.0f);
        const uint32_t g = uint32_t(std::lround(255 * shown));
        EXPECT_TRUE(Near(Pixel(x, 8), g << 8, 3)) << x << ": " << std::hex << Pixel(x, 8);
    }
}

// A layer that stays where it is keeps its transformed vertices: writing
// them again would make each frame differ from the one before, so that an
// unchanged page is drawn anew every frame. A layer that moves is
// transformed again and drawn where it went.
TEST_F(SceneDrawn, AStillLayerKeepsItsVerticesAMovedOneIsDrawnWhereItWent) {
    ASSERT_EQ(CreateColorLayer("W", 0xFFFF0000u, 0, 128, 64), D3D_OK);  // 32 x 16 pixels
    CLayer* layer = FindLayer("W");
    ASSERT_TRUE(layer);
    layer->scale_x = layer->scale_y = 0.5f;  // 16 x 8 about its upper left corner
    UpdateScene(1.0 / 60);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(8, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(24, 4), 0x000000u);
    for (int frame = 0; frame < 3; ++frame) {
        UpdateScene(1.0 / 60);
        EXPECT_EQ(layer->PlaneFlags & kPlaneDirtyBits, 0u) << frame;
        DrawScene(1.0f, true);
    }
    // A change is made to the layer as the commands make it, found by name.
    FindLayer("W")->x = 100;
    UpdateScene(1.0 / 60);
    EXPECT_NE(layer->PlaneFlags & kPlanePositionDirty, 0u);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(8, 4), 0x000000u);
    EXPECT_EQ(Pixel(108, 4), 0xFF0000u);
    FindLayer("W")->scale_x = 1;
    UpdateScene(1.0 / 60);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(124, 4), 0xFF0000u);
}

class PillarboxDrawn : public SceneDrawn {
protected:
    PillarboxDrawn() : SceneDrawn(320, 144) {}
};

TEST_F(PillarboxDrawn, TheCurtainSlidesBarsInOverThePillarsOnly) {
    View(32, 0, 288, 144, 0.25);
    ASSERT_EQ(CreateColorLayer("W", 0xFFFFFFFFu, 0, 1280, 576), D3D_OK);
    CLayer* white = FindLayer("W");
    white->x = 0;
    white->PlaneFlags |= kPlanePositionDirty;
    // A quarter of the way: alpha 64, bars half as wide as the pillars.
    scenario_state().curtainTime = 0.125;
    scenario_state().curtainState = 0;
    DrawScene(1.0f, true);
    const uint32_t dim = 0xBFBFBFu;  // white under black at 64/255
    EXPECT_TRUE(Near(Pixel(8, 70), dim, 2)) << std::hex << Pixel(8, 70);
    EXPECT_EQ(Pixel(24, 70), 0xFFFFFFu);
    EXPECT_EQ(Pixel(160, 70), 0xFFFFFFu);
    EXPECT_EQ(Pixel(296, 70), 0xFFFFFFu);
    EXPECT_TRUE(Near(Pixel(312, 70), dim, 2)) << std::hex << Pixel(312, 70);

    // Without bars the curtain draws nothing.
    View(0, 0, 320, 144, 0.3125);
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(8, 70), 0xFFFFFFu);
}

class WideDrawn : public SceneDrawn {
protected:
    WideDrawn() : SceneDrawn(256, 144) {}
};

TEST_F(WideDrawn, ACaptureCrossFadesIntoTheNewScene) {
    ASSERT_EQ(CreateColorLayer("R", 0xFFFF0000u, 0, 1024, 576), D3D_OK);
    ASSERT_TRUE(CrossFadeSnapshot(1.0f));
    SceneEntry* fade = FindSceneEntry("FADE");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->priority, 199);
    EXPECT_EQ(fade->layer->width, 256u);
    RemoveSceneEntries("R");
    ASSERT_EQ(CreateColorLayer("B", 0xFF0000FFu, 0, 1024, 576), D3D_OK);
    UpdateScene(0);
    DrawScene(1.0f, true);
    EXPECT_TRUE(Near(Pixel(100, 70), 0xFF0000u, 3)) << "the captured picture covers the scene";
    UpdateScene(0.5);
    DrawScene(1.0f, true);
    EXPECT_TRUE(Near(Pixel(100, 70), 0x7F0080u, 3)) << std::hex << Pixel(100, 70);
    UpdateScene(0.6);
    EXPECT_EQ(FindSceneEntry("FADE"), nullptr) << "removed once the fade ended";
    DrawScene(1.0f, true);
    EXPECT_EQ(Pixel(100, 70), 0x0000FFu);
}

TEST_F(WideDrawn, CapturesOfALayerAndTheirFailures) {
    ASSERT_EQ(CreateColorLayer("G", 0xFF00FF00u, 0, 1024, 576), D3D_OK);
    DrawScene(1.0f, true);
    ASSERT_EQ(CaptureLayer("SHOT", nullptr, 5, 0.5f), D3D_OK);
    EXPECT_EQ(FindLayer("SHOT")->width, 128u);
    EXPECT_EQ(CaptureLayer("COPY", "SHOT", 6, 1.0f), D3D_OK);
    // A source that names no layer: result 1, nothing added, the old entry gone.
    EXPECT_EQ(CaptureLayer("COPY", "NOPE", 6, 1.0f), 1);
    EXPECT_EQ(FindSceneEntry("COPY"), nullptr);
    // A failing size: the half-made layer is released, nothing added.
    const size_t before = scene_list().size();
    EXPECT_TRUE(FAILED(CaptureLayer("ZERO", nullptr, 0, 0.0f)));
    EXPECT_EQ(scene_list().size(), before);
    // A negative, not-a-number or endless scale is refused, the old entry kept.
    for (float bad : {-0.5f, std::nanf(""), INFINITY}) {
        EXPECT_TRUE(FAILED(CaptureLayer("SHOT", nullptr, 0, bad))) << bad;
        EXPECT_EQ(scene_list().size(), before) << bad;
    }
    EXPECT_TRUE(FAILED(CaptureLayer("HUGE", nullptr, 0, 1e30f))) << "no texture is that large";
    EXPECT_EQ(CreatePictureLayer(0, "P", "#NOPE", 0, 1, 1), E_FAIL);
    EXPECT_EQ(FindSceneEntry("P"), nullptr);
    EXPECT_EQ(CreateSceneSprite("S", "#NOPE", 0), nullptr);
    // A copy of a layer shares its texture.
    ASSERT_EQ(CreatePictureLayer(0, "P", "#SHOT", 3, 1, 1), D3D_OK);
    EXPECT_EQ(FindLayer("P")->texture, FindLayer("SHOT")->texture);
}

}  // namespace
