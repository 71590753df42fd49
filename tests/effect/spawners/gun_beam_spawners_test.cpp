// Gun and beam spawners: the rail gun's waves of bolts by duration, its
// colours, textures, sounds and beam by the colour switch, the bolt's own
// segment count below a third of a scale, no bolt at a scale of 0; the
// machine gun's flash and its burst, which plays in the effect table; the
// laser's sounds and beam; and the bolt creators
// refusing a width of 0 or less or not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/effect_lightning.h"
#include "effect/spawners/gun_beam_spawners.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/builder_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

class GunBeamSpawnersTest : public effecttest::BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        for (const char* name : {"thunder_00", "thunder_04"})
            platform::fake::Files().WriteFile(std::string("\\game\\bmp\\effect\\") + name + ".png",
                                              imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                               imagetest::Pattern(4, 4))));
    }
    static SpawnRequest Request(float duration, float scale, float side, float blue) {
        SpawnRequest r;
        r.effect_id = 111;
        r.position = D3DXVECTOR3(1, 2, 3);
        r.direction = side;
        r.scale = scale;
        r.value_a = duration;
        r.value_b = blue;
        return r;
    }
};

TEST_F(GunBeamSpawnersTest, RailgunWavesByDuration) {
    struct Case {
        float duration;
        int32_t waves;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.2f, 1}, Case{0.5f, 2}, Case{1.0f, 4}, Case{-3.0f, 1},
                          Case{std::nanf(""), 1}, Case{1e9f, kSpawnCountCap}})
        EXPECT_EQ(RailgunWaveCount(c.duration), c.waves) << c.duration;
    SpawnRailgun(Request(1.0f, 1.0f, 1, 0));
    EXPECT_EQ(InTable<CLightningRun>().size(), 32u);  // four waves of eight
}

TEST_F(GunBeamSpawnersTest, RailgunGoldenTraceForAFixedSeed) {
    // The same seed gives the same bolts: a first run recorded, a second checked.
    std::vector<D3DXVECTOR3> first_ends;
    Seed(3, 1, 4, 1);
    SpawnRailgun(Request(0.2f, 2.0f, -1, 0));
    for (const CLightningRun* b : InTable<CLightningRun>()) first_ends.push_back(b->end);
    DeleteAllEffects();
    effecttest::PlayedSoundNames().clear();
    ClearEffectSounds();
    placed.clear();
    Seed(3, 1, 4, 1);
    efEffect::CRailgun* gun = SpawnRailgun(Request(0.2f, 2.0f, -1, 0));
    ASSERT_NE(gun, nullptr);
    const auto bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 8u);
    const D3DXVECTOR3 p(1, 2, 3);
    for (int g = 0, k = 0; g < 4; ++g) {
        const float h = float(g + 1) * 3.1415927f / 8;
        for (int j = -1; j <= 1; j += 2, ++k) {
            const CLightningRun* b = bolts[k];
            // End p + L v with v = (r cos h + 0.7 r, j sin h, 0) and L in [4, 6] x s.
            const D3DXVECTOR3 v(-std::cos(h) - 0.7f, float(j) * std::sin(h), 0);
            const float length = (b->end.x - p.x) / v.x;
            EXPECT_GE(length, 8.0f - 1e-4f) << k;
            EXPECT_LE(length, 12.0f + 1e-4f) << k;
            EXPECT_NEAR(b->end.y, p.y + v.y * length, 1e-4f) << k;
            EXPECT_EQ(b->end.z, p.z);
            EXPECT_NEAR(b->middle.x, p.x + v.x * length / 2, 1e-4f) << k;
            EXPECT_NEAR(b->middle.y, p.y + v.y * length / 2, 1e-4f) << k;
            EXPECT_EQ(b->end, first_ends[size_t(k)]) << k;
            EXPECT_EQ(b->start, p);
            EXPECT_FLOAT_EQ(b->width, 0.4f);
            EXPECT_FLOAT_EQ(b->jitter, 1.6f);
            EXPECT_EQ(b->segments, 6);  // trunc(3 x 2)
            EXPECT_FLOAT_EQ(b->tail, 1.4f);
            EXPECT_EQ(b->duration, 0.3);
            EXPECT_DOUBLE_EQ(b->time, -0.02 * g);
            EXPECT_TRUE(b->tapered);
            EXPECT_FALSE(b->depth_test);
            EXPECT_DOUBLE_EQ(b->period, double(0.03f));
            ASSERT_NE(b->texture, nullptr);
            EXPECT_NE(std::string(b->texture->source_path).find("thunder_04"), std::string::npos);
        }
    }
    EXPECT_EQ(gun->position, D3DXVECTOR3(1, 2, 2));
    EXPECT_EQ(gun->direction, -1.0f);
    EXPECT_EQ(gun->width, 2.0f);
    EXPECT_EQ(gun->length, 150.0f);
    EXPECT_EQ(gun->life, double(0.2f));
    EXPECT_EQ(gun->beam_style, 0);
    EXPECT_EQ(gun->colour_style, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef925b", "ef077c", "ef048", "ef082", "ef153", "ef810", "ef931"}));
    // Two flashes of three layers each, orange.
    EXPECT_EQ(Count("shine_00"), 4u);
    EXPECT_EQ(Count("ball_03"), 2u);
}

TEST_F(GunBeamSpawnersTest, BlueRailgunAndItsWaveDelays) {
    efEffect::CRailgun* gun = SpawnRailgun(Request(0.5f, 1.0f, 1, 1));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->beam_style, 1);
    EXPECT_EQ(gun->colour_style, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef925c", "ef077d", "ef048", "ef082", "ef153", "ef810", "ef931"}));
    const auto bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 16u);
    EXPECT_DOUBLE_EQ(bolts[15]->time, -0.06 - 0.2);  // g = 3 of wave 1
    for (const CLightningRun* b : bolts) {
        ASSERT_NE(b->texture, nullptr);
        EXPECT_NE(std::string(b->texture->source_path).find("thunder_00"), std::string::npos);
    }
}

TEST_F(GunBeamSpawnersTest, SmallScalesLeaveTheCountToTheBoltAndNoScaleMakesNoBolt) {
    SpawnRailgun(Request(0.2f, 0.25f, 1, 0));
    const auto bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 8u);
    for (const CLightningRun* b : bolts) {
        const float length = std::sqrt((b->middle - b->start).x * (b->middle - b->start).x +
                                       (b->middle - b->start).y * (b->middle - b->start).y) * 2;
        EXPECT_EQ(b->segments, int32_t(std::trunc(double(length) / double(b->width) / 5)));
    }
    DeleteAllEffects();
    EXPECT_NE(SpawnRailgun(Request(0.2f, 0.0f, 1, 0)), nullptr);
    EXPECT_EQ(InTable<CLightningRun>().size(), 0u);
}

TEST_F(GunBeamSpawnersTest, BoltCreatorsRefuseAWidthOfZeroOrLessOrNotFinite) {
    const D3DXVECTOR3 a(0, 0, 0), m(5, 5, 0), b(10, 0, 0);
    for (float w : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(CreateLightningRun("thunder_04", 0.3, 0.5f, a, m, b, w, false, 0, 0, 5), nullptr) << w;
        EXPECT_EQ(CreateLightningVolt(0.3, a, m, b, w, false, 0, 0, 5), nullptr) << w;
        EXPECT_EQ(CreateLightningStrike(0.3, a, 10, w, false, false, 5), nullptr) << w;
    }
    EXPECT_EQ(EffectTableSize() == 0 || InTable<CEffectThunder>().empty(), true);
    CLightningVolt* v = CreateLightningVolt(0.3, a, m, b, 0.5f, false, 0, 0, 5);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->segments, int32_t(2 * std::sqrt(50.0f) / 0.5f / 5));  // path length / width / 5
}

TEST_F(GunBeamSpawnersTest, MachineGunBurstPlaysInTheTable) {
    SpawnRequest r = Request(12.0f, 2.0f, -1, 0);
    r.start_time = -0.3;
    efEffect::CMachineGun* gun = SpawnMachineGun(r);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(InTable<efEffect::CMachineGun>(), std::vector<efEffect::CMachineGun*>{gun});  // nobody keeps it
    EXPECT_EQ(gun->life, 0.25);
    EXPECT_EQ(gun->direction, -1.0f);
    EXPECT_EQ(gun->time, -0.3);
    EXPECT_EQ(gun->kind, 5);
    ASSERT_NE(gun->tracker, nullptr);
    EXPECT_FLOAT_EQ(gun->tracker->initial.size.y, 0.5f);   // thickness 0.25 x s
    EXPECT_FLOAT_EQ(P1(gun->tracker, kTrackSize)[0], 12);  // length A
    // The flash: "hit1" and "shine_00" growing to (s, s), five glows, one "ball_02".
    ASSERT_GE(placed.size(), 2u);
    EXPECT_EQ(placed[0].texture, "hit1");
    EXPECT_EQ(placed[1].texture, "shine_00");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(At(i)->initial.color, 0xFFFF5032u);
        EXPECT_EQ(At(i)->duration, 0.25);
        EXPECT_EQ(P1(At(i), kTrackSize)[0], 2.0f);
        EXPECT_EQ(Curve(At(i), kTrackSize), t_sqrt2);
        EXPECT_EQ(At(i)->depth_test, 0);
    }
    size_t glows = 0;
    CBillboard* halo = nullptr;
    for (const auto& p : placed) {
        // The glow builder draws its own alpha (128 to 255) and its texture.
        if ((p.texture == "ball_03" || p.texture == "ball_05") && (p.billboard->initial.color & 0xFFFFFFu) == 0xC85032u) {
            ++glows;
            EXPECT_EQ(p.billboard->depth_test, 0);
            EXPECT_GE(p.billboard->duration, 0.25);
            EXPECT_LE(p.billboard->duration, 0.35);
        }
        if (p.texture == "ball_02" && p.billboard->initial.color == 0x46C85032u) halo = p.billboard;
    }
    EXPECT_EQ(glows, 5u);
    ASSERT_NE(halo, nullptr);
    EXPECT_FLOAT_EQ(halo->initial.size.x, 6.0f);
    EXPECT_FLOAT_EQ(P1(halo, kTrackAlpha)[0], 0.05f);
    // The table plays it for its 0.25 s after the delay of 0.3 s and deletes it.
    const EffectHandle handle = gun->handle();
    for (int frame = 0; frame < 20 && FindEffect(handle); ++frame) UpdateEffects(0.05);
    EXPECT_EQ(FindEffect(handle), nullptr);
    fail_allocation_at = int(allocations.size()) + 8;  // the burst of the next call
    EXPECT_EQ(SpawnMachineGun(r), nullptr);
}

TEST_F(GunBeamSpawnersTest, LaserSoundsFlashAndBeam) {
    efEffect::CLaser* laser = SpawnLaser(D3DXVECTOR3(0, 1, 0), 1.5f, 3.1415927f / 2);
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef925b", "ef077c", "ef048", "ef082", "ef810"}));
    EXPECT_EQ(laser->life, 2.0);
    EXPECT_EQ(laser->length, 200.0f);
    EXPECT_EQ(laser->width, 1.5f);
    EXPECT_EQ(laser->style, 0);
    EXPECT_NEAR(laser->axis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(laser->axis.z, 0.0f, 1e-6f);
    EXPECT_EQ(Count("beam_02"), 1u);
    EXPECT_EQ(Count("shine_00"), 2u);
}

}  // namespace
