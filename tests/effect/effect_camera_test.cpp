// The effect camera: path evaluation, the per-frame step, users, and the
// view it puts on the device.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/effect_camera.h"
#include "effect/effect_table.h"
#include "media/d3d/d3d_application.h"
#include "tests/effect/effect_support.h"

namespace {

// Fills two floats far apart in meaning with x and -x, so a test can tell whether the whole key
// was interpolated or just the centre.
EffectCameraKey KeyAt(float x) {
    EffectCameraKey k;
    k.v[EffectCameraKey::kCentre] = x;
    k.v[EffectCameraKey::kSpare2] = -x;
    return k;
}

// The camera is one global object, so it is reset before and after each test; otherwise a path or
// a user count would leak into the next one.
class EffectCameraTest : public ::testing::Test {
protected:
    void SetUp() override { EffectCamera::Reset(); }
    void TearDown() override { EffectCamera::Reset(); }
    float At(double s) {
        // Starts from -99, a value no path here contains, so an Evaluate that writes nothing can
        // be recognised.
        EffectCameraKey out = KeyAt(-99);
        EffectCamera::Evaluate(&out, s);
        return out.v[EffectCameraKey::kCentre];
    }
};

TEST_F(EffectCameraTest, ThreeKeysPickTheSegmentThatStartsAtOrBelowTheParameter) {
    ASSERT_TRUE(EffectCamera::StartPath({KeyAt(0), KeyAt(10), KeyAt(30)}, {0, 0.5, 1}, 2.0, nullptr));
    struct Case {
        double s;
        float x;
    } cases[] = {{-0.5, 0}, {0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 20}, {1, 30}, {3, 30}};
    // A parameter outside 0 .. 1 gives the first or the last key. Inside, the segment is chosen
    // first: 0.75 lies half way through the second one, between 10 and 30, so it gives 20.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(At(c.s), c.x) << c.s;
    EffectCameraKey out;
    EffectCamera::Evaluate(&out, 0.75);
    EXPECT_FLOAT_EQ(out.v[EffectCameraKey::kSpare2], -20);  // every float is interpolated
}

TEST_F(EffectCameraTest, OneAndTwoKeysAndTheHoldFlag) {
    EXPECT_FLOAT_EQ(At(0.5), -99);  // no keys: left unchanged
    ASSERT_TRUE(EffectCamera::StartPath({KeyAt(4)}, {0}, 1.0, nullptr));
    EXPECT_FLOAT_EQ(At(0.5), 4);
    // A new path replaces the old one; no reset is needed in between.
    ASSERT_TRUE(EffectCamera::StartPath({KeyAt(0), KeyAt(10)}, {0, 1}, 1.0, nullptr));
    EXPECT_FLOAT_EQ(At(0.25), 2.5f);
    // With the flag at 0 the parameter no longer matters: 0.25 gives the last key's 10 instead of
    // 2.5.
    GetEffectCamera().path_flag = 0;
    EXPECT_FLOAT_EQ(At(0.25), 10);  // hold the last key
}

// In order: no keys at all, fewer times than keys, times that run backwards, and a duration of 0,
// by which the path time could not be divided. A refused path leaves no keys behind.
TEST_F(EffectCameraTest, PathsThatCannotRunAreRefused) {
    EXPECT_FALSE(EffectCamera::StartPath({}, {}, 1.0, nullptr));
    EXPECT_FALSE(EffectCamera::StartPath({KeyAt(0), KeyAt(1)}, {0}, 1.0, nullptr));
    EXPECT_FALSE(EffectCamera::StartPath({KeyAt(0), KeyAt(1)}, {0.6, 0.4}, 1.0, nullptr));
    EXPECT_FALSE(EffectCamera::StartPath({KeyAt(0)}, {0}, 0.0, nullptr));
    EXPECT_TRUE(GetEffectCamera().keys.empty());
}

TEST_F(EffectCameraTest, AdvanceEasesAlongThePathAndHoldsItsLastKey) {
    const double before = GetEffectCamera().path_time;
    EXPECT_FALSE(AdvanceEffectCamera(0.5));  // idle: the path time stays
    EXPECT_EQ(GetEffectCamera().path_time, before);
    ASSERT_TRUE(EffectCamera::StartPath({KeyAt(0), KeyAt(10), KeyAt(30)}, {0, 0.5, 1}, 2.0, t_pow2));
    // 1.0 of 2.0 is 0.5, squared 0.25, which is half way through the first segment: 5.
    EXPECT_TRUE(AdvanceEffectCamera(1.0));  // s = 0.5^2
    EXPECT_FLOAT_EQ(GetEffectCamera().current.v[0], 5);
    // The path time is now 2.5, past the end, yet this step still returns true because it moves
    // the camera to the last key. It also sets the duration to 0, and that makes the next step
    // idle.
    EXPECT_TRUE(AdvanceEffectCamera(1.5));  // s = 1.25^2: the last key, then idle
    EXPECT_FLOAT_EQ(GetEffectCamera().current.v[0], 30);
    EXPECT_EQ(GetEffectCamera().path_duration, 0.0);
    EXPECT_FALSE(AdvanceEffectCamera(0.1));
    EXPECT_FLOAT_EQ(GetEffectCamera().current.v[0], 30);
}

TEST_F(EffectCameraTest, OnlyTheLastUserLeavingEmptiesThePath) {
    {
        EffectCameraUser first;
        {
            // EffectCameraUser counts itself in for as long as it lives, so the inner scope takes
            // the count to 2 and back to 1. The path was started inside that scope but survives
            // it, because one user is left.
            EffectCameraUser second;
            ASSERT_TRUE(EffectCamera::StartPath({KeyAt(0), KeyAt(1)}, {0, 1}, 1.0, nullptr));
            EXPECT_EQ(GetEffectCamera().users, 2);
        }
        EXPECT_EQ(GetEffectCamera().users, 1);
        EXPECT_EQ(GetEffectCamera().keys.size(), 2u);
    }
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_TRUE(GetEffectCamera().keys.empty());
    EXPECT_TRUE(GetEffectCamera().key_times.empty());
    EXPECT_EQ(GetEffectCamera().path_flag, 0.0);
    EffectCamera::RemoveUser();  // no user left: nothing below 0
    EXPECT_EQ(GetEffectCamera().users, 0);
}

class EffectCameraDeviceTest : public effecttest::EffectDeviceTest {
protected:
    // The device comes first and goes last, so the camera is reset while the device still exists.
    void SetUp() override {
        EffectDeviceTest::SetUp();
        EffectCamera::Reset();
    }
    void TearDown() override {
        EffectCamera::Reset();
        EffectDeviceTest::TearDown();
    }
};

TEST_F(EffectCameraDeviceTest, ApplyLooksAtTheCentreFromDistanceYawAndPitch) {
    EffectCameraKey k;
    k.v[0] = 1, k.v[1] = 2, k.v[2] = 3;
    k.v[EffectCameraKey::kUp + 1] = 1;
    k.v[EffectCameraKey::kDistance] = 5;
    ASSERT_TRUE(EffectCamera::StartPath({k}, {0}, 1.0, nullptr));
    // Clears the calls so far, so the count below covers Apply alone.
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(EffectCamera::Apply(), 0);  // no users: the view stays
    EXPECT_EQ(Calls("SetTransform"), 0);

    EffectCameraUser user;
    EXPECT_EQ(EffectCamera::Apply(), 1);
    D3DApplication* app = D3DApplication::Get();
    // The centre is (1, 2, 3) and the distance 5, so the eye stands at z = 3 - 5 = -2.
    EXPECT_NEAR(app->eye.x, 1, 1e-5);  // straight back along -z
    EXPECT_NEAR(app->eye.y, 2, 1e-5);
    EXPECT_NEAR(app->eye.z, -2, 1e-5);
    EXPECT_FLOAT_EQ(app->target.z, 3);

    // Writes to the current key directly; Apply reads that key and doesn't evaluate the path
    // again. The eye moves to x = 1 - 5 = -4, level with the centre in z.
    GetEffectCamera().current.v[EffectCameraKey::kYaw] = 1.5707964f;  // a quarter turn about y
    EffectCamera::Apply();
    EXPECT_NEAR(app->eye.x, -4, 1e-5);
    EXPECT_NEAR(app->eye.z, 3, 1e-5);
    // Yaw goes back to 0 so that pitch acts alone: the eye rises to y = 2 + 5 = 7, right above the
    // centre.
    GetEffectCamera().current.v[EffectCameraKey::kYaw] = 0;
    GetEffectCamera().current.v[EffectCameraKey::kPitch] = 1.5707964f;  // looking straight down
    EffectCamera::Apply();
    EXPECT_NEAR(app->eye.y, 7, 1e-5);
    EXPECT_NEAR(app->eye.z, 3, 1e-5);
}

TEST_F(EffectCameraDeviceTest, TheFrameUpdateMovesTheViewAndDeleteAllEffectsResets) {
    EffectCameraKey a, b;
    a.v[EffectCameraKey::kUp + 1] = b.v[EffectCameraKey::kUp + 1] = 1;
    a.v[EffectCameraKey::kDistance] = b.v[EffectCameraKey::kDistance] = 4;
    b.v[0] = 8;
    EffectCamera::AddUser();
    ASSERT_TRUE(EffectCamera::StartPath({a, b}, {0, 1}, 2.0, nullptr));
    // The update advances the camera and applies the view in one go: 0.5 of 2.0 is a quarter of
    // the way to 8, so the eye is at x = 2.
    UpdateEffects(0.5);
    EXPECT_NEAR(D3DApplication::Get()->eye.x, 2, 1e-5);
    EXPECT_NEAR(D3DApplication::Get()->eye.z, -4, 1e-5);
    DeleteAllEffects();
    // The user was added by hand and never removed, so the count of 0 comes from DeleteAllEffects.
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_TRUE(GetEffectCamera().keys.empty());
    EXPECT_EQ(GetEffectCamera().path_duration, 0.0);
}

}  // namespace
