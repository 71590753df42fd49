// The OBJ_ and SCD_ script functions through the real script host: objects
// read and changed by id (single-precision values, parameters that grow,
// angles in their order, objects that are not there), NaN, and director
// tracks built by scripts (keys outside a recording, the tag, truncated ids,
// the camera names of the same keys, curves named by script functions).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "field/base_field.h"
#include "field/bindings/field_functions.h"
#include "field/scene_director.h"
#include "field/scene_objects.h"
#include "script/lua_script.h"
#include "tests/support/script_fixture.h"
#include "tests/support/fake_application.h"

namespace {

using namespace tovash;

class SceneFunctionsTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        field::install_script_bindings();
        ASSERT_TRUE(host.Init());
        player = CreateSceneObject(kObjectEvent, nullptr, false);
        player->id = -10;
        camera = CreateCameraObject();
        camera->id = -20;
    }
    std::string Eval(const std::string& code) { return scripttest::EvalLua(host, code); }
    void Run(const std::string& code) {
        ScriptValueList results;
        ASSERT_TRUE(host.DoBuffer(code.data(), code.size(), "run", &results, 0)) << code;
    }
    LuaScript host;
    ObjectPtr player, camera;
};

TEST_F(SceneFunctionsTest, ObjectsAreReadAndChangedById) {
    Run("OBJ_SetPos(TAG_Player, 0.1, 2, 3)");
    EXPECT_EQ(Eval("OBJ_GetPosX(TAG_Player) == 0.1"), "false");
    EXPECT_EQ(player->position.x, 0.1f);
    EXPECT_EQ(Eval("string.format('%.9g', OBJ_GetPosX(TAG_Player))"), "0.100000001");
    Run("OBJ_SetParam(TAG_Player, 4, 9)");
    EXPECT_EQ(Eval("OBJ_GetParam(TAG_Player, 0)"), "0");
    EXPECT_EQ(Eval("OBJ_GetParam(TAG_Player, 4)"), "9");
    EXPECT_EQ(Eval("OBJ_GetParam(TAG_Player, 40)"), "0");
    // Indices outside the list's limit change nothing and take no memory.
    Run("OBJ_SetParam(TAG_Player, -1, 5) OBJ_SetParam(TAG_Player, 2147483647, 5)");
    EXPECT_EQ(player->params.size(), 5u);
    Run("OBJ_SetAngle(TAG_Player, 1, 2, 3)");
    EXPECT_EQ(Eval("OBJ_GetPitch(TAG_Player)"), "1");
    EXPECT_EQ(Eval("OBJ_GetYaw(TAG_Player)"), "2");
    EXPECT_EQ(Eval("OBJ_GetRoll(TAG_Player)"), "3");
    Run("OBJ_SetColor(TAG_Player, 0.5, 0.25, 0, 1) OBJ_SetTimeRate(TAG_Player, 2.5) OBJ_SetDirID(TAG_Player, DIR_SE)");
    EXPECT_EQ(Eval("OBJ_GetColorG(TAG_Player)"), "0.25");
    EXPECT_EQ(Eval("OBJ_GetTimeRate(TAG_Player)"), "2.5");
    EXPECT_EQ(Eval("OBJ_GetDirID(TAG_Player)"), "3");
    Run("OBJ_SetVisible(TAG_Player, false) OBJ_SetActive(TAG_Player, false)");
    EXPECT_EQ(player->flags, 0);
    EXPECT_EQ(Eval("OBJ_GetAnimeTime(TAG_Player, nil)"), "0");
    EXPECT_EQ(Eval("OBJ_GetAnimeTime(TAG_Player, '')"), "0");
}

TEST_F(SceneFunctionsTest, AnIdWithoutObjectChangesNothingAndReadsZero) {
    EXPECT_EQ(Eval("OBJ_GetDirID(999)"), "-1");
    EXPECT_EQ(Eval("OBJ_GetPosX(999)"), "0");
    EXPECT_EQ(Eval("OBJ_GetTimeRate(999)"), "0");
    Run("OBJ_SetPos(999, 1, 1, 1) OBJ_SetParam(999, 1, 1) OBJ_Backup(999) OBJ_Restore(999)");
    EXPECT_EQ(Eval("NaN() ~= NaN()"), "true");
}

TEST_F(SceneFunctionsTest, TheFieldWaitsRightAfterAWaitIsSet) {
    MakeDevice();
    auto f = std::make_unique<field::CBaseField>();
    EXPECT_EQ(Eval("FLD_IsWait()"), "false");
    Run("FLD_SetWait(0.5)");
    EXPECT_EQ(Eval("FLD_IsWait()"), "true");
}

TEST_F(SceneFunctionsTest, WrongArgumentsRaiseAnErrorNamingTheFunction) {
    std::string error = Eval("select(2, pcall(function() OBJ_SetPos(TAG_Player, 'far', 0, 0) end))");
    EXPECT_NE(error.find("OBJ_SetPos"), std::string::npos) << error;
    error = Eval("select(2, pcall(function() SCD_SetActive(0, 1) end))");
    EXPECT_NE(error.find("SCD_SetActive"), std::string::npos) << error;
    // Every argument is required: the animation's name may be nil, not left out.
    error = Eval("select(2, pcall(function() return OBJ_GetAnimeTime(TAG_Player) end))");
    EXPECT_NE(error.find("OBJ_GetAnimeTime"), std::string::npos) << error;
    EXPECT_EQ(player->position, D3DXVECTOR3(0, 0, 0));
}

TEST_F(SceneFunctionsTest, ScriptsBuildTracksInsideABeginEndBracket) {
    Run("SCD_SetPos(0, 1, 't_lerp', 1, 2, 3)");  // nothing records yet
    EXPECT_EQ(SceneDirector::Get().TrackCount(), 0u);
    EXPECT_EQ(Eval("SCD_GetTag()"), "0");
    Run("SCD_Begin(TAG_Player)");
    EXPECT_EQ(Eval("SCD_GetTag()"), "-10");
    Run("SCD_SetPos(0, 1, 't_lerp', NaN(), 5, NaN()) SCD_SetVisible(0.5, false) SCD_End(2)");
    EXPECT_EQ(Eval("SCD_GetTag()"), "0");
    Run("SCD_SetColor(0, 1, 't_lerp', 0, 0, 0, 0)");  // after the end: dropped
    player->position = D3DXVECTOR3(7, 0, 9);
    // The track's base was read at SCD_Begin: x and z keep those values.
    player->Update(1.0);
    EXPECT_EQ(player->position, D3DXVECTOR3(0, 5, 0));
    EXPECT_FALSE(player->IsVisible());
    EXPECT_EQ(player->color.x, 1);
    player->Update(1.5);
    EXPECT_FALSE(SceneDirector::Get().HasTrack(player.get()));
}

TEST_F(SceneFunctionsTest, TagsAreTruncatedAndTheCameraNamesAppendTheSameKeys) {
    ObjectPtr two = CreateSceneObject(kObjectEvent, nullptr, false);
    two->id = 2;
    Run("SCD_Begin(2.7)");
    EXPECT_EQ(Eval("SCD_GetTag()"), "2");
    // A tag without object stops the recording: no key reaches object 2.
    Run("SCD_Begin(12345) SCD_SetPos(0, 0, '', 8, 8, 8)");
    EXPECT_EQ(Eval("SCD_GetTag()"), "0");
    EXPECT_EQ(SceneDirector::Get().Keys(two.get())->size(), 0u);
    Run("SCD_Begin(TAG_Camera)"
        " SCD_SetPos(0.5, 1, 't_sin', 1, 2, 3) SCD_SetCameraEye(0.5, 1, 't_sin', 1, 2, 3)"
        " SCD_SetCameraZoom(0, 0, '', 30) SCD_SetCameraLock(0, TAG_Player)"
        " SCD_SetAnime(0, 0, 'a_very_long_motion_name', true) SCD_End(5)");
    const std::vector<SSceneKey>* keys = SceneDirector::Get().Keys(camera.get());
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 6u);
    const SSceneKey &pos = (*keys)[0], &eye = (*keys)[1];
    EXPECT_EQ(pos.kind, kKeyPosition);
    EXPECT_EQ(eye.kind, pos.kind);
    EXPECT_EQ(eye.start, pos.start);
    EXPECT_EQ(eye.length, pos.length);
    EXPECT_EQ(eye.curve, pos.curve);
    EXPECT_STREQ(eye.curveText, "t_sin");
    EXPECT_EQ(std::memcmp(eye.values, pos.values, sizeof pos.values), 0);
    EXPECT_EQ((*keys)[2].kind, kKeyScale);
    EXPECT_EQ((*keys)[2].values[0], 1);
    EXPECT_EQ((*keys)[3].kind, kKeyParam);
    EXPECT_STREQ((*keys)[4].motion, "a_very_long_mot");
    camera->Update(0.25);
    EXPECT_EQ(camera->GetParam(0), -10);
    EXPECT_FLOAT_EQ(camera->scale.z, 30);  // the zoom key comes after the eye keys
}

TEST_F(SceneFunctionsTest, ACurveTextThatIsNoCurveNameCallsTheScriptFunction) {
    Run("function half_way(p) return p * 0.5 end");
    Run("SCD_Begin(TAG_Player) SCD_SetOffset(0, 1, 'half_way', 10, 0, 0)"
        " SCD_SetScale(0, 1, 'no_such_function', 3, 3, 3)"
        " SCD_SetCenter(0, 1, '" + std::string(60, 'x') + "', 2, 2, 2) SCD_End(9)");
    player->Update(1.0);
    EXPECT_FLOAT_EQ(player->offset.x, 5);
    EXPECT_FLOAT_EQ(player->scale.y, 3);   // an unknown function: linear
    EXPECT_FLOAT_EQ(player->center.z, 2);  // a text past 35 bytes was cut, not overrun
}

}  // namespace
