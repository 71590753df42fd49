// Skill hits: the shock pierce's timeline (delayed flashes, shells, sprays,
// streak spacing in a long frame, end), its models ending the effect when a
// mesh cannot be built, the two spellings of its ring texture, the one-shot
// star and shear hits, and the rotating hit's rings and wind streaks.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/hit_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/classes/skill_hits.h"
#include "effect/effect_builders.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using efEffect::CRotateHit;
using efEffect::CShearHit;
using efEffect::CSkillHit1;
using efEffect::CSkillHit10;

class SkillHitsTest : public effecttest::ClassTest {
protected:
    // A pierce of size 12 at the origin, silent, first updated at 0 and then
    // once more with one frame that reaches t.
    static CSkillHit10* PierceAfterOneFrame(double t) {
        auto* hit = new CSkillHit10(D3DXVECTOR3(0, 0, 0), 1.0f, 0);
        hit->Update(0);
        hit->time = t;
        hit->Update(t);
        return hit;
    }
    std::vector<CBillboard*> Placed(const std::string& texture) const {
        std::vector<CBillboard*> out;
        for (const auto& p : placed)
            if (p.texture == texture) out.push_back(p.billboard);
        return out;
    }
};

TEST_F(SkillHitsTest, PierceTimelineAtEitherFrameRate) {
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        allocations.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();  // the guard against repeats within 0.05 s
        auto* hit = new CSkillHit10(D3DXVECTOR3(0, 0, 0), 1.0f, 1);
        EXPECT_FLOAT_EQ(hit->size, 12.0f);
        const double end = effecttest::StepByHand(hit, dt);
        EXPECT_GE(end, 0.35 - 1e-9) << dt;
        EXPECT_LE(end, 0.35 + dt + 1e-9) << dt;
        // Shells at 0.08, 0.16, 0.24, 0.32; sprays at 0.08, 0.16, 0.24 (before 0.3).
        EXPECT_EQ(Count("circle_11"), 4u) << dt;
        EXPECT_EQ(Count("Circle_11"), 3u) << dt;
        EXPECT_EQ(Allocated("CEffectModel"), 2u + 4u + 3u) << dt;
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"se910", "se911", "ef060", "ef073", "ef704"})) << dt;
        // A streak on each 0.015-s boundary up to the end, give or take one
        // boundary a binary frame time may drop.
        EXPECT_NEAR(double(Count("wind_00")), std::floor(end / 0.015), 1.0) << dt;
    }
}

TEST_F(SkillHitsTest, ShellsReachOutAlongTheDirectionAndNarrow) {
    PierceAfterOneFrame(0.08);
    const auto rings = Placed("circle_11");
    ASSERT_EQ(rings.size(), 1u);
    // X = 0 on the first boundary of the frame: Y = 0, at the point itself
    // less 0.2 k along the direction, growing to 7.2 k.
    EXPECT_NEAR(rings[0]->initial.position.y, -0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(P1(rings[0], kTrackSize)[0], 7.2f);
    EXPECT_EQ(rings[0]->initial.color, 0xC83232C8u);
    EXPECT_DOUBLE_EQ(rings[0]->duration, double(0.37f));
    EXPECT_EQ(static_cast<CPrimitive*>(rings[0])->orient, 1);
    const auto models = Models();
    ASSERT_EQ(models.size(), 4u);  // two flashes, a shell, a spray
    const CEffectModel* flash = models[0];
    EXPECT_EQ(flash->params.position, D3DXVECTOR3(0, 0.8f, 0));
    EXPECT_EQ(flash->params.color0 >> 24, 100u);
    EXPECT_EQ(flash->params.color1 >> 24, 50u);
    EXPECT_TRUE(flash->aim);
    EXPECT_FLOAT_EQ(flash->tracks[kModelScale].p1[0], 12.0f);
    const CEffectModel* shell = models[2];
    EXPECT_FLOAT_EQ(shell->tracks[kModelScale].p1[0], 12.0f);  // S x sqrt(1 - 0)
    EXPECT_EQ(shell->params.color1 >> 24, 150u);
    const CEffectModel* spray = models[3];
    EXPECT_FLOAT_EQ(spray->tracks[kModelScale].p1[1], 24.0f);
    EXPECT_EQ(spray->tracks[kModelRect].fn, &TrackBlendVec4);
    EXPECT_FLOAT_EQ(spray->tracks[kModelRect].p1[2], 1.0f);
}

TEST_F(SkillHitsTest, LongFrameSpacesItsStreaksAHundredthApart) {
    PierceAfterOneFrame(0.06);
    const auto streaks = Placed("wind_00");
    ASSERT_EQ(streaks.size(), 4u);  // boundaries 0.015 to 0.06
    for (size_t i = 0; i < 4; ++i) {
        // 0.9 x 12 x (0.01 i) / 0.35 along the direction.
        EXPECT_NEAR(streaks[i]->initial.position.y, 0.9f * 12 * 0.01f * float(i) / 0.35f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(P1(streaks[i], kTrackSize)[0], 9.0f);
        const uint32_t alpha = streaks[i]->initial.color >> 24;
        EXPECT_GE(alpha, 100u);
        EXPECT_LT(alpha, 150u);
    }
}

TEST_F(SkillHitsTest, DelayedHitFlashesOnlyAfterItsDelay) {
    MakeSkillHit10(D3DXVECTOR3(0, 0, 0), 1.0f, 0.5);
    const auto hits = InTable<CSkillHit10>();
    ASSERT_EQ(hits.size(), 1u);
    const EffectHandle h = hits[0]->handle();
    int frame_of_flash = -1;
    for (int frame = 1; frame <= 60 && FindEffect(h); ++frame) {
        UpdateEffects(1.0 / 60);
        if (frame_of_flash < 0 && Played("se910") > 0) frame_of_flash = frame;
    }
    // The delay runs out on frame 30 or 31 (first update at t = 0); 0.01 s
    // later is the next frame.
    EXPECT_GE(frame_of_flash, 31);
    EXPECT_LE(frame_of_flash, 32);
    EXPECT_EQ(Played("se910"), 1);
}

TEST_F(SkillHitsTest, MeshThatCannotBeBuiltEndsThePierce) {
    auto* hit = new CSkillHit10(D3DXVECTOR3(0, 0, 0), 1.0f, 0);
    EXPECT_TRUE(hit->Update(0));
    platform::fake::D3D9().FailAlways("CreateVertexBuffer", D3DERR_INVALIDCALL);
    hit->time = 0.02;
    EXPECT_FALSE(hit->Update(0.02));  // its first flash fails
    platform::fake::D3D9().FailAlways("CreateVertexBuffer", S_OK);
    EXPECT_TRUE(Models().empty());
}

TEST_F(SkillHitsTest, BothSpellingsOfTheRingTextureFindTheOnePicture) {
    platform::fake::Files().WriteFile(
        "\\game\\bmp\\effect\\circle_11.png",
        imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 8, 8, imagetest::Pattern(8, 8))));
    PierceAfterOneFrame(0.08);
    const auto lower = Placed("circle_11");
    const auto upper = Placed("Circle_11");
    ASSERT_EQ(lower.size(), 1u);
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_NE(lower[0]->texture, nullptr);
    ASSERT_NE(upper[0]->texture, nullptr);
    EXPECT_EQ(lower[0]->texture, upper[0]->texture);  // shared by the folded path
}

TEST_F(SkillHitsTest, StarHitMakesEverythingOnItsFirstUpdate) {
    const D3DXVECTOR3 at(0, 1, 0);
    auto* small = new CSkillHit1(&at, 1.0f, 0xC8C83232u, 0x00C86432u);
    EXPECT_EQ(Allocated("CEffectModel"), 0u);  // below 2.5: no ring blast
    EXPECT_FLOAT_EQ(small->size, 7.0f);
    EXPECT_FALSE(small->Update(0));
    EXPECT_EQ(Allocated("CEffectModel"), 2u);
    const auto models = Models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_FLOAT_EQ(models[0]->tracks[kModelAngle].p1[0], -0.31415927f);
    EXPECT_FLOAT_EQ(models[1]->tracks[kModelAngle].p1[0], 0.31415927f);
    EXPECT_EQ(models[0]->params.color1 >> 24, 0u);
    EXPECT_FALSE(models[0]->depth_test);
    EXPECT_EQ(Count("circle_18"), 1u);
    // Five rays around a common offset, 2 pi / 5 apart (the sparks have no pivot).
    std::vector<CBillboard*> rays;
    for (const auto& p : placed)
        if (p.billboard->initial.pivot.y != 0) rays.push_back(p.billboard);
    ASSERT_EQ(rays.size(), 5u);
    for (size_t n = 1; n < 5; ++n)
        EXPECT_NEAR(rays[n]->initial.rotation - rays[0]->initial.rotation, float(n) * 1.2566371f, 1e-5f);
    EXPECT_EQ(rays[0]->initial.color, 0xFFC83232u);
    EXPECT_FLOAT_EQ(P1(rays[0], kTrackSize)[1], 7.7f);
    EXPECT_EQ(placed.size(), 1u + 10u + 5u);

    allocations.clear();
    new CSkillHit1(&at, 2.5f, 0xC8C83232u, 0x00C86432u);
    EXPECT_EQ(Allocated("CEffectModel"), 1u);
}

TEST_F(SkillHitsTest, ShearHitLeavesThreeFlashesAndSparks) {
    auto* shear = new CShearHit(D3DXVECTOR3(0, 0, 0), 10.0f);
    EXPECT_FLOAT_EQ(shear->size, 2.0f);
    EXPECT_FALSE(shear->Update(0));
    const auto flashes = Placed("recite_0");
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_FLOAT_EQ(P1(flashes[0], kTrackSize)[0], 15.0f);
    EXPECT_FLOAT_EQ(P1(flashes[1], kTrackSize)[0], 24.0f);
    EXPECT_DOUBLE_EQ(flashes[1]->duration, double(0.28f));
    EXPECT_FLOAT_EQ(flashes[1]->initial.rect[0], 0.0f);
    EXPECT_FLOAT_EQ(flashes[0]->initial.rect[0], 0.5f);
    EXPECT_EQ(flashes[2]->kind, 6);
    EXPECT_EQ(flashes[2]->initial.color, 0x3CFFFFFFu);
    for (CBillboard* f : flashes) EXPECT_EQ(f->depth_test, 0);
    EXPECT_GT(placed.size(), 3u);  // the ball sparks
}

TEST_F(SkillHitsTest, RotateHitTurnsItsRingsAndEndsAfterItsDuration) {
    for (const double dt : {1.0 / 60, 1.0 / 30}) {
        placed.clear();
        CRotateHit* hit = MakeRotateHit(D3DXVECTOR3(0, 0, 0), 2.0f, 1, 1, 1, 1, 0.5);
        ASSERT_NE(hit, nullptr);
        const auto models = Models();
        ASSERT_GE(models.size(), 2u);
        const CEffectModel* ring0 = models[models.size() - 2];
        const CEffectModel* ring1 = models[models.size() - 1];
        EXPECT_FLOAT_EQ(ring0->tracks[kModelAngle].p1[0], 0.9424778819084167f);
        EXPECT_FLOAT_EQ(ring1->tracks[kModelAngle].p1[0], -0.9424778819084167f);
        EXPECT_EQ(ring0->params.color1 >> 24, 50u);
        EXPECT_EQ(ring0->params.color0 >> 24, 255u);
        EXPECT_FLOAT_EQ(ring0->tracks[kModelScale].p1[0], 2.8f);
        const double end = effecttest::StepByHand(hit, dt);
        EXPECT_GE(end, 0.5 - 1e-9) << dt;
        EXPECT_LE(end, 0.5 + dt + 1e-9) << dt;
        EXPECT_NEAR(double(Count("wind_00")), std::floor(end / 0.025), 1.0) << dt;
        for (const auto& p : placed) EXPECT_EQ(p.billboard->initial.position.y, 1.0f);
        DeleteAllEffects();
    }
}

TEST_F(SkillHitsTest, RotateHitRingWithoutMeshStaysBare) {
    platform::fake::D3D9().FailAlways("CreateVertexBuffer", D3DERR_INVALIDCALL);
    const D3DXVECTOR3 at(0, 0, 0);
    auto* hit = CreateRotateHit(&at, 1.0f, 1, 0, 0, 1, 0.3);
    platform::fake::D3D9().FailAlways("CreateVertexBuffer", S_OK);
    ASSERT_NE(hit, nullptr);
    const auto models = Models();
    ASSERT_EQ(models.size(), 2u);
    for (const CEffectModel* m : models) {
        EXPECT_EQ(m->model.buffers, nullptr);
        EXPECT_FALSE(m->tracks[kModelScale].active());
    }
    EXPECT_EQ(hit->color, 0xFFFF0000u);
}

}  // namespace
