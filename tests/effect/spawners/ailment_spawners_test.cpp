// Ailment and drain spawners: the effect objects each member makes with
// their fields, the sounds at once and delayed, the poison never smaller
// than scale 2, the drain orbs' sources, delays and launch directions, the
// pending spark disc, the bound tables and a sweep over extreme arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "effect/classes/ailments.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/spawners/ailment_spawners.h"
#include "foundation/system/seam_log.h"
#include "tests/effect/builder_support.h"

namespace {

using efEffect::CBatBlind;
using efEffect::CBatFailItem;
using efEffect::CBatPoison;
using efEffect::CDrain;
using efEffect::CSmoke;
using Delayed = std::vector<std::pair<std::string, double>>;

// Runs the ailment and drain spawners with known arguments and reads back the effect objects in
// the table, the billboards placed, and the sounds played at once or delayed. Expected fields are
// worked out from the scale passed in, and negative times stand for delays. Tests that spawn
// several times call Fresh between rounds, because the table and records otherwise keep the
// earlier objects. The last tests go through the battle's function table and through extreme
// arguments.
class AilmentSpawnersTest : public effecttest::BuilderTest {
protected:
    // Empties the table, the placement record and both kinds of sound record. It leaves the
    // allocation list and the chosen failing index as they are, which the refusal test has to
    // allow for.
    void Fresh() {
        DeleteAllEffects();
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
    }
    // Three different coordinates, so a swapped axis in a spawner would show.
    const D3DXVECTOR3 p{1, 2, 3};
};

TEST_F(AilmentSpawnersTest, PoisonClouds) {
    struct Case {
        const char* name;
        void (*spawn)(const D3DXVECTOR3&, float);
        float scale;
        float size;  // a third of the scale handed to the cloud
        D3DCOLOR first, second;
        std::vector<std::string> sounds;
    };
    // The cloud gets a third of the scale: 3 gives 1 and 6 gives 2. Id32 and Id33 first turn the
    // scale into 0.6 s + 2, and 5 is the value that this leaves unchanged, so their size is 5 / 3.
    const Case cases[] = {
        {"29", &SpawnBatPoison_Id29, 3, 1, 0xA032C832u, 0x7832C832u, {"ef072", "ef807z"}},
        {"34", &SpawnBatPoison_Id34, 6, 2, 0xA0C86496u, 0x78C86496u, {"ef072", "ef098"}},
        {"30", &SpawnBatPoison_Id30, 3, 1, 0xA032C832u, 0x7832C832u, {"ef072", "ef807z", "ef098"}},
        // 0.6 x 5 + 2 = 5
        {"32", &SpawnSmoke_Id32, 5, 5.0f / 3, 0xA032C832u, 0x7832C832u, {"ef072", "ef807z", "ef098"}},
        {"33", &SpawnSmoke_Id33, 5, 5.0f / 3, 0xA032C832u, 0x7832C832u, {"ef072", "ef807z", "ef098"}},
    };
    for (const Case& c : cases) {
        Fresh();
        c.spawn(p, c.scale);
        const auto clouds = InTable<CBatPoison>();
        ASSERT_EQ(clouds.size(), 1u) << c.name;
        EXPECT_EQ(clouds[0]->position, p) << c.name;
        EXPECT_FLOAT_EQ(clouds[0]->size, c.size) << c.name;
        EXPECT_FLOAT_EQ(clouds[0]->height_factor, 0.6f) << c.name;
        EXPECT_EQ(clouds[0]->smoke_colour, c.first) << c.name;
        EXPECT_EQ(clouds[0]->bubble_colour, c.second) << c.name;
        EXPECT_EQ(clouds[0]->bubble_kind, 5) << c.name;
        EXPECT_EQ(clouds[0]->time, 0.0) << c.name;
        EXPECT_EQ(Sounds(), c.sounds) << c.name;
    }
}

// The green smoke of Id32 at a quarter of s' above the unit, 0.4 s late;
// s' = 0.6 s + 2, so a scale of 0 still makes a poison of scale 2.
TEST_F(AilmentSpawnersTest, GreenSmokeAndThePoisonNeverSmallerThanTwo) {
    // A scale of 0 gives t = 2 and smoke 0.5 above the unit; a scale of 10 gives t = 8 and smoke 2
    // above it.
    for (const float s : {0.0f, 10.0f}) {
        Fresh();
        const float t = 0.6f * s + 2.0f;
        SpawnSmoke_Id32(p, s);
        const auto smoke = InTable<CSmoke>();
        ASSERT_EQ(smoke.size(), 1u);
        EXPECT_EQ(smoke[0]->position, p + D3DXVECTOR3(0, 0.25f * t, 0));
        EXPECT_FLOAT_EQ(smoke[0]->end_radius, t);
        EXPECT_EQ(smoke[0]->start_radius, 0.0f);
        EXPECT_EQ(smoke[0]->period, 0.015);
        EXPECT_EQ(smoke[0]->color, 0xA032C832u);
        EXPECT_EQ(smoke[0]->drift_flag, 0);
        EXPECT_EQ(smoke[0]->time, -0.4);
        EXPECT_FLOAT_EQ(InTable<CBatPoison>()[0]->size, t / 3);
    }
    // The table still holds the last pass, with a scale of 10: 0.6 x 10 + 2 = 8, and a third of
    // that is the cloud's size.
    EXPECT_FLOAT_EQ(InTable<CBatPoison>()[0]->size, 8.0f / 3);
}

TEST_F(AilmentSpawnersTest, SporeBurstAboveThenThePoison) {
    SpawnSmoke_Id402(p, 5);
    ASSERT_EQ(InTable<CBatPoison>().size(), 1u);
    EXPECT_FLOAT_EQ(InTable<CBatPoison>()[0]->size, 5.0f / 3);
    // The spray of the burst starts with the last slash, 1.4 s above the unit.
    bool above = false;
    // 1.4 x 5 = 7 above the unit. One billboard starting exactly there is enough, whatever else
    // the burst places.
    for (const auto& b : placed) above |= b.billboard->initial.position == p + D3DXVECTOR3(0, 7, 0);
    EXPECT_TRUE(above);
    const std::vector<std::string> expected{"sb020", "sb023", "ef072", "ef807z", "ef098"};
    EXPECT_EQ(Sounds(), expected);
}

TEST_F(AilmentSpawnersTest, TheSparkDiscOfTheComboHitsRisesWithThePoison) {
    SpawnBatPoison_Id29(p, 1);
    // The poison alone sets the baseline. The record is cleared afterwards so that the count for
    // Id30 does not include it.
    const size_t poison_only = placed.size();
    placed.clear();
    DeleteAllEffects();
    foundation::set_trace_recording(true);
    foundation::clear_traced_steps();
    SpawnBatPoison_Id30(p, 1);
    // The steps are copied out before recording is switched off and the log cleared, since the log
    // is shared beyond this test.
    const std::vector<std::string> steps = foundation::traced_steps();
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    EXPECT_TRUE(steps.empty()) << "no stand-in is reached";
    // Id30 makes the same poison at the same scale, so a larger count can come only from the added
    // sparks.
    EXPECT_GT(placed.size(), poison_only) << "the spark disc adds its sparks to the poison";
}

TEST_F(AilmentSpawnersTest, BubbleCloudsRingsAndSpiralsWithTheirSounds) {
    Fresh();
    SpawnSmoke_Id31(p, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef072", "ef807z", "ef098", "ef077b"}));
    Fresh();
    SpawnSmoke_Id370(p, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef072", "ef098", "ef077b"}));

    Fresh();
    SpawnBatPoison_Id94(p, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef077c", "ef807z", "ef063", "ef064", "ef098"}));
    EXPECT_EQ(DelayedSounds(), (Delayed{{"ef103", 0.9}}));
    EXPECT_EQ(InTable<CBatPoison>().size(), 2u);  // the spiral's own clouds

    Fresh();
    SpawnBatPoison_Id404(p, 2);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef077c"}));
    // The strike's delay of 1.3 s holds back everything but "ef077c". Id94 above plays most of
    // these at once and delays "ef103" by 0.9 s.
    EXPECT_EQ(DelayedSounds(),
              (Delayed{{"ef807z", 1.3}, {"ef063", 1.3}, {"ef064", 1.3}, {"ef098", 1.3}, {"ef103", 1.3}}));
    std::vector<CBillboard*> big, grey, purple;
    for (const auto& b : placed) {
        if (b.texture == "circle_04") big.push_back(b.billboard);
        // Both sets of small rings use the same texture, so the start colour is what tells grey
        // from purple.
        if (b.texture == "circle_11" && b.billboard->initial.color == 0xA0C8C8C8u) grey.push_back(b.billboard);
        if (b.texture == "circle_11" && b.billboard->initial.color == 0xA0643296u) purple.push_back(b.billboard);
    }
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0]->time, -1.3);
    EXPECT_EQ(big[0]->kind, 6);
    ASSERT_EQ(grey.size(), 6u);
    ASSERT_EQ(purple.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Ring i of each colour starts 0.1 s after the one before, from 1.3 s for the first to 1.8
        // s for the sixth. The two colours run in step but are of different kinds.
        EXPECT_DOUBLE_EQ(grey[i]->time, -(1.3 + 0.1 * i)) << i;
        EXPECT_DOUBLE_EQ(purple[i]->time, -(1.3 + 0.1 * i)) << i;
        EXPECT_EQ(grey[i]->kind, 6);
        EXPECT_EQ(purple[i]->kind, 2);
    }
}

TEST_F(AilmentSpawnersTest, BlindAndFailedItems) {
    SpawnBatBlind(p, 4);
    ASSERT_EQ(InTable<CBatBlind>().size(), 1u);
    EXPECT_EQ(InTable<CBatBlind>()[0]->size, 4.0f);
    EXPECT_EQ(InTable<CBatBlind>()[0]->colour, 0xA0C86432u);
    EXPECT_EQ(InTable<CBatBlind>()[0]->clouds_made, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef072", "ef103", "ef098", "ef077b"}));

    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float);
        D3DCOLOR colour, second;
    };
    for (const Case& c : {Case{&SpawnBatFailItem_Id371, 0xA0C86432u, 0x78C86432u},
                          Case{&SpawnBatFailItem_Id37, 0xA0B4B4B4u, 0x78B4B4B4u}}) {
        Fresh();
        c.spawn(p, 6);
        const auto items = InTable<CBatFailItem>();
        ASSERT_EQ(items.size(), 1u);
        // A third of the scale, 6 / 3, as with the poison clouds.
        EXPECT_EQ(items[0]->size, 2.0f);
        EXPECT_EQ(items[0]->height_factor, 0.8f);
        EXPECT_EQ(items[0]->colour, c.colour);
        EXPECT_EQ(items[0]->second_colour, c.second);
        EXPECT_EQ(items[0]->particle_kind, 5);
        EXPECT_TRUE(Sounds().empty());  // the item plays its own at 0.01 s
    }
}

TEST_F(AilmentSpawnersTest, DrainOrbs) {
    const D3DXVECTOR3 q(10, 0, 0);
    struct Case {
        const char* name;
        void (*spawn)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
        uint8_t style;
    };
    // Id72 and Cmd108 must give the same orbs, while Id322 differs in its colour variant alone.
    for (const Case& c : {Case{"72", &SpawnDrain_Id72, 0}, Case{"108", &SpawnDrain_Cmd108, 0},
                          Case{"322", &SpawnDrain_Id322, 1}}) {
        Fresh();
        c.spawn(p, q, 2);
        const auto orbs = InTable<CDrain>();
        ASSERT_EQ(orbs.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(orbs[i]->head, p);
            EXPECT_EQ(orbs[i]->target, q);
            // 0.3 x the scale of 2.
            EXPECT_FLOAT_EQ(orbs[i]->size, 0.6f);
            EXPECT_EQ(orbs[i]->colour_variant, c.style) << c.name;
            EXPECT_EQ(orbs[i]->homing_rate, 1.0);
            EXPECT_DOUBLE_EQ(orbs[i]->time, -0.1 * i);
            // Launched upwards: the height |y| + 2 + 2 x size before normalising.
            EXPECT_NEAR(D3DXVec3Length(&orbs[i]->launch_direction), 1.0f, 1e-5f);
            // The direction has length 1, so a y above 0.8 leaves less than 0.6 for the sideways
            // part: the orb climbs before it homes in.
            EXPECT_GT(orbs[i]->launch_direction.y, 0.8f);
        }
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef048", "ef104"})) << c.name;
        // One "ef048" per orb: the first is played at once, the other two at the delays of their
        // orbs.
        EXPECT_EQ(DelayedSounds(), (Delayed{{"ef048", 0.1}, {"ef048", 0.2}})) << c.name;
    }
}

TEST_F(AilmentSpawnersTest, SixFastOrbsFromBesideTheTarget) {
    // The sign of the direction picks the side the orbs come from: with an offset of 5 across and
    // 2 up from p, they start at (6, 4, 3) or at (-4, 4, 3).
    for (const float f : {1.0f, -1.0f}) {
        Fresh();
        SpawnRequest r;
        r.position = p;
        r.direction = f;
        r.scale = 4;
        r.value_a = 5;
        r.value_b = 2;
        SpawnDrain_Id162(r);
        const auto orbs = InTable<CDrain>();
        ASSERT_EQ(orbs.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(orbs[i]->head, p + D3DXVECTOR3(5 * f, 2, 0));
            EXPECT_EQ(orbs[i]->target, p);
            EXPECT_FLOAT_EQ(orbs[i]->size, 0.6f);
            // Twice the homing rate of the three-orb drains, and a scale of 4 is needed here to
            // reach the size that those have at 2.
            EXPECT_EQ(orbs[i]->homing_rate, 2.0);
            EXPECT_EQ(orbs[i]->colour_variant, 0);
            EXPECT_DOUBLE_EQ(orbs[i]->time, -0.1 * i);
        }
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef048", "ef098", "ef103"}));
        // As many delayed sounds as there are orbs after the first.
        EXPECT_EQ(DelayedSounds().size(), 5u);
    }
}

TEST_F(AilmentSpawnersTest, RibbonsAndTheReturningDrain) {
    const D3DXVECTOR3 q(10, 0, 0);
    SpawnBatPoison_Id92(p, q, 2);
    ASSERT_EQ(InTable<CBatPoison>().size(), 1u);
    // The poison is made at three times the scale and the cloud takes a third of that, so the size
    // equals the scale passed in.
    EXPECT_FLOAT_EQ(InTable<CBatPoison>()[0]->size, 2.0f);  // 3 s / 3
    const auto orbs = InTable<CDrain>();
    ASSERT_EQ(orbs.size(), 3u);
    EXPECT_EQ(orbs[0]->target, q);

    Fresh();
    SpawnDrain_Id81(p, q, 1);
    ASSERT_EQ(InTable<CDrain>().size(), 3u);
    EXPECT_EQ(InTable<CDrain>()[0]->colour_variant, 1);
    Fresh();
    SpawnDrain_Id82(p, q, 1);
    ASSERT_EQ(InTable<CDrain>().size(), 3u);
    EXPECT_EQ(InTable<CDrain>()[0]->colour_variant, 0);

    // Id406: the orbs fly back from the target once the strike has arrived.
    Fresh();
    SpawnDrain_Id406(0.5, p, q);
    const auto back = InTable<CDrain>();
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Source and target are swapped against the argument order. No scale is passed, and the
        // orbs have the size that the other drains get at a scale of 1.
        EXPECT_EQ(back[i]->head, q);
        EXPECT_EQ(back[i]->target, p);
        EXPECT_FLOAT_EQ(back[i]->size, 0.3f);
        EXPECT_DOUBLE_EQ(back[i]->time, -(0.5 + 0.1 * i));
    }
}

TEST_F(AilmentSpawnersTest, RefusedAllocationsSkipOnlyThatObject) {
    // Index 0 is the first orb's allocation. Its failure must not end the loop, so the two later
    // orbs are still made.
    fail_allocation_at = 0;
    SpawnDrain_Id72(p, p, 1);
    EXPECT_EQ(InTable<CDrain>().size(), 2u);
    Fresh();
    // The failing index is still 0 and counts from the start of this list. Without the clear, the
    // poison's allocation would have a later index and would succeed.
    allocations.clear();
    SpawnBatPoison_Id29(p, 1);
    EXPECT_TRUE(InTable<CBatPoison>().empty());
    // The sounds do not depend on the cloud having been made.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef072", "ef807z"}));
}

TEST_F(AilmentSpawnersTest, TheBattleTableCallsTheBuiltSpawners) {
    using namespace ronsel::battle::effect;
    // Calls through the battle's table must end in the real spawners, which the objects in the
    // effect table show.
    command_spawners().SpawnBatPoison_Id29(p, 3);
    command_spawners().SpawnBatFailItem_Id37(p, 3);
    command_spawners().SpawnSmoke_Id31(p, 3);
    EXPECT_EQ(InTable<CBatPoison>().size(), 1u);
    EXPECT_EQ(InTable<CBatFailItem>().size(), 1u);
}

TEST_F(AilmentSpawnersTest, SweepOverExtremeArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Looking straight along the up axis is the degenerate camera: the cross product of view
    // direction and up has no length there.
    SetCamera(D3DXVECTOR3(0, 1, 0));
    // Nothing is asserted about the objects. The sweep passes if spawning, updating and deleting
    // get through zero, negative, huge, infinite and NaN values.
    for (const float s : {0.0f, -1.0f, 1.0f, 1e30f, -inf, nan}) {
        const D3DXVECTOR3 q(s, -s, s);
        SpawnRequest r;
        r.position = p;
        r.scale = s;
        r.direction = s;
        r.value_a = s;
        r.value_b = s;
        SpawnBatPoison_Id29(p, s);
        SpawnBatPoison_Id34(p, s);
        SpawnBatPoison_Id30(p, s);
        SpawnSmoke_Id32(p, s);
        SpawnSmoke_Id33(p, s);
        SpawnSmoke_Id402(p, s);
        SpawnSmoke_Id31(p, s);
        SpawnSmoke_Id370(p, s);
        SpawnBatPoison_Id92(p, q, s);
        SpawnBatPoison_Id404(p, s);
        SpawnBatPoison_Id94(p, s);
        SpawnBatBlind(p, s);
        SpawnBatFailItem_Id371(p, s);
        SpawnBatFailItem_Id37(p, s);
        SpawnDrain_Id72(p, q, s);
        // The points are swapped here, so the extreme one is the source and not the target.
        SpawnDrain_Cmd108(q, p, s);
        SpawnDrain_Id322(p, q, s);
        SpawnDrain_Id162(r);
        SpawnDrain_Id81(p, q, s);
        SpawnDrain_Id82(p, q, s);
        SpawnDrain_Id406(double(s), p, q);
        // A few updates let objects without a long delay run their own code on the extreme values,
        // beyond what their construction does.
        for (int i = 0; i < 3; ++i) UpdateEffects(1.0 / 30);
        DeleteAllEffects();
    }
}

}  // namespace
