// A scene of many plain layers drawn unchanged frame after frame is kept as a
// picture and shown from it, its layers not drawn again; every kind of change
// draws it anew, and the frame is then the one drawn layer by layer. Drawn by
// the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa) on a 256 x 16 frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "shell/shell_state.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace scenario;

constexpr int kLayers = 20;
constexpr uint32_t kBackground = 0x102030u;

// Layer i's colour; it covers pixels [12 i, 12 i + 8) x [0, 8).
uint32_t Colour(int i) { return uint32_t(0x200000 + 0x0A0000 * i) | 0x8000u | uint32_t(7 * i); }

class KeptScene : public testsupport::OffscreenApplicationTest {
protected:
    KeptScene() : OffscreenApplicationTest(256, 16) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        View(0, 0, 256, 16, 0.25);
        scenario_state().backgroundColour = 0xFF000000u | kBackground;
    }
    void TearDown() override {
        RemoveSceneEntries(nullptr);
        scenario_state().backgroundColour = 0xFF000000u;
        shell::shell_state().view_scale = 0;
        OffscreenApplicationTest::TearDown();
    }
    static void View(int l, int t, int r, int b, double scale) {
        shell::shell_state().view_scale = scale;
        shell::shell_state().view_rect = {l, t, r, b};
    }
    // kLayers colour layers of 8 x 8 pixels (32 x 32 of the scene's units),
    // 12 pixels apart.
    static void Layers() {
        for (int i = 0; i < kLayers; ++i) {
            const std::string name = "L" + std::to_string(i);
            ASSERT_EQ(CreateColorLayer(name.c_str(), 0xFF000000u | Colour(i), 1, 32, 32), D3D_OK);
            FindLayer(name.c_str())->x = float(12 * i);
        }
    }
    // One frame of the scene as the scenario process makes it.
    static void Frame() {
        UpdateScene(1.0 / 60);
        DrawScene(1.0f, true);
    }
    // The layers drawn, then frames of the unchanged scene, the last ones
    // shown from its kept picture.
    void Settled() {
        ASSERT_NO_FATAL_FAILURE(Layers());
        const unsigned shown = kept_scene_counts().shown;
        for (int f = 0; f < 4; ++f) Frame();
        ASSERT_GE(kept_scene_counts().shown, shown + 2) << "the unchanged scene was not shown from its picture";
        for (int i = 0; i < kLayers; ++i) ASSERT_EQ(Pixel(12 * i + 4, 4), Colour(i)) << i;
        ASSERT_EQ(Pixel(250, 4), kBackground);
    }
};

TEST_F(KeptScene, AnUnchangedSceneIsShownFromItsPictureWithoutDrawingItsLayers) {
    ASSERT_NO_FATAL_FAILURE(Settled());
    // The first layer's vertices moved behind the scene's back, 240 pixels
    // to the right: a frame that drew the layers would show it there.
    CLayer* first = nullptr;
    for (const auto& e : scene_entries())
        if (e->name == "L0") first = e->layer;
    ASSERT_TRUE(first && first->vertex_buffer);
    void* data = nullptr;
    ASSERT_EQ(first->vertex_buffer->Lock(0, 0, &data, 0), D3D_OK);
    for (UINT v = 0; v < first->vertex_count; ++v) static_cast<PlaneVertex*>(data)[v].x += 240;
    first->vertex_buffer->Unlock();
    const unsigned shown = kept_scene_counts().shown;
    Frame();
    EXPECT_EQ(kept_scene_counts().shown, shown + 1);
    EXPECT_EQ(Pixel(4, 4), Colour(0)) << "the layers were drawn";
    EXPECT_EQ(Pixel(244, 4), kBackground) << "the layers were drawn";
    // Told of a change, the scene is drawn layer by layer again.
    NoteSceneChanged();
    Frame();
    EXPECT_EQ(kept_scene_counts().shown, shown + 1);
    EXPECT_EQ(Pixel(4, 4), kBackground);
    EXPECT_EQ(Pixel(244, 4), Colour(0));
}

struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::pair<UINT, uint32_t>> pixels;  // at row 4, after the change
};

TEST_F(KeptScene, EachKindOfChangeIsDrawnAtOnceAsTheLayersDrawIt) {
    const std::vector<Change> changes = {
        {"a layer moved", [] { FindLayer("L3")->x = 240; }, {{40, kBackground}, {244, Colour(3)}}},
        {"a layer recoloured",
         [] {
             CLayer* l = FindLayer("L3");
             l->color = 0xFF00FF00u;
             l->PlaneFlags |= kPlaneColorDirty;
         },
         {{40, 0x00FF00u}}},
        {"a layer added",
         [] {
             ASSERT_EQ(CreateColorLayer("N", 0xFFFFFFFFu, 5, 32, 32), D3D_OK);
             FindLayer("N")->x = 240;
         },
         {{244, 0xFFFFFFu}, {40, Colour(3)}}},
        {"a layer removed", [] { RemoveSceneEntries("L3"); }, {{40, kBackground}, {52, Colour(4)}}},
        {"an action given",
         [] {
             std::vector<SceneAction> fade{MakeActionInt(kActAlpha, 0, 0, 0, 0)};
             AddLayerActions(FindLayer("L3"), fade, 0);
         },
         {{40, kBackground}, {28, Colour(2)}}},
        {"the background", [] { scenario_state().backgroundColour = 0xFF0000FFu; }, {{250, 0x0000FFu}, {40, Colour(3)}}},
        {"the view", [] { View(0, 0, 128, 16, 0.25); }, {{250, 0x000000u}, {118, kBackground}, {40, Colour(3)}}},
        {"the device reset",
         [] {
             D3DApplication* app = D3DApplication::Get();
             const D3DPRESENT_PARAMETERS params = app->params;
             ASSERT_EQ(app->Reset(&params), D3D_OK);
             app->device->BeginScene();  // as the next frame begins one
         },
         {{40, Colour(3)}, {250, kBackground}}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Settled());
        const unsigned kept_shown = kept_scene_counts().shown;
        c.make();
        Frame();
        EXPECT_EQ(kept_scene_counts().shown, kept_shown) << "shown from the picture kept before the change";
        for (const auto& [x, want] : c.pixels) EXPECT_EQ(Pixel(x, 4), want) << "x " << x;
        // The frame is the one drawn layer by layer.
        const std::vector<uint32_t> shown = Read();
        NoteSceneChanged();
        DrawScene(1.0f, true);
        const std::vector<uint32_t> drawn = Read();
        ASSERT_EQ(shown.size(), drawn.size());
        int differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) differing += (shown[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0);
        RemoveSceneEntries(nullptr);
        scenario_state().backgroundColour = 0xFF000000u | kBackground;
        View(0, 0, 256, 16, 0.25);
    }
}

// An animated scene is drawn every frame, never shown from a picture.
TEST_F(KeptScene, AMovingLayerIsDrawnEveryFrame) {
    ASSERT_NO_FATAL_FAILURE(Settled());
    std::vector<SceneAction> fade{MakeActionInt(kActAlpha, 0, 0, 1.0, 0)};
    AddLayerActions(FindLayer("L3"), fade, 0);
    const unsigned shown = kept_scene_counts().shown;
    uint32_t last = Pixel(40, 4);
    for (int f = 0; f < 30; ++f) {
        Frame();
        const uint32_t now = Pixel(40, 4);
        if (f > 0) EXPECT_NE(now, last) << "frame " << f;  // darker each frame as the layer fades
        last = now;
    }
    EXPECT_EQ(kept_scene_counts().shown, shown);
}

// A few layers are drawn each frame as they are.
TEST_F(KeptScene, AFewLayersAreNotKept) {
    for (int i = 0; i + 1 < int(kKeptSceneLeastEntries); ++i) {
        const std::string name = "F" + std::to_string(i);
        ASSERT_EQ(CreateColorLayer(name.c_str(), 0xFFFFFFFFu, 1, 32, 32), D3D_OK);
    }
    const unsigned shown = kept_scene_counts().shown;
    for (int f = 0; f < 4; ++f) Frame();
    EXPECT_EQ(kept_scene_counts().shown, shown);
}

}  // namespace
