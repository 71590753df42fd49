// The _Scene script functions called from Lua: each hands its converted
// arguments, once, to the installed effect framework's particle scene, and
// wrong arguments raise the error that names the function.
#include <cmath>
#include <string>
#include <vector>

#include "contracts/effects.h"
#include "effect/effect_contract.h"
#include "effect/scene_particles.h"
#include "menus/staff_roll.h"
#include "script/bindings/registration.h"
#include "shell/process.h"
#include "tests/support/script_fixture.h"

namespace {

// Stands in for the effect framework and turns each scene call into one line of text, in call
// order, so a test can compare a whole script run with a list. Numbers go through std::to_string,
// which prints doubles with six decimals: 1.5 becomes "1.500000". Comparing the full list also
// catches a call that is missing, doubled or out of order.
class RecordingScene : public contracts::EffectsStandIn {
public:
    std::vector<std::string> calls;
    int32_t SceneExec(bool prewarm) override {
        calls.push_back(std::string("exec ") + (prewarm ? "true" : "false"));
        // A result other than zero, so that a binding which passed it on to Lua would show up in
        // the test that counts results.
        return 7;
    }
    void SceneRelease() override { calls.push_back("release"); }
    void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) override {
        // A null texture is written as "<null>" to keep it apart from an empty name, and because a
        // std::string must not be built from null.
        calls.push_back("info " + std::to_string(type) + " " + std::to_string(speed) + " " + std::to_string(size) +
                        " " + std::to_string(density) + " " + (texture ? texture : "<null>"));
    }
    void SceneSetArea(double width, double top, double bottom) override {
        calls.push_back("area " + std::to_string(width) + " " + std::to_string(top) + " " + std::to_string(bottom));
    }
    void SceneSetCamera(double mode, double yaw, double pitch, double roll) override {
        calls.push_back("camera " + std::to_string(mode) + " " + std::to_string(yaw) + " " + std::to_string(pitch) +
                        " " + std::to_string(roll));
    }
    void SceneSetFov(double degrees) override { calls.push_back("fov " + std::to_string(degrees)); }
};

class ParticleSceneFunctions : public scripttest::ScriptTest {
protected:
    RecordingScene scene;
    void SetUp() override {
        ScriptTest::SetUp();
        // What is installed is the address of a member of this fixture, so TearDown has to take it
        // out before the fixture is destroyed.
        contracts::install_effects(&scene);
    }
    void TearDown() override {
        contracts::install_effects(nullptr);
        ScriptTest::TearDown();
    }
    std::string ErrorOf(const std::string& call) {
        // pcall returns false and then the message; select(2, ...) drops the false, leaving the
        // error text for Eval.
        return Eval("select(2, pcall(function() " + call + " end))");
    }
};

TEST_F(ParticleSceneFunctions, EachFunctionForwardsItsArgumentsOnce) {
    ASSERT_TRUE(Run("_SceneSetInfo(2, 1.5, 0.25, 40, 'snow') _SceneSetArea(100, 50, -10) "
                    "_SceneSetCamera(1, 30, -15, 0) _SceneSetFov(90) _SceneExec(true) _SceneExec(false) "
                    "_SceneRelease()"));
    EXPECT_EQ(scene.calls, (std::vector<std::string>{
                               "info 2 1.500000 0.250000 40.000000 snow",
                               "area 100.000000 50.000000 -10.000000",
                               "camera 1.000000 30.000000 -15.000000 0.000000",
                               "fov 90.000000",
                               "exec true",
                               "exec false",
                               "release",
                           }));
}

TEST_F(ParticleSceneFunctions, NoResultsAndTheTypeTruncates) {
    // select('#', ...) counts the values returned, so "0" means no value at all, not even nil,
    // although the scene itself returned 7.
    EXPECT_EQ(Eval("select('#', _SceneExec(true))"), "0");
    ASSERT_TRUE(Run("_SceneSetInfo(3.9, 0, 0, 0, '')"));
    // The type 3.9 loses its fraction and becomes 3. The text ends in a space because the empty
    // texture name arrives as an empty string, not as null.
    EXPECT_EQ(scene.calls.back(), "info 3 0.000000 0.000000 0.000000 ");
}

// The cases cover a wrong type, a missing argument and one too many. '[no object]' stands for an
// absent argument, on the given side when one is missing and on the expected side when one is
// surplus.
TEST_F(ParticleSceneFunctions, WrongArgumentsNameTheFunctionAndCallNothing) {
    struct Case {
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"_SceneSetFov('x')", "error in function '_SceneSetFov'.\n     argument #1 is 'string'; 'number' expected.\n"},
        {"_SceneExec(1)", "error in function '_SceneExec'.\n     argument #1 is 'number'; 'boolean' expected.\n"},
        {"_SceneSetInfo(1, 2, 3, 4)",
         "error in function '_SceneSetInfo'.\n     argument #5 is '[no object]'; 'string' expected.\n"},
        {"_SceneRelease(1)", "error in function '_SceneRelease'.\n     argument #1 is 'number'; '[no object]' expected.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.call;
    // Arguments are checked before anything is forwarded: even _SceneSetInfo with four good
    // arguments leaves no call behind.
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(ParticleSceneFunctions, RegisteredAfterTheTitleFunctions) {
    int count = 0;
    const script_binding::BindingUnit* units = script_binding::BindingUnits(&count);
    int title = -1, scene_unit = -1;
    for (int i = 0; i < count; ++i) {
        if (std::string(units[i].name) == script_binding::kTitleFunctionsUnit) title = i;
        if (std::string(units[i].name) == script_binding::kParticleSceneFunctionsUnit) scene_unit = i;
    }
    // Without this check a missing title unit (-1) would let a scene unit at index 0 pass the next
    // line, since -1 + 1 is 0.
    ASSERT_GE(title, 0);
    EXPECT_EQ(scene_unit, title + 1);
}

// The program's own answer (installed as app/wiring.cpp does): the field of
// view arrives in degrees and is kept in radians.
TEST_F(ParticleSceneFunctions, TheInstalledSceneKeepsTheFieldOfViewInRadians) {
    // Replaces the recording scene for this test, which is why its call list must still be empty
    // at the end.
    contracts::install_effects(&effect::services());
    ASSERT_TRUE(Run("_SceneSetFov(90)"));
    EXPECT_NEAR(SceneFieldOfView(), M_PI / 2, 1e-6);
    ASSERT_TRUE(Run("_SceneRelease()"));
    EXPECT_TRUE(scene.calls.empty());
}

// A staff roll that cannot be loaded answers false and still shows its
// screen (the process on top, so the script waits under it).
TEST_F(ParticleSceneFunctions, BeginStaffrollAnswersWhetherTheRollLoaded) {
    EXPECT_EQ(Eval("_BeginStaffroll('no_such_roll', false)"), "false");
    ASSERT_NE(menus::staff_roll_state().process, nullptr);
    EXPECT_TRUE(is_top_process(menus::kStaffRollProcessName));
    // The failed roll leaves its process on top, so the test releases it itself.
    menus::staff_roll_state().process->Release();
    EXPECT_EQ(ErrorOf("_BeginStaffroll('x')"),
              "error in function '_BeginStaffroll'.\n     argument #2 is '[no object]'; 'boolean' expected.\n");
}

}  // namespace
