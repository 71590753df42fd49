// Dark, grand-spell, trap and marker spawners: the dark-magic records and the
// quieter "ef075", the black hole's life from data, the grand spells'
// arguments, the white-tiger strikes (the side flag only mirrors where the
// bolts start), the magic square, and the markers of the dungeon units: out
// of the effect table, running only while their owner steps them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/classes/ailments.h"
#include "effect/classes/catastrophe.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/world_end.h"
#include "effect/effect_contract.h"
#include "effect/builders/track_functions.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "foundation/system/seam_log.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Trace recording is state shared by the whole process, and two tests below switch it on without
// switching it off. The fixture resets it after each test, so recorded steps can't carry over into
// the next one.
class DarkSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    void TearDown() override {
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        SpawnerFamilyTest::TearDown();
    }
};

// One loop drives four spawners against a table of expected values. Ids 352 to 354 take the whole
// spawn record, while 466 takes only position and scale, hence the if chain instead of a function
// pointer in the table.
TEST_F(DarkSpawnersTest, DarkMagicRecordsAndTheirSounds) {
    struct Case {
        const char* name;
        double life;
        int32_t closing, sparks, hole;
    };
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 2, 3);
    r.scale = 2;
    // Expected volumes go through DeviceVolume because the sound log is compared by name and
    // volume together: "ef075" has to come out at 90 and the others at 100.
    const int32_t full = DeviceVolume(100), quiet = DeviceVolume(90);
    for (const Case& c : {Case{"352", 2, 0, 0, 0}, Case{"353", 2, 1, 16, 0}, Case{"354", 2, 1, 20, 1},
                          Case{"466", 1, 1, 16, 0}}) {
        // The exact counts and the full sound list below hold only if nothing from the previous
        // case is left over.
        NextRound();
        const std::string n = c.name;
        if (n == "352") SpawnDarkMagic_Id352(r);
        else if (n == "353") SpawnDarkMagic_Id353(r);
        else if (n == "354") SpawnDarkMagic_Id354(r);
        else SpawnDarkMagic_Id466(r.position, r.scale);
        const auto magic = InTable<efEffect::CDarkMagic>();
        ASSERT_EQ(magic.size(), 1u) << n;
        EXPECT_DOUBLE_EQ(magic[0]->charge_time, c.life) << n;
        EXPECT_EQ(magic[0]->centre, r.position) << n;
        EXPECT_FLOAT_EQ(magic[0]->size, 5) << n;  // 2.5 scale
        EXPECT_EQ(magic[0]->sound, c.closing) << n;
        EXPECT_EQ(magic[0]->holes, c.sparks) << n;
        EXPECT_EQ(magic[0]->big, c.hole) << n;
        std::vector<std::pair<std::string, int32_t>> sounds = {{"ef075", quiet}, {"ef109", full}};
        // Only 354 opens a hole, and its extra sound comes last; the comparison is of ordered
        // lists, so the position matters as well as the name.
        if (c.hole) sounds.emplace_back("ef104", full);
        EXPECT_EQ(effecttest::PlayedSoundVolumes(), sounds) << n;
    }
}

// The float value_a becomes the hole's double duration. 2.5 has an exact float form, so widening
// it adds no rounding error.
TEST_F(DarkSpawnersTest, BlackHoleLivesFloatParameterA) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(0, 1, 0);
    r.scale = 3;
    r.value_a = 2.5f;
    r.start_time = -0.4;
    efEffect::CBlackHole* hole = SpawnBlackHole(r);
    ASSERT_NE(hole, nullptr);
    EXPECT_TRUE(hole->registered());
    EXPECT_DOUBLE_EQ(hole->duration, 2.5);
    EXPECT_FLOAT_EQ(hole->size, 3);
    EXPECT_DOUBLE_EQ(hole->time, -0.4);
    EXPECT_EQ(Sounds(), (Strings{"ef146b", "ef153", "ef931", "ef940", "ef077b"}));
    NextRound();
    r.value_a = std::numeric_limits<float>::quiet_NaN();  // not given: a hole that ends at once, not never
    ASSERT_NE(SpawnBlackHole(r), nullptr);
    // The NaN must not reach the duration: every ordered comparison with NaN is false, so a test
    // of the clock against it could never report the end.
    EXPECT_DOUBLE_EQ(InTable<efEffect::CBlackHole>()[0]->duration, 0.0);
}

TEST_F(DarkSpawnersTest, CursesAndGrandSpells) {
    const D3DXVECTOR3 p(1, 0, 2);
    SpawnCurseRain(p, 3, 7);
    ASSERT_EQ(InTable<efEffect::CCurseRain>().size(), 1u);
    EXPECT_FLOAT_EQ(InTable<efEffect::CCurseRain>()[0]->size, 3);
    // The argument was 7, so a stored 1 shows that the side is reduced to a flag and not copied
    // through.
    EXPECT_EQ(InTable<efEffect::CCurseRain>()[0]->side, 1);

    NextRound();
    efEffect::CLastCurse* curse = SpawnLastCurse(p, 20);
    ASSERT_NE(curse, nullptr);
    EXPECT_FLOAT_EQ(curse->size, 2);  // scale / 10
    EXPECT_TRUE(curse->registered());

    NextRound();
    SpawnCatastrophe(p, 10);
    ASSERT_EQ(InTable<efEffect::CCatastrophe>().size(), 1u);
    EXPECT_FLOAT_EQ(InTable<efEffect::CCatastrophe>()[0]->scale, 4);

    // Both spawners have the same signature, position only, so a plain function pointer serves.
    // With no scale argument, the 1.5 checked below is the same for both.
    struct End {
        void (*spawn)(const D3DXVECTOR3&);
        D3DCOLOR first, second;
    };
    for (const End& e : {End{SpawnWorldEnd_Id427, 0x141450u, 0}, End{SpawnWorldEnd_Id426, 0xA0D2F0u, 0xFFFFFFu}}) {
        NextRound();
        e.spawn(p);
        const auto ends = InTable<efEffect::CWorldEnd>();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_FLOAT_EQ(ends[0]->scale, 1.5f);
        EXPECT_EQ(ends[0]->main_colour, e.first);
        EXPECT_EQ(ends[0]->second_colour, e.second);
    }

    NextRound();
    SpawnGodPower_Id67(p);
    // This has to stop the test on failure, since At(0) below reads the first placed billboard.
    ASSERT_EQ(Textures(), Strings{"ball_03"});
    EXPECT_FLOAT_EQ(At(0)->initial.size.x, 9);
    EXPECT_EQ(At(0)->initial.color, 0xFF6464C8u);
    EXPECT_DOUBLE_EQ(At(0)->duration, 1.0);
    EXPECT_FLOAT_EQ(P1(At(0), kTrackAlpha)[0], 0.8f);
    EXPECT_FLOAT_EQ(P2(At(0), kTrackAlpha)[0], 0.9f);
    auto powers = InTable<efEffect::CGodPower>();
    ASSERT_EQ(powers.size(), 1u);
    EXPECT_FLOAT_EQ(powers[0]->size, 15);
    EXPECT_NEAR(powers[0]->charge_time, 0.9, 1e-12);  // 6 pillars
    EXPECT_EQ(powers[0]->direction, D3DXVECTOR3(0, 1, 0));

    NextRound();
    efEffect::CGodPower* power = SpawnGodPower_Id200(p, 4, 3.14159265f / 2);
    ASSERT_NE(power, nullptr);
    // At a quarter turn the sine is 1, but the cosine of a float pi / 2 is a tiny nonzero number.
    // A relative float comparison with 0 would fail, hence the absolute tolerance.
    EXPECT_NEAR(power->direction.x, 1, 1e-6);  // (sin b, 0, cos b)
    EXPECT_NEAR(power->direction.z, 0, 1e-6);
    EXPECT_FLOAT_EQ(power->size, 4);
    // Together with the 0.9 for 6 pillars above, this fits 0.15 s of charge per pillar: 6 x 0.15 =
    // 0.9 and 2 x 0.15 = 0.3.
    EXPECT_NEAR(power->charge_time, 0.3, 1e-12);  // 2 pillars
}

// The storm is spawned twice, with side 0 and side 1, and each bolt's target and start are kept.
// The loop after both rounds compares them bolt by bolt.
TEST_F(DarkSpawnersTest, WhiteTigerStormSideFlagOnlyMirrorsTheStarts) {
    const D3DXVECTOR3 p(3, 0, -1);
    struct Strike {
        D3DXVECTOR3 ground, top;
    };
    std::vector<Strike> sides[2];
    for (int side = 0; side < 2; ++side) {
        NextRound();
        // Both rounds must draw the same random numbers. Without the reseed the ground points
        // would differ between the sides and the bolt by bolt comparison would mean nothing.
        Seed();
        SpawnByako_Id436(p, 2, side);
        const auto bolts = InTable<efEffect::CByako>();
        ASSERT_EQ(bolts.size(), 60u);
        for (size_t i = 0; i < 60; ++i) {
            EXPECT_FLOAT_EQ(bolts[i]->size, 4);  // 2 scale
            EXPECT_DOUBLE_EQ(bolts[i]->flight_time, 0.1);
            EXPECT_DOUBLE_EQ(bolts[i]->beam_point_life, 0.3);
            // Integer division pairs the bolts: 0 and 1 start at -1, 2 and 3 at -1.075, and the
            // last pair, 58 and 59, at -(0.075 x 29 + 1) = -3.175.
            EXPECT_NEAR(bolts[i]->time, -(0.075 * double(i / 2) + 1), 1e-9);
            sides[side].push_back({bolts[i]->target, bolts[i]->start});
        }
        const auto blasts = InTable<efEffect::CExplosion>();
        ASSERT_EQ(blasts.size(), 30u);
        int loud = 0;
        for (size_t b = 0; b < 30; ++b) {
            // Blast b belongs to the pair 2b and 2b + 1, so it sits on the target of the pair's
            // first bolt.
            EXPECT_EQ(blasts[b]->centre, bolts[2 * b]->target);
            EXPECT_FLOAT_EQ(blasts[b]->size, 16);
            EXPECT_FLOAT_EQ(blasts[b]->flash_alpha, 0.3f);
            // Blasts 0, 3, 6 up to 27 carry sound, which gives the 10 loud ones counted after the
            // loop.
            EXPECT_EQ(blasts[b]->sound, b % 3 == 0 ? 1 : 0);
            // The blast lags its bolts by 1.1 - 1 = 0.1 s, exactly their flight time, so it begins
            // as they land.
            EXPECT_NEAR(blasts[b]->time, -(0.075 * double(b) + 1.1), 1e-9);
            loud += blasts[b]->sound;
            const D3DXVECTOR3 d = blasts[b]->centre - p;
            // Only the horizontal distance is bounded; the small margin absorbs float rounding in
            // the square root.
            EXPECT_LE(std::sqrt(d.x * d.x + d.z * d.z), 20.0f + 1e-4f);
            EXPECT_FLOAT_EQ(d.y, 0);
        }
        EXPECT_EQ(loud, 10);
        size_t glows = 0;
        for (const effecttest::PlacedBillboard& b : placed) {
            // The storm may place other textures too, so only this glow is examined, one for each
            // of the 30 strikes.
            if (b.texture != "ball_05") continue;
            EXPECT_EQ(b.billboard->initial.color, 0xF0C85032u);
            EXPECT_EQ(Fn(b.billboard, kTrackSize), TrackLerpVec2Until);
            EXPECT_FLOAT_EQ(P1(b.billboard, kTrackSize)[0], 14);
            EXPECT_FLOAT_EQ(P2(b.billboard, kTrackSize)[0], 0.5f);
            ++glows;
        }
        EXPECT_EQ(glows, 30u);
    }
    for (size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(sides[0][i].ground, sides[1][i].ground) << i;
        // With side 0 a bolt starts 5 to the +x side of its target, with side 1 the same distance
        // to the -x side, so only the sign changes.
        EXPECT_FLOAT_EQ(sides[0][i].top.x - sides[0][i].ground.x, 5) << i;
        EXPECT_FLOAT_EQ(sides[1][i].top.x - sides[1][i].ground.x, -5) << i;
        EXPECT_FLOAT_EQ(sides[1][i].top.y - sides[1][i].ground.y, 20) << i;
    }
    // Sounds: the three rounds of rumbles (the first at once) and "ef104".
    EXPECT_EQ(Sounds(), (Strings{"ef077", "ef147", "ef148", "ef104"}));
    // The count covers the second round alone: strikes 0, 2, 4 up to 28 make 15. Adding the
    // comparison's result counts 1 for each matching name.
    size_t strikes = 0;
    for (const auto& [name, delay] : DelayedSounds()) strikes += name == "ef933";
    EXPECT_EQ(strikes, 15u);  // every even strike
}

// One flight time governs both parts: the bolts take 0.4 s from p to q, and the blast at q starts
// its clock at -0.4, reaching zero on their arrival.
TEST_F(DarkSpawnersTest, TwoWhiteTigerBoltsAndTheExplosionWhenTheyArrive) {
    const D3DXVECTOR3 p(0, 5, 0), q(10, 0, 0);
    SpawnByako_Id407(0.4, p, q, 2);
    const auto bolts = InTable<efEffect::CByako>();
    ASSERT_EQ(bolts.size(), 2u);
    for (const efEffect::CByako* b : bolts) {
        EXPECT_EQ(b->start, p);
        EXPECT_EQ(b->target, q);
        EXPECT_DOUBLE_EQ(b->flight_time, 0.4);
        EXPECT_FLOAT_EQ(b->size, 1.2f);
    }
    const auto blasts = InTable<efEffect::CExplosion>();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->centre, q);
    EXPECT_DOUBLE_EQ(blasts[0]->time, -0.4);
    EXPECT_EQ(Sounds(), (Strings{"ef044", "ef082", "ef933"}));
}

TEST_F(DarkSpawnersTest, MagicSquarePairAndTheComboSparks) {
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
    SpawnMagicSquare(D3DXVECTOR3(0, 0, 0), 2);
    EXPECT_TRUE(foundation::traced_steps().empty()) << "the three spark discs are the combo family's";
    const auto squares = InTable<efEffect::CMagicSquare>();
    ASSERT_EQ(squares.size(), 2u);
    // The two squares turn against each other. The first is 1.3 times the scale, 1.3 x 2 = 2.6,
    // and has half the alpha of the second, 0x28 against 0x50, with the same RGB.
    EXPECT_FLOAT_EQ(squares[0]->size, 2.6f);
    EXPECT_EQ(squares[0]->colour, 0x286464C8u);
    EXPECT_FLOAT_EQ(squares[0]->spin, -1);
    EXPECT_FLOAT_EQ(squares[1]->size, 2);
    EXPECT_EQ(squares[1]->colour, 0x506464C8u);
    EXPECT_FLOAT_EQ(squares[1]->spin, 1);
    EXPECT_EQ(Sounds(), Strings{"ef805"});
}

// The set trap and the flower light run until told, so they are made for
// the caller, outside the effect table: it steps them, fades or stops them
// and deletes them.
TEST_F(DarkSpawnersTest, TrapAndFlowerLightAreHandedToTheCaller) {
    // The unique_ptr is the sole owner here. An object that was also registered would have two
    // owners, so the registered checks matter for deletion as well as for updates.
    std::unique_ptr<efEffect::CSetTrap> trap = SpawnSetTrap(D3DXVECTOR3(0, 0, 0), 2);
    ASSERT_NE(trap, nullptr);
    EXPECT_FALSE(trap->registered());
    std::unique_ptr<efEffect::CFlowerLight> light = SpawnFlowerLight(D3DXVECTOR3(1, 0, 0), 3);
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->registered());
    EXPECT_TRUE(InTable<efEffect::CSetTrap>().empty());
    EXPECT_TRUE(InTable<efEffect::CFlowerLight>().empty());
    EXPECT_FLOAT_EQ(light->size, 3);
    EXPECT_EQ(light->emitting, 1);
    EXPECT_EQ(light->stop, 0);
    // Nothing else advances the clock of an object outside the table, so the owner adds the frame
    // time before each Update. Stepping stops at the first false, so a finished effect isn't
    // updated again.
    const auto step = [](CEffect& e, int frames) {
        bool alive = true;
        for (int i = 0; i < frames && alive; ++i) {
            e.time += 0.1;
            alive = e.Update(0.1);
        }
        return alive;
    };
    EXPECT_TRUE(step(*trap, 30));  // three seconds: still set
    EXPECT_TRUE(step(*light, 30));
    trap->SetAlpha(0);             // fades out over 0.5 s
    light->SetAlpha(0);            // stops at its next update
    // Seven steps make 0.7 s, enough to pass the 0.5 s fade even with rounding in the summed 0.1
    // steps.
    EXPECT_FALSE(step(*trap, 7));
    EXPECT_FALSE(step(*light, 1));
}

// The markers of ids 476 to 478 run only while their owner steps them.
TEST_F(DarkSpawnersTest, MarkersStayOutOfTheTableAndRunWhileTheirOwnerStepsThem) {
    struct Case {
        const char* name;
        const char* texture;  // what the marker emits while stepped
    };
    const D3DXVECTOR3 p(1, 2, 3);
    for (const Case& c : {Case{"Twinkle", "cross_00"}, Case{"WarpPoint", "s_ring0"}, Case{"MagicBarrier", "mag_deff"}}) {
        NextRound();
        contracts::NamedEffectRecord record;
        record.position = p;
        record.scale = 2;
        std::unique_ptr<CEffect> marker(effect::services().SpawnEffectByName(c.name, record));
        ASSERT_NE(marker, nullptr) << c.name;
        EXPECT_FALSE(marker->registered()) << c.name;
        // Looks for the pointer itself in the table, independently of what registered() reports.
        for (int32_t i = 0; i < EffectTableSize(); ++i) EXPECT_NE(EffectAt(i), marker.get()) << c.name;
        // The table's own update never reaches it.
        placed.clear();
        // The placed list has just been emptied, so billboards made while spawning can't be
        // counted. A full second of table updates must then add none with this marker's texture.
        UpdateEffects(1.0);
        EXPECT_EQ(Count(c.texture), 0u) << c.name;
        // Its owner steps it: it emits.
        for (int i = 0; i < 10; ++i) {
            marker->time += 0.1;
            EXPECT_TRUE(marker->Update(0.1)) << c.name;  // held, it never ends by itself
        }
        EXPECT_GT(Count(c.texture), 0u) << c.name;
        // Both calls go through CEffect, so an owner can move and fade a marker without knowing
        // its concrete type. The marker is then deleted at the end of the pass, with no further
        // update.
        marker->SetPosition(D3DXVECTOR3(5, 0, 0));
        marker->SetAlpha(0);
    }
    // The markers by their spawners, with the colours the dispatcher passes.
    auto twinkle = SpawnTwinkle(p, 2, kTwinkleColour);
    ASSERT_NE(twinkle, nullptr);
    EXPECT_TRUE(twinkle->held);
    EXPECT_EQ(twinkle->colour, 0xFFFFFFFFu);
    // The last argument, 0, comes back as sparkle. The colour is white at alpha 0x64, where the
    // twinkle above is fully opaque.
    auto trap = SpawnCircleTrap(p, 2, kWarpPointColour, 0);
    ASSERT_NE(trap, nullptr);
    EXPECT_TRUE(trap->held);
    EXPECT_EQ(trap->colour, 0x64FFFFFFu);
    EXPECT_EQ(trap->sparkle, 0);
    auto barrier = SpawnMagicBarrier(p, 2, kMagicBarrierColour);
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(barrier->held);
    EXPECT_FALSE(barrier->registered());
    // Names match exactly; anything else goes to the dispatcher, which makes
    // its fallback in the table and hands nothing back.
    foundation::clear_traced_steps();
    // Recording starts from an empty log, so the final check covers just the three failed lookups:
    // wrong case, a null name and a trailing space.
    foundation::set_trace_recording(true);
    contracts::NamedEffectRecord record;
    EXPECT_EQ(effect::services().SpawnEffectByName("twinkle", record), nullptr);
    EXPECT_EQ(effect::services().SpawnEffectByName(nullptr, record), nullptr);
    EXPECT_EQ(SpawnNamedMarker("Twinkle ", p, 1), nullptr);
    EXPECT_EQ(foundation::traced_steps(), Strings{});
}

}  // namespace
