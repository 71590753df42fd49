// Presentation utilities: the numeric rules, typed reads with defaults, the
// unit collections and the called monster's record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "battle/presentation/presentation_utils.h"
#include "foundation/values/value_tree.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/presentation_fixture.h"

namespace presentationtest {
namespace {

using namespace ronsel::battle::presentation;
// The numeric helpers are called directly on small tables and literals, compared exactly where the
// result is exact and with a tolerance where pi or rounding comes in. The read tests go through
// real data: a packed tree built from text for the typed reads, and a written btMonster table that
// find_monster then searches. The collection tests swap the battle's unit listing for a list of
// weak pointers, so a unit can die while its place in the list remains.
constexpr double kPi = 3.14159265358979323846;

// The result is a - b wrapped into the half-open range from -period/2 up to period/2. 350 - 10 =
// 340 wraps to -20, and a difference of exactly half a turn comes out negative whichever way round
// the angles are given, so 180 against 0 and 0 against 180 both give -180.
TEST(PresentationNumbers, AngleDifference) {
    struct row {
        double a, b, period, want;
    } rows[] = {
        {350, 10, 360, -20}, {10, 350, 360, 20},  {180, 0, 360, -180}, {0, 180, 360, -180},
        {720, 0, 360, 0},    {-90, 90, 360, -180}, {1, 0, 360, 1},      {3 * kPi, 0, 2 * kPi, -kPi},
    };
    for (const auto& r : rows) EXPECT_NEAR(angle_difference(r.a, r.b, r.period), r.want, 1e-9) << r.a << " " << r.b;
}

TEST(PresentationNumbers, RemapAndClamp) {
    // The output range runs downwards here: 5 + 2 x (3 - 5) = 1, past the far end.
    EXPECT_EQ(remap(2, 0, 1, 5, 3), 1.0);
    // Clamping has to work for a descending range too, so the result stops at 3, the end that x =
    // 1 maps to, although 3 is the smaller bound.
    EXPECT_EQ(remap_clamped(2, 0, 1, 5, 3), 3.0f);
    EXPECT_EQ(remap(0.5, 0, 1, 5, 3), 4.0);
    EXPECT_EQ(remap(-1, 0, 1, 2, 4), 0.0);  // no clamping
    EXPECT_EQ(remap_clamped(-1, 0, 1, 2, 4), 2.0f);
    EXPECT_EQ(remap(7, 3, 3, 9, 9), 9.0);  // equal ends give y0 before any division
    EXPECT_EQ(remap_clamped(7, 3, 3, 9, 9), 9.0f);
    // The value comes first, then the two ends: (3 - 2) / (6 - 2) = 0.25.
    EXPECT_EQ(inverse_lerp(3, 2, 6), 0.25);
}

TEST(PresentationNumbers, MinNextAfterYawLength) {
    EXPECT_EQ(min_of(2.0f, 1.0f), 1.0f);
    EXPECT_EQ(min_of(1.0f, 2.0f), 1.0f);
    // The two zeros compare equal, so only the sign bit can tell which argument was returned.
    EXPECT_TRUE(std::signbit(min_of(-0.0f, 0.0f)));  // ties give a
    EXPECT_TRUE(!std::signbit(min_of(0.0f, -0.0f)));
    EXPECT_GT(next_after(1.0, 2.0), 1.0);
    // The step above 1.0 is 2^-52, the spacing of doubles there; a helper working in float would
    // step by 2^-23.
    EXPECT_EQ(next_after(1.0, 2.0) - 1.0, std::ldexp(1.0, -52));
    EXPECT_LT(next_after(1.0, 0.0), 1.0);
    // Yaw is measured from +z towards +x, as atan2(x, z) gives it, so +x is a quarter turn and -x
    // is minus a quarter turn.
    EXPECT_NEAR(yaw_of({1, 0, 0}), kPi / 2, 1e-6);
    EXPECT_NEAR(yaw_of({0, 0, -1}), kPi, 1e-6);
    // The height of 5 has no influence; only x and z count.
    EXPECT_EQ(yaw_of({0, 5, 1}), 0.0f);
    EXPECT_NEAR(yaw_of({-1, 0, 0}), -kPi / 2, 1e-6);
    EXPECT_EQ(length_of({3, 4, 12}), 13.0f);
    EXPECT_TRUE(std::isnan(not_a_number()));
}

TEST(PresentationNumbers, LerpPoint) {
    win::D3DXVECTOR3 a{1, 2, 3}, b{3, 6, -1};
    win::D3DXVECTOR3 m = lerp_point(a, b, 0.5f);
    EXPECT_EQ(m.x, 2.0f);
    EXPECT_EQ(m.y, 4.0f);
    EXPECT_EQ(m.z, 1.0f);
    // Equal points give a itself, even at a NaN fraction.
    win::D3DXVECTOR3 same = lerp_point(a, a, float(not_a_number()));
    // NaN times a zero difference is still NaN, so these values survive only if equal points skip
    // the interpolation.
    EXPECT_EQ(same.x, 1.0f);
    EXPECT_EQ(same.z, 3.0f);
}

// Index n selects bit (n - 1) modulo 32, and index 0 alone gives no bit. 33 wraps to bit 0, and -1
// gives -2 modulo 32 = bit 30. INT_MIN is the delicate row: n - 1 overflows a signed int, so the
// subtraction has to be done unsigned to be defined.
TEST(PresentationNumbers, BitOfIndexWrapsEveryIndex) {
    struct row {
        int32_t n;
        uint32_t want;
    } rows[] = {
        {0, 0u},           {1, 1u},           {2, 2u},          {32, 0x80000000u}, {33, 1u},
        {-1, 1u << 30},    {-31, 1u},         {-32, 0x80000000u}, {INT_MAX, 1u << 30},
        {INT_MIN, 0x80000000u},
    };
    for (const auto& r : rows) EXPECT_EQ(bit_of_index(r.n), r.want) << r.n;
}

class PresentationReads : public battletest::BattleDataTest {};

// Each default differs from the value stored in its node, so a successful read cannot be confused
// with a fallback.
TEST_F(PresentationReads, TypedReadsKeepTheDefaultWhenNotConvertible) {
    std::string bytes = battletest::Tree(R"([null, 2.5, 7, true, "text", {"$f32": 0.25}])");
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
    ronsel::packed_value_t root =
        ronsel::deserialize(cursor, reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size(), false);
    ASSERT_TRUE(root.is_array());
    EXPECT_EQ(int_or(root.at(0), 7), 7);
    EXPECT_EQ(float_or(root.at(0), 1.5f), 1.5f);
    EXPECT_EQ(double_or(root.at(1), 0.0), 2.5);
    EXPECT_EQ(int_or(root.at(2), 0), 7);
    EXPECT_EQ(bool_or(root.at(3), false), true);
    // Text is not convertible to a number, so the default is kept.
    EXPECT_EQ(int_or(root.at(4), -3), -3);
    EXPECT_EQ(float_or(root.at(5), 0.0f), 0.25f);
    EXPECT_EQ(double_or(root.at(9), 4.0), 4.0);  // past the end: the empty node
    EXPECT_EQ(bool_or(root.at(9), true), true);
}

// The voice name lies at byte 4 and the delay at byte 36, which leaves 32 bytes for the name.
// voice_bytes must not exceed that, and it includes the terminator when one is wanted: "late" is
// passed as 5.
ronsel::bt_monster_t Monster(int32_t id, const char* voice, size_t voice_bytes, float delay, int32_t picture,
                             uint32_t flags) {
    ronsel::bt_monster_t m{};
    m.id = id;
    std::memcpy(reinterpret_cast<char*>(&m) + 4, voice, voice_bytes);
    std::memcpy(reinterpret_cast<char*>(&m) + 36, &delay, sizeof delay);
    m.presentation = picture;
    m.flags = flags;
    return m;
}

TEST_F(PresentationReads, MonsterLookupAndFields) {
    const char full[33] = "abcdefghijklmnopqrstuvwxyz012345";  // 32 bytes and no terminator inside the field
    std::vector<ronsel::bt_monster_t> records = {
        Monster(20, "late", 5, 0.0f, 0, 0), Monster(5, "first", 6, 0.5f, 12, 1),
        Monster(5, "second", 7, 0.0f, 13, 0), Monster(9, full, 32, 0.25f, -3, 4)};
    battletest::WriteData("btMonster", battletest::Table(records));
    // The three misses lie below the smallest id, above the largest and in the gap between 5 and
    // 9. The table itself is not sorted by id.
    EXPECT_EQ(find_monster(4), nullptr);
    EXPECT_EQ(find_monster(21), nullptr);
    EXPECT_EQ(find_monster(6), nullptr);
    const ronsel::bt_monster_t* m = find_monster(5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(monster_voice_name(*m), "first");  // equal ids: the first in file order
    EXPECT_EQ(monster_call_delay(*m), 0.5f);
    EXPECT_EQ(monster_picture(*m), 12);
    EXPECT_EQ(monster_display_flags(*m), 1u);
    const ronsel::bt_monster_t* nine = find_monster(9);
    ASSERT_NE(nine, nullptr);
    // A name that fills its 32 bytes ends there: the delay's bytes are not read.
    EXPECT_EQ(monster_voice_name(*nine), std::string(full, 32));
    EXPECT_EQ(monster_call_delay(*nine), 0.25f);
    EXPECT_EQ(monster_picture(*nine), -3);
}

// No table is written here, so both the load and the lookup have to cope with its absence.
TEST_F(PresentationReads, MissingMonsterTableFindsNothing) {
    load_monsters();
    EXPECT_EQ(find_monster(1), nullptr);
}

class PresentationUnits : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        // An expired entry is passed on as a null unit, so the collecting functions must skip
        // nulls themselves.
        system.list = [this](const std::function<void(const unit_ref&)>& visit) {
            for (const auto& u : listed) visit(u.lock());
        };
    }
    std::vector<std::weak_ptr<unit::unit_t>> listed;
};

std::vector<std::string> Names(const unit_refs_t& units) {
    std::vector<std::string> out;
    for (const auto& u : units) out.push_back(name_of(u));
    return out;
}

TEST_F(PresentationUnits, CollectionsKeepListOrderAndSkipGoneUnits) {
    unit_ref a = add_unit("A", 1), x = add_unit("X", 2), b = add_unit("B", 1), y = add_unit("Y", 3);
    unit_ref gone = add_unit("G", 1);
    listed = {x, a, gone, y, b};
    // The last unit added is G. Dropping it from the fixture's units and resetting the local
    // pointer lets it expire while its entry stays in the middle of listed.
    units.pop_back();
    gone.reset();
    unit_refs_t all, players, enemies;
    all_units(*battle, all);
    player_units(*battle, players);
    enemy_units(*battle, enemies);
    EXPECT_EQ(Names(all), std::vector<std::string>({"X", "A", "Y", "B"}));
    // Side 1 counts as the players; sides 2 and 3 both count as enemies.
    EXPECT_EQ(Names(players), std::vector<std::string>({"A", "B"}));
    EXPECT_EQ(Names(enemies), std::vector<std::string>({"X", "Y"}));

    unit_ref z = add_unit("Z", 2);
    auto r = action(a, {y, a, z, x});
    // Z dies after the action was built with it as a target, and the targets read back must leave
    // it out while keeping the order Y, A, X.
    units.pop_back();
    z.reset();
    unit_refs_t targets, others;
    target_units(*r, targets);
    target_units_except(*r, a.get(), others);
    EXPECT_EQ(Names(targets), std::vector<std::string>({"Y", "A", "X"}));
    EXPECT_EQ(Names(others), std::vector<std::string>({"Y", "X"}));
}

}  // namespace
}  // namespace presentationtest
