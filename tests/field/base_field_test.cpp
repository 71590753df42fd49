// The field base on the fake device: the command queue (at once or queued,
// waits, camera speed mode and its step count), fog colour, camera eye,
// shake, the blur capture's ticks and draw rectangle, the environment text
// and the field script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field/base_field.h"
#include "field/bindings/field_functions.h"
#include "field/field_map.h"
#include "platform/win32/fake/memory_files.h"
#include "script/lua_script.h"
#include "tests/support/script_fixture.h"
#include "tests/support/fake_application.h"

namespace {

using namespace field;

// Each test starts with a fresh device, default map values and one live CBaseField. The ScriptFld
// functions take no field argument and act on the current one, which is the field made last, so f
// must exist before any of them is called.
class BaseFieldTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        // The map info is one global object that outlives a test, so values left by the test
        // before are wiped here, ahead of the new field.
        GlobalFieldMapInfo() = SFieldMapInfo();
        f = new CBaseField;
    }
    void TearDown() override {
        // The field can hold a blur capture made with the device, so it is deleted before the base
        // fixture takes its own things down.
        delete f;
        FakeApplicationTest::TearDown();
    }
    SFieldMapInfo& G() { return GlobalFieldMapInfo(); }
    CBaseField* f = nullptr;
};

// Id 0 means no curve at all, which together with a length of 0 makes a script function act at
// once. Ids outside the table fall back to linear instead of null, so a bad id from a script still
// gives a usable curve.
TEST(FieldCurveTest, ScriptCurveIds) {
    EXPECT_EQ(FieldCurveById(0), nullptr);
    EXPECT_EQ(FieldCurveById(1), &t_lerp);
    EXPECT_EQ(FieldCurveById(12), &t_rlerp);
    EXPECT_EQ(FieldCurveById(22), &t_rpow4);
    for (int bad : {23, 26, -1, 1000, std::numeric_limits<int>::min()}) EXPECT_EQ(FieldCurveById(bad), &t_lerp) << bad;
}

// Each step leaves speed / (speed + 1) of the gap, and the count is the first at which the gap is
// no longer above 0.01. Speed 1 leaves a half and speed 3 three quarters. At 1e30 the fraction
// rounds to 1 and the gap never shrinks, so the count needs its upper limit. A gap that is not a
// number fails the comparison and takes no step.
TEST(FieldSpeedStepsTest, StepsUntilTheGapIsSmall) {
    struct Case {
        double distance, speed;
        int64_t steps;
    } cases[] = {
        {0.01, 1, 0},        // not above 0.01: no step
        {1, 0, 1},           // speed 0 closes the gap in one step
        {1, 1, 7},           // halves: 1/128 is the first at or below 0.01
        {1, 3, 17},          // 0.75^16 = 0.01002, 0.75^17 = 0.0075
        {1, -5, 1},          // a negative speed counts as 0
        {1, std::nan(""), 1},
        {1, 1e30, kMaxSpeedSteps},
        {std::numeric_limits<double>::infinity(), 1, kMaxSpeedSteps},
        {std::nan(""), 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CountSpeedSteps(c.distance, c.speed), c.steps) << c.distance << " " << c.speed;
}

// Length 0 without a curve writes the value and removes queued commands of the same kind, or the
// older one would later overwrite it. Length 0 with a curve joins a queue that isn't empty.
// Different kinds run side by side: after half a second the distance is already 80, while the fog
// start is half-way at 5 and keeps the field waiting.
TEST_F(BaseFieldTest, DistanceAtOnceDropsQueuedDistanceAndWithACurveWaitsItsTurn) {
    ScriptFldSetCameraDis(50, 1.0, 0);  // queued, linear
    ASSERT_EQ(f->commands.size(), 1u);
    ScriptFldSetCameraDis(30, 0, 0);  // at once
    EXPECT_FLOAT_EQ(G().camera.distance, 30);
    EXPECT_TRUE(f->commands.empty());
    EXPECT_FALSE(ScriptFldIsWait());

    ScriptFldSetFogNear(10, 1.0, 0);
    ScriptFldSetCameraDis(80, 0, 1);  // curve given, queue not empty: queued
    EXPECT_FLOAT_EQ(G().camera.distance, 30);
    ASSERT_EQ(f->commands.size(), 2u);
    f->RunFieldCommands(0.5);
    EXPECT_FLOAT_EQ(G().camera.distance, 80);
    EXPECT_FLOAT_EQ(G().fogStart, 5);
    EXPECT_TRUE(ScriptFldIsWait());
}

// Comparisons with NaN are false, so an unguarded length could keep a command in the queue for
// ever. Here the first run ends both the wait and the fade, and the fade still lands on its target
// of 50.
TEST_F(BaseFieldTest, LengthsThatAreNoNumberEndAtOnce) {
    ScriptFldSetWait(std::nan(""));
    ScriptFldSetFogFar(50, std::nan(""), 1);
    f->RunFieldCommands(1.0 / 60);
    EXPECT_FALSE(ScriptFldIsWait());
    EXPECT_EQ(G().fogEnd, 50);
}

// The two paths differ: at once writes the yaw speed and leaves pitch at 0.5, while the queued
// command ends with 6 in both.
TEST_F(BaseFieldTest, RotateSpeedAtOnceSetsOnlyTheYawSpeed) {
    G().cameraSpeed.pitch = 0.5f;
    ScriptFldSetCameraRotateSpeed(4, 0, 0);
    EXPECT_FLOAT_EQ(G().cameraSpeed.yaw, 4);
    EXPECT_FLOAT_EQ(G().cameraSpeed.pitch, 0.5f);
    ScriptFldSetCameraRotateSpeed(6, 1.0, 0);
    f->RunFieldCommands(1.0);
    EXPECT_FLOAT_EQ(G().cameraSpeed.yaw, 6);
    EXPECT_FLOAT_EQ(G().cameraSpeed.pitch, 6);
}

// A negative length selects speed mode. The gap of 1 at speed 1 needs seven steps, so the command
// gets a length of 7/60 s; after six of them 1/64 of the gap is left.
TEST_F(BaseFieldTest, YawInSpeedModeFollowsTheYawSpeedForAWholeNumberOfSteps) {
    G().cameraSpeed.yaw = 1;  // the gap halves every 1/60 s
    ScriptFldSetCameraAxis(1, -1, 0);
    for (int i = 0; i < 6; ++i) f->RunFieldCommands(1.0 / 60);
    EXPECT_NEAR(G().camera.yaw, 1 - std::pow(0.5, 6), 1e-6);
    ASSERT_EQ(f->commands.size(), 1u);
    EXPECT_DOUBLE_EQ(f->commands[0].length, 7.0 / 60);
    // Sixtieths added up need not reach 7/60 exactly in floating point, so an eighth run makes
    // sure the command has ended and the yaw sits on the target itself.
    f->RunFieldCommands(1.0 / 60);
    f->RunFieldCommands(1.0 / 60);
    EXPECT_FLOAT_EQ(G().camera.yaw, 1);
    EXPECT_TRUE(f->commands.empty());
}

// A wait holds back everything queued after it, even kinds that would otherwise run beside the
// first. The fog start takes 0 to 1 s, the wait 1 to 2 s and the fog end 2 to 3 s, so the fifth
// half-second shows 10 and the sixth 20.
TEST_F(BaseFieldTest, WaitStartsTheNextKindOneSecondAfterTheFirstEnds) {
    ScriptFldSetFogNear(10, 1.0, 0);
    ScriptFldSetWait(1.0);
    ScriptFldSetFogFar(20, 1.0, 0);
    const float expected_end[] = {0, 0, 0, 0, 10, 20};
    for (int i = 0; i < 6; ++i) {
        f->RunFieldCommands(0.5);
        EXPECT_FLOAT_EQ(G().fogEnd, expected_end[i]) << "after " << 0.5 * (i + 1) << " s";
    }
    EXPECT_FLOAT_EQ(G().fogStart, 10);
    EXPECT_TRUE(f->commands.empty());
}

// The alpha byte is set to FF whatever the script passes. A channel of 256 keeps its low byte, 0,
// and doesn't spill into the next channel.
TEST_F(BaseFieldTest, FogColourFadesAndUsesTheLowByte) {
    ScriptFldSetFogColor(255, 128, 0, 1.0, 1);
    f->RunFieldCommands(1.0);
    EXPECT_EQ(G().fogColor, 0xFFFF8000u);
    ScriptFldSetFogColor(256, 0, 0, 0, 0);
    EXPECT_EQ(G().fogColor, 0xFF000000u);
}

// The eye is turned into yaw, pitch and distance from the target during the call itself: no
// commands are run here, although a length and a curve are given.
TEST_F(BaseFieldTest, CameraEyeSetsTheAnglesAndAnEyeAtTheTargetKeepsThem) {
    constexpr float kPi = 3.14159265f;
    struct Case {
        float x, y, z, yaw, pitch, distance;
    } cases[] = {
        {0, 0, -10, 0, 0, 10},
        {10, 0, 0, -kPi / 2, 0, 10},
        {0, 10, 0, 0, kPi / 2, 10},
    };
    for (const Case& c : cases) {
        G().camera = SFieldCamera();
        ScriptFldSetCameraEye(c.x, c.y, c.z, 1.0, 2);
        EXPECT_NEAR(G().camera.yaw, c.yaw, 1e-5);
        EXPECT_NEAR(G().camera.pitch, c.pitch, 1e-5);
        EXPECT_FLOAT_EQ(G().camera.distance, c.distance);
    }
    // An eye on the target has distance 0 and so no direction to take angles from; all three old
    // values must stay.
    G().camera.yaw = 0.5f, G().camera.pitch = 0.25f, G().camera.distance = 7;
    ScriptFldSetCameraEye(0, 0, 0, 1.0, 2);
    EXPECT_FLOAT_EQ(G().camera.yaw, 0.5f);
    EXPECT_FLOAT_EQ(G().camera.pitch, 0.25f);
    EXPECT_FLOAT_EQ(G().camera.distance, 7);
}

TEST_F(BaseFieldTest, KeepAndRestoreCamera) {
    ScriptFldSetCameraAt(1.5f, 0, -2, 0, 0);
    ScriptFldSetCameraDis(40, 0, 0);
    ScriptFldKeepCamera();
    ScriptFldSetCameraAt(9, 9, 9, 0, 0);
    ScriptFldSetCameraDis(5, 0, 0);
    ScriptFldRestoreCamera(0, 0);
    EXPECT_FLOAT_EQ(G().camera.x, 1.5f);
    EXPECT_FLOAT_EQ(G().camera.z, -2);
    EXPECT_FLOAT_EQ(G().camera.distance, 40);
}

// The time is checked in Update, so even a shake of 0 s lasts until the next one. The shake of 1 s
// still has full strength after 0.5 s and is gone after 1.1 s.
TEST_F(BaseFieldTest, ShakeLastsItsTimeAndATimeOfZeroStopsAtTheNextUpdate) {
    ScriptFldSetCameraShake(2, 0);
    f->Update(0.01);
    EXPECT_EQ(G().cameraShake, 0);
    ScriptFldSetCameraShake(2, 1);
    f->Update(0.5);
    EXPECT_EQ(G().cameraShake, 2);
    f->Update(0.6);
    EXPECT_EQ(G().cameraShake, 0);
}

TEST_F(BaseFieldTest, BlurCaptureIsTakenOnEachSixtiethAndDrawnEnlarged) {
    f->Update(1.0 / 120);
    EXPECT_EQ(f->blurCapture, nullptr);  // no blur: nothing made
    ScriptFldSetBlurScale(1.02f, 0, 0);
    ScriptFldSetBlurCenter(0.5f, 0.5f, 0, 0);
    ScriptFldSetBlurAlpha(0.7f, 0, 0);
    f->Update(1.0 / 120);
    // The capture is created by the first update that sees a blur, but holds no picture until a
    // tick is crossed, hence a valid flag apart from the pointer.
    ASSERT_NE(f->blurCapture, nullptr);
    EXPECT_FALSE(f->blurCaptureValid);  // no 1/60 boundary crossed yet
    f->Update(1.0 / 120);
    EXPECT_TRUE(f->blurCaptureValid);
    EXPECT_TRUE(f->Draw(nullptr));

    // A scale of 1.02 adds 20 to the width and 10 to the height, and the centre shares these out:
    // 0.5 puts 10 on either side, 0.25 puts 2.5 above and 7.5 below.
    SFieldBlur b;
    b.scale = 1.02f, b.centerX = 0.5f, b.centerY = 0.25f;
    BlurRect r = BlurDrawRect(1000, 500, b);
    EXPECT_NEAR(r.left, -10, 1e-3);
    EXPECT_NEAR(r.top, -2.5, 1e-3);
    EXPECT_NEAR(r.right, 1010, 1e-3);
    EXPECT_NEAR(r.bottom, 507.5, 1e-3);
}

// The text's path is the mesh path with its extension replaced by _env.txt. A load fills the
// current, wanted and kept values alike; a missing text returns false and puts the defaults back,
// so nothing of the previous map stays.
TEST_F(BaseFieldTest, EnvironmentTextBesideTheMeshAndItsAbsence) {
    platform::fake::Files().WriteFile("\\game\\field\\cave_env.txt", "@fog 10 200 0 0 0\n");
    G().camera.distance = 99;
    bool loaded = f->LoadEnvironment("\\game\\field\\cave.x");
    EXPECT_TRUE(loaded) << Log();
    EXPECT_EQ(G().fogEnd, 200);
    EXPECT_EQ(f->wanted.fogEnd, 200);
    EXPECT_EQ(f->kept.fogEnd, 200);
    EXPECT_FALSE(f->LoadEnvironment("\\game\\field\\none.x"));
    EXPECT_EQ(G().camera.distance, SFieldMapInfo().camera.distance);
    EXPECT_EQ(f->kept.camera.distance, SFieldMapInfo().camera.distance);
}

// When the current field goes, the pointer becomes null and does not return to the older field,
// although f is still alive.
TEST_F(BaseFieldTest, TheLastFieldIsCurrentUntilItGoes) {
    EXPECT_EQ(CurrentField(), f);
    auto* second = new CBaseField;
    EXPECT_EQ(CurrentField(), second);
    second->Release();
    EXPECT_EQ(CurrentField(), nullptr);
    ScriptFldSetCameraDis(3, 0, 0);  // no field: nothing happens
    EXPECT_FALSE(ScriptFldIsWait());
}

// Lua reaches the same queue as the direct calls, with the curve constants turned into the C++
// curves. A wrong argument type raises a Lua error that names the function, so a script's author
// can find the call.
TEST_F(BaseFieldTest, ScriptsReachTheFieldThroughTheRegisteredFunctions) {
    install_script_bindings();
    LuaScript host;
    ASSERT_TRUE(host.Init());
    auto eval = [&host](const std::string& code) { return scripttest::EvalLua(host, code); };
    eval("_FLD_SetCameraAt(1.5, 0, -2, 0.5, T_SIN)");
    ASSERT_EQ(f->commands.size(), 1u);
    EXPECT_EQ(f->commands[0].target[0], 1.5f);
    EXPECT_EQ(f->commands[0].target[2], -2.0f);
    EXPECT_EQ(f->commands[0].curve, &t_sin);
    EXPECT_EQ(eval("FLD_IsWait()"), "true");
    eval("_FLD_SetFogColor(255, 128, 0, 1.0, T_LERP)");
    f->RunFieldCommands(1.0);
    EXPECT_EQ(G().fogColor, 0xFFFF8000u);
    std::string error = eval("select(2, pcall(function() _FLD_SetCameraDis('far', 0, 0) end))");
    EXPECT_NE(error.find("_FLD_SetCameraDis"), std::string::npos) << error;
    eval("FLD_SetFogEnable(true)");
    EXPECT_EQ(G().fogEnable, 1);
}

}  // namespace
