// Composed hit spawners: which members are built on which (same seed, same
// billboards first), their sounds, the element colour rows with the "other"
// row for every type outside 1 to 6, the element slash angle, the delay the
// triple slash hands to its sprays, the dust puff with and without a
// velocity, the bound tables, and a sweep of every member over extreme
// arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/presentation_effects.h"
#include "effect/builders/element_colours.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "tests/effect/builder_support.h"

namespace {

using effect_math::kPi;

// Fixture whose capture helpers make runs comparable. Each one empties the list of placed
// billboards, restarts the random sequence, runs the given spawner and returns a copy of what it
// placed. Two results can therefore be compared element by element, and a difference comes from
// the spawner or its arguments, not from the random draws or from billboards left by an earlier
// call.
class ComposedHitSpawnersTest : public effecttest::BuilderTest {
protected:
    // The textures placed by `spawn` from the fixed seed.
    std::vector<std::string> TexturesOf(const std::function<void()>& spawn) {
        // Both resets must come before the spawn. Without the clear, the list would begin with
        // billboards of the previous run; without the reseed, random choices would continue from
        // wherever that run stopped.
        placed.clear();
        Seed();
        spawn();
        return Textures();
    }
    // Works like TexturesOf but reads each billboard's initial colour, which is its starting value
    // and not one reached by updating. The order is the order of placement, so comparing two lists
    // also checks sequence and count.
    std::vector<D3DCOLOR> ColoursOf(const std::function<void()>& spawn) {
        placed.clear();
        Seed();
        spawn();
        std::vector<D3DCOLOR> out;
        for (const auto& p : placed) out.push_back(p.billboard->initial.color);
        return out;
    }
    // Compares all 32 bits, alpha included: 0xC8C86432 and 0x00C86432 count as different colours
    // although their red, green and blue agree.
    bool Placed(D3DCOLOR colour) const {
        for (const auto& p : placed)
            if (p.billboard->initial.color == colour) return true;
        return false;
    }
    // The sounds a spawner played at once, from a fresh recent-sound guard.
    std::vector<std::string> SoundsOf(const std::function<void()>& spawn) {
        // Two separate states are reset here: the record of names that the test reads, and the
        // effect code's own memory of recent sounds. If the second were kept, a name shared by
        // neighbouring cases, such as sb020, could depend on what ran before.
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
        spawn();
        return Sounds();
    }
    // Compares from the back, so sounds played earlier by a base spawner are ignored while the
    // order of the last ones still counts. The size check has to come first, because std::equal
    // takes its length from the tail and would otherwise read before the start of a shorter list.
    // An empty tail matches everything.
    static bool EndsWith(const std::vector<std::string>& all, const std::vector<std::string>& tail) {
        return all.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), all.rbegin());
    }
    // Builds a request with a fixed position and unit scale, so that tests vary only the two
    // parameters and the direction. The element type travels as a float, in A or in B depending on
    // the member.
    static SpawnRequest Request(float element_a, float element_b = 0, float direction = 1) {
        SpawnRequest r;
        r.position = D3DXVECTOR3(1, 2, 3);
        r.scale = 1.0f;
        r.value_a = element_a;
        r.value_b = element_b;
        r.direction = direction;
        return r;
    }
    const D3DXVECTOR3 p{1, 2, 3};
};

// A member built on another makes that one's billboards first, then its own.
TEST_F(ComposedHitSpawnersTest, CompositeMembersStartWithWhatTheyAreBuiltOn) {
    // The lambdas capture the locals by reference, so the table must not outlive the test body
    // that holds them.
    struct Case {
        const char* name;
        std::function<void()> composite, base;
    };
    const float s = 2, r = 0.5f;
    const Case cases[] = {
        {"13 on 177", [&] { SpawnBillboards_Id13(p, s, r); }, [&] { SpawnBillboards_Id177(p, s, r); }},
        {"14 on 178", [&] { SpawnBillboards_Id14(p, s, r); }, [&] { SpawnBillboards_Id178(p, s, r); }},
        {"15 on 173", [&] { SpawnBillboards_Id15(p, s, r); }, [&] { SpawnBillboards_Id173(p, s, r); }},
        {"16 on 174", [&] { SpawnBillboards_Id16(p, s, r); }, [&] { SpawnBillboards_Id174(p, s, r); }},
        {"174 on 173", [&] { SpawnBillboards_Id174(p, s, r); }, [&] { SpawnBillboards_Id173(p, s, r); }},
        {"176 on 175", [&] { SpawnBillboards_Id176(p, s, r); }, [&] { SpawnBillboards_Id175(p, s, r); }},
        {"17 on 169", [&] { SpawnBillboards_Id17(p, s); }, [&] { SpawnBillboards_Id169(p, s); }},
        {"18 on 170", [&] { SpawnBillboards_Id18(p, s); }, [&] { SpawnBillboards_Id170(p, s); }},
        {"302 on 297", [&] { SpawnBillboards_Id302(Request(2)); }, [&] { SpawnBillboards_Id297(Request(2)); }},
        {"303 on 297", [&] { SpawnBillboards_Id303(Request(2)); }, [&] { SpawnBillboards_Id297(Request(2)); }},
    };
    for (const Case& c : cases) {
        // The base must be non-empty, since an empty list would be a prefix of anything. The
        // strict size comparison proves that the composite adds something of its own, and it also
        // keeps the three-iterator std::equal within the composite list. Both are ASSERTs because
        // the last check relies on them.
        const std::vector<std::string> base = TexturesOf(c.base);
        const std::vector<std::string> composite = TexturesOf(c.composite);
        ASSERT_FALSE(base.empty()) << c.name;
        ASSERT_GT(composite.size(), base.size()) << c.name;
        EXPECT_TRUE(std::equal(base.begin(), base.end(), composite.begin())) << c.name;
    }
    // Members that only forward make the very same.
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id12(p, s); }), ColoursOf([&] { SpawnBillboards_Id168(p, s); }));
}

TEST_F(ComposedHitSpawnersTest, SoundsOfTheMembers) {
    struct Case {
        const char* name;
        std::function<void()> spawn;
        std::vector<std::string> tail;  // the spawner's own sounds, last
    };
    const Case cases[] = {
        {"438", [&] { SpawnBillboards_Id438(p, 1); }, {"ef014"}},
        {"182", [&] { SpawnBillboards_Id182(p, 1, 0); }, {"sb020"}},
        {"183", [&] { SpawnBillboards_Id183(p, 1, 0); }, {"sb020", "sb023"}},
        {"458", [&] { SpawnBillboards_Id458(p, 1, 0); }, {"sb020", "sb023"}},
        {"459", [&] { SpawnBillboards_Id459(p, 1, 0); }, {"sb020", "sb023"}},
        {"307", [&] { SpawnBillboards_Id307(Request(1)); }, {"sb024"}},
        {"308", [&] { SpawnBillboards_Id308(Request(1)); }, {"sb024", "sb023"}},
        {"309", [&] { SpawnBillboards_Id309(Request(1)); }, {"sb021", "sb023"}},
        {"304", [&] { SpawnBillboards_Id304(Request(1)); }, {"sb024"}},
        {"305", [&] { SpawnBillboards_Id305(Request(1)); }, {"sb024", "sb023"}},
        {"306", [&] { SpawnBillboards_Id306(Request(1)); }, {"sb021", "sb023"}},
        {"302", [&] { SpawnBillboards_Id302(Request(1)); }, {"sb005"}},
        {"303", [&] { SpawnBillboards_Id303(Request(1)); }, {"sb006"}},
        {"298", [&] { SpawnBillboards_Id298(Request(1)); }, {"sb024"}},
        {"299", [&] { SpawnBillboards_Id299(Request(30, 1)); }, {"sb020"}},
        {"300", [&] { SpawnBillboards_Id300(Request(30, 1)); }, {"sb021"}},
        {"292", [&] { SpawnBillboards_Id292(Request(0)); }, {"sb002", "sb005", "ef064"}},
        {"293", [&] { SpawnBillboards_Id293(Request(0)); }, {"sb002", "sb005", "ef064", "ef060"}},
        {"380", [&] { SpawnBillboards_Id380(Request(0)); }, {"sc015"}},
        {"460", [&] { SpawnBillboards_Id460(p, 1); }, {"ef098"}},
        {"35", [&] { SpawnBillboards_Id35(p, 1); }, {"ef073", "ef810", "ef098"}},
        {"450", [&] { SpawnBillboards_Id450(p, 1, 0); }, {"sb021", "ef908", "ef909", "ef044"}},
        {"448", [&] { SpawnBillboards_Id448(p, 1, 1); }, {"sb021", "ef908", "ef909", "ef044"}},
    };
    // A list of sb002, sb020, sb023 would satisfy the tail sb020, sb023, but sb023, sb020 would
    // not. The full list is printed on failure, because the case name alone does not show which
    // sound was extra, absent or out of order.
    for (const Case& c : cases) {
        const std::vector<std::string> played = SoundsOf(c.spawn);
        EXPECT_TRUE(EndsWith(played, c.tail)) << c.name << ": " << ::testing::PrintToString(played);
    }
    // Members without sounds of their own play none.
    EXPECT_TRUE(SoundsOf([&] { SpawnBillboards_Id177(p, 1, 0); }).empty());
    EXPECT_TRUE(SoundsOf([&] { SpawnBillboards_Id169(p, 1); }).empty());
    EXPECT_TRUE(SoundsOf([&] { SpawnBillboards_Id2(p, 1, nullptr); }).empty());
}

TEST_F(ComposedHitSpawnersTest, ElementBallColoursWithTheOrangeRowForOtherTypes) {
    struct Row {
        int32_t type;
        D3DCOLOR ball, ring;
    };
    // The row for other types mixes two numbered rows: its ball 0xC8C86432 is that of type 6 and
    // its ring 0xF0C83232 is that of type 1. Types 0 and 7 test both edges of the range, and -1
    // tests a negative type.
    const Row rows[] = {{1, 0xC8C85032u, 0xF0C83232u}, {2, 0xC86464C8u, 0xF03232C8u}, {3, 0xC864FA14u, 0xF0145014u},
                        {4, 0xC8969632u, 0xF03C3C14u}, {5, 0xC8643296u, 0xF050283Cu}, {6, 0xC8C86432u, 0xF0C85032u},
                        {0, 0xC8C86432u, 0xF0C83232u}, {7, 0xC8C86432u, 0xF0C83232u}, {-1, 0xC8C86432u, 0xF0C83232u}};
    for (const Row& row : rows) {
        // The cast wraps -1 to 4294967295, so the colour functions see a very large unsigned type
        // and must still pick the other row.
        EXPECT_EQ(ElementColour(uint32_t(row.type)), row.ball) << row.type;
        EXPECT_EQ(ElementRingColour(uint32_t(row.type)), row.ring) << row.type;
        // The glow and deep colours are the ball and ring colours with alpha cleared. For type 1
        // the ball 0xC8C85032 gives the glow 0x00C85032.
        EXPECT_EQ(ElementGlowColour(uint32_t(row.type)), row.ball & 0x00FFFFFFu) << row.type;
        EXPECT_EQ(ElementDeepColour(uint32_t(row.type)), row.ring & 0x00FFFFFFu) << row.type;
        // Cleared for each row, since several rows share a ball colour and a billboard from an
        // earlier row could otherwise satisfy the check.
        placed.clear();
        SpawnBillboards_Id468(p, 1, row.type);
        EXPECT_TRUE(Placed(row.ball)) << row.type;
    }
    // The other row is the orange ball hit of Id168; its glow and deep
    // colours are the plain spark pop's.
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id468(p, 1, 9); }), ColoursOf([&] { SpawnBillboards_Id168(p, 1); }));
    EXPECT_EQ(ElementGlowColour(0), 0x00C86432u);
    EXPECT_EQ(ElementDeepColour(0), 0x00C83232u);
}

TEST_F(ComposedHitSpawnersTest, ElementHitsTakeTheirRowFromParameterAAndOthersTheDefault) {
    // Same request except the element type: 0, 7 and negative types give the same picture.
    const auto other = ColoursOf([&] { SpawnBillboards_Id309(Request(0)); });
    // These values all fall outside 1 to 6: 7.9 is above the range whether it is cut or rounded,
    // -2 is below it, and not-a-number has no integer value, so it must be caught before it is
    // used as a type.
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id309(Request(7.9f)); }), other);
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id309(Request(-2)); }), other);
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id309(Request(std::nanf(""))); }), other);
    // The fraction is dropped, not rounded: 2.7 has to give type 2's colours, where rounding would
    // give type 3. The inequality first shows that 2.7 does not simply fall to the default row.
    EXPECT_NE(ColoursOf([&] { SpawnBillboards_Id309(Request(2.7f)); }), other);
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id309(Request(2.7f)); }),
              ColoursOf([&] { SpawnBillboards_Id309(Request(2.0f)); }));
    // Id304 uses the bright ring: type 1's ring 0xFFC83232 is drawn, the plain 0x78C83232 is not.
    placed.clear();
    SpawnBillboards_Id304(Request(1));
    EXPECT_FALSE(Placed(0x78C83232u));
    // The slash members read the element from parameter B.
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id299(Request(30, 2)); }),
              ColoursOf([&] { SpawnBillboards_Id299(Request(30, 2.5f)); }));
    // Parameter A stays at 30 in both requests, so the change in colours can come only from B
    // going from 2 to 3.
    EXPECT_NE(ColoursOf([&] { SpawnBillboards_Id299(Request(30, 2)); }),
              ColoursOf([&] { SpawnBillboards_Id299(Request(30, 3)); }));
}

TEST_F(ComposedHitSpawnersTest, ElementSlashAngle) {
    struct Case {
        float a, direction, degrees;
    };
    // Only the sign of the direction matters, and a negative result is wrapped by a full turn. For
    // A = 90 and direction -0.5 the angle becomes -90 and then 270; multiplying by -0.5 would have
    // given 315.
    for (const Case& c : {Case{30, 1, 30}, Case{-30, 1, 330}, Case{30, -1, 330}, Case{-30, -1, 30}, Case{0, 0, 0},
                          Case{90, -0.5f, 270}}) {
        EXPECT_NEAR(ElementSlashAngle(Request(c.a, 0, c.direction)), c.degrees * kPi / 180, 1e-5) << c.a;
    }
}

// The sprays of the triple-slash members start with the last slash, 0.025 s in.
TEST_F(ComposedHitSpawnersTest, TripleSlashSpraysStartWithTheLastSlash) {
    SpawnBillboards_Id183(p, 1, 0);
    size_t delayed = 0;
    // A delayed billboard starts with a negative time, so one due 0.025 s later holds about
    // -0.025. The small margin absorbs rounding, and each comparison adds 0 or 1 to the count.
    for (const auto& b : placed) delayed += b.billboard->time <= -0.025 + 1e-9;
    EXPECT_GE(delayed, 8u + 12u);  // at least the spray and the burst
}

TEST_F(ComposedHitSpawnersTest, DustPuffStillOrDrifting) {
    SpawnBillboards_Id2(p, 2, nullptr);
    ASSERT_EQ(placed.size(), 2u);
    for (const auto& b : placed) EXPECT_EQ(b.billboard->initial.color, 0xA0F0F0F0u);
    // Kept as the reference for the Id146 comparison at the end of this test, hence the scale of 2
    // in both places.
    const auto still = ColoursOf([&] { SpawnBillboards_Id2(p, 2, nullptr); });
    placed.clear();
    Seed();
    const D3DXVECTOR3 v(3, 0, 0);
    SpawnBillboards_Id2(p, 2, &v);
    std::vector<D3DXVECTOR3> drifting;
    for (const auto& b : placed) {
        // The time is set by hand and Update(0) then works out the position for that moment
        // without advancing it further. Positions are copied out here because the list is emptied
        // before the still puff is made.
        b.billboard->time = 0.5;
        b.billboard->Update(0);
        drifting.push_back(b.billboard->position);
    }
    placed.clear();
    // The same seed pairs billboard i of the still puff with billboard i of the drifting one, so a
    // larger x can only come from the velocity of 3 along x.
    Seed();
    SpawnBillboards_Id2(p, 2, nullptr);
    ASSERT_EQ(placed.size(), drifting.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        placed[i].billboard->time = 0.5;
        placed[i].billboard->Update(0);
        EXPECT_GT(drifting[i].x, placed[i].billboard->position.x) << i;
    }
    // Id146 drifts along x by parameter A.
    SpawnRequest r = Request(3);
    // Scale is raised from the helper's 1 to 2 to match the reference. Initial colours are taken
    // before any movement, so the still puff's list can be compared with a drifting one.
    r.position = p;
    r.scale = 2;
    EXPECT_EQ(ColoursOf([&] { SpawnBillboards_Id146(r); }), still);
}

// The battle reaches the built spawners through its tables and the unit steps' port.
TEST_F(ComposedHitSpawnersTest, TheBattleTablesCallTheBuiltSpawners) {
    using namespace ronsel::battle::effect;
    command_spawners().SpawnBillboards_Id13(p, 1, 0);
    EXPECT_FALSE(placed.empty());
    placed.clear();
    ronsel::battle::effect::command_spawners().SpawnBillboards_Id183(p, 1, 0);
    EXPECT_FALSE(placed.empty());
    placed.clear();
    ronsel::battle::effect::command_spawners().SpawnBillboards_Id468(p, 1, 3);
    // This is the ball colour of type 3, so the check also shows that the type argument passes
    // through the table unchanged.
    EXPECT_TRUE(Placed(0xC864FA14u));
    placed.clear();
    // With null installed, the port still has to reach the built dust puff, which places its two
    // billboards.
    ronsel::battle::presentation::install_effect_spawner(nullptr);
    ronsel::battle::presentation::effect_spawner().dust_puff(p, 1, nullptr);
    EXPECT_EQ(placed.size(), 2u);
    placed.clear();
    // The effect classes' pointer form of Id169.
    SpawnBillboards_Id169(&p, 1.0f);
    EXPECT_EQ(TexturesOf([&] { SpawnBillboards_Id169(&p, 1.0f); }), TexturesOf([&] { SpawnBillboards_Id169(p, 1); }));
}

// Every member over zero, negative, huge and not-a-number scales and
// parameters, with AddBillboard refusing in a second pass: nothing may crash
// or read out of bounds (the sanitizer run checks), and nothing runs without
// bound.
TEST_F(ComposedHitSpawnersTest, SweepOverExtremeArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each value is used for scale, direction and both parameters at once. Zero and -1 test
    // degenerate sizes, 1e30 tests counts or sizes derived from a huge number, and the last two
    // are not finite.
    const float values[] = {0.0f, -1.0f, 1.0f, 1e30f, -inf, nan};
    SetCamera(D3DXVECTOR3(0, 1, 0));
    for (const bool refuse : {false, true}) {
        // The flag changes only after the whole list of values has run, so each value meets both
        // an accepting and a refusing AddBillboard, twelve rounds in all.
        refuse_all = refuse;
        for (const float s : values) {
            SpawnRequest r;
            r.position = p;
            r.target = D3DXVECTOR3(s, 0, -s);
            r.scale = s;
            r.direction = s;
            r.value_a = s;
            r.value_b = s;
            const D3DXVECTOR3 v(s, s, s);
            const double t = double(s);
            SpawnBillboards_Id177(p, s, s);
            SpawnBillboards_Id178(p, s, s);
            SpawnBillboards_Id13(p, s, s);
            SpawnBillboards_Id14(p, s, s);
            SpawnBillboards_Id438(p, s);
            SpawnBillboards_Id173(p, s, s);
            SpawnBillboards_Id174(p, s, s);
            SpawnBillboards_Id15(p, s, s);
            SpawnBillboards_Id16(p, s, s);
            SpawnBillboards_Id175(p, s, s);
            SpawnBillboards_Id176(p, s, s);
            SpawnBillboards_Id182(p, s, s);
            SpawnBillboards_Id183(p, s, s);
            SpawnBillboards_Id458(p, s, s);
            SpawnBillboards_Id459(p, s, s);
            SpawnBillboards_Id169(p, s);
            SpawnBillboards_Id170(p, s);
            SpawnBillboards_Id17(p, s);
            SpawnBillboards_Id18(p, s);
            SpawnBillboards_Id171(p, s);
            SpawnBillboards_Id172(p, s);
            SpawnBillboards_Id11(p, s);
            SpawnBillboards_Id168(p, s);
            SpawnBillboards_Id12(p, s);
            // The most negative int32_t has no positive counterpart, so taking its absolute value
            // or negating it would overflow. It must land in the other row like any type outside
            // the range.
            SpawnBillboards_Id468(p, s, std::numeric_limits<int32_t>::min());
            SpawnBillboards_Id444(p, s);
            SpawnBillboards_Id307(r);
            SpawnBillboards_Id308(r);
            SpawnBillboards_Id309(r);
            SpawnBillboards_Id304(r);
            SpawnBillboards_Id305(r);
            SpawnBillboards_Id306(r);
            SpawnBillboards_Id297(r);
            SpawnBillboards_Id302(r);
            SpawnBillboards_Id303(r);
            SpawnBillboards_Id298(r);
            SpawnBillboards_Id299(r);
            SpawnBillboards_Id300(r);
            SpawnBillboards_Id292(r);
            SpawnBillboards_Id293(r);
            SpawnBillboards_Id380(r);
            SpawnBillboards_Id83(p, s);
            SpawnBillboards_Id319(p, s);
            SpawnBillboards_Id410(p, s);
            SpawnBillboards_Id460(p, s);
            SpawnBillboards_Id291(p, s);
            SpawnBillboards_Id2(p, s, &v);
            SpawnBillboards_Id2(p, s, nullptr);
            SpawnBillboards_Id146(r);
            SpawnBillboards_Id35(p, s);
            SpawnBillboards_Id63(t, p, r.target);
            SpawnBillboards_Id450(p, s, 1);
            SpawnBillboards_Id448(p, s, 0);
            // Three steps of 1/30 s make 0.1 s, so billboards built from extreme values are
            // updated as well as created, and those delayed by 0.025 s get past their start.
            for (int i = 0; i < 3; ++i) UpdateEffects(1.0 / 30);
            // Emptied after the updates, so that effects made from one value do not pile up and
            // run on into the next.
            DeleteAllEffects();
        }
    }
}

}  // namespace
