// Thrust hits: what each member makes (chips, rings, flares, the burst and
// its aim, the sounds), the fixed scale of Id62, the chip ring across the
// thrust, the ten delayed bursts, the returned burst of the request forms,
// and the first chips of a seeded run drawn by hand in the stated order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "effect/classes/lightning_volt.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_random.h"
#include "effect/field_services.h"
#include "effect/spawners/thrust_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CHitThrust2;
using efEffect::CHitThrust3;

class ThrustSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    struct PlacedBillboardCopy {
        D3DXVECTOR3 position;
        float half, rotation;
        double life;
        D3DXVECTOR3 to;
        double start;
        D3DCOLOR colour;
    };
    static PlacedBillboardCopy Copy(const CBillboard* b) {
        const float* to = P1(b, kTrackPosition);
        return {b->initial.position, b->initial.size.x, b->initial.rotation, b->duration,
                D3DXVECTOR3(to[0], to[1], to[2]), b->time, b->initial.color};
    }
};

TEST_F(ThrustSpawnersTest, MembersCaseTable) {
    struct Case {
        const char* name;
        std::function<void()> spawn;
        size_t stone, ice, circle_11, circle_04, flares;
        int thrust2, thrust3;
        float burst_size;
        uint8_t blue;
        std::vector<std::string> sounds;  // played at once, each name once within 0.05 s
    };
    const D3DXVECTOR3 p(1, 2, 3);
    const float a = 0.5f;
    SpawnRequest r;
    r.position = p;
    r.scale = 2;
    r.direction = 0.25f;
    const Case cases[] = {
        {"Id199", [&] { SpawnHitThrust2_Id199(p, 2, a); }, 24, 0, 2, 1, 24, 1, 0, 1.0f, 0,
         // the burst's own two sounds come first: it is made before the spawner's sounds
         {"ef704", "ef933", "ef703", "ef095", "ef061", "ef806", "ef060", "ef073", "ef803"}},
        {"Id62", [&] { SpawnHitThrust2_Id62(p, a); }, 24, 0, 2, 1, 24, 1, 0, 7.5f, 0,
         {"ef704", "ef933", "ef703", "ef095", "ef061", "ef806", "ef060", "ef073", "ef803"}},
        {"Id144", [&] { SpawnHitThrust2_Id144(r); }, 0, 0, 0, 0, 24, 1, 0, 1.0f, 0, {"ef061", "sb006", "ef704", "ef933"}},
        {"Id145", [&] { SpawnHitThrust2_Id145(r); }, 0, 12, 0, 0, 24, 1, 0, 1.0f, 1,
         {"ef703", "ef095", "ef061", "sb006", "ef704", "ef933"}},
        {"Id198", [&] { SpawnHitThrust3_Id198(p, 2, a); }, 0, 0, 2, 1, 24, 0, 1, 1.0f, 1,
         {"ef704", "ef933", "ef061", "ef806"}},
        {"Id392", [&] { SpawnHitThrust3_Id392(p, 2, a); }, 0, 0, 2, 1, 48, 0, 1, 1.0f, 0,
         {"ef704", "ef933", "ef061", "sb006"}},
        {"Cmd25", [&] { SpawnHitThrust3_Cmd25(p, 2, a); }, 0, 24, 2, 1, 24, 0, 1, 1.0f, 1,
         {"ef704", "ef933", "ef061", "ef806", "ef703", "ef095", "ef376"}},
        {"Id90", [&] { SpawnHitThrust3_Id90(p, a, 2); }, 0, 0, 0, 0, 0, 0, 1, 1.0f, 0, {"ef704", "ef044"}},
        {"Id196", [&] { SpawnHitThrust3_Id196(p, 2, a); }, 0, 0, 0, 0, 0, 0, 1, 1.0f, 0, {"ef704", "ef044"}},
    };
    for (const Case& c : cases) {
        NextRound();
        c.spawn();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Count("stone_01"), c.stone);
        EXPECT_EQ(Count("ice_01"), c.ice);
        EXPECT_EQ(Count("circle_11"), c.circle_11);
        EXPECT_EQ(Count("circle_04"), c.circle_04);
        EXPECT_EQ(Count("spark_ball"), c.flares);
        EXPECT_EQ(Sounds(), c.sounds);
        const auto t2 = InTable<CHitThrust2>();
        const auto t3 = InTable<CHitThrust3>();
        ASSERT_EQ(int(t2.size()), c.thrust2);
        ASSERT_EQ(int(t3.size()), c.thrust3);
        const efEffect::CHitThrust* burst = c.thrust2 ? static_cast<const efEffect::CHitThrust*>(t2[0]) : t3[0];
        EXPECT_FLOAT_EQ(burst->size, c.burst_size);
        EXPECT_EQ(burst->blue_look, c.blue);
        EXPECT_EQ(burst->position, p);
        // Aimed along (sin a, 0, cos a), or (r, 0, 0) for the request forms.
        const bool request = c.name == std::string("Id144") || c.name == std::string("Id145");
        const D3DXVECTOR3 d = request ? D3DXVECTOR3(0.25f, 0, 0) : D3DXVECTOR3(std::sin(a), 0, std::cos(a));
        EXPECT_NEAR(burst->direction.x, d.x, 1e-6f);
        EXPECT_EQ(burst->direction.y, 0.0f);
        EXPECT_NEAR(burst->direction.z, d.z, 1e-6f);
    }
}

TEST_F(ThrustSpawnersTest, RingsFaceTheThrustInTheirColours) {
    SpawnHitThrust3_Id392(D3DXVECTOR3(0, 0, 0), 2, 0);
    std::vector<CBillboard*> rings;
    for (const auto& b : placed)
        if (b.texture == "circle_11" || b.texture == "circle_04") rings.push_back(b.billboard);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0]->initial.color, 0x64FF6446u);
    EXPECT_EQ(rings[1]->initial.color, 0x64FF6446u);
    EXPECT_EQ(rings[2]->initial.color, 0x64C86432u);
    EXPECT_EQ(rings[0]->time, 0.0);
    EXPECT_EQ(rings[1]->time, -0.08);
    for (CBillboard* ring : rings) {
        const auto* q = dynamic_cast<CPrimitive*>(ring);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->axis, D3DXVECTOR3(0, 0, 1));  // facing d = (sin 0, 0, cos 0)
    }
    EXPECT_FLOAT_EQ(P1(rings[0], kTrackSize)[0], 4.0f);  // 2 s
    EXPECT_FLOAT_EQ(P1(rings[2], kTrackSize)[0], 8.0f);  // 4 s
}

TEST_F(ThrustSpawnersTest, Id62IgnoresAnyScale) {
    SpawnHitThrust2_Id62(D3DXVECTOR3(0, 0, 0), 1.0f);
    const auto bursts = InTable<CHitThrust2>();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_FLOAT_EQ(bursts[0]->size, 7.5f);  // 0.5 x 15
    // The outer ring of scale 15: 4 x 15.
    for (const auto& b : placed) {
        if (b.texture == "circle_04") {
            EXPECT_FLOAT_EQ(P1(b.billboard, kTrackSize)[0], 60.0f);
        }
    }
}

TEST_F(ThrustSpawnersTest, ChipRingLiesAcrossTheThrust) {
    const D3DXVECTOR3 p(2, 3, 4);
    // a = 0: the thrust runs along z and the ring lies in the x-y plane through p.
    SpawnHitThrust2_Id199(p, 1.0f, 0);
    int ring = 0;
    for (const auto& b : placed) {
        if (b.texture != "stone_01") continue;
        if (ring++ >= 12) break;
        const D3DXVECTOR3 o = b.billboard->initial.position - p;
        EXPECT_NEAR(o.z, 0.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y), 0.6f, 1e-5f);
        // Each ring chip flies along the thrust.
        const float* to = P1(b.billboard, kTrackPosition);
        EXPECT_NEAR(to[0], b.billboard->initial.position.x, 1e-5f);
        EXPECT_GE(to[2] - p.z, 1.2f - 1e-5f);
        EXPECT_LE(to[2] - p.z, 2.4f + 1e-5f);
    }
    EXPECT_EQ(ring, 13);
    // The ice chips of command 25 fly the other way.
    NextRound();
    SpawnHitThrust3_Cmd25(p, 1.0f, 0);
    for (size_t i = 0; i < 12; ++i) EXPECT_LT(P1(At(i), kTrackPosition)[2] - p.z, -1.2f + 1e-5f);
}

TEST_F(ThrustSpawnersTest, TenDelayedBursts) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnHitThrust3_Id256(p, 2.0f, 0);
    const auto bursts = InTable<CHitThrust3>();
    ASSERT_EQ(bursts.size(), 10u);
    for (size_t i = 0; i < bursts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(bursts[i]->time, -0.1 * double(i));
        const D3DXVECTOR3 o = bursts[i]->position - p;
        EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), 1.0f, 1e-5f);  // 0.5 s
        EXPECT_FLOAT_EQ(bursts[i]->size, 1.0f);
        EXPECT_EQ(bursts[i]->blue_look, 0);
    }
    // The first burst's start time of -0.0 starts it at once.
    EXPECT_EQ(bursts[0]->time, 0.0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef704", "ef044"}));
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 18u);
    EXPECT_EQ(delayed[0].first, "ef704");
    EXPECT_NEAR(delayed[0].second, 0.1, 1e-12);
    EXPECT_EQ(delayed[17].first, "ef044");
    EXPECT_NEAR(delayed[17].second, 0.9, 1e-12);
}

TEST_F(ThrustSpawnersTest, RequestFormsReturnTheirBurst) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 0, 0);
    r.scale = 4;
    r.direction = -1;
    CHitThrust2* hit = SpawnHitThrust2_Id145(r);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(InTable<CHitThrust2>(), std::vector<CHitThrust2*>{hit});  // the table holds it
    EXPECT_EQ(hit->direction, D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(hit->blue_look, 1);
    // An allocation that yields nothing gives no burst and the rest is built.
    NextRound();
    fail_allocation_at = 24 + 12;  // after the chips and the flares
    EXPECT_EQ(SpawnHitThrust2_Id145(r), nullptr);
    EXPECT_EQ(allocations.back(), "efEffect::CHitThrust2");
    EXPECT_EQ(Count("ice_01"), 12u);
    EXPECT_TRUE(InTable<CHitThrust2>().empty());
}

TEST_F(ThrustSpawnersTest, LightningVoltBuildsItsRequestThenTheBlueThrust) {
    SpawnLightningVolt_Id240(D3DXVECTOR3(0, 0, 5), 3.0f, 0.5f);
    const auto volts = InTable<efEffect::CLightningVolt>();
    ASSERT_EQ(volts.size(), 1u);  // registered: the effect table holds it
    const auto bursts = InTable<CHitThrust3>();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->blue_look, 1);
    EXPECT_FLOAT_EQ(bursts[0]->size, 1.5f);
    // Then the rings of Id198.
    EXPECT_EQ(Count("circle_11"), 2u);
}

// The first ring chip and the first burst chip of a seeded Id199, drawn
// again here in the stated order: ring direction, half-size, rotation, life,
// flight factor, start; burst half-size, rotation, life, direction, flight
// factor, start.
TEST_F(ThrustSpawnersTest, GoldenTraceOfTheFirstChips) {
    const D3DXVECTOR3 p(1, 1, 1);
    const float s = 2.0f, a = 1.0f;
    Seed(5, 6, 7, 8);
    SpawnHitThrust2_Id199(p, s, a);
    const std::vector<PlacedBillboardCopy> got = {Copy(At(0)), Copy(At(12))};

    Seed(5, 6, 7, 8);
    const D3DXVECTOR3 d(std::sin(a), 0, std::cos(a));
    D3DXMATRIX m;
    const D3DXVECTOR3 up(0, 1, 0);
    MakeRotationBetween(&m, &up, &d);
    D3DXVECTOR3 flat;
    RandomDirectionXZ(&flat);
    flat *= 0.6f * s;
    D3DXVECTOR3 o;
    D3DXVec3TransformNormal(&o, &flat, &m);
    const float w = RandomFloat(0.05f, 0.02f) * s;
    const float rotation = RandomFloat(0, 6.2831855f);
    const double life = RandomDouble(0.4, 0.5);
    const D3DXVECTOR3 to = p + o + d * (s * RandomFloat(1.2f, 2.4f));
    const double start = RandomDouble(0, -0.2);
    EXPECT_EQ(got[0].position, p + o);
    EXPECT_FLOAT_EQ(got[0].half, w);
    EXPECT_FLOAT_EQ(got[0].rotation, rotation);
    EXPECT_DOUBLE_EQ(got[0].life, life);
    EXPECT_EQ(got[0].to, to);
    EXPECT_DOUBLE_EQ(got[0].start, start);
    EXPECT_EQ(got[0].colour, 0xC8F08C46u);
    for (int i = 1; i < 12; ++i) {  // the other ring chips, draw by draw
        RandomDirectionXZ(&flat);
        for (int k = 0; k < 2; ++k) RandomUnitFloat();
        RandomDouble(0, 1);
        RandomUnitFloat();
        RandomDouble(0, 1);
    }
    const float w2 = RandomFloat(0.07f, 0.2f) * s;
    const float rotation2 = RandomFloat(0, 6.2831855f);
    const double life2 = RandomDouble(0.4, 0.5);
    D3DXVECTOR3 dir;
    RandomDirectionXY(&dir);
    const D3DXVECTOR3 to2 = p + dir * (s * RandomFloat(0.8f, 1.2f));
    const double start2 = RandomDouble(0, -0.2);
    EXPECT_EQ(got[1].position, p);
    EXPECT_FLOAT_EQ(got[1].half, w2);
    EXPECT_FLOAT_EQ(got[1].rotation, rotation2);
    EXPECT_DOUBLE_EQ(got[1].life, life2);
    EXPECT_EQ(got[1].to, to2);
    EXPECT_DOUBLE_EQ(got[1].start, start2);
}

TEST_F(ThrustSpawnersTest, SweepOverExtremeParameters) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetCamera(D3DXVECTOR3(0, 1, 0));
    for (const float v : {0.0f, -1.0f, 1e30f, -inf, nan}) {
        const D3DXVECTOR3 p(v, 0, v);
        SpawnRequest r;
        r.position = p;
        r.scale = v;
        r.direction = v;
        SpawnHitThrust2_Id199(p, v, v);
        SpawnHitThrust2_Id62(p, v);
        SpawnHitThrust2_Id144(r);
        SpawnHitThrust2_Id145(r);
        SpawnHitThrust3_Id90(p, v, v);
        SpawnHitThrust3_Id196(p, v, v);
        SpawnHitThrust3_Id198(p, v, v);
        SpawnHitThrust3_Id256(p, v, v);
        SpawnHitThrust3_Id392(p, v, v);
        SpawnHitThrust3_Cmd25(p, v, v);
        SpawnLightningVolt_Id240(p, v, v);
        // A few frames of what they made.
        for (int k = 0; k < 3; ++k) UpdateEffects(0.1);
        NextRound();
    }
    SUCCEED();
}

}  // namespace
