// The effect-id dispatcher: each argument form hands the right fields of the
// spawn record to its spawner, the three names are matched exactly, ids
// without an effect make the grey fallback (and give nothing back), held
// objects come back as owning handles, and every id runs with an ordinary
// record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/classes/arrows_bolts.h"
#include "effect/classes/barrier_square_revival.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/cut_in.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/classes/trap_twinkle_petals.h"
#include "effect/effect_contract.h"
#include "effect/effect_random.h"
#include "effect/spawners/effect_dispatcher.h"
#include "effect/spawners/projectile_spawners.h"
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
        EXPECT_TRUE(InTable<efEffect::CSmokeTest>().empty()) << id;  // and is not left behind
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
    SpawnEffectById(r);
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
    SpawnEffectById(r);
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
        std::unique_ptr<CEffect> held = SpawnEffectById(r);
        EXPECT_EQ(Allocated("efEffect::CCutIn"), 1u) << c.angle;
        efEffect::CCutIn* cut = held ? dynamic_cast<efEffect::CCutIn*>(held.get()) : nullptr;
        if (!cut) {
            const auto in_table = InTable<efEffect::CCutIn>();
            ASSERT_EQ(in_table.size(), 1u) << c.angle;
            cut = in_table[0];
        }
        EXPECT_EQ(cut->mirror, c.mirror) << c.angle;
    }
    // Wild values do not make an out-of-range conversion.
    NextRound();
    SpawnRequest r = Ordinary(413);
    r.value_a = std::nanf("");
    r.value_b = 1e30f;
    r.direction = -1e30f;
    std::unique_ptr<CEffect> held = SpawnEffectById(r);
    (void)held;
}

// The record form: the blizzard is made for a holder, so it comes back as
// an owning handle, with the record's parameter A as its life.
TEST_F(EffectDispatcherTest, HeldObjectsComeBackAsOwningHandles) {
    SpawnRequest r = Ordinary(107);
    r.value_a = 4;
    std::unique_ptr<CEffect> blizzard = SpawnEffectById(r);
    ASSERT_NE(dynamic_cast<efEffect::CBlizzard*>(blizzard.get()), nullptr);
    EXPECT_FALSE(blizzard->registered());
    EXPECT_TRUE(InTable<efEffect::CBlizzard>().empty());
    // The cure circles, set trap, ground fires and flower light: either the
    // caller's (outside the table) or the table's, never both.
    for (const int32_t id : {220, 221, 285, 289, 290, 409}) {
        NextRound();
        std::unique_ptr<CEffect> e = SpawnEffectById(Ordinary(id));
        if (e) {
            EXPECT_FALSE(e->registered()) << id;
            for (int32_t i = 0; i < EffectTableSize(); ++i) EXPECT_NE(EffectAt(i), e.get()) << id;
        }
    }
}

// Every id with an ordinary record: no crash, nothing handed back that the
// table also holds, a bounded table, and the effects run a few frames. The
// sanitizer pass checks that nothing leaks.
TEST_F(EffectDispatcherTest, SweepOfAllIdsRunsClean) {
    for (int32_t id = kFirstEffectId; id <= kLastEffectId; ++id) {
        NextRound();
        std::unique_ptr<CEffect> held = SpawnEffectById(Ordinary(id));
        if (held) EXPECT_FALSE(held->registered()) << id;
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
