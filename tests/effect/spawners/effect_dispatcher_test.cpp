// The effect-id dispatcher: each argument form hands the right fields of the
// spawn record to its spawner, the three names are matched exactly, ids
// without an effect make the grey fallback (and give nothing back), exactly
// the objects a caller keeps come back as owning handles while the fire
// balls play in the table, ids 319 and 322 scale the scale, and every id
// runs with an ordinary record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <tuple>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/classes/arrows_bolts.h"
#include "effect/classes/barrier_square_revival.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/cut_in.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/flower_light.h"
#include "effect/classes/ground_fire.h"
#include "effect/classes/healing.h"
#include "effect/classes/smoke_wind.h"
#include "effect/classes/trap_twinkle_petals.h"
#include "effect/effect_contract.h"
#include "effect/effect_random.h"
#include "effect/spawners/effect_dispatcher.h"
#include "effect/spawners/projectile_spawners.h"
#include "effect/spawners/ailment_spawners.h"
#include "effect/spawners/billboard_spawners.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "effect/spawners/concentration_spawners.h"
#include "effect/spawners/crush_upper_spawners.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/fire_projectile_spawners.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/healing_spawners.h"
#include "effect/spawners/ice_wind_spawners.h"
#include "effect/spawners/smoke_dust_spawners.h"
#include "effect/spawners/spin_combo_spawners.h"
#include "effect/spawners/stat_change_spawners.h"
#include "effect/spawners/thrust_spawners.h"
#include "effect/spawners/thunder_spawners.h"
#include "effect/spawners/gun_beam_spawners.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "foundation/system/seam_log.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

class EffectDispatcherTest : public effecttest::SpawnerFamilyTest {
protected:
    static SpawnRequest Ordinary(int32_t id) {
        SpawnRequest r;
        r.effect_id = id;
        r.position = D3DXVECTOR3(1, 2, 3);
        r.target = D3DXVECTOR3(4, 2, 7);
        r.direction = 1;
        r.scale = 1;
        r.option = 1;
        r.value_a = 1;
        r.value_b = 1;
        return r;
    }
    // The billboards placed, with where they were placed.
    std::vector<std::pair<std::string, D3DXVECTOR3>> Placed() const {
        std::vector<std::pair<std::string, D3DXVECTOR3>> out;
        for (const auto& p : placed) out.emplace_back(p.texture, p.billboard ? p.billboard->position : D3DXVECTOR3());
        return out;
    }
};

TEST_F(EffectDispatcherTest, IdsWithoutAnEffectMakeTheFallbackAndGiveNothing) {
    for (const int32_t id : {0, -1, -5, 96, 97, 100, 102, 113, 115, 116, 479, INT_MIN, INT_MAX}) {
        NextRound();
        SpawnRequest r = Ordinary(id);
        EXPECT_EQ(SpawnEffectById(r), nullptr) << id;
        EXPECT_EQ(Allocated("efEffect::CSmokeTest"), 1u) << id;  // the grey marker was made
        const auto shown = InTable<efEffect::CSmokeTest>();
        ASSERT_EQ(shown.size(), 1u) << id;  // and shows, owned by the effect table
        EXPECT_EQ(shown[0]->color, 0x80808080u) << id;
        EXPECT_EQ(shown[0]->position, r.position) << id;
        EXPECT_EQ(allocations.size(), 1u) << id;  // nothing else
    }
}

TEST_F(EffectDispatcherTest, NamesAreMatchedExactlyWhateverIdTheRecordHeld) {
    SpawnRequest r = Ordinary(5);
    r.scale = 2;
    {
        std::unique_ptr<CEffect> e = SpawnEffectByName("WarpPoint", r);
        auto* trap = dynamic_cast<efEffect::CCircleTrap*>(e.get());
        ASSERT_NE(trap, nullptr);
        EXPECT_FALSE(trap->registered());
        EXPECT_EQ(trap->colour, 0x64FFFFFFu);
        EXPECT_EQ(trap->sparkle, 0);
        EXPECT_EQ(Allocated("efEffect::CSmokeTest"), 0u);
    }
    {
        std::unique_ptr<CEffect> e = SpawnEffectByName("Twinkle", r);
        auto* twinkle = dynamic_cast<efEffect::CTwinkle*>(e.get());
        ASSERT_NE(twinkle, nullptr);
        EXPECT_EQ(twinkle->colour, 0xFFFFFFFFu);
    }
    {
        std::unique_ptr<CEffect> e = SpawnEffectByName("MagicBarrier", r);
        ASSERT_NE(dynamic_cast<efEffect::CMagicBarrier*>(e.get()), nullptr);
        EXPECT_FALSE(e->registered());
    }
    for (const char* name : {"warppoint", "WARPPOINT", "Twinkle ", "", "MagicBarrie", static_cast<const char*>(nullptr)}) {
        NextRound();
        EXPECT_EQ(SpawnEffectByName(name, r), nullptr) << (name ? name : "(null)");
        EXPECT_EQ(Allocated("efEffect::CSmokeTest"), 1u) << (name ? name : "(null)");
    }
    EXPECT_EQ(EffectIdOfName("WarpPoint"), 477);
    EXPECT_EQ(EffectIdOfName("warpPoint"), 0);
}

// The markers by id: the same objects the names make, handed to the caller.
TEST_F(EffectDispatcherTest, MarkerIdsHandTheirObjectToTheCaller) {
    SpawnRequest r = Ordinary(477);
    std::unique_ptr<CEffect> trap = SpawnEffectById(r);
    ASSERT_NE(dynamic_cast<efEffect::CCircleTrap*>(trap.get()), nullptr);
    EXPECT_EQ(static_cast<efEffect::CCircleTrap*>(trap.get())->colour, 0x64FFFFFFu);
    r.effect_id = 476;
    EXPECT_NE(dynamic_cast<efEffect::CTwinkle*>(SpawnEffectById(r).get()), nullptr);
    r.effect_id = 478;
    EXPECT_NE(dynamic_cast<efEffect::CMagicBarrier*>(SpawnEffectById(r).get()), nullptr);
}

// A as double, position, target, B, scale (ids 74, 232, 272, 331 share the
// arc arrow): flight time A, from the position to the target over an arc of
// height B.
TEST_F(EffectDispatcherTest, ArcArrowIdsPassFlightTimeEndsAndHeight) {
    for (const int32_t id : {74, 232, 272, 331}) {
        NextRound();
        SpawnRequest r = Ordinary(id);
        r.value_a = 2.5f;
        r.value_b = 3;
        EXPECT_EQ(SpawnEffectById(r), nullptr) << id;
        const auto arrows = InTable<efEffect::CArrow>();
        ASSERT_EQ(arrows.size(), 1u) << id;
        EXPECT_DOUBLE_EQ(arrows[0]->flight_time, 2.5) << id;
        EXPECT_EQ(arrows[0]->start, r.position) << id;
        EXPECT_EQ(arrows[0]->target, r.target) << id;
        // The midpoint (2.5, 2, 5) raised by the height 3.
        EXPECT_EQ(arrows[0]->apex, ArcControlPoint(r.position, r.target, 3)) << id;
    }
}

// Ids 255 and 275 reach the spawner of id 208 with 180 and 0 in place of
// parameter A and the angle.
TEST_F(EffectDispatcherTest, FixedArgumentIdsReplaceAAndTheAngle) {
    SpawnRequest r = Ordinary(208);
    r.value_a = 180;
    r.direction = 0;
    global_xorshift128().seed_from_word(9);
    EXPECT_EQ(SpawnEffectById(r), nullptr);
    const auto expected = Placed();
    ASSERT_FALSE(expected.empty());
    for (const int32_t id : {255, 275, 276, 277}) {
        NextRound();
        SpawnRequest other = Ordinary(id);
        other.value_a = 33;
        other.direction = -1;
        global_xorshift128().seed_from_word(9);
        EXPECT_EQ(SpawnEffectById(other), nullptr) << id;
        EXPECT_EQ(Placed(), expected) << id;
    }
    // With its own A and angle id 208 places something else.
    NextRound();
    r.value_a = 33;
    r.direction = -1;
    global_xorshift128().seed_from_word(9);
    EXPECT_EQ(SpawnEffectById(r), nullptr);
    EXPECT_NE(Placed(), expected);
}

// Id 413: parameter A, B and the angle truncated to whole numbers, no
// position; a negative angle mirrors the cut-in.
TEST_F(EffectDispatcherTest, CutInIdTruncatesAAndBAndTheAngle) {
    struct Case {
        float angle;
        uint8_t mirror;
    };
    for (const Case c : {Case{-1.7f, 1}, Case{-0.9f, 0}, Case{1.0f, 0}}) {
        NextRound();
        SpawnRequest r = Ordinary(413);
        r.value_a = 2.9f;
        r.value_b = 1.2f;
        r.direction = c.angle;
        r.scale = 2.5f;
        std::unique_ptr<CEffect> held = SpawnEffectById(r);
        EXPECT_EQ(Allocated("efEffect::CCutIn"), 1u) << c.angle;
        efEffect::CCutIn* cut = held ? dynamic_cast<efEffect::CCutIn*>(held.get()) : nullptr;
        if (!cut) {
            const auto in_table = InTable<efEffect::CCutIn>();
            ASSERT_EQ(in_table.size(), 1u) << c.angle;
            cut = in_table[0];
        }
        EXPECT_EQ(cut->mirror, c.mirror) << c.angle;
        // The scale reaches the cut-in as its trail scale; the timeline draws
        // every afterimage at (1, 1) all the same.
        EXPECT_EQ(cut->trail_scale[0], 2.5f) << c.angle;
        EXPECT_EQ(cut->trail_scale[1], 2.5f) << c.angle;
        for (uint32_t k = 0; k < cut->afterimage_count; ++k) {
            EXPECT_EQ(cut->afterimage_scales[k].x, 1.0f) << c.angle;
            EXPECT_EQ(cut->afterimage_scales[k].y, 1.0f) << c.angle;
        }
    }
    // Wild values do not make an out-of-range conversion.
    NextRound();
    SpawnRequest r = Ordinary(413);
    r.value_a = std::nanf("");
    r.value_b = 1e30f;
    r.direction = -1e30f;
    std::unique_ptr<CEffect> held = SpawnEffectById(r);
    EXPECT_EQ(held, nullptr);
}

// The caller holds what comes back, and whatever no caller holds registers
// itself: exactly the objects a caller keeps to move, fade or stop them come
// back as owning handles, made outside the effect table; every other id
// gives null and leaves its objects to the table.
TEST_F(EffectDispatcherTest, HeldObjectsComeBackAsOwningHandles) {
    const std::map<int32_t, std::function<bool(CEffect*)>> kept = {
        {220, [](CEffect* e) { return dynamic_cast<efEffect::CCure*>(e) != nullptr; }},
        {221, [](CEffect* e) { return dynamic_cast<efEffect::CCure*>(e) != nullptr; }},
        {285, [](CEffect* e) { return dynamic_cast<efEffect::CSetTrap*>(e) != nullptr; }},
        {289, [](CEffect* e) { return dynamic_cast<efEffect::CGroundFire*>(e) != nullptr; }},
        {290, [](CEffect* e) { return dynamic_cast<efEffect::CGroundFire*>(e) != nullptr; }},
        {379, [](CEffect* e) { return dynamic_cast<efEffect::CEffectEnchant*>(e) != nullptr; }},
        {409, [](CEffect* e) { return dynamic_cast<efEffect::CFlowerLight*>(e) != nullptr; }},
        {476, [](CEffect* e) { return dynamic_cast<efEffect::CTwinkle*>(e) != nullptr; }},
        {477, [](CEffect* e) { return dynamic_cast<efEffect::CCircleTrap*>(e) != nullptr; }},
        {478, [](CEffect* e) { return dynamic_cast<efEffect::CMagicBarrier*>(e) != nullptr; }},
    };
    for (int32_t id = kFirstEffectId; id <= kLastEffectId; ++id) {
        NextRound();
        std::unique_ptr<CEffect> e = SpawnEffectById(Ordinary(id));
        const auto it = kept.find(id);
        if (it == kept.end()) {
            EXPECT_EQ(e, nullptr) << id;
            continue;
        }
        ASSERT_NE(e, nullptr) << id;
        EXPECT_TRUE(it->second(e.get())) << id;
        EXPECT_FALSE(e->registered()) << id;
        for (int32_t i = 0; i < EffectTableSize(); ++i) EXPECT_NE(EffectAt(i), e.get()) << id;
    }
}

// No caller keeps a fire ball or a burst: each plays in the effect table and
// ends there. The record's parameter A is the slope, B not 0 puts a burst
// in pause group 2.
TEST_F(EffectDispatcherTest, FireBallsAndBurstsPlayInTheTable) {
    const auto fire_balls = [] {
        std::vector<CEffect*> out;
        for (int32_t i = 0; i < EffectTableSize(); ++i) {
            CEffect* e = EffectAt(i);
            if (dynamic_cast<efEffect::CFlyingFireBall*>(e) || dynamic_cast<efEffect::CFireBurst*>(e)) out.push_back(e);
        }
        return out;
    };
    for (const int32_t id : {117, 118, 119, 120, 125, 126, 127, 128, 129, 130, 131, 132}) {
        NextRound();
        SpawnRequest r = Ordinary(id);
        r.value_a = -1;
        EXPECT_EQ(SpawnEffectById(r), nullptr) << id;
        const std::vector<CEffect*> shown = fire_balls();
        ASSERT_EQ(shown.size(), 1u) << id;
        EXPECT_TRUE(shown[0]->registered()) << id;
        EXPECT_EQ(shown[0]->pause_group, id >= 128 ? 2u : 1u) << id;
        // A breath with slope -1 is thrown level: it flies its longest, 10 s.
        const EffectHandle handle = shown[0]->handle();
        for (int frame = 0; frame < 220 && FindEffect(handle); ++frame) UpdateEffects(0.05);
        EXPECT_EQ(FindEffect(handle), nullptr) << id;
    }
}

// Id 319 hands its spawner twice the request's scale and id 322 a third of
// it. With scale 1.5, 319's 120 motes are 0.2 to 0.4 times 3 wide, as its
// spawner makes them at scale 3; with scale 3, 322's three blue orbs are
// 0.3 x 3 / 3 = 0.3.
TEST_F(EffectDispatcherTest, Ids319And322ScaleTheScale) {
    SpawnRequest r = Ordinary(319);
    r.scale = 1.5f;
    global_xorshift128().seed_from_word(4);
    SpawnBillboards_Id319(r.position, 3.0f);
    const auto direct = Placed();
    ASSERT_EQ(direct.size(), 120u);
    NextRound();
    global_xorshift128().seed_from_word(4);
    EXPECT_EQ(SpawnEffectById(r), nullptr);
    EXPECT_EQ(Placed(), direct);
    float widest = 0;
    for (const auto& p : placed) {
        EXPECT_GE(p.billboard->initial.size.x, 0.6f - 1e-5f);
        EXPECT_LE(p.billboard->initial.size.x, 1.2f + 1e-5f);
        widest = std::max(widest, p.billboard->initial.size.x);
    }
    EXPECT_GT(widest, 0.6f);  // wider than any mote of scale 1.5

    NextRound();
    r = Ordinary(322);
    r.scale = 3;
    EXPECT_EQ(SpawnEffectById(r), nullptr);
    const auto orbs = InTable<efEffect::CDrain>();
    ASSERT_EQ(orbs.size(), 3u);
    for (const efEffect::CDrain* orb : orbs) {
        EXPECT_FLOAT_EQ(orb->size, 0.3f);
        EXPECT_EQ(orb->colour_variant, 1);
        EXPECT_EQ(orb->target, r.target);
    }
}

// One id of each argument form: the dispatcher does exactly what calling the
// spawner with the form's arguments does (same billboards at the same
// places, same objects asked for, same sounds) under one seed. The record's
// fields all differ so a field passed in the wrong place shows.
TEST_F(EffectDispatcherTest, EachArgumentFormPassesItsFields) {
    SpawnRequest r;
    r.start_time = -0.25;
    r.position = D3DXVECTOR3(1, 2, 3);
    r.target = D3DXVECTOR3(-4, 5, 9);
    r.direction = 0.75f;
    r.scale = 1.5f;
    r.option = 2;
    r.value_a = 2.6f;
    r.value_b = 0.5f;
    const D3DXVECTOR3& P = r.position;
    const D3DXVECTOR3& T = r.target;
    const double Ad = double(r.value_a);  // A widened to double
    struct Case {
        int32_t id;
        const char* form;
        std::function<void()> direct;
    };
    const std::vector<Case> cases = {
        {1, "position, scale", [&] { SpawnExplode_Id1(P, 1.5f); }},
        {167, "position, scale (shared)", [&] { SpawnBillboards_Id11(P, 1.5f); }},
        {103, "the spawn record", [&] { SpawnFireShoot_Id103(r); }},
        {292, "the spawn record", [&] { SpawnBillboards_Id292(r); }},
        {4, "position", [&] { SpawnSmokeBall(P); }},
        {13, "position, scale, A", [&] { SpawnBillboards_Id13(P, 1.5f, 2.6f); }},
        {20, "position, scale, A", [&] { SpawnHealing_Id20(P, 1.5f, 2.6f); }},
        {19, "A as double, position, target, B, scale", [&] { SpawnProjectile_Id19(Ad, P, T, 0.5f, 1.5f); }},
        {196, "position, scale, angle", [&] { SpawnHitThrust3_Id196(P, 1.5f, 0.75f); }},
        {206, "position, scale, A, angle", [&] { SpawnEffectModel_Id206(P, 1.5f, 2.6f, 0.75f); }},
        {72, "position, target, scale", [&] { SpawnDrain_Id72(P, T, 1.5f); }},
        {7, "position, scale, integer 1", [&] { SpawnCombo_Id7(P, 1.5f, 1); }},
        {41, "position, scale, integer 1", [&] { SpawnUpper_Id41(P, 1.5f, true); }},
        {3, "position, scale, integer 0", [&] { SpawnSmoke_Id3(P, 1.5f, nullptr); }},
        {223, "A as double, position, target, scale", [&] { SpawnFireBreath_Id223(Ad, P, T, 1.5f); }},
        {244, "A as double, position, target, scale, integer 0", [&] { SpawnArrow_Id69(Ad, P, T, 1.5f, false); }},
        {245, "... integer 0 (second arrow)", [&] { SpawnArrow_Id70(Ad, P, T, 1.5f, false); }},
        {281, "A as double, position, target, scale, integer 1", [&] { SpawnArrow_Id69(Ad, P, T, 1.5f, true); }},
        {71, "A as double, position, target, scale, (B != 0)", [&] { SpawnArrow_Id71(Ad, P, T, 1.5f, true); }},
        {78, "A as double, position, target", [&] { SpawnFireball_Id78(Ad, P, T); }},
        {235, "position, scale, int(A), B as double", [&] { SpawnKnifeSkill_Id235(P, 1.5f, 2, 0.5); }},
        {255, "position, scale, float 180.0, float 0.0", [&] { SpawnEffectModel_Id208(P, 1.5f, 180.0f, 0.0f); }},
        {259, "position, scale, float 162.0, float 0.0", [&] { SpawnEffectModel_Id206(P, 1.5f, 162.0f, 0.0f); }},
        {6, "position, integer parameter", [&] { SpawnConcentrate_Id6(P, 2); }},
        {5, "position, scale, integer parameter", [&] { SpawnCombo_Id5(P, 1.5f, 2); }},
        {324, "position, scale, int(A)", [&] { SpawnRevival_Id324(P, 1.5f, 2); }},
        {52, "position, scale, int(A), integer 1, (B != 0)", [&] { SpawnThunderBall_Id52(P, 1.5f, 2, true, true); }},
        {62, "position, angle", [&] { SpawnHitThrust2_Id62(P, 0.75f); }},
        {90, "position, angle, scale", [&] { SpawnHitThrust3_Id90(P, 0.75f, 1.5f); }},
        {73, "A as double, position, target, B, scale, double 0.0", [&] { SpawnProjectile_Id73(Ad, P, T, 0.5f, 1.5f, 0.0); }},
        {287, "A as double, position, scale", [&] { SpawnBillboards_Id287(Ad, P, 1.5f); }},
        {351, "position, scale, A as double", [&] { SpawnNerithSkill7_Id351(P, 1.5f, double(2.6f)); }},
        {451, "position, A, scale", [&] { SpawnConcentrate_Id451(P, 2.6f, 1.5f); }},
        {469, "A as double, position, target, scale, integer parameter", [&] { SpawnFireBreath_Id469(Ad, P, T, 1.5f, 2); }},
        {184, "position, scale, colour 0xC8FFFFFF", [&] { SpawnBillboards_Id184(P, 1.5f, 0xC8FFFFFFu); }},
    };
    const auto run = [&](const std::function<void()>& f) {
        NextRound();
        global_xorshift128().seed_from_word(21);
        f();
        return std::make_tuple(Placed(), allocations, effecttest::PlayedSoundNames());
    };
    for (const Case& c : cases) {
        const auto expected = run(c.direct);
        SpawnRequest request = r;
        request.effect_id = c.id;
        const auto got = run([&] { std::unique_ptr<CEffect> held = SpawnEffectById(request); });
        EXPECT_TRUE(got == expected) << "id " << c.id << " (" << c.form << ")";
        EXPECT_FALSE(std::get<0>(expected).empty() && std::get<1>(expected).empty() && std::get<2>(expected).empty())
            << "id " << c.id << " shows nothing to compare";
    }
}

// Every id with an ordinary record: no crash, nothing handed back that the
// table also holds, a bounded table, and the effects run a few frames. The
// sanitizer pass checks that nothing leaks.
TEST_F(EffectDispatcherTest, SweepOfAllIdsRunsClean) {
    for (int32_t id = kFirstEffectId; id <= kLastEffectId; ++id) {
        NextRound();
        std::unique_ptr<CEffect> held = SpawnEffectById(Ordinary(id));
        if (held) {
            EXPECT_FALSE(held->registered()) << id;
        }
        EXPECT_LT(EffectTableSize(), 4000) << id;
        for (int frame = 0; frame < 5; ++frame) UpdateEffects(0.1);
        if (held) {
            held->time += 0.1;
            held->Update(0.1);
        }
        EXPECT_LT(EffectTableSize(), 4000) << id;
    }
    NextRound();
}

// The contract the dungeon units call: the markers as before, any other
// name through the dispatcher's fallback, and no stand-in reached.
TEST_F(EffectDispatcherTest, TheContractSendsOtherNamesToTheDispatcher) {
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
    contracts::NamedEffectRecord record;
    record.position = D3DXVECTOR3(1, 2, 3);
    std::unique_ptr<CEffect> trap(effect::services().SpawnEffectByName("WarpPoint", record));
    EXPECT_NE(dynamic_cast<efEffect::CCircleTrap*>(trap.get()), nullptr);
    EXPECT_EQ(effect::services().SpawnEffectByName("Lamp", record), nullptr);
    EXPECT_EQ(Allocated("efEffect::CSmokeTest"), 1u);
    EXPECT_TRUE(foundation::traced_steps().empty());
    foundation::set_trace_recording(false);
}

}  // namespace
