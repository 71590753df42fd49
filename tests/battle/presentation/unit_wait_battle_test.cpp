// The waits of the battle's phases for a unit's steps, in a battle made from
// a group file: a live unit on the field is waited for as long as it runs
// steps; a unit that is dead or no longer on the field is waited for the
// grace time only, after which the wait gives up with one log line; a unit
// without steps ends the wait at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/action_phase.h"
#include "battle/system/calc/target_area.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_wait.h"
#include "rlib/driver.h"
#include "tests/battle/system/group_fixture.h"

namespace unitwait {

using namespace ronsel;
using battle::unit_wait_t;

// A step that never finishes.
class endless_t : public driver::drivable_t {};

class UnitWait : public grouptest::GroupBattleTest {
protected:
    std::shared_ptr<battle::unit::unit_t> Member(const battle::system_t& b) {
        for (const auto& u : b.units)
            if (u->side == 1) return u;
        return nullptr;
    }
    static int LogLines(const std::string& text) {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(UnitWait, ADeadOrOffFieldUnitIsWaitedForTheGraceTimeOnly) {
    Party(1);
    auto b = Battle("[[2, 5], [3, 50, 0, 0, 2, 1]]");
    auto member = Member(*b);
    ASSERT_TRUE(member);
    ASSERT_TRUE(battle::stands_on_field(*b, *member));
    struct case_t {
        const char* name;
        std::function<void()> make;  // what happens to the member
        bool given_up;
        const char* why;
    };
    const case_t cases[] = {
        {"alive", [] {}, false, ""},
        {"dead", [&] { member->data->set_hp(0.0f); }, true, "which is dead"},
        {"off the field",
         [&] {
             member->data->set_hp(10.0f);
             member->grid_x = 300;  // beyond the party's area
         },
         true, "which is not on the field"},
    };
    for (const case_t& c : cases) {
        ClearLog();
        c.make();
        unit_wait_t wait("action phase");
        bool waiting = true;
        double waited = 0.0;
        while (waiting && waited < 100.0) {
            waiting = wait.goes_on(true, battle::wait_trouble(*member), 0.5);
            waited += 0.5;
        }
        if (c.given_up) {
            EXPECT_FALSE(waiting) << c.name;
            EXPECT_DOUBLE_EQ(waited, unit_wait_t::kGraceSeconds) << c.name;
            EXPECT_EQ(LogLines(std::string("the action phase stops waiting for unit 1, ") + c.why), 1)
                << c.name << Log();
        } else {
            EXPECT_TRUE(waiting) << c.name << ": a live unit on the field is waited for";
            EXPECT_EQ(LogLines("stops waiting"), 0) << Log();
        }
        // Without steps, or without the unit, the wait ends at once and quietly.
        ClearLog();
        EXPECT_FALSE(unit_wait_t("summon step").goes_on(false, battle::wait_trouble(*member), 0.5)) << c.name;
        EXPECT_EQ(LogLines("stops waiting"), 0) << Log();
    }
    member->grid_x = 2;
    b->units.erase(std::find(b->units.begin(), b->units.end(), member));
    EXPECT_FALSE(battle::stands_on_field(*b, *member)) << "no longer one of the battle's units";
}

// The action phase waits for its last actor's steps: for a member that died
// with a step that never ends, it gives up after the grace time.
TEST_F(UnitWait, TheActionPhaseGivesUpOnADeadActorsEndlessStep) {
    Party(1);
    auto b = Battle("[[2, 5], [3, 50, 0, 0, 2, 1]]");
    auto member = Member(*b);
    ASSERT_TRUE(member && member->body);
    member->body->driver()->push(std::make_shared<endless_t>());
    member->data->set_hp(0.0f);
    std::vector<std::shared_ptr<battle::calculator::action_view_t>> none;
    std::vector<std::unique_ptr<battle::calculator::units_fix_t>> fixes;
    auto top = battle::phase::make_animation_top_level(*b, common::phase::device::mouse, none, fixes);
    ASSERT_NE(top, nullptr);
    auto waiting = battle::phase::make_waiting_phase(top, member);
    ASSERT_NE(waiting, nullptr);
    inputter::state_t s;
    s.running = true;
    s.frame_elapsed = s.elapsed = 1.0;
    for (int second = 1; second < 10; ++second) waiting->advance(s);
    EXPECT_TRUE(waiting->is_open()) << "waited for within the grace time";
    waiting->advance(s);
    EXPECT_FALSE(waiting->is_open());
    EXPECT_NE(Log().find("the action phase stops waiting for unit 1, which is dead"), std::string::npos) << Log();
}

}  // namespace unitwait
