// The application camera as builders read it: the application's look-at,
// view direction, up vector and viewport, or the camera a test has set.
#include <gtest/gtest.h>

#include "effect/effect_view.h"
#include "media/d3d/d3d_application.h"
#include "tests/effect/effect_support.h"

namespace {

// Checks that CurrentApplicationCamera copies the live D3DApplication fields, gives way to a
// camera set through SetApplicationCameraForTest, and falls back to defaults once the application
// is deleted. The override is shared state that stays until it is cleared with null, so TearDown
// clears it before the base fixture's own teardown, even after a failed test.
class ApplicationCameraTest : public effecttest::EffectDeviceTest {
protected:
    void TearDown() override {
        SetApplicationCameraForTest(nullptr);
        EffectDeviceTest::TearDown();
    }
};

TEST_F(ApplicationCameraTest, ReadsTheApplicationsCamera) {
    D3DApplication* app = D3DApplication::Get();
    app->target = {1, 2, 3};
    app->view_direction = {0, 0, -1};
    app->up = {0, 1, 0};
    app->viewport = {10, 20, 640, 360, 0, 1};
    const ApplicationCamera c = CurrentApplicationCamera();
    EXPECT_EQ(c.look_at, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(c.view_direction, D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(c.up, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(c.viewport.X, 10u);
    EXPECT_EQ(c.viewport.Height, 360u);
}

TEST_F(ApplicationCameraTest, ATestCameraStandsInUntilCleared) {
    D3DApplication::Get()->view_direction = {0, 0, 1};
    ApplicationCamera set;
    set.view_direction = {1, 0, 0};
    set.look_at = {5, 0, 0};
    SetApplicationCameraForTest(&set);
    EXPECT_EQ(CurrentApplicationCamera().view_direction, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(CurrentApplicationCamera().look_at, D3DXVECTOR3(5, 0, 0));
    // Null removes the override, and the direction set on the application at the start shows
    // through again.
    SetApplicationCameraForTest(nullptr);
    EXPECT_EQ(CurrentApplicationCamera().view_direction, D3DXVECTOR3(0, 0, 1));
}

TEST_F(ApplicationCameraTest, WithoutAnApplicationTheDefaultsHold) {
    // Deleting the application first makes the reader do without it: the direction must come out
    // as +z and up as +y.
    D3DApplication::Delete();
    const ApplicationCamera c = CurrentApplicationCamera();
    EXPECT_EQ(c.view_direction, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(c.up, D3DXVECTOR3(0, 1, 0));
}

}  // namespace
