// Effect and sign steps through the installed unit steps: a sign over each
// unit that still exists, at half height for sign 1037, and the steps that
// finish at once when their acting unit is gone or their entry is missing.
#include <gtest/gtest.h>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/mark_steps.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using ronsel::battle::grid_position_t;

class MarkStepTest : public UnitStepTest {
protected:
    size_t Signs() const {
        size_t n = 0;
        for (const auto& owned : battle->owned)
            if (std::dynamic_pointer_cast<critical_t>(owned)) ++n;
        return n;
    }
};

TEST_F(MarkStepTest, SignOverEveryUnitThatStillExists) {
    auto actor = add_unit();
    auto a = add_unit();
    auto b = add_unit();
    std::weak_ptr<unit_t> gone;
    {
        auto c = unit_t::make(battle, std::make_shared<outer_t>(inner_t::make(battle)));
        gone = c;
    }
    auto step = battle::presentation::unit_steps().play_sign(actor, 1037, {a, gone, b});
    actor->body->inner()->drivers.push(step);
    EXPECT_TRUE(step->is_finished());
    EXPECT_EQ(Signs(), 2u);
}

TEST_F(MarkStepTest, SignHeightAndItsPositionFunction) {
    auto actor = add_unit();
    auto low = std::dynamic_pointer_cast<battle::unit::detail::play_sign_t>(battle::make_play_sign(*actor, 1037));
    auto high = std::dynamic_pointer_cast<battle::unit::detail::play_sign_t>(battle::make_play_sign(*actor, 1038));
    ASSERT_TRUE(low && high);
    EXPECT_EQ(low->units.size(), 1u);
    EXPECT_EQ(low->units[0].lock(), actor);  // the one-unit form signs the acting unit
    EXPECT_EQ(battle::unit::detail::play_sign_t::kLowSign, 1037);
    actor->body->inner()->drivers.push(low);
    actor->body->inner()->drivers.push(high);
    EXPECT_EQ(Signs(), 2u);
}

TEST_F(MarkStepTest, StepsOfAGoneUnitOrAMissingEntryFinishAtOnce) {
    auto actor = add_unit();
    auto other = add_unit();
    auto effect = battle::presentation::unit_steps().play_effect(actor, 987654, {1, 1, 2}, {}, {}, {});
    auto sign = battle::make_play_sign(*other, 1039);
    other.reset();
    units.pop_back();  // the signed unit leaves before its step opens
    actor->body->inner()->drivers.push(effect);
    EXPECT_TRUE(effect->is_finished());
    actor->body->inner()->drivers.push(sign);
    EXPECT_TRUE(sign->is_finished());
    EXPECT_EQ(Signs(), 0u);
    // A null unit gives a step that only finishes.
    auto none = battle::presentation::unit_steps().play_sign(nullptr, 1037, {});
    actor->body->inner()->drivers.push(none);
    EXPECT_TRUE(none->is_finished());
}

}  // namespace
}  // namespace unitsteptest

namespace unitsteptest {
namespace {

class HitmarkStepTest : public UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        battle::effect::install_command_spawners(&battle::effect::recording_command_spawners());
        battle::effect::clear_spawner_calls();
        battle::effect::set_spawner_recording(true);
    }
    void TearDown() override {
        battle::effect::set_spawner_recording(false);
        battle::effect::clear_spawner_calls();
        battle::effect::install_command_spawners(nullptr);
        UnitStepTest::TearDown();
    }
    static size_t Marks() { return battle::effect::recorded_spawner_calls().size(); }
};

TEST_F(HitmarkStepTest, MarkOnEveryLiveUnit) {
    auto actor = add_unit();
    auto a = add_unit();
    auto b = add_unit();
    std::weak_ptr<unit_t> gone = unit_t::make(battle, nullptr);
    auto step = battle::presentation::unit_steps().play_hitmark(actor, 2, 3.0f, "", 1.0f, 5, false, {a, gone, b});
    actor->body->inner()->drivers.push(step);
    EXPECT_TRUE(step->is_finished());
    ASSERT_EQ(Marks(), 2u);
    EXPECT_EQ(battle::effect::recorded_spawner_calls()[0].name, "SpawnBillboards_Id11");
    EXPECT_EQ(std::get<double>(battle::effect::recorded_spawner_calls()[0].arguments[1]), 3.0);
}

TEST_F(HitmarkStepTest, NothingForGoneUnitsAndNoOwnMarkWithoutAMotion) {
    auto actor = add_unit();
    std::weak_ptr<unit_t> gone = unit_t::make(battle, nullptr);
    // All hit units gone: no mark and no sound, even with a bad sound name.
    battle::play_hit_mark_on_units({2, 1.0f, "..\\secret", 1.0f}, *actor, 1, false, {gone});
    EXPECT_EQ(Marks(), 0u);
    EXPECT_EQ(Log().find("refused name"), std::string::npos);
    // The acting unit's own mark (-1) and its own sound ("*"): a unit without
    // a motion has neither, so nothing plays.
    auto target = add_unit();
    battle::play_hit_mark_on_units({-1, 1.0f, "*", 1.0f}, *actor, 1, false, {target});
    EXPECT_EQ(Marks(), 0u);
    EXPECT_EQ(Log().find("refused name"), std::string::npos);
}

TEST_F(HitmarkStepTest, SoundNamesAreBareNames) {
    auto actor = add_unit();
    auto target = add_unit();
    battle::play_hit_mark_on_units({2, 1.0f, "..\\..\\secret", 1.0f}, *actor, 1, false, {target});
    EXPECT_NE(Log().find("hit sound: refused name"), std::string::npos);
    EXPECT_EQ(Marks(), 1u);  // the mark still plays
    // Volume 0 is silent: the name is not even looked at.
    const size_t before = Log().size();
    battle::play_hit_mark_on_units({2, 1.0f, "C:\\x", 0.0f}, *actor, 1, false, {target});
    EXPECT_EQ(Log().size(), before);
}

}  // namespace
}  // namespace unitsteptest


namespace unitsteptest {
namespace {

// The motion scripts' steps are the ones built here.
TEST_F(MarkStepTest, TheActionStepsMakeTheseSteps) {
    auto actor = add_unit();
    auto sign = battle::presentation::action_steps().play_sign(actor, 0x40F);
    EXPECT_TRUE(std::dynamic_pointer_cast<battle::unit::detail::play_sign_t>(sign));
    actor->body->inner()->drivers.push(sign);
    EXPECT_TRUE(sign->is_finished());
    EXPECT_EQ(Signs(), 1u);
    auto effect = battle::presentation::action_steps().play_effect(actor, 987654, {1, 2, 2}, {{0, 0, 2}}, {}, {});
    auto made = std::dynamic_pointer_cast<battle::unit::detail::play_effect_t>(effect);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->target_cell, (grid_position_t{1, 2, 2}));
    ASSERT_EQ(made->area.size(), 1u);
}

}  // namespace
}  // namespace unitsteptest
