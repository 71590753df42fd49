// Effect and sign steps through the installed unit steps: a sign over each
// unit that still exists, at half height for sign 1037, and the steps that
// finish at once when their acting unit is gone or their entry is missing.
#include <gtest/gtest.h>

#include "battle/presentation/mark_steps.h"
#include "battle/presentation/presentation_services.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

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
