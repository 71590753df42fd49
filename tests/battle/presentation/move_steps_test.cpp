/*
 * Checks how straight, jumping and helical moves carry a unit's body to a target, and the polar
 * conversions of the path math. The fixture supplies a body with a fake puppet and a recorder for
 * dust puffs. A test builds a step, pushes it onto the body's drivers, which starts it at once,
 * and advances time in chosen frames. It then compares the body's position, the passive motions
 * the puppet holds and the puffs recorded. A table covers the ordinary moves, and separate tests
 * cover a puppet or body that is missing or goes away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/move_steps.h"
#include "battle/presentation/path_math.h"
#include "foundation/system/random.h"
#include "tests/battle/presentation/presentation_effects_fake.h"
#include "tests/battle/system/unit_step_fixture.h"
#include "tests/rlib/puppet_fixture.h"

namespace unitsteptest {
namespace {

using battle::unit::detail::move_base_t;
using battle::unit::detail::move_helical_t;
using battle::unit::detail::move_jump_t;
using battle::unit::detail::move_straight_t;
using puppettest::fake_puppet_t;
using V = win::D3DXVECTOR3;

constexpr float kPi = 3.14159265358979f;

class MoveStepTest : public UnitStepTest {
protected:
    // Scale 1 is set by hand because the ring's radii and puff size grow with it; the 33, 100 and
    // size 100 in the tests hold only at this scale.
    void SetUp() override {
        UnitStepTest::SetUp();
        unit = add_unit();
        body = unit->body->inner();
        body->scale = 1.0f;
        puppet = std::make_shared<fake_puppet_t>(
            "hero", std::map<std::string, fake_puppet_t::motion_t>{
                        {"STAND", {1.0, 10}}, {"RUN", {1.0, 10}}, {"JUMP", {1.0, 10}}, {"LAND", {0.5, 10}}});
        body->puppet = puppet;
    }
    // The test's own references go before the base fixture is torn down, so none of them keeps a
    // unit, body or puppet alive beyond it.
    void TearDown() override {
        body.reset();
        unit.reset();
        puppet.reset();
        UnitStepTest::TearDown();
    }
    // Each entry reads motion@priority, such as RUN@20.
    std::vector<std::string> held_passives() const { return puppettest::held_passives(*puppet); }

    // Not passed to any step, yet the rings of all moves in a test end up in its dust list, so
    // counts add up: 3 after a start ring, 6 after an end ring too.
    presentationeffectstest::recording_spawner_t spawner;
    std::shared_ptr<unit_t> unit;
    std::shared_ptr<inner_t> body;
    std::shared_ptr<fake_puppet_t> puppet;
};

void expect_near(const V& got, const V& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

enum class kind_t { straight, jump, helical };

struct move_case_t {
    const char* name;
    kind_t kind;
    V start, target;
    double duration;
    float exponent;   // straight only
    bool with;        // run or jump motions
    float parameter;  // jump height or helical turn
    // Half the duration in the timed cases, so the expected point is easy to work out by hand; one
    // ordinary frame where the duration is 0.
    double first;     // seconds of the first running frame
    V after_first;
    bool finished_after_first;
    bool end_dust;             // a dust ring when the move closes
    const char* passive;       // the passive motion held while it moves ("" none)
};

// An end ring needs a long move or a long way: 0.3 s over 0.8 has none, 0.6 s over 0.8 has one,
// and so has 0 s over 2. A jump adds its height to the straight line, so heights 1 and 3 give 2 +
// 4 = 6 half way. Exponent 2 gives 0.5 squared, a quarter of 4. A helical move shrinks its radius
// while turning about the target: from radius 4 with a turn of pi it is at radius 2 and a quarter
// circle round, which is (2, 0, 0).
const move_case_t kMoveCases[] = {
    {"duration 0 jumps to the destination in the first frame", kind_t::straight, V(0, 0, 0), V(2, 0, 0), 0.0, 1.0f,
     false, 0.0f, 1.0 / 60, V(2, 0, 0), true, true, ""},
    {"duration 0 over 1 or less: no end dust", kind_t::straight, V(0, 0, 0), V(0.8f, 0, 0), 0.0, 1.0f, false, 0.0f,
     1.0 / 60, V(0.8f, 0, 0), true, false, ""},
    {"0.3 s over 0.8: dust at the start only", kind_t::straight, V(0, 0, 0), V(0.8f, 0, 0), 0.3, 1.0f, false, 0.0f,
     0.15, V(0.4f, 0, 0), false, false, ""},
    {"0.6 s over 0.8: dust at both ends", kind_t::straight, V(0, 0, 0), V(0.8f, 0, 0), 0.6, 1.0f, false, 0.0f, 0.3,
     V(0.4f, 0, 0), false, true, ""},
    {"run over 0.4 plays no RUN", kind_t::straight, V(0, 0, 0), V(0.4f, 0, 0), 1.0, 1.0f, true, 0.0f, 0.5,
     V(0.2f, 0, 0), false, true, ""},
    {"run over 0.6 plays RUN at priority 20", kind_t::straight, V(0, 0, 0), V(0.6f, 0, 0), 1.0, 1.0f, true, 0.0f,
     0.5, V(0.3f, 0, 0), false, true, "RUN@20"},
    {"jump of height 4 is at 4 half way", kind_t::jump, V(0, 0, 0), V(2, 0, 0), 1.0, 1.0f, false, 4.0f, 0.5,
     V(1, 4, 0), false, true, ""},
    {"jump between heights peaks above their mean", kind_t::jump, V(0, 1, 0), V(2, 3, 0), 1.0, 1.0f, true, 4.0f,
     0.5, V(1, 6, 0), false, true, "JUMP@21"},
    {"exponent 2 covers a quarter in half the time", kind_t::straight, V(0, 0, 0), V(4, 0, 0), 1.0, 2.0f, false,
     0.0f, 0.5, V(1, 0, 0), false, true, ""},
    {"helical 2 pi is on the far side half way", kind_t::helical, V(0, 0, 4), V(0, 0, 0), 1.0, 1.0f, false,
     2.0f * kPi, 0.5, V(0, 0, -2), false, true, ""},
    {"helical quarter turn", kind_t::helical, V(0, 0, 4), V(0, 0, 0), 1.0, 1.0f, false, kPi, 0.5, V(2, 0, 0), false,
     true, ""},
};

// Adds the table row to the shared fixture, so each case gets a fresh body, puppet and dust list.
class MoveCases : public MoveStepTest, public ::testing::WithParamInterface<move_case_t> {};

TEST_P(MoveCases, MovesTheBodyAndKicksUpDust) {
    const move_case_t& c = GetParam();
    body->position = c.start;
    std::shared_ptr<move_base_t> step;
    switch (c.kind) {
        case kind_t::straight:
            step = std::make_shared<move_straight_t>(*body, c.target, c.duration, c.exponent, c.with);
            break;
        case kind_t::jump:
            step = std::make_shared<move_jump_t>(*body, c.target, c.duration, c.parameter, c.exponent, c.with);
            break;
        case kind_t::helical:
            step = std::make_shared<move_helical_t>(*body, c.target, c.duration, c.parameter, c.with);
            break;
    }
    body->drivers.push(step);
    // No time has passed yet: the push alone starts the step, and the start ring is already there.
    ASSERT_TRUE(step->is_started());
    // The start ring: three puffs of size 100 at 33 to 100 from the start.
    ASSERT_EQ(spawner.dust.size(), 3u);
    // The random place of each puff is checked only by its limits, with a small margin for float
    // rounding. The height must equal the start's exactly, since the ring lies flat.
    for (const auto& d : spawner.dust) {
        EXPECT_EQ(d.size, 100.0f);
        EXPECT_FALSE(d.drift);
        EXPECT_EQ(d.point.y, c.start.y);
        float r = std::hypot(d.point.x - c.start.x, d.point.z - c.start.z);
        EXPECT_GE(r, 33.0f - 1e-3f);
        EXPECT_LT(r, 100.0f + 1e-3f);
    }
    advance(c.first, false);  // a paused frame moves nothing
    expect_near(body->position, c.start, "paused");
    advance(c.first);
    expect_near(body->position, c.after_first, "first frame");
    EXPECT_EQ(step->is_finished(), c.finished_after_first);
    // Moves of duration 0 are over by now and hold no motion, so they skip straight to the end
    // checks.
    if (!step->is_finished()) {
        EXPECT_EQ(held_passives(), std::string(c.passive).empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.passive});
        // Far longer than any duration in the table, which also shows that a late frame stops at
        // the target and does not overshoot it.
        advance(10.0);
    }
    ASSERT_TRUE(step->is_finished());
    expect_near(body->position, c.target, "end");
    EXPECT_TRUE(held_passives().empty());  // tokens dropped on close
    ASSERT_EQ(spawner.dust.size(), c.end_dust ? 6u : 3u);
    // The first three puffs belong to the start; those after them must surround the target, where
    // the body now stands.
    for (size_t i = 3; i < spawner.dust.size(); ++i) {
        float r = std::hypot(spawner.dust[i].point.x - c.target.x, spawner.dust[i].point.z - c.target.z);
        EXPECT_GE(r, 33.0f - 1e-3f);
        EXPECT_LT(r, 100.0f + 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MoveCases, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<move_case_t>& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters become underscores. Names must also stay unique after
                             // this. The cast is needed because isalnum is undefined for negative
                             // char values.
                             std::string s;
                             for (const char* p = info.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// Seeds the shared generator, copies it before the call and replays the same draws from the copy,
// so each puff can be predicted exactly. The old generator state is put back at the end for later
// tests.
TEST_F(MoveStepTest, DustRingDrawsTwoNumbersPerPuffAtTheBodysScale) {
    body->scale = 2.0f;
    xorshift128_t saved = global_xorshift128();
    global_xorshift128() = xorshift128_t(1, 2, 3, 4);
    xorshift128_t copy = global_xorshift128();
    move_base_t::dust_ring(V(10, 1, -5), 2.0f);
    ASSERT_EQ(spawner.dust.size(), 3u);
    for (const auto& d : spawner.dust) {
        // Dropping 8 bits leaves 24, which a float holds exactly, and dividing by 2 to the 24th
        // gives a value from 0 up to but not including 1. The first draw sets the radius, the
        // second the angle; swapping them would move every puff.
        float r1 = float(copy.next() >> 8) / 16777216.0f;
        float r2 = float(copy.next() >> 8) / 16777216.0f;
        // The limits 33 and 100 doubled by scale 2. A draw of 0.5 gives 66 + 67 = 133.
        float radius = 66.0f + r1 * (200.0f - 66.0f);
        float angle = r2 * 6.2831855f;
        expect_near(d.point, V(10 + radius * std::sin(angle), 1, -5 + radius * std::cos(angle)), "puff");
        EXPECT_EQ(d.size, 200.0f);
    }
    global_xorshift128() = saved;
}

// make_move_home takes the target from the body's home and, asked to jump, uses height 4: half way
// through 0.5 s the body is at (1.5, 4, 0).
TEST_F(MoveStepTest, JumpHomeLandsWithItsMotions) {
    body->home = V(3, 0, 0);
    body->position = V(0, 0, 0);
    auto step = unit->make_move_home(0.5, true);
    body->drivers.push(step);
    EXPECT_EQ(held_passives(), std::vector<std::string>{"JUMP@21"});
    advance(0.25);
    expect_near(body->position, V(1.5f, 4, 0), "apex");
    // Forgets what was played during the flight, so only the motion played on landing is left to
    // compare.
    puppet->plays.clear();
    advance(0.25);
    ASSERT_TRUE(step->is_finished());
    EXPECT_TRUE(held_passives().empty());
    EXPECT_EQ(puppet->plays, std::vector<std::string>{"LAND"});
}

// The steps are built but not pushed, so the fields show what each make function fills in. A
// straight move without an exponent runs at exponent 1; giving one turns the run off. Jump and
// helical commands carry no motion.
TEST_F(MoveStepTest, RunHomeAndCommandsFillTheirFixedValues) {
    body->home = V(-3, 0, 0);
    auto home = std::dynamic_pointer_cast<move_straight_t>(unit->make_move_home(1.0, false));
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->with_run);
    EXPECT_EQ(home->exponent, 1.0f);
    EXPECT_EQ(home->target.x, -3.0f);
    auto run = std::dynamic_pointer_cast<move_straight_t>(unit->make_move_straight(V(1, 0, 0), 1.0));
    EXPECT_TRUE(run->with_run);
    EXPECT_EQ(run->exponent, 1.0f);
    auto eased = std::dynamic_pointer_cast<move_straight_t>(unit->make_move_straight(V(1, 0, 0), 1.0, 3.0f));
    EXPECT_FALSE(eased->with_run);
    EXPECT_EQ(eased->exponent, 3.0f);
    auto jump = std::dynamic_pointer_cast<move_jump_t>(unit->make_move_jump(V(1, 0, 0), 1.0, 2.5f));
    EXPECT_FALSE(jump->with_motion);
    EXPECT_EQ(jump->height, 2.5f);
    EXPECT_EQ(jump->exponent, 1.0f);
    auto helical = std::dynamic_pointer_cast<move_helical_t>(unit->make_move_helical(V(1, 0, 0), 0.0, 1.5f));
    EXPECT_FALSE(helical->with_run);
    EXPECT_EQ(helical->turn, 1.5f);
    // A duration of 0 is stored as the smallest positive normal double, so it stays above zero
    // while any real frame is longer than it.
    EXPECT_EQ(helical->duration, 2.2250738585072014e-308);
}

// Without a puppet a move ends inside the push: no start ring, no change of place. The 0.3 s move
// leaves no dust although its target is 4 away, because the body itself went nowhere. The 0.6 s
// jump still earns its end ring by its duration, drawn where the body stands.
TEST_F(MoveStepTest, BodyWithoutPuppetFinishesInPlaceWithEndDustOnlyForLongMoves) {
    body->puppet.reset();
    body->position = V(5, 0, 0);
    auto short_move = std::make_shared<move_straight_t>(*body, V(9, 0, 0), 0.3, 1.0f, true);
    body->drivers.push(short_move);
    EXPECT_TRUE(short_move->is_finished());
    EXPECT_TRUE(spawner.dust.empty());  // no start dust, and start is where the body stands
    auto long_move = std::make_shared<move_jump_t>(*body, V(9, 0, 0), 0.6, 4.0f, 1.0f, true);
    body->drivers.push(long_move);
    EXPECT_TRUE(long_move->is_finished());
    expect_near(body->position, V(5, 0, 0), "unmoved");
    ASSERT_EQ(spawner.dust.size(), 3u);
    for (const auto& d : spawner.dust) EXPECT_GE(std::hypot(d.point.x - 5.0f, d.point.z), 33.0f - 1e-3f);
}

TEST_F(MoveStepTest, PuppetVanishingMidMoveFinishesOnTheNextFrame) {
    auto step = std::make_shared<move_straight_t>(*body, V(4, 0, 0), 1.0, 1.0f, true);
    body->drivers.push(step);
    advance(0.25);
    expect_near(body->position, V(1, 0, 0), "quarter");
    body->puppet.reset();
    // The fixture holds a second reference, so both must be dropped before the puppet is really
    // gone.
    puppet.reset();  // the RUN request dies with its puppet
    advance(0.25);
    EXPECT_TRUE(step->is_finished());
    expect_near(body->position, V(1, 0, 0), "stopped");
    // Start and end ring. The planned 1.0 s counts for the end ring and not the time that passed,
    // as with the jump that ended at once without a puppet.
    EXPECT_EQ(spawner.dust.size(), 6u);  // the move lasted over 0.5 s
}

TEST_F(MoveStepTest, BodyRemovedMidMoveClosesWithoutDust) {
    auto step = std::make_shared<move_straight_t>(*body, V(4, 0, 0), 1.0, 1.0f, false);
    body->drivers.push(step);
    advance(0.25);
    // Keep the step alive while the body goes.
    std::shared_ptr<driver::drivable_t> hold = step;
    // The list, the unit and the body pointer each keep the body alive, so all three are dropped.
    units.clear();
    unit.reset();
    body.reset();
    advance(0.25);
    EXPECT_TRUE(step->is_finished());
    // Only the start ring: the planned 1.0 s would earn an end ring, but there is no body left to
    // give it a place.
    EXPECT_EQ(spawner.dust.size(), 3u);
}

TEST(PathMath, PolarRoundTripsAndTheZeroVector) {
    V p = battle::polar_to_point(0.5f, 0.25f, 3.0f);
    // Yaw turns about the y axis from +z towards +x, and a positive pitch points down, hence the
    // minus on y.
    expect_near(p, V(3 * std::cos(0.25f) * std::sin(0.5f), -3 * std::sin(0.25f), 3 * std::cos(0.25f) * std::cos(0.5f)),
                "point");
    battle::polar_t back = battle::point_to_polar(p);
    EXPECT_NEAR(back.yaw, 0.5f, 1e-5f);
    EXPECT_NEAR(back.pitch, 0.25f, 1e-5f);
    EXPECT_NEAR(back.distance, 3.0f, 1e-5f);
    // A zero vector has no direction, so its result is fixed by convention: distance 0 and a pitch
    // of half pi. In the other direction, distance 0 gives the origin whatever the angles.
    battle::polar_t zero = battle::point_to_polar(V(0, 0, 0));
    EXPECT_EQ(zero.distance, 0.0f);
    EXPECT_EQ(zero.pitch, 1.5707964f);
    expect_near(battle::polar_to_point(1.0f, 1.0f, 0.0f), V(0, 0, 0), "distance 0");
    // With both angles 0 there is no rotation, so _11 stays 1 and the distance appears alone as
    // the z translation in _43.
    win::D3DXMATRIX m = battle::polar_matrix(0.0f, 0.0f, 2.0f);
    EXPECT_EQ(m._43, 2.0f);
    EXPECT_EQ(m._11, 1.0f);
}

}  // namespace
}  // namespace unitsteptest
