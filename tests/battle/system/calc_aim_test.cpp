// The automatic aim, the aim centering and the front columns.
#include <gtest/gtest.h>

#include <set>

#include "battle/system/calc/aim.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

// Units on side 2 of a 3 x 3 field (100 HP each) and a skill aimed at side 2.
class Aim : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        race.id = 3;
        race.base[0] = 100.0f;
        record.id = 0x1000007;
        selectable.side_code = 2;
        selectable.full = true;
        // The corners are inclusive, so 0 to 2 gives three columns and three rows. Index 1 belongs
        // to side 2.
        selectable.rects[1] = field_rect_t{0, 0, 2, 2};
    }
    void TearDown() override {
        units.clear();
        BattleDataTest::TearDown();
    }
    // The unit takes its stats from race as it stands at this call, so a test sets race.base
    // before making a unit. A fallen unit is built normally and then set to 0 HP, so it stays in
    // the list.
    std::shared_ptr<unit::unit_t> Unit(int32_t side, int32_t x, int32_t y, bool alive = true) {
        auto u = std::make_shared<unit::unit_t>();
        u->self = u;
        u->side = side;
        u->grid_x = x;
        u->grid_y = y;
        u->data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        if (!alive) u->data->set_hp(0.0f);
        units.push_back(u);
        list.push_back(u);
        return u;
    }
    std::shared_ptr<calculator::skill_t> Skill() {
        ronsel::skill_t s;
        s.id = record.id;
        s.record = &record;
        return make_skill(s, 1, 0);
    }
    // An area of the given offsets around the aim.
    static effectable_t Area(std::vector<effectable_t::offset_t> offsets) {
        effectable_t e(std::vector<grid_t>{});
        // The constructor takes fixed cells. They are dropped here so that the area follows the
        // aim through its offsets.
        e.fixed.reset();
        e.offsets = std::move(offsets);
        return e;
    }
    grid_t Choose(const effectable_t& area,
                  const std::optional<std::vector<std::shared_ptr<unit::unit_t>>>& preferred = std::nullopt) {
        // No preferred list and an empty one are different inputs: an empty one still switches
        // equal cells to the smallest column.
        return choose_aim(*user, *Skill(), selectable, area, false, preferred, list);
    }

    bt_race_t race{};
    bt_skill_t record{};
    selectable_t selectable;
    std::vector<std::shared_ptr<unit::unit_t>> units;
    unit::unit_list_t list;
    // This runs before SetUp(), and Unit() reads race and appends to units and list, so the member
    // must stay declared after all three. The user is therefore first in the list.
    std::shared_ptr<unit::unit_t> user = Unit(1, 0, 0);
};

TEST_F(Aim, RevivalSkillAimsAtFallenUnitsOnly) {
    Unit(2, 0, 0);
    Unit(2, 2, 1, false);
    const effectable_t area = Area({{0, 0}});
    EXPECT_EQ(Choose(area), (grid_t{0, 0, 2}));
    // Bit 1 of flags2 turns the candidates round: the live unit at (0,0) no longer counts and the
    // fallen one at (2,1) does.
    record.flags2 = 1;
    EXPECT_EQ(Choose(area), (grid_t{2, 1, 2}));
    Unit(1, 1, 1, false);  // not on the targeted side
    EXPECT_EQ(Choose(area), (grid_t{2, 1, 2}));
}

TEST_F(Aim, NoCandidateOrNoReachGivesNoCell) {
    // The list holds only the user, who is on side 1, so side 2 offers no candidate.
    EXPECT_FALSE(Choose(Area({{0, 0}})).valid());
    Unit(2, 5, 5);  // outside every reachable area
    EXPECT_FALSE(Choose(Area({{0, 0}})).valid());
}

TEST_F(Aim, MostReachedWinsAndStandingOnACandidateBreaksTheTie) {
    // Row 0 of a wider field: candidates at x 1, 2, 3; the area is the aim
    // and three cells to its right. Aim 0 and aim 1 reach three; aim 1
    // stands on a candidate.
    selectable.rects[1] = field_rect_t{0, 0, 4, 0};
    Unit(2, 1, 0);
    Unit(2, 2, 0);
    Unit(2, 3, 0);
    const effectable_t area = Area({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // A copy of the generator is taken before the calls. A single best cell must not use up a
    // random number, so after five choices the unit's generator still gives the same next value as
    // the copy.
    const xorshift128_t before = unit_state_of(*user)->aim_rng;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Choose(area), (grid_t{1, 0, 2}));
    xorshift128_t untouched = before;
    EXPECT_EQ(unit_state_of(*user)->aim_rng.next(), untouched.next());
}

TEST_F(Aim, PreferredListTakesTheSmallestColumn) {
    // The area is the cell right of the aim: aims (0,0), (1,1), (2,2) reach
    // one candidate each without standing on one.
    Unit(2, 1, 0);
    Unit(2, 2, 1);
    Unit(2, 3, 2);
    const effectable_t area = Area({{1, 0}});
    // All three aims reach one unit, and the empty preferred list settles the tie on column 0
    // without a draw.
    EXPECT_EQ(Choose(area, std::vector<std::shared_ptr<unit::unit_t>>{}), (grid_t{0, 0, 2}));
    std::set<grid_t> seen;
    // Without a preferred list the equal cells are drawn at random. Over 200 draws each of the
    // three should turn up.
    for (int i = 0; i < 200; ++i) seen.insert(Choose(area));
    EXPECT_EQ(seen, (std::set<grid_t>{{0, 0, 2}, {1, 1, 2}, {2, 2, 2}}));
}

TEST_F(Aim, PreferredUnitsNarrowTheCandidates) {
    const auto far = Unit(2, 2, 2);
    Unit(2, 0, 0);
    Unit(2, 0, 1);
    // Without a preference the 2-unit column wins.
    const effectable_t column = Area({{0, 0}, {0, 1}});
    EXPECT_EQ(Choose(column), (grid_t{0, 0, 2}));
    // Aims (2,1) and (2,2) both reach the preferred unit, and standing on it decides for (2,2).
    EXPECT_EQ(Choose(column, std::vector{far}), (grid_t{2, 2, 2}));
    far->data->set_hp(0.0f);  // a fallen preferred unit is dropped
    // No live preferred unit is left, so all candidates count again and the column with two units
    // wins.
    EXPECT_EQ(Choose(column, std::vector{far}), (grid_t{0, 0, 2}));
}

TEST_F(Aim, EqualCellsAreDrawnAndNeverAnswerNoCell) {
    // Candidates at (1,0) and (1,2): aims (0,0) and (0,2) reach one each.
    Unit(2, 1, 0);
    Unit(2, 1, 2);
    const effectable_t area = Area({{1, 0}});
    for (const bool with_preference : {false, true}) {
        std::map<grid_t, int> counts;
        for (int i = 0; i < 200; ++i) {
            // The preferred list also holds the user, who is not on the targeted side and adds no
            // candidate. Both best aims lie in column 0, so the smallest column cannot settle the
            // tie and a draw is still needed.
            const auto preferred = with_preference ? std::optional(units) : std::nullopt;
            ++counts[Choose(area, preferred)];
        }
        // Exactly two keys also proves that the invalid cell was never returned, as it would be a
        // third.
        ASSERT_EQ(counts.size(), 2u) << with_preference;
        EXPECT_GT(counts[(grid_t{0, 0, 2})], 0);
        EXPECT_GT(counts[(grid_t{0, 2, 2})], 0);
    }
}

TEST_F(Aim, PickRandomCellOfNothingIsNoCell) {
    EXPECT_FALSE(pick_random_cell(*user, {}).valid());
    EXPECT_EQ(pick_random_cell(*user, {{4, 1, 2}}), (grid_t{4, 1, 2}));
}

TEST_F(Aim, FrontColumnsOfLiveUnits) {
    Unit(1, 2, 0);
    Unit(2, 0, 0, false);
    // Side 1 has live units at x 0 and 2 and gives the smaller. Side 2 has only a fallen unit, and
    // a side without live units gives 0.
    EXPECT_EQ(front_columns(list), (std::array<int32_t, 2>{0, 0}));  // user at x 0 on side 1
    user->data->set_hp(0.0f);
    Unit(2, 4, 1);
    Unit(2, 3, 0);
    // With the user fallen, side 1 moves up to x 2. Side 2 takes 3 from columns 4 and 3, still
    // passing over the fallen unit at x 0.
    EXPECT_EQ(front_columns(list), (std::array<int32_t, 2>{2, 3}));
}

TEST_F(Aim, CenterAimMovesOntoTheMiddle) {
    const auto all = [](const unit::unit_t&) { return true; };
    const effectable_t whole(std::vector<grid_t>{{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 3, 2}, {0, 4, 2},
                                                 {1, 1, 2}, {2, 1, 2}});
    const std::array<int32_t, 2> fronts{1, 7};
    // In the notes below, r rounds a half to the even neighbour. Units at y 1 and 4 give 1 +
    // r(1.5) = 3, while y 1 and 2 give 1 + r(0.5) = 1, where rounding halves up would give 2.
    struct {
        uint32_t f1, f2;
        std::vector<grid_t> at;
        grid_t expected;
    } cases[] = {
        {0x400000 | 0x10000, 0, {{0, 1, 2}, {0, 4, 2}}, {5, 3, 2}},   // y 1 + r(1.5); x kept
        {0x400000 | 0x10000, 0, {{0, 1, 2}, {0, 2, 2}}, {5, 1, 2}},   // y 1 + r(0.5)
        {0x2000, 0, {{0, 1, 2}, {0, 4, 2}}, {7, 3, 2}},               // x the front column of side 2
        {0x2000, 0x10000, {{0, 1, 2}, {2, 1, 2}}, {2, 1, 2}},         // x 0 + r((2 + 1) x 0.5)
        {0x2000, 0x10000, {{0, 1, 2}, {1, 1, 2}}, {0, 1, 2}},         // x 0 + r(1 x 0.5)
        {0x400000 | 0x20000, 0x10000, {{0, 0, 2}, {0, 2, 2}}, {0, 1, 2}},
        {0x400000, 0, {{0, 1, 2}, {0, 4, 2}}, {5, 5, 2}},             // not a centred skill
        {0x10000, 0, {{0, 1, 2}, {0, 4, 2}}, {5, 5, 2}},
    };
    for (const auto& c : cases) {
        // Both containers are emptied so that only the units of this case count. That takes the
        // user out of the list as well.
        units.clear();
        list.clear();
        for (const grid_t& g : c.at) Unit(g.z, g.x, g.y);
        record.flags = c.f1;
        record.flags2 = c.f2;
        // The aim (5,5) lies away from every unit, so a 5 in the result shows a coordinate that
        // was kept.
        EXPECT_EQ(center_aim(record, whole, {5, 5, 2}, list, all, fronts), c.expected) << std::hex << c.f1;
    }
}

TEST_F(Aim, CenterAimWithoutUnitsUsesTheAreaOrKeepsTheAim) {
    const auto none = [](const unit::unit_t&) { return false; };
    record.flags = 0x400000 | 0x10000;
    const effectable_t cells(std::vector<grid_t>{{0, 1, 2}, {0, 2, 2}, {0, 3, 2}});
    // No unit passes the filter, so the area's own cells are centred: y runs from 1 to 3 and gives
    // 1 + r(1) = 2, while x keeps its 4.
    EXPECT_EQ(center_aim(record, cells, {4, 0, 2}, list, none, {0, 0}), (grid_t{4, 2, 2}));
    const effectable_t empty(std::vector<grid_t>{});
    EXPECT_EQ(center_aim(record, empty, {4, 0, 2}, list, none, {0, 0}), (grid_t{4, 0, 2}));
    // An aim that is no cell stays no cell when there is nothing to centre on.
    EXPECT_EQ(center_aim(record, empty, {}, list, none, {0, 0}), grid_t{});
}

TEST_F(Aim, ScansOverTheUnits) {
    // Index 6 is the agility. It is changed before each unit is made, giving 30 for a, 12 for b
    // and c, and 5 for the fallen one.
    race.base[6] = 30.0f;
    const auto a = Unit(2, 2, 2);
    race.base[6] = 12.0f;
    const auto b = Unit(2, 1, 1);
    const auto c = Unit(2, 0, 0);  // as slow as b, later in the list
    race.base[6] = 5.0f;
    const auto fallen = Unit(1, 0, 1, false);
    // user (side 1, agility 0) is the slowest of all live units
    EXPECT_EQ(same_side_and_slowest(list, *a), (std::pair{3, user}));
    user->data->set_hp(0.0f);
    // The count of 3 includes a itself. With the user fallen, b and c tie at 12 and the earlier
    // one in the list is returned.
    EXPECT_EQ(same_side_and_slowest(list, *a), (std::pair{3, b}));
    // The user and the other side 1 unit have both fallen, and only live units are counted.
    EXPECT_EQ(same_side_and_slowest(list, *user).first, 0);
    user->data->set_hp(100.0f);

    const auto on_side_2 = [](const unit::unit_t& u) { return u.side == 2; };
    EXPECT_EQ(collect_targets(list, on_side_2), (std::vector{a, b, c}));
    // Squared distances to (1,0): a 1 + 4 = 5, b 0 + 1 = 1, c 1 + 0 = 1.
    const std::vector<grid_t> area{{0, 0, 2}, {1, 1, 2}, {2, 2, 2}};
    const auto by_distance = units_by_distance(list, area, {1, 0, 2}, on_side_2);
    std::vector<std::pair<double, std::shared_ptr<unit::unit_t>>> got(by_distance.begin(), by_distance.end());
    // b and c are both at distance 1 and must keep their list order, so entries with equal keys
    // may not be merged or swapped.
    EXPECT_EQ(got, (std::vector<std::pair<double, std::shared_ptr<unit::unit_t>>>{{1.0, b}, {1.0, c}, {5.0, a}}));

    // Units off side 1 alive or not: 30 + 12 + 12 for a user on side 1; 0 + 5 for side 2.
    EXPECT_EQ(opposing_agility(list, *user), (std::pair{54.0, 3}));
    EXPECT_EQ(opposing_agility(list, *a), (std::pair{5.0, 2}));

    user->turn_flag = true;
    a->prev_turn_flag = true;
    // The flag of this turn replaces the previous one and is then cleared. So a loses its old
    // flag, because it did not have turn_flag set.
    carry_turn_flags(list);
    EXPECT_TRUE(user->prev_turn_flag);
    EXPECT_FALSE(user->turn_flag);
    EXPECT_FALSE(a->prev_turn_flag);
    (void)fallen;
}

TEST_F(Aim, LeaderAndFollowers) {
    const auto leader = Unit(2, 0, 0);
    const auto follower = Unit(2, 1, 0);
    const auto acting = Unit(2, 2, 0);
    const auto party = Unit(1, 1, 1);
    // Three units carry the follower bit, but only one may be dismissed: acting is the unit passed
    // to the call, and party is on the other side.
    follower->options = acting->options = party->options = 0x80000000u;
    EXPECT_FALSE(leader_alive(list));
    leader->options = 0x40000u;
    EXPECT_TRUE(leader_alive(list));
    leader->data->set_hp(0.0f);
    EXPECT_FALSE(leader_alive(list));

    result_t result;
    dismiss_followers(list, *acting, result);
    ASSERT_EQ(result.dismissed.size(), 1u);
    // The result refers to the dismissed units weakly, so lock() finds the follower only because
    // the fixture still owns it.
    EXPECT_EQ(result.dismissed[0].lock(), follower);
    EXPECT_FALSE(follower->is_alive());
    EXPECT_TRUE(acting->is_alive());
    EXPECT_TRUE(party->is_alive());
}

}  // namespace
