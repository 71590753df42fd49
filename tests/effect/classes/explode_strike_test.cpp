// Explosion clouds and the falling strike: puffs on a ring of growing (or
// constant) radius, on a shell or filling a disc, their look, the emission
// grid (twice as dense with the sphere flag) and the end; the strike's fall,
// squash, fade, impact parts and its end without a mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contracts/field.h"
#include "effect/builders/impact_builders.h"
#include "effect/classes/explode_strike.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "tests/effect/classes/class_support.h"
#include "tests/effect/classes/field_mesh_fakes.h"

namespace {

using efEffect::CExplode;
using efEffect::CTarvStrike;

float Horizontal(const D3DXVECTOR3& p, const D3DXVECTOR3& c) { return std::hypot(p.x - c.x, p.z - c.z); }

// Picks the explosion's puffs out of all recorded billboards by texture name, in the order they
// were placed; the growing-ring test relies on that order.
class ExplodeTest : public effecttest::ClassTest {
protected:
    std::vector<CBillboard*> Puffs() const {
        std::vector<CBillboard*> out;
        for (const auto& p : placed)
            if (p.texture == "explo_00") out.push_back(p.billboard);
        return out;
    }
};

TEST_F(ExplodeTest, ARingOfEqualRadiiKeepsItsRadius) {
    const D3DXVECTOR3 c(1, 2, 3);
    auto* e = new CExplode(0.5, &c, 1.0f, 2.0f, 2.0f, 0, 0xFFC85032u, 1, 1);
    effecttest::StepByHand(e, 1.0 / 32);
    const auto puffs = Puffs();
    ASSERT_EQ(puffs.size(), 20u);  // four on each of the 0.1-s boundaries up to 0.5
    for (CBillboard* b : puffs) {
        EXPECT_FLOAT_EQ(b->initial.position.y, 2.0f);
        EXPECT_GE(Horizontal(b->initial.position, c), 0.8f * 2 - 1e-4f);
        EXPECT_LE(Horizontal(b->initial.position, c), 1.2f * 2 + 1e-4f);
    }
}

TEST_F(ExplodeTest, TheRingGrowsFromTheInnerToTheOuterRadius) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* e = new CExplode(1.0, &c, 1.0f, 0.0f, 10.0f, 0, 0xFFFFFFFFu, 1, 1);
    e->Update(0);
    // The clock is moved by hand before Update, which takes it as the end of the step: time 0.5
    // with a step of 0.5 covers 0 to 0.5 in one call.
    e->time = 0.5;
    e->Update(0.5);  // boundaries 0.1 ... 0.5: k = 0 ... 4 at (0.1 k + 0) / 1 of the way
    const auto puffs = Puffs();
    ASSERT_EQ(puffs.size(), 20u);
    for (size_t i = 0; i < puffs.size(); ++i) {
        // Puffs come four to a boundary, so i / 4 is k: puffs 4 to 7 have k = 1 and r = 1, and lie
        // 0.8 to 1.2 units out. The first four sit on the centre.
        const float r = 10.0f * 0.1f * float(i / 4);
        EXPECT_GE(Horizontal(puffs[i]->initial.position, c), 0.8f * r - 1e-4f) << i;
        EXPECT_LE(Horizontal(puffs[i]->initial.position, c), 1.2f * r + 1e-4f) << i;
    }
    delete e;
}

// Halving the interval gives ten boundaries in 0.5 s instead of five, so 40 puffs against 20. Two
// step lengths show that the count follows the boundaries crossed and not the number of updates.
TEST_F(ExplodeTest, TheSphereFlagEmitsTwiceAsOftenOnAShellAtEitherFrameRate) {
    for (const double dt : {1.0 / 32, 1.0 / 64}) {
        placed.clear();
        const D3DXVECTOR3 c(0, 5, 0);
        auto* ring = new CExplode(0.5, &c, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFFu, 1, 1);
        EXPECT_DOUBLE_EQ(ring->interval, 0.1);
        EXPECT_DOUBLE_EQ(effecttest::StepByHand(ring, dt), 0.5);
        EXPECT_EQ(Puffs().size(), 20u) << dt;
        placed.clear();
        auto* shell = new CExplode(0.5, &c, 1.0f, 1.0f, 1.0f, 1, 0xFFFFFFFFu, 1, 1);
        EXPECT_DOUBLE_EQ(shell->interval, 0.05);
        effecttest::StepByHand(shell, dt);
        const auto puffs = Puffs();
        EXPECT_EQ(puffs.size(), 40u) << dt;
        // The distance checks alone would also pass for a flat ring at y = 5, so at least one puff
        // must lie clearly off that plane to prove a shell.
        bool off_plane = false;
        for (CBillboard* b : puffs) {
            const D3DXVECTOR3 off = b->initial.position - c;
            const float d = D3DXVec3Length(&off);
            EXPECT_GE(d, 0.8f - 1e-4f);
            EXPECT_LE(d, 1.2f + 1e-4f);
            off_plane |= std::fabs(b->initial.position.y - 5) > 0.01f;
        }
        EXPECT_TRUE(off_plane);
        DeleteAllEffects();
    }
}

TEST_F(ExplodeTest, FillScattersFourPuffsATickInsideTheDisc) {
    const D3DXVECTOR3 c(0, 1, 0);
    // kExplodeFill takes the outer radius's place and switches to filling; the radius before it,
    // 3, then bounds the disc. Puffs may land anywhere inside, so there is no lower limit to
    // check.
    auto* e = new CExplode(0.3, &c, 1.0f, 3.0f, efEffect::kExplodeFill, 0, 0xFFFFFFFFu, 1, 1);
    e->Update(0);
    e->time = 0.2;
    EXPECT_TRUE(e->Update(0.2));
    const auto puffs = Puffs();
    ASSERT_EQ(puffs.size(), 8u);
    for (CBillboard* b : puffs) {
        EXPECT_FLOAT_EQ(b->initial.position.y, 1.0f);
        EXPECT_LE(Horizontal(b->initial.position, c), 3.0f + 1e-4f);
    }
    delete e;
}

TEST_F(ExplodeTest, APuffTakesTheColourGroupAndDepthFlagAndRisesGrowingAndFading) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* e = new CExplode(0.1, &c, 2.0f, 0.0f, 0.0f, 0, 0x80C85032u, -1, 0);
    e->Update(0);
    e->time = 0.1;
    EXPECT_FALSE(e->Update(0.1));  // its puffs made and the duration over
    const auto puffs = Puffs();
    ASSERT_EQ(puffs.size(), 4u);
    EXPECT_EQ(e->puffs_made, 4);
    for (CBillboard* b : puffs) {
        EXPECT_EQ(b->kind, 5);
        EXPECT_EQ(b->initial.color & 0xFFFFFFu, 0xC85032u);
        // The argument's alpha of 128 scales an opacity range of 100 to 200: in integer arithmetic
        // the bounds become 50 and 100.
        EXPECT_GE(b->initial.color >> 24, 100u * 128 / 255);
        EXPECT_LE(b->initial.color >> 24, 200u * 128 / 255);
        EXPECT_GE(b->duration, 0.6 - 1e-6);
        EXPECT_LE(b->duration, 0.9 + 1e-6);
        EXPECT_EQ(b->initial.size.x, 0.0f);
        EXPECT_EQ(b->initial.size.y, 0.0f);
        EXPECT_EQ(b->pause_group, 0xFFFFFFFFu);
        EXPECT_EQ(b->draw_mask, 0xFFFFFFFFu);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_EQ(Fn(b, kTrackPosition), TrackRateVec3);
        EXPECT_EQ(P1(b, kTrackPosition)[0], 0.0f);
        EXPECT_GE(P1(b, kTrackPosition)[1], 0.0f);
        EXPECT_LE(P1(b, kTrackPosition)[1], 0.8f);
        EXPECT_EQ(Curve(b, kTrackSize), t_sqrt2);
        EXPECT_GE(P1(b, kTrackSize)[0], 0.7f * 2 - 1e-5f);
        EXPECT_LE(P1(b, kTrackSize)[0], 1.4f * 2 + 1e-5f);
        EXPECT_EQ(P1(b, kTrackSize)[0], P1(b, kTrackSize)[1]);
        EXPECT_EQ(Fn(b, kTrackAlpha), TrackFadeEnvelope);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.0f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.6f);
    }
    delete e;
}

TEST_F(ExplodeTest, ItLastsUntilItHasMadeAPuffAndAZeroDurationEndsAtOnce) {
    const D3DXVECTOR3 c(0, 0, 0);
    // The duration of 0.05 is over before the first boundary at 0.1. Ending on time alone would
    // show no explosion at all, so the effect waits for its first puffs; a duration of zero is the
    // exception.
    auto* e = new CExplode(0.05, &c, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFFu, 1, 1);
    EXPECT_TRUE(e->Update(0));
    EXPECT_TRUE(Step(e, 0, 0.0625));  // past its duration, nothing made yet
    EXPECT_TRUE(Puffs().empty());
    EXPECT_FALSE(Step(e, 0.0625, 0.125));  // the first boundary
    EXPECT_EQ(Puffs().size(), 4u);
    delete e;

    auto* none = new CExplode(0, &c, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFFu, 1, 1);
    EXPECT_FALSE(none->Update(0));
    delete none;
}

TEST_F(ExplodeTest, TheBuildersMakeTheRealExplosion) {
    const D3DXVECTOR3 c(1, 1, 1);
    const uint8_t sphere = 1;
    CExplode* a = CreateExplode(0.1, &c, 2.5f, 0, 0, &sphere, 0xDC3232C8u, 1, 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sphere, 1);
    EXPECT_EQ(a->colour, 0xDC3232C8u);
    EXPECT_EQ(a->puff_group, 1);
    EXPECT_EQ(a->puff_depth_test, 1);
    EXPECT_TRUE(a->registered());
    CExplode* b = CreateExplodeDefault(0.8, &c, 2, 1.6f, 4.4f, 0, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, 0x00C85032u);
    EXPECT_EQ(b->puff_group, -1);
    EXPECT_FLOAT_EQ(b->outer_radius, 4.4f);
    EXPECT_EQ(InTable<CExplode>().size(), 2u);
    // The count of allocations so far is the index of the next one, so the builder's own
    // allocation fails and it must return null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(CreateExplode(0.1, &c, 1, 0, 0, nullptr, 0, 1, 1, 0), nullptr);
}

// ---- the falling strike

class StrikeTest : public effecttest::ClassTest {
protected:
    // Order matters: the effects go while the field they loaded their meshes from is still
    // installed, and the field is unhooked before the fixture that owns it is destroyed.
    void TearDown() override {
        DeleteAllEffects();
        contracts::install_field(nullptr);
        ClassTest::TearDown();
    }
    // The spawner's strike of size 7 at (1, 0, 2) facing 0.
    CTarvStrike* Strike() {
        // The field has to be installed first, because the constructor loads the mesh. The strike
        // falls for 0.5 s from a height of 25, stays for 1.2 s and fades for 0.3 s, so it ends at
        // 2.0 s.
        contracts::install_field(&field);
        const D3DXVECTOR3 p(1, 0, 2);
        return new CTarvStrike("effect\\obj033", 0.5, 1.2, 0.3, 1.0f, 7.0f, &p, 25.0f, effect_math::kPi, 0);
    }
    // Made without a special path, so the matrices of every map go to the others log, which is the
    // one the tests read.
    effecttest::RecordingField field;
};

TEST_F(StrikeTest, ItStartsInvisibleAboveThePointAndFallsStraightDown) {
    CTarvStrike* s = Strike();
    ASSERT_NE(s->mesh.mesh, nullptr);
    // The constructor has already set one matrix, of scale zero, so the mesh does not show at full
    // size before the first update.
    ASSERT_EQ(field.others->matrices.size(), 1u);
    const D3DXMATRIX first = field.others->matrices.back();
    EXPECT_EQ(first._11, 0.0f);
    EXPECT_EQ(first._22, 0.0f);
    EXPECT_EQ(D3DXVECTOR3(first._41, first._42, first._43), D3DXVECTOR3(1, 25, 2));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef70z"}));
    EXPECT_TRUE(s->Update(0));
    EXPECT_TRUE(Step(s, 0, 0.25));  // halfway down
    const D3DXMATRIX m = field.others->matrices.back();
    EXPECT_NEAR(m._42, 12.5f, 1e-5f);
    EXPECT_NEAR(m._11, -1.0f, 1e-5f);  // turned by pi, size 1
    EXPECT_NEAR(m._22, 1.0f, 1e-5f);
    EXPECT_TRUE(InTable<efEffect::CSmoke>().empty());
}

TEST_F(StrikeTest, ItLandsWithSmokeBlastsAndSoundsThenSquashesFadesAndEnds) {
    CTarvStrike* s = Strike();
    s->Update(0);
    // Stops short of the landing so that earlier sounds can be dropped and the next list holds the
    // impact's alone.
    Step(s, 0, 0.4);
    ForgetSounds();
    EXPECT_TRUE(Step(s, 0.4, 0.5));  // reaches the fall time
    const auto smoke = InTable<efEffect::CSmoke>();
    ASSERT_EQ(smoke.size(), 2u);
    for (auto* k : smoke) {
        EXPECT_EQ(k->position, D3DXVECTOR3(1, 0.175f * 7, 2));
        EXPECT_FLOAT_EQ(k->end_radius, 0.7f * 7);
        EXPECT_EQ(k->color, 0xA0F0F0F0u);
        EXPECT_DOUBLE_EQ(k->time, 0.4);
    }
    const auto blasts = Models();
    ASSERT_EQ(blasts.size(), 2u);
    EXPECT_DOUBLE_EQ(blasts[0]->duration, 0.7);
    // A negative clock is a delay: this blast starts 0.07 s after the landing.
    EXPECT_DOUBLE_EQ(blasts[1]->time, -0.07);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef061", "ef803"}));
    EXPECT_NEAR(field.others->matrices.back()._42, 0.0f, 1e-6f);

    // Once only.
    EXPECT_TRUE(Step(s, 0.5, 0.6));
    EXPECT_EQ(InTable<efEffect::CSmoke>().size(), 2u);

    // The peak of the squash: sin(pi / 2) = 1, twice as wide and half as tall.
    EXPECT_TRUE(Step(s, 0.6, 0.5 + 0.35 * 1.2));
    const D3DXMATRIX m = field.others->matrices.back();
    // Twice the width times cos(pi) from the turn gives -2.
    EXPECT_NEAR(m._11, -2.0f, 1e-5f);
    EXPECT_NEAR(m._22, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(s->mesh.alpha_max, 1.0f);

    // Halfway through the fade.
    EXPECT_TRUE(Step(s, 1.0, 1.85));
    // The fade begins at 0.5 + 1.2 = 1.7 s, and 1.85 is 0.15 s into its 0.3 s. Equal band limits
    // without easing give the whole mesh one opacity.
    EXPECT_NEAR(s->mesh.alpha_max, 0.5f, 1e-5f);
    EXPECT_EQ(s->mesh.alpha_min, s->mesh.alpha_max);
    EXPECT_EQ(s->mesh.easing, nullptr);
    EXPECT_NEAR(field.others->matrices.back()._22, 1.0f, 1e-5f);
    EXPECT_FALSE(Step(s, 1.85, 2.01));
    delete s;
}

TEST_F(StrikeTest, AStrikeWithoutAMeshEndsOnItsFirstUpdateWithoutImpact) {
    const D3DXVECTOR3 p(0, 0, 0);
    // No field is installed here, so the mesh stays null. A fall time of zero would bring the
    // landing on the first update, so the missing smoke, blasts and sounds show that the end
    // without a mesh comes before the impact.
    auto* s = new CTarvStrike("effect\\obj033", 0.0, 1.2, 0.3, 1.0f, 7.0f, &p, 25.0f, 0, 0);
    EXPECT_EQ(s->mesh.mesh, nullptr);
    ForgetSounds();
    EXPECT_EQ(effecttest::RunUntilGone(s->handle(), 0.125).frames, 1);
    EXPECT_TRUE(InTable<efEffect::CSmoke>().empty());
    EXPECT_TRUE(Models().empty());
    EXPECT_TRUE(Sounds().empty());
}

}  // namespace
