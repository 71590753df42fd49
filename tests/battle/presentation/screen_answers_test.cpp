// The battle screen as the program wires it: the battle system's requests
// for the element power gauge, the field condition and a unit's head marker
// reach the presentation's indicators.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/wiring.h"
#include "battle/presentation/condition_indicators.h"
#include "battle/presentation/element_gauge.h"
#include "battle/system/battle_system.h"
#include "battle/system/field_screen.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/unit_peers.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

// The battle system's own entry points are called after app::wire_battle_rooms, and each test then
// looks up the indicator that should have appeared, through its current accessor or by casting the
// returned handle. A bare core stands in for the battle core that the indicators are created on.
// The view scale is set before the wiring, and the installed hooks are taken out again before the
// core is released. The getter supplies the one condition id that the head marker test expects
// back.
class fixed_getter_t : public head_unit_getter_t {
public:
    std::vector<int32_t> shown_ids() const override { return {0x2000010}; }
    double head_scale() const override { return 1.0; }
};

class WiredBattleScreen : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        shell::shell_state().view_scale = 0.75;
        core = pre_shared_make<rlibtest::bare_core_t>();
        app::wire_battle_rooms();
    }
    void TearDown() override {
        // The hooks and screens are installed globally rather than held by the fixture, so they
        // must be removed here or later tests would still reach them.
        battle::install_presentation_hooks({});
        battle::install_battle_screen(nullptr);
        battle::install_field_screen(nullptr);
        core.reset();
        BattleShapeTest::TearDown();
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
};

TEST_F(WiredBattleScreen, TheGaugeStandsInTheViewportsTopRightCorner) {
    std::shared_ptr<void> handle = battle::battle_screen().make_element_power(*core, {0, 1, 2, 3, 4, 5});
    std::shared_ptr<battle::Interface::element_power_t> gauge = battle::Interface::current_element_power();
    ASSERT_TRUE(gauge);
    // The handle is untyped, so the gauge's address is converted to void* to show that both name
    // the same object.
    EXPECT_EQ(handle.get(), static_cast<void*>(gauge.get()));
    const win::RECT v = current_screen_layout().viewport;
    const drawer::attributes_t& a = gauge->drawer::node_t::attributes;
    EXPECT_TRUE(a.absolute);
    EXPECT_EQ(a.scale_x, 0.75);
    EXPECT_EQ(a.scale_y, 0.75);
    EXPECT_EQ(a.x, double(v.right));
    EXPECT_EQ(a.y, double(v.top));
    // The turn's new points pop; the reservations of chosen commands count in.
    battle::battle_screen().set_element_power_popping(*core, {0, 1, 2, 9, 4, 5});
    EXPECT_EQ(gauge->entries[3].number->value, 9u);
    EXPECT_EQ(core->owned.size(), 1u);
    // A reservation is a signed amount added to the shown points: 9 + (-4) = 5.
    auto held = std::make_shared<int32_t>(-4);
    battle::battle_screen().show_ep_reservations({{3, {held}}});
    EXPECT_EQ(gauge->entries[3].number->value, 5u);
    battle::battle_screen().set_element_power({0, 1, 2, 20, 4, 5});
    // Setting new points keeps the reservation: 20 - 4 = 16.
    EXPECT_EQ(gauge->entries[3].number->value, 16u);
    // Both the handle and the local pointer keep the gauge alive, so both must go before the
    // accessor can come back empty.
    handle.reset();
    gauge.reset();
    EXPECT_FALSE(battle::Interface::current_element_power());
}

TEST_F(WiredBattleScreen, TheFieldStateShowsItsConditionWhileItHoldsTheDisplay) {
    battle::field_state_t field({});
    auto snapshot = std::make_shared<battle::field_status_t>();
    snapshot->sequence = 1;
    snapshot->condition = 0x02400001;
    field.apply_field_status(*core, snapshot);
    ASSERT_TRUE(field.field_condition_display());
    // Holding this pointer keeps the first indicator readable after the second snapshot has
    // replaced it.
    std::shared_ptr<field_condition_t> shown = current_field_condition();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, 0x02400001);
    EXPECT_EQ(shown->state, 1);
    // A newer snapshot of another condition: the old one fades out.
    auto next = std::make_shared<battle::field_status_t>();
    next->sequence = 2;
    next->condition = 0x02400002;
    field.apply_field_status(*core, next);
    EXPECT_EQ(shown->state, -1);
    // The accessor already returns the new condition while the old one is still fading.
    EXPECT_EQ(current_field_condition()->id, 0x02400002);
}

TEST_F(WiredBattleScreen, AUnitsConditionsGetTheirHeadMarker) {
    auto getter = std::make_shared<fixed_getter_t>();
    std::shared_ptr<battle::unit::head_display_t> display =
        battle::unit::unit_presentation().make_head_condition(core.get(), getter);
    // The cast succeeds only if the wiring put the presentation's own marker class behind the
    // battle system's interface.
    auto* marker = dynamic_cast<head_condition_t*>(display.get());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->ids, (std::vector<int32_t>{0x2000010}));
}

}  // namespace
