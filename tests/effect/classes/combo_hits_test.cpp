// Combo hits and explosions: what the first update makes, the capped band
// series in one long frame, end times and spark counts at two frame rates,
// the explosion's optional flash and sounds, and the delayed explosion.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/object_makers.h"
#include "effect/classes/combo_hits.h"
#include "effect/effect_model.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CCombo;
using efEffect::CExplosion;

class ComboHitsTest : public effecttest::ClassTest {
protected:
    static CCombo* NewCombo(float size = 2.0f) {
        const D3DXVECTOR3 at(1, 0, 0);
        return new CCombo(&at, size, 0x80FF8040u, 0x60A0C0E0u, 1, 5);
    }
    static CExplosion* NewExplosion(float flash, uint8_t sound) {
        auto* e = new CExplosion();
        e->centre = D3DXVECTOR3(0, 0, 0);
        e->size = 2.0f;
        e->sound = sound;
        e->flash_alpha = flash;
        return e;
    }
};

TEST_F(ComboHitsTest, ComboStartsWithItsFlatRingAndMakesNothingOnItsFirstUpdate) {
    CCombo* combo = NewCombo();
    EXPECT_EQ(combo->centre, D3DXVECTOR3(1, 0.3f, 0));
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef802"});
    ASSERT_EQ(Textures(), std::vector<std::string>{"circle_02"});
    auto* ring = static_cast<CPrimitive*>(At(0));
    EXPECT_EQ(ring->kind, 5);
    EXPECT_DOUBLE_EQ(ring->duration, 0.7);
    EXPECT_EQ(ring->initial.color, 0xFFFF8040u);  // the ring colour made opaque
    EXPECT_FLOAT_EQ(ring->initial.size.x, 4.0f);
    EXPECT_EQ(ring->orient, 1);
    EXPECT_EQ(ring->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_TRUE(combo->Update(0));
    EXPECT_EQ(placed.size(), 1u);
    EXPECT_EQ(Allocated("CEffectModel"), 0u);
}

TEST_F(ComboHitsTest, OneLongFrameMakesTwoBandsThreeWideBandsAndTwelveSparks) {
    CCombo* combo = NewCombo();
    combo->Update(0);
    placed.clear();
    combo->time = 0.25;
    EXPECT_TRUE(combo->Update(0.25));
    EXPECT_EQ(combo->bands_made, 2);
    EXPECT_EQ(combo->wide_bands_made, 3);  // capped: the 0.07-s grid crossed 3 times
    EXPECT_EQ(Count("effect06"), 12u);
    EXPECT_EQ(Count("circle_18"), 5u);     // two flat rings, three growing ones
    const auto models = Models();
    ASSERT_EQ(models.size(), 5u);
    // The first band: 12 columns, clear at its first colour, 0.8 of the ring alpha.
    EXPECT_EQ(models[0]->model.columns, 12u);
    EXPECT_EQ(models[0]->params.color0, 0x00FF8040u);
    EXPECT_EQ(models[0]->params.color1, 0x66FF8040u);  // trunc(128 x 0.8) = 102
    EXPECT_EQ(models[0]->params.scale, D3DXVECTOR3(1.4f, 8, 1.4f));
    EXPECT_FLOAT_EQ(models[0]->tracks[kModelAngle].p1[0], models[0]->params.angle + 3.1415927f / 20);
    // The wide band: 24 columns, 0.625 of the spark alpha.
    EXPECT_EQ(models[2]->model.columns, 24u);
    EXPECT_EQ(models[2]->params.color1, 0x3CA0C0E0u);  // 96 x 0.625 = 60
    EXPECT_FLOAT_EQ(models[2]->tracks[kModelScale].p1[0], 5.2f);
    // A spark: a streak along its path turned towards the camera.
    auto* spark = static_cast<CPrimitive*>(placed[0].texture == "effect06" ? At(0) : nullptr);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->orient, 1);
    EXPECT_EQ(spark->face_camera, 1);
    EXPECT_GT(spark->axis.y, 0.0f);
    EXPECT_EQ(spark->initial.color & 0x00FFFFFFu, 0xA0C0E0u);
}

TEST_F(ComboHitsTest, ComboEndsWithItsFourthBandAtEitherFrameRate) {
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        allocations.clear();
        const double end = effecttest::StepByHand(NewCombo(), dt);
        EXPECT_GE(end, 0.4 - 1e-9) << dt;
        EXPECT_LE(end, 0.4 + dt + 1e-9) << dt;
        EXPECT_EQ(Allocated("CEffectModel"), 7u) << dt;
        // A spark on every 0.02-s boundary up to the end.
        EXPECT_NEAR(double(Count("effect06")), std::floor(end / 0.02), 1.0) << dt;
    }
}

TEST_F(ComboHitsTest, ExplosionBurstsOnItsFirstUpdate) {
    struct Case {
        float flash;
        uint8_t sound;
        size_t models;
        size_t rings;
        std::vector<std::string> sounds;
    };
    for (const Case& c : {Case{0, 0, 9, 0, {}}, Case{1.0f, 1, 10, 1, {"ef929b", "ef078b", "ef079"}}}) {
        placed.clear();
        allocations.clear();
        effecttest::PlayedSoundNames().clear();
        CExplosion* e = NewExplosion(c.flash, c.sound);
        EXPECT_TRUE(e->Update(0));
        EXPECT_EQ(e->started_flag, 1);
        EXPECT_EQ(Allocated("CEffectModel"), c.models);  // six domes, three bands, the blast
        EXPECT_EQ(Count("circle_18"), 1u);
        EXPECT_EQ(Count("circle_11"), c.rings);
        EXPECT_EQ(Sounds(), c.sounds);
        // Not again.
        allocations.clear();
        e->time = 0.05;
        EXPECT_TRUE(e->Update(0.05));
        EXPECT_EQ(Allocated("CEffectModel"), 0u);
    }
}

TEST_F(ComboHitsTest, ExplosionDomesScrollAndBandsFlatten) {
    CExplosion* e = NewExplosion(0, 0);
    e->Update(0);
    const auto models = Models();
    ASSERT_EQ(models.size(), 9u);
    const float scroll[6] = {-0.4f, -0.8f, 1.0f, 1.2f, 1.4f, 1.6f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(models[size_t(i)]->tracks[kModelRect].fn, &TrackRateVec4) << i;
        EXPECT_FLOAT_EQ(models[size_t(i)]->tracks[kModelRect].p1[1], scroll[i]) << i;
        EXPECT_FLOAT_EQ(models[size_t(i)]->tracks[kModelRect].p1[0], 0.1f) << i;
    }
    EXPECT_EQ(models[0]->kind, 2);
    EXPECT_EQ(models[2]->kind, 5);
    // Band i: height (5 - i) / 5 x size growing to half of it.
    for (int i = 0; i < 3; ++i) {
        const CEffectModel* band = models[size_t(6 + i)];
        const float h = float(5 - i) / 5 * 2.0f;
        EXPECT_FLOAT_EQ(band->params.scale.y, h) << i;
        EXPECT_FLOAT_EQ(band->tracks[kModelScale].p1[1], h / 2) << i;
        EXPECT_FLOAT_EQ(band->tracks[kModelScale].p1[0], 2.0f) << i;
        EXPECT_EQ(band->params.color0, 0x00C85032u) << i;
        EXPECT_EQ(band->params.color1, 0x78C85032u) << i;
        EXPECT_NEAR(band->tracks[kModelAngle].p1[0] - band->params.angle, float(i - 1) * 3.1415927f / 10, 1e-5f);
    }
}

TEST_F(ComboHitsTest, ExplosionEndsAtThreeQuartersWithAWindRingPairEveryTenth) {
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        const double end = effecttest::StepByHand(NewExplosion(0, 0), dt);
        EXPECT_GE(end, 0.75 - 1e-9) << dt;
        EXPECT_LE(end, 0.75 + dt + 1e-9) << dt;
        // 0.1 to 0.7: seven pairs of wind rings (each pair two billboards);
        // a frame time in binary fractions may drop one boundary.
        const size_t burst = 1;  // the flat ring of the first update
        EXPECT_EQ((placed.size() - burst) % 2, 0u) << dt;
        EXPECT_GE(placed.size() - burst, 12u) << dt;
        EXPECT_LE(placed.size() - burst, 14u) << dt;
    }
}

TEST_F(ComboHitsTest, DelayedExplosionFromItsBuilderWaitsInTheTable) {
    MakeExplosion(D3DXVECTOR3(0, 0, 0), 1.0f, 0.25);
    const auto made = InTable<CExplosion>();
    ASSERT_EQ(made.size(), 1u);
    const EffectHandle h = made[0]->handle();
    allocations.clear();
    UpdateEffects(0.1);
    UpdateEffects(0.1);
    EXPECT_EQ(Allocated("CEffectModel"), 0u);
    UpdateEffects(0.1);  // the delay is over: the burst
    EXPECT_EQ(Allocated("CEffectModel"), 10u);
    EXPECT_NE(FindEffect(h), nullptr);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef929b", "ef078b", "ef079"}));
}

}  // namespace
