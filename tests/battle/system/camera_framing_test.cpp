// The battle camera's framing: the distance formula, the placement over a
// stretch of x, whole sides, and the framer over points, units and cells.
// The grids are those of the group fixture: side 1 has columns at x -14,
// -10, -6 and rows at z -4, 0, 4; side 2 has columns at x 6, 8, ... 14 and
// rows at z -4, -2, ... 4. The field's base angles are 0 and 0.34906584.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "battle/system/camera_framing.h"
#include "tests/battle/system/group_fixture.h"

namespace grouptest {
namespace {

using battle::camera_goal_t;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kBasePitch = 0.34906584f;

void ExpectGoal(const camera_goal_t& actual, const camera_goal_t& expected) {
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "value " << i;
}

TEST(CameraDistance, WidthCountAndHeight) {
    struct case_t {
        float width;
        int32_t count;
        float height, distance;
    };
    for (const case_t c : {case_t{36, 1, 0, 68.0f}, case_t{36, 6, 0, 44.2f}, case_t{36, 0, 0, 68.0f},
                           case_t{36, 100, 0, 44.2f}, case_t{0, 1, 0, 55.0f}, case_t{0, 1, 40, 140.0f}})
        EXPECT_NEAR(battle::camera_distance(c.width, c.count, c.height), c.distance, 1e-4f)
            << c.width << " " << c.count << " " << c.height;
}

TEST(PlaceCamera, ShiftTurnAndDistance) {
    struct case_t {
        float lower, upper;
        camera_goal_t goal;
    };
    for (const case_t& c : {
             case_t{-10, 10, {0, 3, -0.75f, 0.1f, 0.2f, 55}},
             case_t{2, 6, {0, 3, -0.75f, 0.1f + 0.03490658f * 0.8f, 0.2f, 55}},
             case_t{6, 2, {0, 3, -0.75f, 0.1f + 0.03490658f * 0.8f, 0.2f, 55}},
             case_t{-14, -6, {-7, 3, -0.75f, 0.1f - 0.03490658f * 0.6f, 0.2f, 55}},
             case_t{-40, 40, {0, 3, 74.6f / 31.0f * 7.5f - 0.75f, 0.1f, 0.2f, 129.6f}},
         })
        ExpectGoal(battle::place_camera(c.lower, c.upper, 3.0f, 0.1f, 0.2f), c.goal);
}

class CameraFraming : public GroupBattleTest {
protected:
    // An encounter whose areas are set by hand: the party's columns 0..2 of
    // row 1, the enemies' columns 0..1 (widened by a margin of 1) of row 2.
    std::shared_ptr<system_t> Sides(const std::string& lines = "[]") {
        auto b = Battle(lines);
        const int32_t player[4] = {0, 0, 2, 2}, enemy[4] = {0, 0, 1, 4};
        std::copy(player, player + 4, b->player_area);
        std::copy(enemy, enemy + 4, b->enemy_area);
        b->encounter.large_enemy_margin = 1;
        return b;
    }
    static void Reset(system_t& b) {
        battle::set_camera_goal(b, {9, 9, 9, 9, 9, 9});
        battle::set_camera_times(b, {1, 1, 1, 1, 1, 1});
    }
};

TEST_F(CameraFraming, LookAtSidesByMode) {
    auto b = Sides();
    struct case_t {
        int32_t mode;
        camera_goal_t goal;
    };
    // Both: x -14..10; enemies alone: x 4..10; the party alone: x -14..-6.
    for (const case_t& c : {case_t{3, {-2, 3, -0.75f, 0, kBasePitch, 55}}, case_t{7, {-2, 3, -0.75f, 0, kBasePitch, 55}},
                            case_t{2, {3.5f, 3, -0.75f, 0.03490658f * 0.7f, kBasePitch, 55}},
                            case_t{1, {-7, 3, -0.75f, -0.03490658f * 0.6f, kBasePitch, 55}}}) {
        Reset(*b);
        battle::look_at_sides(*b, c.mode, false, 2.0);
        ExpectGoal(battle::camera_goal(*b), c.goal);
        EXPECT_EQ(battle::camera_times(*b), (camera_goal_t{2, 2, 2, 2, 2, 2})) << c.mode;
    }
    battle::look_at_sides(*b, 3, false, kNaN);
    EXPECT_EQ(battle::camera_times(*b), (camera_goal_t{7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f}));
}

TEST_F(CameraFraming, AModeOfZeroOrLessLeavesTheGoal) {
    auto b = Sides();
    for (int32_t mode : {0, -1}) {
        Reset(*b);
        battle::look_at_sides(*b, mode, true, 2.0);
        EXPECT_EQ(battle::camera_goal(*b), (camera_goal_t{9, 9, 9, 9, 9, 9})) << mode;
        EXPECT_EQ(battle::camera_times(*b), (camera_goal_t{1, 1, 1, 1, 1, 1})) << mode;
    }
}

TEST_F(CameraFraming, UnitHeightsRaiseTheTarget) {
    // An enemy of scale 4 and height 2: top at y 8, half of it is 4.
    auto b = Sides("[[3, 50, 0, 0, 1, 2, 0, 0, 4.0]]");
    battle::look_at_sides(*b, 2, true, 1.0);
    EXPECT_FLOAT_EQ(battle::camera_goal(*b)[1], 4.0f);
    battle::look_at_sides(*b, 1, true, 1.0);  // no party unit: the least height
    EXPECT_FLOAT_EQ(battle::camera_goal(*b)[1], 3.0f);
}

TEST_F(CameraFraming, AFramerWithoutHeightsKeepsTheSecondAngle) {
    auto b = Battle("[]");
    Reset(*b);
    battle::camera_framer_t framer(*b, kNaN, 1);
    framer.finish();  // no point: nothing changes
    EXPECT_EQ(battle::camera_goal(*b), (camera_goal_t{9, 9, 9, 9, 9, 9}));
    framer.add_point({0, kNaN, 0});
    framer.add_point({10, kNaN, 0});
    framer.add_point({kNaN, 5, 5});  // ignored
    framer.finish();
    ExpectGoal(battle::camera_goal(*b), {5, 3, 0, 0, 9, 55});
    EXPECT_EQ(battle::camera_times(*b), (camera_goal_t{7.5f, 7.5f, 7.5f, 7.5f, 1, 7.5f}));
}

TEST_F(CameraFraming, AHighPointLiftsTheTarget) {
    auto b = Battle("[]");
    battle::camera_framer_t framer(*b, 2.0, 1);
    framer.add_point({0, 0, 0});
    framer.add_point({0, 11, 26});
    framer.finish();
    // Lift (11 - 3) / 22 x (11 - 26 / 26 x 5) = 2.1818.
    ExpectGoal(battle::camera_goal(*b), {0, 3 + 8.0f / 22.0f * 6.0f, 13, 0, kBasePitch, 55});
}

TEST_F(CameraFraming, CellsFrameTheirUnitsAndCentres) {
    // Units at (en,2,1) = x 10, z -2 (height 2) and (en,0,0) = x 6, z -4.
    auto b = Battle("[[3, 50, 0, 0, 2, 1], [3, 50, 0, 0, 0, 0]]");
    battle::look_at_cells(*b, {{2, 1, 2}, {2, 1, 2}, {0, 0, 0}}, 1.0);
    ExpectGoal(battle::camera_goal(*b), {10, 3, -2, 0, kBasePitch, 55});
    EXPECT_EQ(battle::camera_times(*b), (camera_goal_t{1, 1, 1, 1, 0, 1}));
}

TEST_F(CameraFraming, APointAndUnitsWithTheirCount) {
    auto b = Battle("[[3, 50, 0, 0, 2, 1]]");
    std::weak_ptr<battle::unit::unit_t> gone = std::make_shared<battle::unit::unit_t>();
    // (0, 0, 0), (10, 0, -2), (10, 2, -2): widths 10 and 2, six subjects.
    battle::look_at_point_and_units(*b, {0, kNaN, 0}, {b->units[0], gone}, 6, kNaN);
    ExpectGoal(battle::camera_goal(*b), {20.0f / 3.0f, 3, -4.0f / 3.0f, 0, kBasePitch, 55 * 0.65f});
    battle::look_at_unit(*b, *b->units[0], 1, 3.0);
    ExpectGoal(battle::camera_goal(*b), {10, 3, -2, 0, kBasePitch, 55});
}

TEST_F(CameraFraming, TheLookHooksFrameOnTheBattle) {
    auto b = Sides();
    battle::camera_framing().frame_full(*b, 2, false, 2.0);
    ExpectGoal(battle::camera_goal(*b), {3.5f, 3, -0.75f, 0.03490658f * 0.7f, kBasePitch, 55});
}

}  // namespace
}  // namespace grouptest
