// Model and light builders: the ice crystals and tower, the cones (and
// their mesh failures), and the auto light's hold and hand-over.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/cone_light_builders.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/builder_support.h"
#include "effect/effect_math.h"

namespace {

using platform::fake::D3D9;
using effect_math::kPi;

class ConeLightBuildersTest : public effecttest::BuilderTest {};

TEST_F(ConeLightBuildersTest, NineUprightCrystalsShootUpIn15PercentOfTheirLife) {
    // The return value is the longest life in the cluster, that of crystal 0. Each further crystal
    // lives 0.01 less, down to 0.72 for the ninth.
    EXPECT_EQ(EmitIceCrystals({0, 0, 0}, 1, 0, 0, 0, 0), 0.8);
    std::vector<CEffectModel*> models = Models();
    ASSERT_EQ(models.size(), 9u);
    for (size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(models[i]->axis, D3DXVECTOR3(0, 1, 0)) << i;
        EXPECT_DOUBLE_EQ(models[i]->duration, 0.8 - 0.01 * double(i));
    }
    EXPECT_EQ(models[1]->params.position, D3DXVECTOR3(0, 0, 4));
    EXPECT_EQ(Count("wind_00"), 0u);
    // 15 percent of 0.8 is 0.12, the moment full height is reached. The time is set by hand and
    // Update(0) then evaluates the tracks there without moving on.
    models[0]->time = 0.12;
    models[0]->Update(0);
    EXPECT_NEAR(models[0]->scale.y, 24.0f, 1e-4f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef376", "ef051"}));
}

TEST_F(ConeLightBuildersTest, SwirlsSpreadYawAndDelay) {
    EmitIceCrystals({0, 0, 0}, 1, 0.5, 1, kPi / 2, 1);
    EXPECT_EQ(Count("wind_00"), 36u);
    for (const auto& p : placed) {
        // These two textures are left out because the check demands exactly the common delay of
        // 0.5.
        if (p.texture != "cross_01" && p.texture != "circle_01") {
            EXPECT_EQ(p.billboard->time, -0.5) << p.texture;
        }
    }
    const std::vector<CEffectModel*> models = Models();
    ASSERT_EQ(models.size(), 9u);
    EXPECT_EQ(models[0]->time, -0.5);
    // Offset (0, 0, 4) with spread 1: (0, 14, 4) normalised, turned a quarter about y.
    const float n = std::sqrt(14.0f * 14 + 16);
    // The length n is sqrt(212), about 14.56, so the axis is about (0.27, 0.96, 0): the quarter
    // turn has moved the offset's 4 from z to x.
    EXPECT_NEAR(models[1]->axis.x, 4 / n, 1e-5f);
    EXPECT_NEAR(models[1]->axis.y, 14 / n, 1e-5f);
    EXPECT_NEAR(models[1]->axis.z, 0, 1e-5f);
    // The last two sounds wait for the delay plus the first crystal's life, 0.5 + 0.8 = 1.3.
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{
                                   {"ef376", 0.5}, {"ef051", 0.5}, {"ef095", 1.3}, {"ef376", 1.3}}));
}

TEST_F(ConeLightBuildersTest, TowerStacksFiveClusters) {
    EmitIceCrystalTower({0, 0, 0}, 2, 0);
    const std::vector<CEffectModel*> models = Models();
    // Five clusters of nine crystals, in order from the bottom, so index 9 opens the second
    // cluster and index 44 closes the fifth. At scale 2 the clusters are 4 apart: 4 for the second
    // and 4 x 4 = 16 for the fifth. The second starts 0.1 late.
    ASSERT_EQ(models.size(), 45u);
    EXPECT_EQ(models[9]->params.position.y, 4.0f);
    EXPECT_EQ(models[9]->time, -0.1);
    EXPECT_EQ(models[44]->params.position.y, 16.0f);
    EXPECT_EQ(Count("wind_00"), 20u);
    int ef806 = 0, ef803 = 0;
    for (const auto& [name, delay] : DelayedSounds()) {
        if (name == "ef806") {
            ++ef806;
            EXPECT_DOUBLE_EQ(delay, 0.8);
        }
        ef803 += name == "ef803";
    }
    // These two sounds belong to the tower as a whole and must not repeat with its five clusters.
    EXPECT_EQ(ef806, 1);
    EXPECT_EQ(ef803, 1);
}

TEST_F(ConeLightBuildersTest, ConeTurnsAndFadesItsRim) {
    CEffectModel* m = MakeConeModel(1, {0, 0, 0}, 2, 3, 4 * kPi, 0xC8FF0000u);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->params.scale, D3DXVECTOR3(2, 3, 2));
    // The same colour with its alpha byte cleared, so the cone blends from transparent to the full
    // C8 alpha without a change of hue.
    EXPECT_EQ(m->params.color0, 0x00FF0000u);
    EXPECT_EQ(m->params.color1, 0xC8FF0000u);
    EXPECT_EQ(m->model.columns, 12u);
    EXPECT_EQ(m->tracks[kModelAngle].fn, TrackBlendFloat);
    // The angle track ends at 4 pi, which is two full turns.
    EXPECT_FLOAT_EQ(m->tracks[kModelAngle].p1[0], 4 * kPi);
    EXPECT_FALSE(m->cull_back);
}

TEST_F(ConeLightBuildersTest, HopConeCullsUnlessKind2) {
    CEffectModel* a = MakeHopCone(1, {0, 0, 0}, 1, 2, 2.0f, 0xFFFFFFFFu, 2, 0.2);
    CEffectModel* b = MakeHopCone(1, {0, 0, 0}, 1, 2, 1.0f, 0xFFFFFFFFu, 5, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->cull_back);
    EXPECT_TRUE(b->cull_back);
    EXPECT_EQ(a->time, -0.2);
    EXPECT_EQ(a->tracks[kModelScale].fn, TrackHop);
    a->time = 0.5;
    a->Update(0);
    // At 0.5 the height is at its peak of 2, while the width is still half way to its final 1.
    EXPECT_NEAR(a->scale.y, 2.0f, 1e-5f);   // the top of the hop
    EXPECT_NEAR(a->scale.x, 0.5f, 1e-6f);
}

TEST_F(ConeLightBuildersTest, ConesWithoutTheirMeshAreNotReturned) {
    // FailNext affects a single call, so the cone and the hop cone each meet one failure, on a
    // different buffer.
    D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
    EXPECT_EQ(MakeConeModel(1, {0, 0, 0}, 1, 1, 0, 0xFFFFFFFFu), nullptr);
    D3D9().FailNext("CreateIndexBuffer", D3DERR_INVALIDCALL);
    EXPECT_EQ(MakeHopCone(1, {0, 0, 0}, 1, 1, 1, 0xFFFFFFFFu, 2, 0), nullptr);
    // A null return is not enough: the half-made models must be gone from the effect table as
    // well.
    EXPECT_TRUE(Models().empty());
}

TEST_F(ConeLightBuildersTest, AutoLightHoldsThenHandsOverTheFadeOut) {
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    efEffect::CAutoLight* light = MakeAutoLight(0.05, 0.3, 0.2, {1, 2, 3}, colour, 6, t_lerp);
    ASSERT_NE(light, nullptr);
    // The hold starts after the fade-in, so it ends at 0.05 + 0.3 = 0.35.
    EXPECT_DOUBLE_EQ(light->hold_end, 0.35);
    EXPECT_EQ(light->fade_out, 0.2);
    EXPECT_EQ(light->kind, 16);
    // The auto light keeps a handle, not a pointer, so its light is looked up in the effect table;
    // the cast gives null if the handle leads to another type.
    auto* made = dynamic_cast<efEffect::CLight*>(FindEffect(light->light));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fade_in, 0.05);
    EXPECT_EQ(made->light.light.Position.x, 1.0f);
    EXPECT_EQ(made->light.light.Position.z, 3.0f);
    EXPECT_EQ(made->light.light.Diffuse.g, 0.5f);
    EXPECT_EQ(made->intensity, 6.0f);
    EXPECT_EQ(made->easing, &t_lerp);
    light->time = 0.3;
    EXPECT_TRUE(light->Update(0));
    light->time = 0.35;
    // Reaching hold_end is enough to finish. In that call the auto light passes its fade-out time
    // to the light and marks it as ending, and the light then fades without it.
    EXPECT_FALSE(light->Update(0));
    EXPECT_EQ(made->fade_out, 0.2);
    EXPECT_TRUE(made->ending);
    // The test calls Update itself, so the false result has not removed the object, and the test
    // deletes it.
    delete light;
}

TEST_F(ConeLightBuildersTest, AutoLightWithoutItsLightIsNotMade) {
    // The index counts from 0, so the auto light is allocated and its light is not. The auto light
    // must then be taken back instead of staying in the table with nothing to control.
    fail_allocation_at = 1;  // the auto light, then its light
    const float colour[4] = {1, 1, 1, 1};
    EXPECT_EQ(MakeAutoLight(0.05, 0, 0.2, {0, 0, 0}, colour, 1, t_lerp), nullptr);
    EXPECT_EQ(allocations, (std::vector<std::string>{"efEffect::CAutoLight", "efEffect::CLight"}));
    EXPECT_TRUE(InTable<efEffect::CAutoLight>().empty());
    fail_allocation_at = -1;
    efEffect::CAutoLight* light = MakeAutoLight(0.05, 0, 0.2, {0, 0, 0}, colour, 1, t_lerp);
    ASSERT_NE(light, nullptr);
    light->time = 0.05;
    EXPECT_FALSE(light->Update(0));  // hold 0: ends once the fade-in has passed
}

}  // namespace
