// Scene layers on the fake device: a failing texture creation or stretch
// copy releases the half-made layer and adds no entry.
#include <gtest/gtest.h>

#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "scenario/scenario_contract.h"
#include "scenario/scenario_services.h"
#include "scenario/scene_list.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace {

using namespace win;
using namespace scenario;
using platform::fake::D3D9;

// Runs the scene's layer functions on a fake device whose calls can be told to fail. Planes() is
// the leak check: each living layer counts as one plane resource, so a half-made layer left behind
// would show as one too many.
class SceneDeviceTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        presentation_parameters().BackBufferFormat = D3DFMT_X8R8G8B8;
        MakeDevice();
        shell::shell_state().view_scale = 1.0;
        shell::shell_state().view_rect = {0, 0, 1024, 576};
    }
    void TearDown() override {
        // Layers hold device resources, so they are removed before the base class takes the
        // application down.
        RemoveSceneEntries(nullptr);
        shell::shell_state().view_scale = 0;
        FakeApplicationTest::TearDown();
    }
    static size_t Planes() { return D3D_ResourceList(D3DResourceKind::Plane).size(); }
};

TEST_F(SceneDeviceTest, FailingCapturesLeaveNoHalfMadeLayer) {
    struct Case {
        const char* call;
        int times;
    };
    // Each format is tried: a failure must hit both to fail the capture.
    const Case cases[] = {{"CreateTexture", 2}, {"StretchRect", 2}, {"GetBackBuffer", 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(CaptureLayer("OLD", nullptr, 0, 1.0f), D3D_OK) << c.call;
        // Counted with "OLD" alive. The failing capture drops that layer and adds none, hence
        // planes - 1 below.
        const size_t planes = Planes();
        D3D9().FailNext(c.call, D3DERR_INVALIDCALL, c.times);
        EXPECT_TRUE(FAILED(CaptureLayer("OLD", nullptr, 0, 1.0f))) << c.call;
        EXPECT_EQ(FindSceneEntry("OLD"), nullptr) << c.call << ": the old entry is gone all the same";
        EXPECT_EQ(Planes(), planes - 1) << c.call << ": the old layer and the half-made one are released";
        // Clears any failures not used up, so they cannot spill into the next case.
        D3D9().FailNext(c.call, S_OK, 0);
    }
    // One failing format falls back to the other.
    D3D9().FailNext("StretchRect", D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(CaptureLayer("NEW", nullptr, 0, 1.0f), D3D_OK);
}

TEST_F(SceneDeviceTest, FailingVertexBuffersLeaveNoHalfMadeLayer) {
    const size_t planes = Planes();
    D3D9().FailNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_TRUE(FAILED(CreateColorLayer("C", 0xFF00FF00u, 0, 16, 16)));
    EXPECT_EQ(FindSceneEntry("C"), nullptr);
    EXPECT_EQ(Planes(), planes);
    // The armed failure was used up by the first call, so the same name and size now succeed.
    EXPECT_EQ(CreateColorLayer("C", 0xFF00FF00u, 0, 16, 16), D3D_OK);
    EXPECT_EQ(Planes(), planes + 1);
}

TEST_F(SceneDeviceTest, TheModeHostCapturesIntoTheScene) {
    // The scene's own CaptureLayer answers 1 for a source that names no layer. Through this
    // contract the same case must come out negative, so that callers can test the sign alone.
    contracts::Scenario& services = scenario::services();
    EXPECT_GE(services.CaptureLayer("Battle", nullptr, 3, 1.0f), 0);
    SceneEntry* e = FindSceneEntry("battle");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->priority, 3);
    EXPECT_LT(services.CaptureLayer("X", "NOPE", 0, 1.0f), 0);
}

}  // namespace
