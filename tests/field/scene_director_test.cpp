// The scene director on plain objects: keys blended over their length from
// the track's base (a later key of a kind starting where the earlier one
// ends), components that are no number, one-shot keys fired once in the step
// that crosses them, the end key, time rates, and a recording whose track
// went away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "field/scene_director.h"
#include "field/scene_objects.h"
#include "foundation/system/state_reset.h"

namespace {

using namespace tovash;

constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

class SceneDirectorTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::reset_all_state(); }
    void TearDown() override { foundation::reset_all_state(); }
    SceneDirector& D() { return SceneDirector::Get(); }

    static SSceneKey Move(int32_t kind, double start, double length, const char* curve, float x, float y, float z) {
        SSceneKey k;
        k.kind = kind;
        k.start = start;
        k.length = length;
        k.SetCurveText(curve);
        k.values[0] = x, k.values[1] = y, k.values[2] = z;
        return k;
    }
    static SSceneKey OneShot(int32_t kind, double start) {
        SSceneKey k;
        k.kind = kind;
        k.start = start;
        return k;
    }
};

void ExpectSceneAt(const D3DXVECTOR3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(SceneDirectorTest, APositionKeyIsHalfWayAfterOneOfTwoSecondsAndStaysAtItsTarget) {
    auto o = std::make_shared<CEventObj>();
    ASSERT_TRUE(D().Begin(o));
    D().AddKey(Move(kKeyPosition, 0, 2, "t_lerp", 10, 0, 0));
    ASSERT_TRUE(D().End(10));
    o->Update(1.0);
    ExpectSceneAt(o->position, 5, 0, 0);
    o->Update(1.0);
    ExpectSceneAt(o->position, 10, 0, 0);
    o->Update(3.0);
    ExpectSceneAt(o->position, 10, 0, 0);
}

TEST_F(SceneDirectorTest, ALaterKeyOfAKindStartsFromTheEndOfTheEarlierOne) {
    auto o = std::make_shared<CEventObj>();
    D().Begin(o);
    D().AddKey(Move(kKeyPosition, 0, 2, "t_lerp", 10, 0, 0));
    D().AddKey(Move(kKeyPosition, 1, 1, "t_lerp", 10, 10, 0));
    D().End(10);
    // At 1.5 s the first key is at 7.5 but ends at (10, 0, 0); the second
    // goes half-way from there.
    o->Update(1.5);
    ExpectSceneAt(o->position, 10, 5, 0);
}

TEST_F(SceneDirectorTest, ComponentsThatAreNoNumberStayAsTheyAre) {
    auto o = std::make_shared<CEventObj>();
    o->position = D3DXVECTOR3(1, 2, 3);
    D().Begin(o);
    D().AddKey(Move(kKeyPosition, 0, 0, "t_lerp", kNoNumber, 5, kNoNumber));
    SSceneKey colour = Move(kKeyColor, 0, 0, "", kNoNumber, 0.5f, kNoNumber);
    colour.values[3] = kNoNumber;
    D().AddKey(colour);
    o->Update(0.1);
    ExpectSceneAt(o->position, 1, 5, 3);
    EXPECT_FLOAT_EQ(o->color.x, 1);
    EXPECT_FLOAT_EQ(o->color.y, 0.5f);
    EXPECT_FLOAT_EQ(o->color.w, 1);
}

TEST_F(SceneDirectorTest, OneShotKeysFireOnceInTheStepThatCrossesThem) {
    auto o = std::make_shared<CEventObj>();
    D().Begin(o);
    SSceneKey hide = OneShot(kKeyVisible, 0.2), show = OneShot(kKeyVisible, 0.4), param = OneShot(kKeyParam, 0.3);
    hide.flag = false;
    show.flag = true;
    param.index = 1;
    param.value = 7;
    SSceneKey rate = OneShot(kKeyTimeRate, 2.0);
    rate.rate = 0.5;
    D().AddKey(hide);
    D().AddKey(param);
    D().AddKey(show);
    D().AddKey(rate);
    D().End(100);
    o->SetFlag(kObjectVisible, false);
    o->Update(1.0);  // all three starts lie in this step, in key order
    EXPECT_TRUE(o->IsVisible());
    ASSERT_EQ(o->params.size(), 2u);
    EXPECT_EQ(o->params[1], 7);
    o->SetFlag(kObjectVisible, false);
    o->params.clear();
    o->Update(0.5);  // crossed before: nothing fires again
    EXPECT_FALSE(o->IsVisible());
    EXPECT_TRUE(o->params.empty());
    EXPECT_EQ(o->timeRate, 1.0);
    o->Update(1.0);  // clock 1.5 -> 2.5 crosses the rate key
    EXPECT_EQ(o->timeRate, 0.5);
}

TEST_F(SceneDirectorTest, TheEndKeyDeletesTheTrackInTheStepThatPassesItAndTheValuesStay) {
    auto o = std::make_shared<CEventObj>();
    D().Begin(o);
    D().AddKey(Move(kKeyPosition, 0, 4, "t_lerp", 4, 0, 0));
    D().End(3);
    o->Update(2.0);
    EXPECT_TRUE(D().HasTrack(o.get()));
    o->Update(1.5);  // clock 3.5 passes 3
    EXPECT_FALSE(D().HasTrack(o.get()));
    ExpectSceneAt(o->position, 3.5f, 0, 0);
    o->Update(1.0);
    ExpectSceneAt(o->position, 3.5f, 0, 0);
}

TEST_F(SceneDirectorTest, TimeRateScalesTheClockAndATrackOverridesDirectChanges) {
    auto fast = std::make_shared<CEventObj>(), frozen = std::make_shared<CEventObj>();
    fast->timeRate = 2.0;
    frozen->timeRate = 0.0;
    for (auto& o : {fast, frozen}) {
        D().Begin(o);
        D().AddKey(Move(kKeyPosition, 0, 2, "t_lerp", 10, 0, 0));
        D().End(10);
    }
    fast->Update(0.5);
    frozen->Update(0.5);
    ExpectSceneAt(fast->position, 5, 0, 0);
    ExpectSceneAt(frozen->position, 0, 0, 0);
    fast->SetPos(-3, -3, -3);
    fast->Update(0.25);
    ExpectSceneAt(fast->position, 7.5f, 0, 0);
}

TEST_F(SceneDirectorTest, ARecordingWhoseTrackWentAwayTakesNoMoreKeys) {
    auto o = std::make_shared<CEventObj>();
    o->id = 4;
    D().Begin(o);
    EXPECT_EQ(D().GetTag(), 4);
    o->Update(0.1);  // a track without keys is deleted by its step
    EXPECT_FALSE(D().HasTrack(o.get()));
    D().AddKey(Move(kKeyPosition, 0, 0, "", 1, 1, 1));  // nothing to add to
    EXPECT_EQ(D().GetTag(), 0);
    EXPECT_FALSE(D().End(1));
    EXPECT_EQ(D().TrackCount(), 0u);
    // A new Begin for the same object replaces its track; the other keeps its keys.
    auto other = std::make_shared<CEventObj>();
    D().Begin(other);
    D().AddKey(Move(kKeyPosition, 0, 0, "", 1, 1, 1));
    D().Begin(o);
    D().Begin(o);
    EXPECT_EQ(D().TrackCount(), 2u);
    other->Update(0.1);
    ExpectSceneAt(other->position, 1, 1, 1);
}

TEST_F(SceneDirectorTest, LongCurveTextsAndMotionNamesAreCutAtACharacterBoundary) {
    SSceneKey k;
    std::string curve(50, 'c');
    k.SetCurveText(curve.c_str());
    EXPECT_EQ(std::strlen(k.curveText), kKeyCurveTextBytes - 1);
    EXPECT_EQ(k.curve, nullptr);
    // 14 single bytes and a double-byte character: the character does not fit in 15.
    std::string motion = std::string(14, 'm') + "\x82\xa0";
    k.SetMotion(motion.c_str());
    EXPECT_EQ(std::string(k.motion), std::string(14, 'm'));
    k.SetCurveText("t_sin");
    EXPECT_NE(k.curve, nullptr);
}

TEST_F(SceneDirectorTest, RestoreKeysReturnTheObjectToWhatItKept) {
    auto camera = std::make_shared<CCameraObj>();
    camera->saved.x = 3;
    camera->saved.pitch = 0.25f;
    camera->saved.distance = 12;
    D().Begin(camera);
    D().AddKey(Move(kKeyCenter, 0, 0, "", 9, 9, 9));
    D().AddKey(OneShot(kKeyRestore, 0.5));
    D().End(10);
    camera->Update(0.25);
    ExpectSceneAt(camera->center, 9, 9, 9);
    camera->Update(0.5);
    ExpectSceneAt(camera->center, 3, 0, 0);
    EXPECT_NEAR(camera->angles.x, 0.25f, 1e-5f);
    EXPECT_NEAR(camera->scale.z, 12, 1e-4f);
}

}  // namespace
