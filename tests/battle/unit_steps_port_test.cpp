/*
 * Checks that the unit-step port works on the battle's shared state: it sets the active battle,
 * draws tickets from the serial counters and makes camera look steps that run when they are pushed
 * to a unit's drivers. Each look carries the ticket it was made with, so the order of the tickets
 * and not the order of the pushes decides which look may still act.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "battle/presentation_services.h"
#include "tests/battle/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using battle::presentation::unit_steps;

TEST_F(UnitStepTest, PortSetsTheActiveBattleAndTakesTicketsFromTheChannels) {
    battle::presentation::install_unit_steps(nullptr);
    unit_steps().set_current_battle(*battle);
    EXPECT_EQ(battle::active_battle().get(), battle.get());
    EXPECT_EQ(unit_steps().next_look_serial(), 1u);
    EXPECT_EQ(unit_steps().next_look_serial(), 2u);
    EXPECT_EQ(unit_steps().next_caption_serial(), 1u);
    // Looks and captions count on separate channels, 1 and 5, so two look tickets do not move the
    // first caption's number.
    EXPECT_EQ(serial::serial_counter<1>, 2u);
    EXPECT_EQ(serial::serial_counter<5>, 1u);
}

TEST_F(UnitStepTest, PortLooksAreTheCameraLookSteps) {
    auto a = add_unit();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    uint64_t first = unit_steps().next_look_serial();
    uint64_t second = unit_steps().next_look_serial();
    a->body->inner()->drivers.push(unit_steps().look_unit(a, first, 1, nan));
    a->body->inner()->drivers.push(unit_steps().look_full(a, second, 3, true, 0.5));
    ASSERT_EQ(g_framings.size(), 2u);
    EXPECT_EQ(g_framings[0].op, "unit");
    EXPECT_EQ(g_framings[0].unit, a.get());
    EXPECT_EQ(g_framings[0].kind_or_mode, 1);
    EXPECT_TRUE(std::isnan(g_framings[0].rate));
    EXPECT_EQ(g_framings[1].op, "full");
    EXPECT_EQ(g_framings[1].kind_or_mode, 3);
    EXPECT_TRUE(g_framings[1].flag);
    EXPECT_EQ(g_framings[1].rate, 0.5);
    // An older ticket after a newer one was applied does nothing.
    a->body->inner()->drivers.push(unit_steps().look_unit(a, first, 1, nan));
    EXPECT_EQ(g_framings.size(), 2u);
}

}  // namespace
}  // namespace unitsteptest
