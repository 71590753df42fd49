// A sweep of the flame, thunder, dark, grand-spell and marker spawners over
// zero, negative, huge and non-finite scales, counts, times and positions:
// nothing may crash, read out of bounds or leak, and after a few frames of
// the effect table everything is deleted with the table (the markers by
// their owner).
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/thunder_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

class FireThunderDarkSweepTest : public effecttest::SpawnerFamilyTest {};

TEST_F(FireThunderDarkSweepTest, EveryMemberOverExtremeArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float scales[] = {0.0f, 1.0f, -3.0f, 1e30f, -inf, nan};
    const int32_t counts[] = {std::numeric_limits<int32_t>::min(), -1, 0, 4, std::numeric_limits<int32_t>::max()};
    const D3DXVECTOR3 origin(0, 0, 0), far(1e30f, -1e30f, nan);
    for (const float s : scales) {
        for (const D3DXVECTOR3& at : {origin, far}) {
            SpawnRequest r;
            r.start_time = double(s);
            r.position = at;
            r.target = far;
            r.direction = s;
            r.scale = s;
            r.option = int32_t(0x80000000u);
            r.value_a = s;
            r.value_b = s;
            // flames and explosions
            SpawnFire_Id435(at, s);
            SpawnFire_Id60(at, s);
            SpawnFire_Id222(at, s);
            SpawnFire_Id46(at);
            SpawnFireStorm_Id47(at);
            SpawnFireStorm_Id217(r);
            SpawnMolotov_Id340(at, s);
            SpawnMolotov_Id341(at, s);
            SpawnMolotov_Id342(at, s);
            SpawnGroundFlame_Id104(r);
            SpawnGroundFlame_Id133(r);
            SpawnGroundFlame_Id150(r);
            SpawnExplode_Id1(at, s);
            SpawnExplode_Id295(at, s);
            SpawnExplode_Id296(at, s);
            SpawnExplode_Id194(at, s);
            SpawnExplode_Id393(at, s);
            SpawnExplosion_Id77(at, s);
            SpawnExplosion_Id271(at, s);
            SpawnShearHit_Id193(at, s);
            SpawnShearHit_Id472(at, s);
            // thunder and lightning
            SpawnGalaxyBall(at, s);
            SpawnSmoke_Id158(r);
            SpawnLightningVolt_Id143(r);
            SpawnLightningVolt_Id110(r);
            SpawnThunderVolt_Id134(r);
            SpawnThunderVolt_Id109(r);
            SpawnThunderVolt_Id349(r);
            SpawnThunderVolt_Id350(r);
            SpawnThunderBeam(at, s);
            SpawnPlanetThunderSpark(r);
            SpawnThunderBall_Id36(at, s);
            SpawnThunderBall_Id401(at, s);
            SpawnThunderBall_Id419(at);
            SpawnThunderBall_Id51(at);
            SpawnThunderBall_Id53(at);
            SpawnThunderBall_Id420(at);
            for (const int32_t n : counts) {
                SpawnThunderBall_Id52(at, s, n, n & 1, n & 2);
                SpawnThunderBall_Id54(at, s, n, true, false);
                SpawnCurseRain(at, s, n);
                SpawnByako_Id436(at, s, n);
            }
            // dark and grand spells
            SpawnDarkMagic_Id352(r);
            SpawnDarkMagic_Id353(r);
            SpawnDarkMagic_Id354(r);
            SpawnDarkMagic_Id466(at, s);
            SpawnBlackHole(r);
            SpawnLastCurse(at, s);
            SpawnCatastrophe(at, s);
            SpawnWorldEnd_Id427(at);
            SpawnWorldEnd_Id426(at);
            SpawnGodPower_Id67(at);
            SpawnGodPower_Id200(at, s, s);
            for (const double t : {0.0, -1.0, 1e300, double(nan)}) SpawnByako_Id407(t, at, far, s);
            // markers: owned here, stepped by their owner, then deleted
            SpawnMagicSquare(at, s);
            std::vector<std::unique_ptr<CEffect>> owned;
            owned.push_back(SpawnSetTrap(at, s));
            owned.push_back(SpawnFlowerLight(at, s));
            owned.push_back(SpawnTwinkle(at, s, 0));
            owned.push_back(SpawnCircleTrap(at, s, 0, 1));
            owned.push_back(SpawnCircleTrap(at, s, kWarpPointColour, 0));
            owned.push_back(SpawnMagicBarrier(at, s, 0xFFFFFFFFu));
            owned.push_back(SpawnNamedMarker("MagicBarrier", at, s));
            // A few frames of the table and of the owned markers.
            for (int frame = 0; frame < 3; ++frame) {
                UpdateEffects(0.05);
                for (const std::unique_ptr<CEffect>& e : owned) {
                    if (!e) continue;
                    e->time += 0.05;
                    e->Update(0.05);
                }
            }
            owned.clear();
            // Keep the table and the billboard managers from growing without end.
            NextRound();
        }
    }
    SUCCEED();
}

// A scale of 0 makes objects of zero size that still run their life and end.
TEST_F(FireThunderDarkSweepTest, ZeroScaleAndNotANumberObjectsRunTheirLifeAndEnd) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnExplode_Id1(p, 0);
    SpawnFire_Id60(p, 0);
    SpawnMolotov_Id342(p, 0);
    SpawnShearHit_Id193(p, 0);
    SpawnThunderBall_Id36(p, 0);
    SpawnThunderBall_Id52(p, 0, 2, true, true);
    SpawnDarkMagic_Id466(p, 0);
    SpawnByako_Id407(0.2, p, D3DXVECTOR3(5, 0, 0), 0);
    auto live = [] {
        int32_t n = 0;
        for (int32_t i = 0; i < EffectTableSize(); ++i) n += EffectAt(i) != nullptr;
        return n;
    };
    ASSERT_GT(live(), 0);
    for (int frame = 0; frame < 300 && live() > 0; ++frame) UpdateEffects(1.0 / 30);  // ten seconds at most
    EXPECT_EQ(live(), 0);

    // Times, lives and lengths from data that are no number do not keep
    // anything waiting or alive for ever.
    SpawnRequest r;
    r.scale = 1;
    r.direction = 1;
    r.value_a = std::numeric_limits<float>::quiet_NaN();
    r.value_b = std::numeric_limits<float>::quiet_NaN();
    SpawnSmoke_Id158(r);
    SpawnLightningVolt_Id143(r);
    SpawnThunderVolt_Id134(r);
    SpawnThunderVolt_Id350(r);
    SpawnBlackHole(r);
    SpawnByako_Id407(std::numeric_limits<double>::quiet_NaN(), p, D3DXVECTOR3(5, 0, 0), 1);
    ASSERT_GT(live(), 0);
    for (int frame = 0; frame < 300 && live() > 0; ++frame) UpdateEffects(1.0 / 30);
    EXPECT_EQ(live(), 0);
}

}  // namespace
