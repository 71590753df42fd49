// Concentration and aria spawners: the colour sets, the ring delays and the
// charges of every member, the charge-up's discs and its wind streaks
// (golden trace with a fixed seed), the aria's life and colours from the
// request, the two character bombs and what the battle tables now call.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "effect/builders/composite_builders.h"
#include "effect/classes/bombs.h"
#include "effect/classes/tavia_bomb.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/concentration_spawners.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

// Runs each spawner against the recording fixture and reads back what it left: billboards in
// placed, effects in the live table, and the sounds played. The expectations are the recipes' own
// numbers, so a change to a delay, size or colour in a spawner must be matched here. Tests that
// follow random draws seed, spawn, seed again and repeat the draws in the same order. The effect
// table and placed are separate stores, so a test that spawns several members resets both before
// it counts again.
class ConcentrationSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    static std::vector<efEffect::CConcentrate*> Charges() { return InTable<efEffect::CConcentrate>(); }
    // Start times of the billboards with the texture, in order.
    std::vector<double> Starts(const std::string& texture) const {
        std::vector<double> out;
        for (const auto& b : placed)
            if (b.texture == texture) out.push_back(b.billboard->time);
        return out;
    }
    // Reads the first component of p1 on the size track, not the initial size. The order is that
    // of Starts, so the same index in both lists means the same billboard.
    std::vector<float> Sizes(const std::string& texture) const {
        std::vector<float> out;
        for (const auto& b : placed)
            if (b.texture == texture) out.push_back(P1(b.billboard, kTrackSize)[0]);
        return out;
    }
    // The fixed expectations are what the charges tested here have in common; position, radius,
    // colour and particle kind vary by member and come from the caller.
    static void ExpectCharge(const efEffect::CConcentrate* c, const D3DXVECTOR3& at, float radius, D3DCOLOR colour,
                             int32_t kind) {
        // The expected value is a float widened to double: 0.15f is about 0.150000006, which
        // EXPECT_DOUBLE_EQ would not accept as the double 0.15.
        EXPECT_DOUBLE_EQ(c->duration, double(0.15f));
        EXPECT_DOUBLE_EQ(c->interval, double(0.005f));
        EXPECT_EQ(c->centre, at);
        EXPECT_FLOAT_EQ(c->ray_length, radius);
        EXPECT_FLOAT_EQ(c->ray_width, 0.2f);
        EXPECT_EQ(c->colour, colour);
        EXPECT_EQ(c->inward, 0);
        EXPECT_EQ(c->billboard_kind, kind);
    }
};

TEST_F(ConcentrationSpawnersTest, ColourSets) {
    // Set n sits at index n - 1. The top byte is the alpha, so set 1, 0x64C85050, has alpha 0x64,
    // while the aria colours further down carry none.
    const D3DCOLOR sets[] = {0x64C85050u, 0x646464C8u, 0x5064FA14u, 0x64969632u, 0x78643296u, 0x64C86432u};
    for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(ConcentrateSetColour(n, 0), sets[n - 1]) << n;
    // Numbers outside 1 to 6 must return the fallback in the second argument. The smallest int32_t
    // is among them because taking 1 from it before a range check would overflow.
    for (const int32_t n : {0, 7, -1, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(ConcentrateSetColour(n, 0xC8FFFFFFu), 0xC8FFFFFFu);
        // The cast turns -1 into 4294967295, so for the aria a negative number is simply one far
        // above 6 and gives white as well.
        const AriaColours white = AriaColoursOf(uint32_t(n));
        EXPECT_EQ(white.ring, 0xFFFFFFu);
        EXPECT_EQ(white.first, 0xFFFFFFu);
        EXPECT_EQ(white.second, 0xFFFFFFu);
    }
    struct Row {
        uint32_t n;
        D3DCOLOR ring, first, second;
    };
    for (const Row& r : {Row{1, 0xFF6446u, 0xC83232u, 0xC86432u}, Row{2, 0x6464C8u, 0x3232C8u, 0x643296u},
                         Row{3, 0x64F064u, 0x64F064u, 0x32C832u}, Row{4, 0x969632u, 0xC89664u, 0x3C3C14u},
                         Row{5, 0xC86496u, 0x643296u, 0x503C28u}, Row{6, 0xC86432u, 0x502814u, 0x502814u}}) {
        const AriaColours c = AriaColoursOf(r.n);
        EXPECT_EQ(c.ring, r.ring) << r.n;
        EXPECT_EQ(c.first, r.first) << r.n;
        EXPECT_EQ(c.second, r.second) << r.n;
    }
}

TEST_F(ConcentrationSpawnersTest, RingsAndChargesOfTheElementMembers) {
    const D3DXVECTOR3 p(1, 2, 3);
    // Both members share a signature and must produce identical rings, charges and sounds, so one
    // body checks them through a function pointer.
    for (void (*spawn)(const D3DXVECTOR3&, int32_t) : {&SpawnConcentrate_Id414, &SpawnConcentrate_Id415}) {
        NextRound();
        spawn(p, 3);
        // A negative start is a delay. The rings come in three pairs, one of 26.6 and one of 13.3,
        // and each pair starts 0.06 s after the one before.
        EXPECT_EQ(Starts("circle_04"), (std::vector<double>{0, 0, -0.06, -0.06, -0.12, -0.12}));
        EXPECT_EQ(Sizes("circle_04"), (std::vector<float>{26.6f, 13.3f, 26.6f, 13.3f, 26.6f, 13.3f}));
        EXPECT_EQ(At(0)->initial.color, 0x5064FA14u);
        const auto charges = Charges();
        ASSERT_EQ(charges.size(), 3u);
        ExpectCharge(charges[0], p, 63, 0x78FFFFFFu, 5);
        ExpectCharge(charges[1], p, 63, 0x78FFFFFFu, 5);
        // Only the last of the three charges takes the colour of set 3; the first two stay white
        // whatever the set.
        ExpectCharge(charges[2], p, 63, 0x5064FA14u, 5);
        // "ef906" at volume 88, not 100.
        const auto& volumes = effecttest::PlayedSoundVolumes();
        ASSERT_EQ(volumes.size(), 2u);
        EXPECT_EQ(volumes[0], std::make_pair(std::string("ef906"), DeviceVolume(88)));
        EXPECT_EQ(volumes[1], std::make_pair(std::string("ef802"), DeviceVolume(100)));
    }
    // With placed emptied, At(0) is the first ring of the next call. Set 9 does not exist, so that
    // ring shows these members' fallback, 0xC8FFFFFF.
    placed.clear();
    SpawnConcentrate_Id414(p, 9);
    EXPECT_EQ(At(0)->initial.color, 0xC8FFFFFFu);

    DeleteAllEffects();
    placed.clear();
    SpawnConcentrate_Id6(p, 1);
    // Vector equality compares doubles bit for bit, so the last start is written as a sum; a
    // rounded literal could differ in its last bit. The rings form two groups, the second 0.1 s
    // behind the first.
    EXPECT_EQ(Starts("circle_11"), (std::vector<double>{0, -0.08, -0.1, -0.08 - 0.1}));
    EXPECT_EQ(Sizes("circle_11"), (std::vector<float>{40, 40, 40, 40}));
    EXPECT_EQ(Starts("circle_04"), (std::vector<double>{0, -0.1}));
    EXPECT_EQ(Sizes("circle_04"), (std::vector<float>{80, 80}));
    EXPECT_EQ(At(0)->initial.color, 0x64C85050u);
    const auto charges = Charges();
    ASSERT_EQ(charges.size(), 2u);
    // The charge keeps its own blue although set 1 colours the rings.
    ExpectCharge(charges[0], p, 40, 0x786464C8u, 5);
    EXPECT_DOUBLE_EQ(charges[0]->time, 0);
    EXPECT_DOUBLE_EQ(charges[1]->time, -0.1);
    placed.clear();
    SpawnConcentrate_Id6(p, 0);
    // The fallback here is 0x64FFFFFF, with a lower alpha than the 0xC8FFFFFF of the members
    // above.
    EXPECT_EQ(At(0)->initial.color, 0x64FFFFFFu);
}

TEST_F(ConcentrationSpawnersTest, OtherMembersCharges) {
    const D3DXVECTOR3 p(0, 1, 0);
    SpawnConcentrate_Id405(p, 2);
    ASSERT_EQ(Charges().size(), 1u);
    // The black charge in particle kind 2.
    ExpectCharge(Charges()[0], p, 16, 0xA0000000u, 2);
    // The knife aura's four rings, then the charge's own.
    EXPECT_EQ(Sizes("circle_04"), (std::vector<float>{5.2f, 5.2f, 5.2f, 5.2f, 8}));
    DeleteAllEffects();
    placed.clear();

    SpawnConcentrate_Id394(p);
    ASSERT_GE(Charges().size(), 1u);
    ExpectCharge(Charges()[0], p, 63, 0x78FFFFFFu, 5);
    EXPECT_EQ(Starts("circle_04").size() >= 2, true);
    EXPECT_DOUBLE_EQ(Starts("circle_04")[1], -0.08);
    DeleteAllEffects();
    placed.clear();

    // The sound list below is compared whole, so names left by the two members above would make it
    // fail.
    effecttest::PlayedSoundNames().clear();
    ClearEffectSounds();
    SpawnConcentrate_Id449(p, 2, 1);
    ASSERT_EQ(Charges().size(), 1u);
    ExpectCharge(Charges()[0], p, 18, 0x78FFFFFFu, 5);
    EXPECT_EQ(Sizes("circle_04"), (std::vector<float>{7.6f, 7.6f}));
    EXPECT_EQ(Count("wind_00"), 15u);  // five swirls of three quads (extra factor 3.2)
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"sb022", "ef908", "ef909", "ef933", "ef044", "ef703"}));
    DeleteAllEffects();
    placed.clear();

    SpawnConcentrate_Id403(p, 2);
    ASSERT_EQ(Charges().size(), 1u);
    ExpectCharge(Charges()[0], p, 16, 0x786464C8u, 5);
    EXPECT_EQ(Starts("circle_11"), (std::vector<double>{0, -0.08}));
    EXPECT_EQ(At(0)->initial.color, 0x6487CDEBu);
    EXPECT_EQ(Count("s_spiderweb"), 1u + 5u);  // its own ring and the five webs of the billboard burst
}

TEST_F(ConcentrationSpawnersTest, GatheringBurstsSmallAndBig) {
    const D3DXVECTOR3 p(0, 1, 0);
    // Equal seeds give both calls the same random draws, so the two texture lists can be compared
    // entry by entry.
    Seed();
    SpawnConcentrate_Id87(p);
    const std::vector<std::string> small = Textures();
    // Two empty lists would also compare equal, so the first must be shown to hold something.
    ASSERT_FALSE(small.empty());
    NextRound();
    Seed();
    EmitConcentrateBurst(p, 0);
    EXPECT_EQ(Textures(), small);
    // The big burst closes SpawnConcentrate_Id394, after its rings and streaks.
    NextRound();
    Seed();
    EmitConcentrateBurst(p, 1);
    const std::vector<std::string> big = Textures();
    NextRound();
    Seed();
    SpawnConcentrate_Id394(p);
    const std::vector<std::string> all = Textures();
    // Stops the test before the subtraction below could step in front of the beginning of the
    // vector, which is undefined.
    ASSERT_GE(all.size(), big.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - std::ptrdiff_t(big.size()), all.end()), big);
    EXPECT_EQ(all[0], "circle_04");
}

// Golden trace of the charge-up with the fixed seed: the wind streaks' draws
// replayed in the recipe's order (life, size, angle, alpha).
TEST_F(ConcentrationSpawnersTest, ChargeUpGoldenTrace) {
    const D3DXVECTOR3 p(2, 0, -1);
    const float h = 6, s = 1.5f;
    // This is p raised by h, 0 + 6 = 6. The charges gather here, while the two discs and the wind
    // streaks stay at p.
    const D3DXVECTOR3 q(2, 6, -1);
    Seed();
    SpawnConcentrate_Id451(p, h, s);
    const auto charges = Charges();
    ASSERT_EQ(charges.size(), 2u);
    ExpectCharge(charges[0], q, 9, 0x78FFFFFFu, 5);
    ExpectCharge(charges[1], q, 9, 0x78C86432u, 5);
    EXPECT_EQ(Starts("circle_11"), (std::vector<double>{0, -0.08, -0.16}));
    // The sizes are compared exactly, so they are written as products with s: 3.75 x 1.5 = 5.625,
    // and 7.5 x 1.5 = 11.25 for the other texture.
    EXPECT_EQ(Sizes("circle_11"), (std::vector<float>{3.75f * s, 3.75f * s, 3.75f * s}));
    EXPECT_EQ(Starts("circle_04"), (std::vector<double>{0, -0.08}));
    EXPECT_EQ(Sizes("circle_04"), (std::vector<float>{7.5f * s, 7.5f * s}));
    const auto models = Models();
    ASSERT_EQ(models.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(models[i]->time, -0.05 * i);
        EXPECT_EQ(models[i]->params.position, q + D3DXVECTOR3(0, 0.1f, 0));
    }
    // The last two models are a pair of discs that differ in the checked values only by the sign
    // of their turn.
    for (int i = 3; i < 5; ++i) {
        CEffectModel* disc = models[i];
        EXPECT_EQ(disc->params.position, p);
        EXPECT_DOUBLE_EQ(disc->duration, 0.6);
        EXPECT_EQ(disc->params.color0, 0xFFC83232u);
        EXPECT_EQ(disc->params.color1, 0x32C83232u);
        EXPECT_FLOAT_EQ(disc->params.scale.y, 0.15f * s);
        EXPECT_FLOAT_EQ(disc->tracks[kModelScale].p1[0], 1.2f * s);
        EXPECT_FLOAT_EQ(disc->tracks[kModelAngle].p1[0], i == 3 ? 0.9425f : -0.9425f);
        EXPECT_FLOAT_EQ(disc->params.rect[2], 6);
        EXPECT_EQ(disc->model.columns, 32u);
    }
    std::vector<CBillboard*> winds;
    for (const auto& b : placed)
        if (b.texture == "wind_00") winds.push_back(b.billboard);
    ASSERT_EQ(winds.size(), 10u);
    // Starting the sequence again works only while the first streak's life is the first draw of
    // the whole spawner. A random draw added before the streaks would shift every value below.
    Seed();
    for (int i = 0; i < 10; ++i) {
        // Each draw has a statement of its own, which fixes the order; as arguments of one call
        // they could be evaluated in any order.
        const double life = RandomDouble(0.35, 0.5);
        const float size = RandomFloat(0.8f, 1.7f) * s;
        const float angle = RandomFloatUpTo(effect_math::kTwoPi);
        const uint32_t alpha = RandomUintRange(100, 150);
        CBillboard* w = winds[size_t(i)];
        EXPECT_DOUBLE_EQ(w->duration, life);
        EXPECT_FLOAT_EQ(P1(w, kTrackSize)[0], size);
        EXPECT_FLOAT_EQ(w->initial.rotation, angle);
        // The drawn alpha goes into the top byte over white: 120 would give 0x78FFFFFF.
        EXPECT_EQ(w->initial.color, (alpha << 24) | 0xFFFFFFu);
        EXPECT_EQ(w->initial.position, p);
        EXPECT_DOUBLE_EQ(w->time, -0.025 * i);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef044", "ef061", "ef703", "ef908", "ef933"}));
}

TEST_F(ConcentrationSpawnersTest, AriaLifeAndColoursFromTheRequest) {
    struct Case {
        float a, b;
        double life;
        D3DCOLOR ring;
    };
    // The fraction of value_a is dropped, so 2.9 picks set 2, and a value_b of 0 gives the default
    // life of 1.2 s. Both -1 and NaN must give white, although a bare conversion of either to an
    // unsigned integer is undefined in C++.
    for (const Case& c : {Case{2.9f, 0.0f, 1.2, 0x6464C8u}, Case{1.0f, 2.5f, 2.5, 0xFF6446u},
                          Case{7.0f, 0.05f, double(0.05f), 0xFFFFFFu}, Case{-1.0f, 0.0f, 1.2, 0xFFFFFFu},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.2, 0xFFFFFFu}}) {
        SpawnRequest r;
        r.position = D3DXVECTOR3(0, 3, 0);
        r.scale = 4;
        r.value_a = c.a;
        r.value_b = c.b;
        efEffect::CAria* aria = SpawnAria(r);
        ASSERT_NE(aria, nullptr);
        EXPECT_TRUE(aria->registered());
        EXPECT_DOUBLE_EQ(aria->duration, c.life) << c.a << " " << c.b;
        // The aria's first colour comes from the ring entry of the set, not from its first entry:
        // for set 2 that is 0x6464C8 and not 0x3232C8.
        EXPECT_EQ(aria->first, c.ring) << c.a;
        EXPECT_FLOAT_EQ(aria->size, 3.0f);          // 0.75 x the scale
        EXPECT_FLOAT_EQ(aria->centre.y, 2.0f);      // lowered by 1
    }
    // The number of allocations so far is the index of the next one, so exactly that one is
    // refused and the spawner must return null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnAria(SpawnRequest{}), nullptr);
}

TEST_F(ConcentrationSpawnersTest, CharacterBombsStartFromAnAria) {
    const D3DXVECTOR3 p(1, 0, 1);
    // The rows below follow this order of calls, since the arias are read back by index.
    SpawnBrisaBomb(p);
    SpawnTaviaBomb(p);
    const auto arias = InTable<efEffect::CAria>();
    ASSERT_EQ(arias.size(), 2u);
    struct Row {
        D3DCOLOR first, second, third;
    };
    const Row rows[2] = {{0xFFC86432u, 0xFFC85032u, 0xFFC83232u}, {0xFF6464C8u, 0xFF3232C8u, 0xFF5032C8u}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(arias[i]->duration, 0.8);
        EXPECT_EQ(arias[i]->centre, D3DXVECTOR3(1, 3, 1));  // 4 above, lowered by 1
        EXPECT_FLOAT_EQ(arias[i]->size, 7.5f);
        EXPECT_EQ(arias[i]->first, rows[i].first);
        EXPECT_EQ(arias[i]->second, rows[i].second);
        EXPECT_EQ(arias[i]->third, rows[i].third);
    }
    // Beside its aria of 0.8 s, each bomb leaves an effect of its own that runs for 3 s.
    ASSERT_EQ(InTable<efEffect::CBrisaBomb>().size(), 1u);
    EXPECT_DOUBLE_EQ(InTable<efEffect::CBrisaBomb>()[0]->life, 3.0);
    EXPECT_FLOAT_EQ(InTable<efEffect::CBrisaBomb>()[0]->size, 17.0f);
    ASSERT_EQ(InTable<efEffect::CTaviaBomb>().size(), 1u);
    EXPECT_DOUBLE_EQ(InTable<efEffect::CTaviaBomb>()[0]->duration, 3.0);
    EXPECT_EQ(InTable<efEffect::CTaviaBomb>()[0]->centre, p);
}

TEST_F(ConcentrationSpawnersTest, BattleTablesCallTheBuiltSpawners) {
    ronsel::battle::effect::command_spawners().SpawnConcentrate_Id6(D3DXVECTOR3(0, 0, 0), 2);
    EXPECT_EQ(Charges().size(), 2u);
    const auto& singly = ronsel::battle::effect::command_spawners();
    singly.SpawnConcentrate_Id414(D3DXVECTOR3(0, 0, 0), 2);
    singly.SpawnConcentrate_Id415(D3DXVECTOR3(0, 0, 0), 2);
    // Nothing is deleted between the calls, so the charges add up: two from Id6 and three from
    // each of the other members.
    EXPECT_EQ(Charges().size(), 2u + 3u + 3u);
    SpawnRequest r;
    r.scale = 1;
    singly.SpawnAria(r);
    EXPECT_EQ(InTable<efEffect::CAria>().size(), 1u);
}

TEST_F(ConcentrationSpawnersTest, SweepOverExtremeParameters) {
    // No values are compared here; the calls only have to return. The set numbers passed all lie
    // outside 1 to 6 and so take the fallback path.
    SweepExtremes([](float s, const D3DXVECTOR3& at, const SpawnRequest& r) {
        SpawnConcentrate_Id451(at, s, s);
        SpawnConcentrate_Id414(at, std::numeric_limits<int32_t>::min());
        SpawnConcentrate_Id415(at, std::numeric_limits<int32_t>::max());
        SpawnConcentrate_Id6(at, -1);
        SpawnConcentrate_Id405(at, s);
        SpawnConcentrate_Id394(at);
        SpawnConcentrate_Id87(at);
        SpawnConcentrate_Id449(at, s, 0);
        SpawnConcentrate_Id403(at, s);
        SpawnAria(r);
        SpawnBrisaBomb(at);
        SpawnTaviaBomb(at);
    });
    SUCCEED();
}

}  // namespace
