// The fade-out of a fallen foe in a made battle: the vital step's fade-out
// reaches the foe through the presentation's hooks, and when the fade is over
// the foe leaves the battle's unit list, which owned it. The removal destroys
// the foe, its body and with it the fade-out step inside the step's own
// advance, which the step survives by touching nothing of itself afterwards.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "battle/presentation/state_steps.h"
#include "battle/presentation/system_answers.h"
#include "battle/system/battle_phases.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/unit_body.h"
#include "rlib/core.h"
#include "rlib/puppet_timing.h"
#include "tests/battle/system/group_fixture.h"
#include "tests/rlib/puppet_fixture.h"

namespace {

using namespace ronsel;

class FadeOutInBattle : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        puppet::reset_timing_table_for_tests();
        battle::install_presentation_hooks(battle::presentation::system_answers());
    }
    void TearDown() override {
        battle::install_presentation_hooks({});
        puppet::reset_timing_table_for_tests();
        GroupBattleTest::TearDown();
    }
    static void Frame(core::core_t& b, double seconds) {
        inputter::state_t state;
        state.frame_elapsed = seconds;
        state.elapsed = seconds;
        state.running = true;
        b.advancers.for_each([&](advancer::node_t& node) { node.advance(state); });
    }
};

TEST_F(FadeOutInBattle, TheFallenFoeLeavesTheBattleWhenTheFadeIsOver) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 50, 0, 0, 2, 1]])");
    std::shared_ptr<battle::unit::unit_t> foe;
    for (const auto& u : b->units)
        if (u->side != 1) foe = u;
    ASSERT_TRUE(foe && foe->body);
    auto puppet = std::make_shared<puppettest::fake_puppet_t>(
        "foe", std::map<std::string, puppettest::fake_puppet_t::motion_t>{{"STAND", {1.0, 10}}, {"DEAD", {1.0, 10}}});
    foe->body->inner()->puppet = puppet;
    const size_t before = b->units.size();
    const size_t lives = b->liveness.size();

    battle::phase::make_vital_unit(foe)->fade_out();
    std::weak_ptr<battle::unit::unit_t> watch = foe;
    foe.reset();
    Frame(*b, 0.0);  // the body's tick starts the queued fade
    ASSERT_EQ(b->liveness.size(), lives + 1);
    std::weak_ptr<void> fade = b->liveness.back();
    EXPECT_FALSE(fade.expired());  // the battle does not end while it runs

    Frame(*b, 0.25);
    EXPECT_NEAR(puppet->evaluate_opacity(), 0.5, 1e-9);
    EXPECT_EQ(b->units.size(), before);
    Frame(*b, 0.25);
    // The foe has left the unit list (its owner); the step is gone and no
    // longer holds the battle open; the party unit stays.
    EXPECT_EQ(b->units.size(), before - 1);
    for (const auto& u : b->units) EXPECT_EQ(u->side, 1);
    EXPECT_TRUE(fade.expired());
    if (auto held = watch.lock()) {
        EXPECT_EQ(held->keep.size(), 2u);  // while anything else still holds it
    }
}

}  // namespace
