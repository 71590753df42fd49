// The scenario frame leaves the device drawing to the back buffer, whatever
// target the frame's work left set.
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/presentation_parameters.h"
#include "scenario/scenario_services.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using namespace win;
using scenariotest::ScenarioTest;

// The test creates the application and its device itself, so TearDown deletes that application
// before the base fixture takes down what lies under it.
class FrameTargetTest : public ScenarioTest {
protected:
    void TearDown() override {
        D3DApplication::Delete();
        ScenarioTest::TearDown();
    }
    // The device's render target 0 is its back buffer.
    static bool DrawsToBackBuffer(IDirect3DDevice9* device) {
        // Both getters hand out a counted reference, so each surface is released once the pointers
        // are compared. A getter that fails leaves its pointer null, which gives false and skips
        // that release.
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        const bool same = target && target == back;
        if (target) target->Release();
        if (back) back->Release();
        return same;
    }
};

TEST_F(FrameTargetTest, TheFrameSetsTheBackBufferAsTargetAgain) {
    presentation_parameters().BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_TRUE(D3DApplication::Create());
    D3DApplication* app = D3DApplication::Get();
    ASSERT_EQ(app->SetDevice(nullptr, &presentation_parameters(), 0, D3DDEVTYPE_HAL, 0x46), D3D_OK);
    AnswerScript("a", "{}");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    D3DTexture* texture = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&texture, 64, 64, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT), D3D_OK);
    ASSERT_EQ(D3D_SetRenderTarget(texture), D3D_OK);
    // Without this check the test would pass even if the frame never touched the target, since the
    // device could already be drawing to the back buffer.
    ASSERT_FALSE(DrawsToBackBuffer(app->device));
    Frame();
    EXPECT_TRUE(DrawsToBackBuffer(app->device));
    // The test holds its own reference to the texture and drops it while the device still exists,
    // before TearDown.
    texture->Release();
}

}  // namespace
