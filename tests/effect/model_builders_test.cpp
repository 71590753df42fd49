// Model effect builders: rings facing the camera or lying in the world, the
// swirl column, the dome, mesh failures that leave nothing behind, and the
// ice cluster's crystals, their count and its sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/model_builders.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/builder_support.h"
#include "effect/effect_math.h"

namespace {

using platform::fake::D3D9;
using effect_math::kPi;

// Checks the builders of mesh effects: rings, the swirl column, the dome and the ice cluster. A
// model needs both its object and its mesh, and the tests make either step fail to see that null
// comes back and no model stays listed. Models() gives the models, while the fixture's counts and
// sound lists show what a builder adds around them. For the ice cluster these extras matter most,
// because the glow and the sounds do not depend on the crystals.
class ModelBuildersTest : public effecttest::BuilderTest {};

TEST_F(ModelBuildersTest, RingFacesTheCameraOverEverything) {
    CEffectModel* m = MakeModelRing(0.4, {1, 2, 3}, 2, 0xFFFFFFFFu, 0x00FFFFFFu, nullptr, 1.0f);
    ASSERT_NE(m, nullptr);
    // The list holds this one model and nothing else, so the ring is registered exactly once.
    EXPECT_EQ(Models(), std::vector<CEffectModel*>{m});
    EXPECT_EQ(m->kind, 5);
    EXPECT_EQ(m->duration, 0.4);
    EXPECT_EQ(m->model.columns, 32u);
    EXPECT_EQ(m->model.rows, 1u);
    EXPECT_TRUE(m->face_viewer);
    EXPECT_FALSE(m->depth_test);
    EXPECT_FALSE(m->aim);
    // The ring starts with no extent at all, and the scale track opens it to 2.
    EXPECT_EQ(m->params.scale, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m->params.rect[2], 8.0f);
    EXPECT_EQ(m->params.rect[3], 1.0f);
    EXPECT_EQ(m->params.color0, 0xFFFFFFFFu);
    EXPECT_EQ(m->params.color1, 0x00FFFFFFu);
    EXPECT_EQ(m->tracks[kModelScale].fn, TrackBlendVec3);
    EXPECT_EQ(m->tracks[kModelScale].p1[0], 2.0f);
    EXPECT_EQ(m->tracks[kModelScale].p1[1], 0.0f);
    EXPECT_EQ(m->tracks[kModelAlpha].fn, TrackFadeEnvelope);
    EXPECT_EQ(m->tracks[kModelAlpha].p2[0], 0.7f);
    // The scale opens with t_sqrt: a quarter of the life gives half the size.
    m->time = 0.1;
    // Update(0) works out the scale for the clock set above without moving it: sqrt(0.1 / 0.4) =
    // 0.5, times 2 gives 1.
    m->Update(0);
    EXPECT_NEAR(m->scale.x, 1.0f, 1e-6f);
}

TEST_F(ModelBuildersTest, FlatRingLiesAcrossItsAxisAndIsDepthTested) {
    const D3DXVECTOR3 axis(1, 0, 0);
    CEffectModel* m = MakeModelRingFlat(0.4, {0, 0, 0}, 2, 0xFFFFFFFFu, 0x00FFFFFFu, &axis, 0.5f);
    ASSERT_NE(m, nullptr);
    // The flags are the reverse of those of the first ring: this one is aimed along its axis
    // instead of at the viewer, and the scene can hide it.
    EXPECT_FALSE(m->face_viewer);
    EXPECT_TRUE(m->depth_test);
    EXPECT_TRUE(m->aim);
    EXPECT_EQ(m->axis, axis);
    // The last argument ends up in rect[3]: 0.5 here, 1 in the ring test above.
    EXPECT_EQ(m->params.rect[3], 0.5f);
}

TEST_F(ModelBuildersTest, AMeshFailureLeavesNoModel) {
    const D3DXVECTOR3 axis(0, 1, 0);
    for (int which = 0; which < 4; ++which) {
        // The failure is set up again in every round because it is meant for the next buffer
        // creation only.
        D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
        CEffectModel* m = nullptr;
        switch (which) {
            case 0: m = MakeModelRing(0.4, {0, 0, 0}, 1, 0, 0, nullptr, 1); break;
            case 1: m = MakeModelRingFlat(0.4, {0, 0, 0}, 1, 0, 0, nullptr, 1); break;
            case 2: m = MakeSwirlColumn({0, 0, 0}, axis, 1, 1, 1, 1, 0); break;
            case 3: m = MakeModelDome(0.4, {0, 0, 0}, 1, 0xFFFFFFFFu, 5); break;
        }
        EXPECT_EQ(m, nullptr) << which;
        // A model that was listed before its mesh failed would still be found here.
        EXPECT_TRUE(Models().empty()) << which;
    }
    // With the list cleared, the index 0 means the very next allocation, which is the model object
    // itself.
    allocations.clear();
    fail_allocation_at = 0;
    EXPECT_EQ(MakeModelRing(0.4, {0, 0, 0}, 1, 0, 0, nullptr, 1), nullptr);
    // The failed attempt is recorded and no other follows it, so the builder gives up at once.
    EXPECT_EQ(allocations, std::vector<std::string>{"CEffectModel"});
}

TEST_F(ModelBuildersTest, SwirlColumnStretchesAlongItsAxis) {
    const D3DXVECTOR3 axis(0, 0, 1);
    CEffectModel* m = MakeSwirlColumn({1, 1, 1}, axis, 2, 200 / 255.0f, 80 / 255.0f, 50 / 255.0f, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->duration, 0.225);
    EXPECT_EQ(m->model.columns, 20u);
    EXPECT_EQ(m->params.scale, D3DXVECTOR3(0, 2, 0));
    // The three floats come back as bytes: 200 = 0xC8, 80 = 0x50 and 50 = 0x32, with the same RGB
    // at both ends.
    EXPECT_EQ(m->params.color0, 0x96C85032u);  // alpha 150 at the top
    EXPECT_EQ(m->params.color1, 0x64C85032u);  // 100 at the bottom
    EXPECT_TRUE(m->aim);
    EXPECT_EQ(m->axis, axis);
    EXPECT_EQ(m->tracks[kModelScale].p1[0], 1.0f);
    // At the size 2 the column grows along its axis from 2 to 6, three times its start, while its
    // width opens from 0 to 1.
    EXPECT_EQ(m->tracks[kModelScale].p1[1], 6.0f);
    // The start angle varies, so it is only held to one full turn.
    EXPECT_GE(m->params.angle, 0.0f);
    EXPECT_LE(m->params.angle, 2 * kPi);
}

TEST_F(ModelBuildersTest, DomeIsClearAtItsRim) {
    CEffectModel* m = MakeModelDome(0.6, {0, 0, 0}, 3, 0xC8C86432u, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, 2);
    EXPECT_EQ(m->model.rows, 16u);
    EXPECT_EQ(m->params.color0, 0xC8C86432u);
    // The rim keeps the RGB and loses only the alpha, so the dome fades out there without changing
    // its colour.
    EXPECT_EQ(m->params.color1, 0x00C86432u);
    EXPECT_EQ(m->tracks[kModelRect].fn, TrackRateVec4);
    EXPECT_EQ(m->tracks[kModelRect].p1[1], 1.0f);
    EXPECT_EQ(m->params.rect[3], 3.0f);
}

TEST_F(ModelBuildersTest, IceClusterRaisesTheCountOfCrystals) {
    EmitIceCluster({0, 0, 0}, 6, 5, 0);
    std::vector<CEffectModel*> models = Models();
    ASSERT_EQ(models.size(), 5u);
    // x' = 1: the centre crystal 1.3 x 24 high, the others 24, lives 0.8 - 0.01 i.
    EXPECT_FLOAT_EQ(models[0]->tracks[kModelScale].p1[1], 1.3f * 24);
    EXPECT_FLOAT_EQ(models[1]->tracks[kModelScale].p1[1], 24.0f);
    // The fifth crystal has i = 4 and lives 0.8 - 0.04 = 0.76 s; the crystals do not all break at
    // the same moment.
    EXPECT_EQ(models[4]->duration, 0.8 - 0.04);
    EXPECT_EQ(models[0]->spark_radius, 17u);
    EXPECT_EQ(models[0]->end_callback, ShatterModelEndIce);
    EXPECT_EQ(models[0]->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_GT(models[1]->axis.x, 0.0f);  // (0.65 x, 14, -0.65 x) normalised: leaning outward
    EXPECT_EQ(models[1]->params.position, D3DXVECTOR3(0.65f * 6, 0, -0.65f * 6));
    EXPECT_EQ(Count("wind_00"), 20u);
    // Three glows for each of the five crystals; a single crystal below gives three.
    EXPECT_EQ(Count("ball_02"), 15u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef376", "ef051"}));
    EXPECT_EQ(DelayedSounds().size(), 2u);
}

TEST_F(ModelBuildersTest, IceClusterCountsAboveNineMakeNine) {
    EmitIceCluster({0, 0, 0}, 6, 12, 2);
    const std::vector<CEffectModel*> models = Models();
    // Twelve are asked for, and the count is held at nine.
    ASSERT_EQ(models.size(), 9u);
    EXPECT_FLOAT_EQ(models[8]->tracks[kModelScale].p1[1], 0.8f * 24);
    EXPECT_EQ(models[8]->params.position, D3DXVECTOR3(-1.04f * 6, 0, 0));
    // These sounds wait 0.8 s, the life of the crystal with i = 0, which is the first in the list.
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{
                                   {"ef095", 0.8}, {"ef376", 0.8}, {"ef806", 0.8}, {"ef803", 0.8}}));
}

TEST_F(ModelBuildersTest, IceClusterSoundsByLevel) {
    EmitIceCluster({0, 0, 0}, 6, 0, 1);
    EXPECT_TRUE(Models().empty());
    // No crystal is made, yet this level still gives its five sounds. Only the sum is checked, not
    // how many of them are delayed.
    EXPECT_EQ(Sounds().size() + DelayedSounds().size(), 5u);
}

TEST_F(ModelBuildersTest, ACrystalWithoutItsMeshStillGlows) {
    D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
    EmitIceCluster({0, 0, 0}, 6, 1, 0);
    // The one crystal fails with its mesh, but its three glows and the cross are still placed.
    EXPECT_TRUE(Models().empty());
    EXPECT_EQ(Count("ball_02"), 3u);
    EXPECT_EQ(Count("cross_01"), 1u);
}

}  // namespace
