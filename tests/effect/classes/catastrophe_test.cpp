// The catastrophe: its camera use and closing field fade, its rocks,
// explosions and rumbles by the time grid, its end at 7.5 s; the rising
// stone's placement and end.
#include "effect/classes/catastrophe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contracts/field.h"
#include "effect/effect_camera.h"
#include "effect/screen_effects.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/field_mesh_fakes.h"

namespace {

using efEffect::CCatasStone;
using efEffect::CCatastrophe;

class CatastropheTest : public effecttest::EffectClassRunTest {
protected:
    // Effects go first, while the field that gave the stones their meshes is still installed. The
    // field is then uninstalled before the fixture's member, to which the installed pointer
    // refers, is destroyed.
    void TearDown() override {
        DeleteAllEffects();
        contracts::install_field(nullptr);
        EffectClassTest::TearDown();
    }
    // Tests that skip this call get stones without meshes, which is enough where just their number
    // matters.
    void UseStoneField() { contracts::install_field(&field); }
    // Gives the camera a one-second path with keys at 0 and 1 s, so that a test can see whether
    // the path was emptied. The function returns void because ASSERT_TRUE needs that.
    static void StartTwoKeyPath() {
        std::vector<EffectCameraKey> keys(2);
        keys[1].v[EffectCameraKey::kDistance] = 10;
        ASSERT_TRUE(EffectCamera::StartPath(keys, {0.0, 1.0}, 1.0, nullptr));
    }
    effecttest::RecordingField field;
};

TEST_F(CatastropheTest, HoldsTheCameraWhileItLivesAndStartsAFieldFadeWhenItGoes) {
    WriteEffectTexture("explo_16");
    auto* c = new CCatastrophe(D3DXVECTOR3(1, 2, 3), 0.4f);
    EXPECT_TRUE(c->registered());
    EXPECT_EQ(c->kind, 16);
    EXPECT_EQ(c->pause_group, 1u);
    EXPECT_EQ(c->draw_mask, 1u);
    EXPECT_EQ(c->resources.textures.size(), 1u);  // "explo_16" stays loaded for the explosion sprites
    EXPECT_EQ(GetEffectCamera().users, 1);
    StartTwoKeyPath();
    // Shows that the fade found below comes from the destructor and not from construction.
    EXPECT_TRUE(InTable<efEffect::CFieldFade>().empty());

    delete c;
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_TRUE(GetEffectCamera().keys.empty());  // the last use empties the path
    const auto fades = InTable<efEffect::CFieldFade>();
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_DOUBLE_EQ(fades[0]->duration, 1.0);
    EXPECT_DOUBLE_EQ(fades[0]->delay, 0.0);
}

TEST_F(CatastropheTest, TwoCatastrophesHoldTwoUsesAndTheSecondToGoResetsTheCamera) {
    auto* first = new CCatastrophe(D3DXVECTOR3(0, 0, 0), 1);
    auto* second = new CCatastrophe(D3DXVECTOR3(0, 0, 0), 1);
    EXPECT_EQ(GetEffectCamera().users, 2);
    StartTwoKeyPath();
    // The camera counts its users: the path's two keys survive as long as one catastrophe is left.
    // The fade is not counted that way, so each deletion starts its own, two in all.
    delete first;
    EXPECT_EQ(GetEffectCamera().users, 1);
    EXPECT_EQ(GetEffectCamera().keys.size(), 2u);
    delete second;
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_TRUE(GetEffectCamera().keys.empty());
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 2u);
}

// An effect that notes its deletion, and one whose destructor makes one.
struct NotedEffect final : CEffect {
    // Registers itself in the effect table. The flag it points to is written by the destructor, so
    // it must outlive the effect.
    explicit NotedEffect(bool* deleted_) : CEffect(16, 1, 1, 0, kRegisterUnheld), deleted(deleted_) {}
    ~NotedEffect() override { *deleted = true; }
    bool Update(double) override { return true; }
    bool* deleted;
};
struct MakerEffect final : CEffect {
    explicit MakerEffect(bool* child_deleted_) : CEffect(16, 1, 1, 0, kRegisterUnheld), child_deleted(child_deleted_) {}
    // Registers a new effect while its own deletion is under way, which changes the table during a
    // sweep.
    ~MakerEffect() override { new NotedEffect(child_deleted); }
    bool Update(double) override { return true; }
    bool* child_deleted;
};

TEST_F(CatastropheTest, DeletingAllEffectsAlsoDeletesEffectsThatDestructorsMake) {
    bool first_deleted = false, child_deleted = false;
    auto* first = new NotedEffect(&first_deleted);
    new MakerEffect(&child_deleted);
    delete first;  // its entry is free: the child made while the sweep is past it takes it
    // The child lands in an entry the sweep has already passed, so a single pass would leave it
    // behind. Both flags are locals, so the effects have to be gone before the test returns.
    DeleteAllEffects();
    EXPECT_TRUE(child_deleted);
    EXPECT_EQ(EffectTableSize(), 0);
}

TEST_F(CatastropheTest, DeletingAllEffectsAlsoDeletesTheFadeItsDestructorMakes) {
    new CCatastrophe(D3DXVECTOR3(0, 0, 0), 1);
    DeleteAllEffects();
    // Counts the closing fade too: it is made during the sweep and must not outlast it.
    EXPECT_EQ(EffectTableSize(), 0);
    EXPECT_EQ(GetEffectCamera().users, 0);
}

TEST_F(CatastropheTest, AFrameFromHalfASecondToThreeQuartersMakesNineRocksAndTwoExplosions) {
    auto* c = new CCatastrophe(D3DXVECTOR3(0, 0, 0), 0.4f);
    // Setting the time by hand and passing a step of 0.25 makes the frame cover the span after 0.5
    // up to and including 0.75.
    c->time = 0.75;
    EXPECT_TRUE(c->Update(0.25));
    // Grid steps 17 to 25 of 0.03 s fall in the frame. No field is installed, but a stone without
    // a mesh still stays in the table until its first update.
    EXPECT_EQ(CountOf<CCatasStone>(), 9u);  // 0.51, 0.54, ... 0.75
    EXPECT_EQ(c->explosion_count, 2);       // the 0.6-s and 0.7-s boundaries
}

TEST_F(CatastropheTest, RumblesAtTwoAndFourSecondsOnly) {
    auto* c = new CCatastrophe(D3DXVECTOR3(0, 0, 0), 0.4f);
    struct Case {
        double t, dt;
        int rumbles;
    };
    // A case covers the span from t - dt to t. 2.05 with 0.1 crosses 2 s, while 1.95 stops short
    // of it. The last two cases cross 6 s, once with a short step and once with a long one, and
    // must stay silent.
    for (const Case& k : {Case{0, 0, 0}, Case{1.95, 0.1, 0}, Case{2.05, 0.1, 1}, Case{4.05, 0.1, 1}, Case{6.05, 0.1, 0},
                          Case{6.55, 1.0, 0}}) {
        ClearEffectSounds();
        effecttest::PlayedSoundNames().clear();
        c->time = k.t;
        c->Update(k.dt);
        EXPECT_EQ(Played("ef148"), k.rumbles) << k.t;
        EXPECT_EQ(Played("ef147"), k.rumbles) << k.t;
        EXPECT_EQ(Played("ef077b"), k.rumbles) << k.t;
    }
}

TEST_F(CatastropheTest, RunsSevenAndAHalfSecondsRaisingRocksUntil4Point4AndExplodingFrom0Point55To6) {
    UseStoneField();
    auto* c = new CCatastrophe(D3DXVECTOR3(0, 0, 0), 0.4f);
    // The catastrophe is deleted by the table when it ends, so it is followed by handle; the
    // pointer would dangle.
    const EffectHandle h = c->handle();
    Run(48, 0.125);  // t = 0 (the first update has no step) ... 5.875
    ASSERT_EQ(FindEffect(h), c);
    // Rocks on the 0.03-s grid in frames below 4.4 s: boundaries up to 4.375 s.
    EXPECT_EQ(field.paths.size(), 145u);
    for (const std::string& p : field.paths) EXPECT_NE(p.find("space_stone0"), std::string::npos) << p;
    // Explosions on the 0.1-s grid in frames from 0.55 s to below 6 s: 0.6 ... 5.8.
    EXPECT_EQ(c->explosion_count, 53);
    // 7.5 s is the 61st update.
    EXPECT_EQ(UpdatesUntilGone(h, 0.125), 61 - 48);
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 1u);
}

TEST_F(CatastropheTest, AStoneRisesWithTheSquareOfItsAgeAndTurnsAboutTheVertical) {
    UseStoneField();
    const D3DXVECTOR3 scale(1, 2, 3), start(1, 2, 3);
    auto* stone = new CCatasStone("effect\\space_stone02", 2.0, &scale, &start, 8.0f, 1.0f);
    ASSERT_NE(stone->mesh.mesh, nullptr);
    ASSERT_EQ(field.others->matrices.size(), 1u);
    const D3DXMATRIX first = field.others->matrices.back();  // invisible at the start
    EXPECT_EQ(first._11, 0.0f);
    EXPECT_EQ(first._22, 0.0f);
    EXPECT_EQ(first._33, 0.0f);
    EXPECT_EQ(D3DXVECTOR3(first._41, first._42, first._43), start);
    EXPECT_GE(stone->start_angle, 0.0f);
    // The starting angle differs from stone to stone within one full turn, 2 pi as a float, so the
    // checks below build on the stored value.
    EXPECT_LT(stone->start_angle, 6.2831855f);

    stone->time = 1.0;  // a = 0.5
    EXPECT_TRUE(stone->Update(0.1));
    const D3DXMATRIX m = field.others->matrices.back();
    // Half the life gives half of the turn of 1 radian passed in.
    const float angle = stone->start_angle + 0.5f;
    EXPECT_FLOAT_EQ(stone->angle, angle);
    EXPECT_NEAR(m._41, 1.0f, 1e-5f);
    EXPECT_NEAR(m._42, 4.0f, 1e-5f);  // 2 + 0.25 x 8
    EXPECT_NEAR(m._43, 3.0f, 1e-5f);
    // Turning about the vertical mixes x and z, so their scales 1 and 3 appear times the cosine,
    // while the y scale of 2 is untouched.
    EXPECT_NEAR(m._11, std::cos(angle), 1e-5f);
    EXPECT_NEAR(m._22, 2.0f, 1e-5f);
    EXPECT_NEAR(m._33, 3.0f * std::cos(angle), 1e-5f);

    stone->time = 2.0;
    // Called directly, the update just reports the end; the test has to delete the stone itself.
    EXPECT_FALSE(stone->Update(0.1));
    delete stone;
}

TEST_F(CatastropheTest, AStoneWithoutAMeshEndsOnItsFirstUpdate) {
    const D3DXVECTOR3 scale(1, 1, 1), start(0, 0, 0);
    auto* stone = new CCatasStone("effect\\space_stone01", 3.0, &scale, &start, 100, 0);
    EXPECT_EQ(stone->mesh.mesh, nullptr);
    // Here the update comes from the table, which removes the stone when it reports its end.
    EXPECT_EQ(UpdatesUntilGone(stone->handle(), 0.125), 1);
}

}  // namespace
