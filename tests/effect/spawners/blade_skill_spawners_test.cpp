// Knife and sword skills: the members that hand fixed values to the knife
// and sword builders, the counted knife spawners with counts and intervals
// from data (NaN, infinities, negative and huge values), the mirrored angle,
// the knife bursts, the whirling cut, the sword strikes, Nerith's ring at a
// fixed distance, and the smoke puffs of a seeded run drawn by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "effect/builders/composite_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/classes/slashes.h"
#include "effect/classes/sword_skills.h"
#include "effect/effect_random.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using efEffect::CKnifeSkill;

// Checks the knife and sword spawners in three ways: against the builder they forward to, against
// worked-out fields of the objects they make, and by drawing the same random numbers again.
// Spawners and builders share one global generator, so comparisons hold only when both sides start
// from the same seed. NextRound separates the runs inside a test, as the effect table and the
// records are shared too. Counts, intervals and angles get odd values on purpose, because they may
// come from data. The constant below turns degrees into radians.
constexpr float kBladeDegree = 0.017453292f;

class BladeSkillSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    // What one run made: textures with their start positions, the
    // allocations in order, the sounds at once and the delayed ones.
    struct Run {
        std::vector<std::string> textures;
        std::vector<D3DXVECTOR3> positions;
        std::vector<std::string> allocations;
        std::vector<std::string> sounds;
        std::vector<std::pair<std::string, double>> delayed;
    };
    // Starts a new round and seeds before calling f, so two captures differ only by what f does.
    // The results are copied into the Run and outlast the next round, so a spawner's run can be
    // compared with its builder's.
    Run Capture(const std::function<void()>& f) {
        NextRound();
        Seed(3, 1, 4, 1);
        f();
        Run r;
        for (const auto& b : placed) {
            r.textures.push_back(b.texture);
            r.positions.push_back(b.billboard->initial.position);
        }
        r.allocations = allocations;
        r.sounds = Sounds();
        r.delayed = DelayedSounds();
        return r;
    }
    // Leaves the other fields at their defaults, since RequestCount is the one reader here.
    static SpawnRequest CountRequest(float a) {
        SpawnRequest r;
        r.value_a = a;
        return r;
    }
};

// The members that only forward: each makes exactly what its builder makes
// with the values of its row (same seed, same draws, same objects, same sounds).
TEST_F(BladeSkillSpawnersTest, ForwardingMembersMakeWhatTheirBuilderMakes) {
    const D3DXVECTOR3 p(1, 2, 3);
    const float s = 2.5f;
    struct Case {
        const char* name;
        std::function<void()> spawner, builder;
    };
    // The builder column spells out the fixed values of the row. Id66 is the chain of Id214 with a
    // scale of 8, and Id396 uses 24 and 1 in place of 16 and 0.
    const Case cases[] = {
        {"Id164", [&] { SpawnKnifeSkill_Id164(p, s); }, [&] { EmitKnifeHit(p, s, 0xC8643296u, 0xC8C86432u); }},
        {"Id210", [&] { SpawnKnifeSkill_Id210(p, s); }, [&] { EmitKnifeHit(p, s, 0xC86464C8u, 0xC8C86432u); }},
        {"Id65", [&] { SpawnKnifeSkill_Id65(p); },
         [&] {
             EmitKnifeSkillHit(p, 7, 0);
             PlayEffectSound("sb022", 100, 0);
         }},
        {"Id214", [&] { SpawnKnifeSkill_Id214(p, s); }, [&] { EmitKnifeHitChain(p, s, 16, 0, 0.03); }},
        {"Id66", [&] { SpawnKnifeSkill_Id66(p); }, [&] { EmitKnifeHitChain(p, 8, 16, 0, 0.03); }},
        {"Id396", [&] { SpawnKnifeSkill_Id396(p); }, [&] { EmitKnifeHitChain(p, 8, 24, 1, 0.03); }},
        {"Id205", [&] { SpawnSwordSkill05_Id205(p, s); },
         [&] {
             EmitSwordSkill05Burst(p, s);
             PlayEffectSound("ef077", 100, 0);
         }},
        {"Id260", [&] { SpawnSwordSkill05_Id260(p, s); }, [&] { EmitSwordSkill05Burst(p, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run got = Capture(c.spawner);
        const Run want = Capture(c.builder);
        // Two empty runs would compare equal, so the builder must have allocated something for the
        // checks below to mean anything.
        EXPECT_FALSE(want.allocations.empty());
        EXPECT_EQ(got.textures, want.textures);
        // Positions are compared exactly. One extra or missing random draw before a placement
        // would shift the values that follow it.
        EXPECT_EQ(got.positions, want.positions);
        EXPECT_EQ(got.allocations, want.allocations);
        EXPECT_EQ(got.sounds, want.sounds);
        EXPECT_EQ(got.delayed, want.delayed);
    }
    // Id260 plays no sound of its own: "ef077" is Id205's.
    const Run quiet = Capture([&] { SpawnSwordSkill05_Id260(p, s); });
    EXPECT_EQ(std::count(quiet.sounds.begin(), quiet.sounds.end(), "ef077"), 0);
}

TEST_F(BladeSkillSpawnersTest, Id235CountZeroIntervalZeroMakesTwoQuarterTurnedRepetitions) {
    // A count of 0 and an interval of 0 both stand for the defaults, here 2 repetitions 0.2 s
    // apart.
    SpawnKnifeSkill_Id235(D3DXVECTOR3(0, 0, 0), 2.0f, 0, 0.0);
    const auto cuts = InTable<CKnifeSkill>();
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_FLOAT_EQ(cuts[0]->rotation, 0.7853982f);   // pi / 4
    EXPECT_FLOAT_EQ(cuts[1]->rotation, 2.3561945f);   // pi / 4 + pi / 2
    EXPECT_EQ(cuts[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(cuts[1]->time, -0.2);
    EXPECT_FLOAT_EQ(cuts[0]->length, 15.0f);          // 7.5 s
    EXPECT_EQ(cuts[0]->colour, 0x786464C8u);
    EXPECT_FLOAT_EQ(cuts[0]->thickness_factor, 0.7f);
    EXPECT_EQ(cuts[0]->slashes_made, 0);
    // Two "hit1" per repetition, 0.05 s apart and delayed by the repetition.
    std::vector<CBillboard*> hits;
    for (const auto& b : placed)
        if (b.texture == "hit1") hits.push_back(b.billboard);
    // In order of placement: the two hits of the first repetition at 0 and 0.05 s, then those of
    // the second at 0.2 and 0.25 s.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(hits[1]->time, -0.05);
    EXPECT_DOUBLE_EQ(hits[2]->time, -0.2);
    EXPECT_DOUBLE_EQ(hits[3]->time, -0.25);
    EXPECT_EQ(hits[0]->initial.color, 0xA06464C8u);
    EXPECT_EQ(hits[0]->initial.size.x, 0.0f);
    EXPECT_EQ(hits[0]->initial.size.y, 0.0f);
    // The flash grows from nothing to 4, twice the scale of 2, along the square-root curve, so it
    // is fastest at the start.
    EXPECT_FLOAT_EQ(P1(hits[0], kTrackSize)[0], 4.0f);
    EXPECT_EQ(Curve(hits[0], kTrackSize), t_sqrt);
    EXPECT_EQ(hits[0]->depth_test, 0);
    EXPECT_EQ(Count("hit2"), 24u);  // the streak sprays
    // The first repetition's sound is played at once, the second one's waits for the interval of
    // 0.2 s.
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef908"});
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].first, "ef908");
    EXPECT_NEAR(delayed[0].second, 0.2, 1e-12);
}

// Counts from data reach the counted spawners through the dispatcher's
// checked conversion (RequestCount) and are held to the cap there; a count
// below 1 takes the member's default.
TEST_F(BladeSkillSpawnersTest, CountedKnifeSpawnersCountsFromData) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a;
        // The number of cuts expected from each spawner: the defaults are 2, 6 and 16, and a
        // usable count replaces all three alike.
        size_t id235, id236, id237;
    };
    const size_t cap = size_t(kKnifeSkillRepeatCap);
    const Case cases[] = {
        {nan, 2, 6, 16},   {inf, 2, 6, 16},          {-inf, 2, 6, 16},
        {-5.0f, 2, 6, 16}, {0.0f, 2, 6, 16},         {0.99f, 2, 6, 16},
        {3.9f, 3, 3, 3},   {1e9f, cap, cap, cap},    {3.0e38f, cap, cap, cap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        // NaN and the infinities convert to 0 and so end in the default, as do 0.99 and negatives.
        // 3.9 is cut to 3. 1e9 stays a large count and is stopped by the cap.
        const int32_t n = RequestCount(CountRequest(c.a));
        NextRound();
        SpawnKnifeSkill_Id235(D3DXVECTOR3(0, 0, 0), 1.0f, n, 0);
        EXPECT_EQ(InTable<CKnifeSkill>().size(), c.id235);
        NextRound();
        SpawnKnifeSkill_Id236(D3DXVECTOR3(0, 0, 0), 1.0f, n, 0);
        EXPECT_EQ(InTable<CKnifeSkill>().size(), c.id236);
        NextRound();
        SpawnKnifeSkill_Id237(D3DXVECTOR3(0, 0, 0), 1.0f, n, 0);
        EXPECT_EQ(InTable<CKnifeSkill>().size(), c.id237);
    }
    // Whole numbers at the ends of the range, handed on directly.
    const struct {
        int32_t n;
        size_t id235;
    } ends[] = {{std::numeric_limits<int32_t>::min(), 2}, {-1, 2}, {1, 1},
                {std::numeric_limits<int32_t>::max(), cap}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.n);
        NextRound();
        // These values skip RequestCount, so the spawner itself must turn the smallest integer
        // into the default and hold the largest to the cap.
        SpawnKnifeSkill_Id235(D3DXVECTOR3(0, 0, 0), 1.0f, e.n, 0);
        EXPECT_EQ(InTable<CKnifeSkill>().size(), e.id235);
    }
    EXPECT_EQ(KnifeSkillRepeats(std::numeric_limits<int32_t>::max(), 6), kKnifeSkillRepeatCap);
    EXPECT_EQ(KnifeSkillRepeats(0, 6), 6);
}

TEST_F(BladeSkillSpawnersTest, CountedKnifeSpawnersIntervals) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Zero, negative and non-finite intervals give the spawner's own default; 0.5 is used as
        // it is by all three.
        double t;
        double id235, id236, id237;  // the second repetition's delay
    };
    const Case cases[] = {{0.0, 0.2, 0.06, 0.03},  {-1.0, 0.2, 0.06, 0.03}, {nan, 0.2, 0.06, 0.03},
                          {inf, 0.2, 0.06, 0.03},  {-inf, 0.2, 0.06, 0.03}, {0.5, 0.5, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        NextRound();
        SpawnKnifeSkill_Id235(D3DXVECTOR3(0, 0, 0), 1.0f, 2, c.t);
        // Two repetitions are asked for so that there is a second one to time. at() throws if it
        // is absent, where plain indexing would read past the end.
        EXPECT_DOUBLE_EQ(InTable<CKnifeSkill>().at(1)->time, -c.id235);
        NextRound();
        SpawnKnifeSkill_Id236(D3DXVECTOR3(0, 0, 0), 1.0f, 2, c.t);
        EXPECT_DOUBLE_EQ(InTable<CKnifeSkill>().at(1)->time, -c.id236);
        NextRound();
        SpawnKnifeSkill_Id237(D3DXVECTOR3(0, 0, 0), 1.0f, 2, c.t);
        EXPECT_DOUBLE_EQ(InTable<CKnifeSkill>().at(1)->time, -c.id237);
    }
}

TEST_F(BladeSkillSpawnersTest, Id211AngleFromDegreesWithMirror) {
    struct Case {
        // The angle is wrapped first and mirrored afterwards: -90 becomes 270, and mirroring gives
        // 360 - 270 = 90. A mirror of 0 counts as not mirrored. 0 degrees mirrored gives 360,
        // which is not wrapped back to 0.
        float degrees, mirror, expected_degrees;
    };
    for (const Case& c : {Case{-90, -1, 90}, Case{-90, 1, 270}, Case{30, -1, 330}, Case{30, 0, 30},
                          Case{0, -0.5f, 360}}) {
        SCOPED_TRACE(c.degrees);
        EXPECT_FLOAT_EQ(KnifeSkillMirroredAngle(c.degrees, c.mirror), c.expected_degrees * kBladeDegree);
        NextRound();
        SpawnKnifeSkill_Id211(D3DXVECTOR3(0, 0, 0), 1.0f, c.degrees, c.mirror);
        const auto cuts = InTable<CKnifeSkill>();
        ASSERT_EQ(cuts.size(), 1u);  // the knife burst's cut turns by the angle
        // The cut shows that the spawner hands the converted angle on, not just that the helper
        // computes it.
        EXPECT_FLOAT_EQ(cuts[0]->rotation, c.expected_degrees * kBladeDegree);
    }
}

TEST_F(BladeSkillSpawnersTest, KnifeBurstMembers) {
    struct Case {
        const char* name;
        void (*spawn)(const D3DXVECTOR3&, float);
        size_t pairs, outer;
        float pair_size, outer_size, rotation;
        std::vector<std::string> sounds;
    };
    // Id166 has more but smaller rings than Id442 and two more sounds. Its cut is turned by -(pi /
    // 2 + 0.1), that of Id442 by -pi / 2.
    const Case cases[] = {
        {"Id166", &SpawnKnifeSkill_Id166, 6, 4, 2.2f, 2.6f, -1.6707964f,
         {"sb006", "ef908", "ef909", "ef933", "ef044", "ef703"}},
        {"Id442", &SpawnKnifeSkill_Id442, 4, 2, 3.0f, 4.6f, -1.5707964f, {"ef908", "ef909", "ef933", "ef044"}},
    };
    const float s = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextRound();
        c.spawn(D3DXVECTOR3(0, 0, 0), s);
        std::vector<CBillboard*> c11, c02, c04;
        for (const auto& b : placed) {
            if (b.texture == "circle_11") c11.push_back(b.billboard);
            if (b.texture == "circle_02") c02.push_back(b.billboard);
            if (b.texture == "circle_04") c04.push_back(b.billboard);
        }
        ASSERT_EQ(c11.size(), c.pairs);
        ASSERT_EQ(c02.size(), c.pairs);
        ASSERT_EQ(c04.size(), c.outer);
        for (size_t i = 0; i < c.pairs; ++i) {
            // A pair is one "circle_11" and one "circle_02" with the same delay. Pairs follow at
            // 0.05 s, so the sixth of Id166 starts at 0.25 s.
            EXPECT_DOUBLE_EQ(c11[i]->time, -0.05 * double(i));
            EXPECT_DOUBLE_EQ(c02[i]->time, -0.05 * double(i));
            EXPECT_EQ(c11[i]->initial.color, 0x50644BC8u);
            EXPECT_EQ(c02[i]->initial.color, 0x80808080u);
            EXPECT_EQ(c11[i]->kind, 5);
            EXPECT_EQ(c02[i]->kind, 6);
            // With a scale of 2, the pairs of Id166 grow to 4.4 and its outer rings to 5.2; for
            // Id442 these are 6 and 9.2.
            EXPECT_FLOAT_EQ(P1(c11[i], kTrackSize)[0], c.pair_size * s);
        }
        for (size_t i = 0; i < c.outer; ++i) {
            EXPECT_DOUBLE_EQ(c04[i]->time, -0.08 * double(i));
            EXPECT_EQ(c04[i]->initial.color, 0x50FFFFFFu);
            EXPECT_FLOAT_EQ(P1(c04[i], kTrackSize)[0], c.outer_size * s);
        }
        const auto cuts = InTable<CKnifeSkill>();
        ASSERT_EQ(cuts.size(), 2u);  // two identical bursts
        for (const CKnifeSkill* cut : cuts) {
            EXPECT_FLOAT_EQ(cut->rotation, c.rotation);
            EXPECT_FLOAT_EQ(cut->length, 15.0f);  // 7.5 s
        }
        EXPECT_EQ(Sounds(), c.sounds);
    }
}

TEST_F(BladeSkillSpawnersTest, WhirlingKnifeCut) {
    const D3DXVECTOR3 p(1, 0, 1);
    const float s = 2.0f, a = 0.3f;
    SpawnKnifeSkill04(p, s, a);
    ASSERT_EQ(Count("wind_00"), 1u);
    // The whirl is the first billboard placed. Its orientation, axis and facing fields belong to
    // CPrimitive, hence the cast.
    auto* q = dynamic_cast<CPrimitive*>(At(0));
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->initial.size.x, 0.6f);
    EXPECT_FLOAT_EQ(q->initial.size.y, 0.6f);
    EXPECT_FLOAT_EQ(q->initial.pivot.x, 1.5707964f);
    // pi / 2 and 5 pi / 2: the two pivot values lie one whole turn apart.
    EXPECT_FLOAT_EQ(q->initial.pivot.y, 7.853982f);
    EXPECT_FLOAT_EQ(q->initial.rotation, a + 1.5707964f);
    EXPECT_EQ(q->initial.color, 0xC86464C8u);
    EXPECT_DOUBLE_EQ(q->duration, 0.3);
    EXPECT_EQ(q->orient, 0);
    EXPECT_EQ(q->face_camera, 0);
    EXPECT_EQ(q->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_FLOAT_EQ(P1(q, kTrackSize)[0], s);
    // The end lies 2 pi below the start, so the quad makes one full turn in the negative direction
    // and stops at the angle it began with.
    EXPECT_FLOAT_EQ(P1(q, kTrackRotation)[0], a + 1.5707964f - 6.2831855f);
    EXPECT_EQ(Fn(q, kTrackPivot), &TrackPolarVec2);
    EXPECT_FLOAT_EQ(P1(q, kTrackPivot)[0], 0.5f);
    EXPECT_FLOAT_EQ(P1(q, kTrackPivot)[1], 0.5f);
    EXPECT_EQ(q->depth_test, 0);
    const auto bursts = InTable<efEffect::CKnifeSkill04>();
    ASSERT_EQ(bursts.size(), 1u);
    // The burst lies 0.8 x scale = 1.6 from p, with angle 0 along +z: for 0.3 this gives x = 1 +
    // 1.6 sin 0.3, about 1.47, and z = 1 + 1.6 cos 0.3, about 2.53.
    EXPECT_NEAR(bursts[0]->position.x, p.x + std::sin(a) * 1.6f, 1e-5f);
    EXPECT_NEAR(bursts[0]->position.z, p.z + std::cos(a) * 1.6f, 1e-5f);
    EXPECT_FLOAT_EQ(bursts[0]->size, s);
    // Half of the whirl's 0.3 s, so the burst goes off in the middle of the turn.
    EXPECT_DOUBLE_EQ(bursts[0]->time, -0.15);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef907"});
}

TEST_F(BladeSkillSpawnersTest, SwordStrikes) {
    const D3DXVECTOR3 p(0, 1, 0);
    struct Case {
        void (*spawn)(const D3DXVECTOR3&, float, float);
        float size_factor;
        uint8_t lightning;
    };
    // The two strikes differ in size and lightning: with a scale of 2 the sizes are 3 and 5, while
    // blade length and angle pass through unchanged and the sounds are the same.
    for (const Case& c : {Case{&SpawnSwordSkill_Id201, 1.5f, 0}, Case{&SpawnSwordSkill_Id202, 2.5f, 1}}) {
        NextRound();
        c.spawn(p, 2.0f, 0.4f);
        const auto swords = InTable<efEffect::CSwordSkill>();
        ASSERT_EQ(swords.size(), 1u);
        EXPECT_FLOAT_EQ(swords[0]->blade_length, 2.0f);
        EXPECT_FLOAT_EQ(swords[0]->size, c.size_factor * 2.0f);
        EXPECT_FLOAT_EQ(swords[0]->angle, 0.4f);
        EXPECT_EQ(swords[0]->lightning, c.lightning);
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef908", "ef933", "ef060"}));
    }
    NextRound();
    SpawnSwordSkill04(p, 2.0f);
    std::vector<CBillboard*> rings;
    for (const auto& b : placed)
        if (b.texture == "circle_11" || b.texture == "circle_04") rings.push_back(b.billboard);
    // Stops the test before the first three placements are read by index. The order matters: two
    // "circle_11", then the "circle_04".
    ASSERT_GE(rings.size(), 3u);
    EXPECT_EQ(placed[0].texture, "circle_11");
    EXPECT_EQ(placed[1].texture, "circle_11");
    EXPECT_EQ(placed[2].texture, "circle_04");
    EXPECT_EQ(At(0)->initial.color, 0x64C85032u);
    EXPECT_DOUBLE_EQ(At(1)->time, -0.08);
    // The outer ring grows to four times the scale of 2.
    EXPECT_FLOAT_EQ(P1(At(2), kTrackSize)[0], 8.0f);
    const auto pillars = InTable<efEffect::CSwordSkill04>();
    ASSERT_EQ(pillars.size(), 1u);
    EXPECT_FLOAT_EQ(pillars[0]->size, 2.0f);
}

TEST_F(BladeSkillSpawnersTest, NerithSkill7Members) {
    const D3DXVECTOR3 p(3, 0, -2);
    SpawnNerithSkill7_Id203(p, 2.0f);
    // The same variable takes a new list after every round, because the pointers of an earlier
    // round are no longer valid.
    auto made = InTable<efEffect::CNerithSkill7>();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->blue, 1);
    EXPECT_EQ(made[0]->time, 0.0);

    NextRound();
    SpawnNerithSkill7_Id351(p, 2.0f, 0.4);
    made = InTable<efEffect::CNerithSkill7>();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->blue, 0);
    // The third argument is the delay. Id203 has none and starts at once.
    EXPECT_DOUBLE_EQ(made[0]->time, -0.4);

    // The ring lies at a distance of 15 whatever the scale.
    for (const float s : {1.0f, 100.0f}) {
        SCOPED_TRACE(s);
        NextRound();
        SpawnNerithSkill7_Id470(p, s);
        made = InTable<efEffect::CNerithSkill7>();
        ASSERT_EQ(made.size(), 8u);
        for (int i = 0; i < 7; ++i) {
            // Seven points spaced 2 pi / 7 apart in the x-z plane, starting on +x: the first lies
            // at (18, 0, -2).
            const float t = float(i) * 6.2831855f / 7.0f;
            EXPECT_NEAR(made[size_t(i)]->position.x, p.x + 15 * std::cos(t), 1e-4f);
            EXPECT_NEAR(made[size_t(i)]->position.z, p.z + 15 * std::sin(t), 1e-4f);
        }
        // The eighth object is made last and sits in the centre of the ring.
        EXPECT_EQ(made[7]->position, p);
        for (const auto* e : made) {
            EXPECT_EQ(e->blue, 1);
            // The scale changes the size of the objects but not the radius of the ring, and all
            // eight wait 1 s.
            EXPECT_FLOAT_EQ(e->size, s);
            EXPECT_DOUBLE_EQ(e->time, -1.0);
        }
        EXPECT_EQ(Sounds().at(0), "ef077");
        const auto delayed = DelayedSounds();
        for (const char* name : {"ef146b", "ef930b"}) {
            // The name and the delay of 1 s are looked for anywhere in the list, so further
            // delayed sounds and their order do not matter.
            const bool found = std::find(delayed.begin(), delayed.end(), std::pair<std::string, double>(name, 1.0)) !=
                               delayed.end();
            EXPECT_TRUE(found) << name;
        }
    }
}

// Id262's smoke: a hundred puffs 0.01 s apart; the first one drawn again here
// in the stated order (width, direction, distance, then the puff's own size).
TEST_F(BladeSkillSpawnersTest, GoldenTraceOfTheSwordSmoke) {
    const D3DXVECTOR3 p(0, 1, 2);
    const float s = 3.0f;
    // The seed must be set directly before the call: the draws repeated below match only if
    // nothing else uses the generator in between.
    Seed(9, 8, 7, 6);
    SpawnSwordSkill05_Id262(p, s);
    std::vector<CBillboard*> puffs;
    for (const auto& b : placed)
        if (b.texture == "smoke_00") puffs.push_back(b.billboard);
    ASSERT_EQ(puffs.size(), 100u);
    EXPECT_EQ(puffs[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(puffs[99]->time, -0.99);
    EXPECT_EQ(puffs[0]->initial.color, 0x64C83232u);
    // From y = 1 to 1 + 2 x 3 = 7.
    EXPECT_FLOAT_EQ(P1(puffs[0], kTrackPosition)[1], p.y + 2 * s);  // rises by 2 s

    // Back to the same seed. This replays the first puff only because its draws are the first that
    // the spawner makes.
    Seed(9, 8, 7, 6);
    // Between 0.96 and 1.2 for a scale of 3.
    const float w = RandomFloat(0.4f, 0.5f) * 0.8f * s;
    D3DXVECTOR3 dir;
    RandomDirectionXZ(&dir);
    // The distance is drawn after the direction and lies between half the width and the full
    // width. Exchanging the two draws would give another point from the same seed.
    const D3DXVECTOR3 at = p + dir * RandomFloat(w / 2, w);
    // 0.4 to 0.6 of a third of the width, so between 0.128 and 0.24 here.
    const float r = RandomFloat(0.4f, 0.6f) * (w / 3);
    // Exact equality works because the same numbers go through the same operations; reordering the
    // arithmetic could change the last bit.
    EXPECT_EQ(puffs[0]->initial.position, at);
    EXPECT_FLOAT_EQ(puffs[0]->initial.size.x, r);
    EXPECT_EQ(Sounds().back(), "ef077");
}

TEST_F(BladeSkillSpawnersTest, SweepOverExtremeParameters) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The view runs along the up axis, where a sideways direction cannot be derived from the two.
    SetCamera(D3DXVECTOR3(0, 1, 0));
    for (const float v : {0.0f, -1.0f, 1e30f, -inf, nan}) {
        // The position takes the extreme value as well, so members without a scale argument, such
        // as Id65, are tested too.
        const D3DXVECTOR3 p(v, 0, v);
        SpawnKnifeSkill_Id164(p, v);
        SpawnKnifeSkill_Id210(p, v);
        SpawnKnifeSkill_Id65(p);
        SpawnKnifeSkill_Id211(p, v, v, v);
        SpawnKnifeSkill_Id214(p, v);
        SpawnKnifeSkill_Id66(p);
        SpawnKnifeSkill_Id396(p);
        // The count stays at 3 while scale and interval take the extreme value. Odd counts have
        // their own test above.
        SpawnKnifeSkill_Id235(p, v, 3, double(v));
        SpawnKnifeSkill_Id236(p, v, 3, double(v));
        SpawnKnifeSkill_Id237(p, v, 3, double(v));
        SpawnKnifeSkill_Id166(p, v);
        SpawnKnifeSkill_Id442(p, v);
        SpawnKnifeSkill04(p, v, v);
        SpawnSwordSkill_Id201(p, v, v);
        SpawnSwordSkill_Id202(p, v, v);
        SpawnSwordSkill04(p, v);
        SpawnSwordSkill05_Id205(p, v);
        SpawnSwordSkill05_Id260(p, v);
        SpawnSwordSkill05_Id262(p, v);
        SpawnNerithSkill7_Id203(p, v);
        SpawnNerithSkill7_Id351(p, v, double(v));
        SpawnNerithSkill7_Id470(p, v);
        // Objects that have started get to run their updates on these values before the round is
        // emptied.
        for (int k = 0; k < 3; ++k) UpdateEffects(0.1);
        NextRound();
    }
    // There is nothing to compare; reaching this line is the result.
    SUCCEED();
}

}  // namespace
