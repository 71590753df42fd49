/*
 * Checks the steps that point the camera at the whole field, one unit, several units or some
 * cells. A test makes a step from a unit and pushes it on a driver, which starts it; the step
 * passes its values on, and the test reads them back from the g_framings list. Each step carries a
 * ticket: one lower than the latest on channel 1 frames nothing but still finishes, while an equal
 * or higher one is normally applied and becomes the latest. Tickets and list are shared state, so
 * a test that plays a second round resets both in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/look_steps.h"
#include "foundation/system/seam_log.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using driver::drivable_t;

// Used as a rate that must be passed on untouched. NaN never equals itself, so the tests ask isnan
// instead of comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A step that stays running until the test finishes it.
class gate_t : public drivable_t {};

class LookStepTest : public UnitStepTest {
protected:
    // Starts a step on the unit's own driver (the driver is idle, so it starts at once).
    void run(const std::shared_ptr<unit_t>& unit, const std::shared_ptr<drivable_t>& step) {
        unit->body->inner()->drivers.push(step);
    }
};

TEST_F(LookStepTest, LookFullForwardsKindFlagAndRate) {
    auto a = add_unit();
    auto step = a->make_look_full(1, 3, true, kNaN);
    EXPECT_FALSE(step->is_started());  // a command never starts its step
    run(a, step);
    EXPECT_TRUE(step->is_finished());
    ASSERT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(g_framings[0].op, "full");
    EXPECT_EQ(g_framings[0].core, battle.get());
    EXPECT_EQ(g_framings[0].kind_or_mode, 3);
    EXPECT_TRUE(g_framings[0].flag);
    EXPECT_TRUE(std::isnan(g_framings[0].rate));
    EXPECT_EQ(serial::latest_ticket<1>, 1u);
}

TEST_F(LookStepTest, LookUnitForwardsTheUnitModeAndRate) {
    auto a = add_unit();
    run(a, a->make_look_unit(4, 2, 3.5));
    ASSERT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(g_framings[0].op, "unit");
    EXPECT_EQ(g_framings[0].unit, a.get());
    EXPECT_EQ(g_framings[0].kind_or_mode, 2);
    EXPECT_EQ(g_framings[0].rate, 3.5);
}

TEST_F(LookStepTest, LookUnitsForwardsModeCentreAndList) {
    auto a = add_unit();
    auto b = add_unit();
    auto c = add_unit();
    run(a, a->make_look_units(1, 4, win::D3DXVECTOR3(1.0f, 2.0f, 3.0f), unit_list_t{b, c}, 2.0));
    const unit_list_t given{c};
    run(a, a->make_look_units(2, given, kNaN));  // the short form copies the list
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(g_framings.size(), 2u);
    const auto& full = g_framings[0];
    EXPECT_EQ(full.op, "units");
    EXPECT_EQ(full.kind_or_mode, 4);
    EXPECT_EQ(full.centre.x, 1.0f);
    EXPECT_EQ(full.centre.y, 2.0f);
    EXPECT_EQ(full.centre.z, 3.0f);
    ASSERT_EQ(full.units.size(), 2u);
    EXPECT_EQ(full.units[0].lock(), b);
    EXPECT_EQ(full.units[1].lock(), c);
    EXPECT_EQ(full.rate, 2.0);
    const auto& shortened = g_framings[1];
    EXPECT_EQ(shortened.kind_or_mode, 1);
    EXPECT_TRUE(std::isnan(shortened.centre.x) && std::isnan(shortened.centre.y) && std::isnan(shortened.centre.z));
    ASSERT_EQ(shortened.units.size(), 1u);
    EXPECT_EQ(shortened.units[0].lock(), c);
}

TEST_F(LookStepTest, LookPointsForwardsACopyOfTheCells) {
    auto a = add_unit();
    const std::vector<grid_cell_t> cells{{2, 1, 2}, {0, 0, 1}, {2, 1, 2}};
    auto step = a->make_look_points(1, kNaN, cells);
    run(a, step);
    // Ticket 1 equals the latest by now and would pass the ticket check, so the single framing
    // below comes from the step having run already.
    run(a, step);  // a step runs once
    ASSERT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(g_framings[0].op, "cells");
    EXPECT_EQ(g_framings[0].cells, cells);
    EXPECT_TRUE(std::isnan(g_framings[0].rate));
}

TEST_F(LookStepTest, SideBySideLooksEndOnTheNewerTicket) {
    // Tickets 10 (whole field) and 11 (one unit) behind the same step, in both push orders.
    for (bool newer_first : {false, true}) {
        // The first round leaves 11 as the latest ticket, which would hold back ticket 10 in the
        // second.
        serial::reset_serials();
        g_framings.clear();
        auto a = add_unit();
        auto gate = std::make_shared<gate_t>();
        run(a, gate);
        auto full = a->make_look_full(10, 1, false, kNaN);
        auto unit = a->make_look_unit(11, 1, kNaN);
        if (newer_first) {
            gate->push(unit);
            gate->push(full);
        } else {
            gate->push(full);
            gate->push(unit);
        }
        gate->finish();
        EXPECT_TRUE(full->is_finished() && unit->is_finished());
        ASSERT_FALSE(g_framings.empty());
        EXPECT_EQ(g_framings.back().op, "unit");
        // Ticket 11 first holds back 10, leaving one framing; 10 first lets both through. The
        // unit's framing is last either way.
        EXPECT_EQ(g_framings.size(), newer_first ? 1u : 2u);
        EXPECT_EQ(serial::latest_ticket<1>, 11u);
    }
}

TEST_F(LookStepTest, LooksStartedOutOfOrderApplyOnlyTheNewest) {
    auto a = add_unit();
    const uint64_t t5 = 5, t6 = 6, t7 = 7;
    run(a, a->make_look_unit(t7, 7, kNaN));
    run(a, a->make_look_unit(t5, 5, kNaN));
    // Ticket 6 is newer than the 5 before it but is still refused: the comparison is with the
    // latest applied, 7. The modes repeat the tickets, so the framing shows which step won.
    run(a, a->make_look_unit(t6, 6, kNaN));
    ASSERT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(g_framings[0].kind_or_mode, 7);
}

TEST_F(LookStepTest, LookWithTheLatestTicketAppliesAgain) {
    auto a = add_unit();
    run(a, a->make_look_full(3, 1, false, kNaN));
    // Only a lower ticket is refused; an equal one goes through.
    run(a, a->make_look_unit(3, 2, kNaN));
    ASSERT_EQ(g_framings.size(), 2u);
    EXPECT_EQ(g_framings[1].op, "unit");
}

TEST_F(LookStepTest, LookOnARemovedUnitLeavesCameraAndChannelAndLetsSuccessorsRun) {
    auto a = add_unit();
    auto gone = add_unit();
    // With 4 as the latest, the look at 9 would pass on its ticket alone, so only the missing unit
    // stops it. Had it still recorded 9, the successor's 5 would be refused.
    serial::latest_ticket<1> = 4;
    auto gate = std::make_shared<gate_t>();
    run(a, gate);
    auto look = gone->make_look_full(9, 1, false, kNaN);
    auto after = a->make_look_unit(5, 1, kNaN);
    gate->push(look)->push(after);
    // The fixture's list and the local pointer both own the unit; it was added last, so pop_back
    // takes the right one.
    units.pop_back();
    gone.reset();
    gate->finish();
    EXPECT_TRUE(look->is_finished());
    EXPECT_TRUE(after->is_finished());
    ASSERT_EQ(g_framings.size(), 1u);  // only the successor, ticket 5 >= 4
    EXPECT_EQ(g_framings[0].op, "unit");
    EXPECT_EQ(serial::latest_ticket<1>, 5u);
}

TEST_F(LookStepTest, FirstLookOfTheNextBattleIsApplied) {
    auto a = add_unit();
    for (int i = 0; i < 3; ++i) run(a, a->make_look_full(serial::take_ticket<1>(), 1, false, kNaN));
    EXPECT_EQ(serial::latest_ticket<1>, 3u);
    // Without the reset the latest ticket stays 3, and the next battle's ticket 1 would be
    // refused.
    serial::reset_serials();
    g_framings.clear();
    const uint64_t first = serial::take_ticket<1>();
    EXPECT_EQ(first, 1u);
    run(a, a->make_look_unit(first, 1, kNaN));
    EXPECT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(serial::serial_counter<5>, 0u);
}

TEST_F(LookStepTest, TheCaptionChannelDoesNotHoldBackLooks) {
    auto a = add_unit();
    // If the channels shared their state, 40 would hold back ticket 1.
    serial::serial_counter<5> = 40;
    serial::latest_ticket<5> = 40;
    run(a, a->make_look_unit(serial::take_ticket<1>(), 1, kNaN));
    EXPECT_EQ(g_framings.size(), 1u);
    EXPECT_EQ(serial::latest_ticket<1>, 1u);
    EXPECT_EQ(serial::latest_ticket<5>, 40u);
    EXPECT_EQ(serial::serial_counter<5>, 40u);
}

TEST_F(LookStepTest, OnACoreThatIsNoBattleTheLooksFrameNothing) {
    battle::install_camera_framing(nullptr);
    foundation::set_trace_recording(true);
    foundation::clear_traced_steps();
    auto a = add_unit();
    run(a, a->make_look_full(1, 1, false, kNaN));
    run(a, a->make_look_unit(2, 1, kNaN));
    run(a, a->make_look_units(3, unit_list_t{a}, kNaN));
    run(a, a->make_look_points(4, kNaN, std::vector<grid_cell_t>{{1, 1, 1}}));
    // Copied first, so recording can be switched off and cleared before any check.
    const std::vector<std::string> traced = foundation::traced_steps();
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    EXPECT_TRUE(traced.empty());
    EXPECT_TRUE(g_framings.empty());
    // The steps still claim their tickets though there is no framing to call.
    EXPECT_EQ(serial::latest_ticket<1>, 4u);
}

}  // namespace
}  // namespace unitsteptest
