/*
 * Runs the driver steps behind unit states, captions, counters, popups and voices on a unit with a
 * fake puppet, and checks what they leave on the body, the unit and the battle. A step starts when
 * it is pushed onto the body's driver; time then moves through advance, and a paused battle counts
 * none of it. Steps with a lasting display put a watcher in battle->owned that goes once the
 * caller's keep object dies. Later tests reach the same steps through the installed ports and
 * hooks. Tests that swap the random generator, the turn-phase port or the spawner table put them
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/data/unit_data.h"
#include "battle/presentation/caption_steps.h"
#include "battle/presentation/comment_area.h"
#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "battle/presentation/state_steps.h"
#include "battle/presentation/system_answers.h"
#include "battle/system/field_state.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/turn_phases.h"
#include "foundation/system/random.h"
#include "tests/battle/system/unit_step_fixture.h"
#include "tests/rlib/puppet_fixture.h"

namespace unitsteptest {
namespace {

using battle::unit::visual_status_t;
using battle::unit::detail::colored_zer_t;
using battle::unit::detail::fadeout_end_t;
using battle::unit::detail::hider_t;
using battle::unit::detail::popup_value_t;
using battle::unit::detail::show_caption_t;
using battle::unit::detail::show_counter_t;
using puppettest::fake_puppet_t;
using V = win::D3DXVECTOR3;

// The fixture gives the body a fake puppet that has three motions and can be asked for its held
// motions and its opacity, which is how the tests see the effect of a step without drawing
// anything.
class StateSteps : public UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        unit = add_unit();
        body = unit->body->inner();
        puppet = std::make_shared<fake_puppet_t>(
            "hero", std::map<std::string, fake_puppet_t::motion_t>{{"STAND", {1.0, 10}}, {"DAMAGE", {1.0, 10}},
                                                                   {"DEAD", {1.0, 10}}});
        body->puppet = puppet;
    }
    void TearDown() override {
        body.reset();
        unit.reset();
        puppet.reset();
        UnitStepTest::TearDown();
    }
    std::vector<std::string> held_passives() const { return puppettest::held_passives(*puppet); }
    // Starts a step at once (pushed onto a finished step).
    static void start(const std::shared_ptr<driver::drivable_t>& step, driver::drivables_t& on) { on.push(step); }

    std::shared_ptr<unit_t> unit;
    std::shared_ptr<inner_t> body;
    std::shared_ptr<fake_puppet_t> puppet;
};

TEST_F(StateSteps, WaitTimeCountsRunningFramesOnly) {
    // A wait of 0.0 does not finish when it is pushed: it still needs one running frame. Both
    // waits sit on the same driver and count side by side, so the first 0.25 s also counts for the
    // longer one, and 0.25 + 0.25 reaches 0.5 exactly.
    auto zero = battle::make_wait_time(*battle, 0.0);
    auto half = battle::make_wait_time(*battle, 0.5);
    start(zero, body->drivers);
    start(half, body->drivers);
    advance(1.0, false);  // paused: nothing counts
    EXPECT_FALSE(zero->is_finished());
    EXPECT_FALSE(half->is_finished());
    advance(0.25);
    EXPECT_TRUE(zero->is_finished());  // duration 0: the first running frame
    EXPECT_FALSE(half->is_finished());
    advance(0.25);
    EXPECT_TRUE(half->is_finished());
}

TEST_F(StateSteps, RelinquishDropsTheLastReferenceWhenReached) {
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> watch = object;
    auto wait = battle::make_wait_time(*battle, 0.5);
    // Moving hands over the test's only strong reference, so watch follows the step's hold alone.
    // Pushed onto the wait, this step starts when the wait ends, not before.
    wait->push(battle::make_relinquish(std::move(object)));
    start(wait, body->drivers);
    advance(0.25);
    EXPECT_FALSE(watch.expired());
    advance(0.25);
    EXPECT_TRUE(watch.expired());
}

TEST_F(StateSteps, HreverseTurnsTheBodyAndBack) {
    auto turn = battle::make_hreverse(*unit, true);
    start(turn, body->drivers);
    EXPECT_TRUE(turn->is_finished());
    EXPECT_TRUE(body->facing_flag);
    start(battle::make_hreverse(*unit, false), body->drivers);
    EXPECT_FALSE(body->facing_flag);
}

TEST_F(StateSteps, TrembleJoltsAndEndsAtTheBasePosition) {
    body->position = V(3, 1, -2);
    // A fixed seed makes the jolt the same in each run; the saved state goes back at the end so
    // that other tests are not affected.
    xorshift128_t saved = global_xorshift128();
    global_xorshift128() = xorshift128_t(5, 6, 7, 8);
    auto step = battle::make_tremble(*unit);
    start(step, body->drivers);
    EXPECT_EQ(held_passives(), std::vector<std::string>{"DAMAGE@1"});
    // First frame: elapsed 0, so the swing is 0 and the body stays.
    advance(0.1);
    EXPECT_FLOAT_EQ(body->position.x, 3.0f);
    // Not drawn since the last jolt: no jolt.
    advance(0.1);
    EXPECT_FLOAT_EQ(body->position.x, 3.0f);
    // Drawn: a jolt of at most 0.5 x sqrt(0.2 / 0.3) x 1.1 along x.
    auto* pre = dynamic_cast<drawer::pre::node_t*>(step.get());
    // The step is also a pre-draw node. Calling pre_draw by hand plays the part of the renderer: a
    // jolt is made only if the body was drawn since the last one.
    ASSERT_NE(pre, nullptr);
    drawer::draw_context_t context{};
    pre->pre_draw(context);
    advance(0.05);
    const float dx = body->position.x - 3.0f;
    EXPECT_GT(std::fabs(dx), 0.0f);
    // 0.2 s have passed before this frame, so the bound is 0.5 x 0.816 x 1.1, about 0.449; the
    // 1e-5 covers float rounding.
    EXPECT_LE(std::fabs(dx), 0.5f * std::sqrt(0.2f / 0.3f) * 1.1f + 1e-5f);
    EXPECT_NEAR(body->position.z, -2.0f, 1e-5f);
    pre->pre_draw(context);
    advance(0.1);  // 0.35 s: over
    ASSERT_TRUE(step->is_finished());
    // The comparison is exact, so the base position has to be written back as it was; undoing the
    // last jolt by arithmetic could leave a rounding error.
    EXPECT_EQ(body->position.x, 3.0f);
    EXPECT_EQ(body->position.y, 1.0f);
    EXPECT_EQ(body->position.z, -2.0f);
    EXPECT_TRUE(held_passives().empty());
    global_xorshift128() = saved;
}

TEST_F(StateSteps, TrembleOnAGoneBodyStillEndsAfterItsTime) {
    // Built directly rather than through make_tremble, so that the test can reach weak_body. The
    // time count does not depend on the body: 0.2 s is short of the 0.3 s limit, and another 0.1 s
    // meets it.
    auto step = std::make_shared<battle::unit::detail::tremble_t>(*body);
    start(step, body->drivers);
    step->weak_body.reset();  // as if the body went mid-shake
    advance(0.2);
    EXPECT_FALSE(step->is_finished());
    advance(0.1);
    EXPECT_TRUE(step->is_finished());
}

struct fade_case_t {
    bool dead_motion;
    double half_alpha_at;  // seconds at which the alpha is 0.5
    double end;            // seconds at which the fade is over
};

class FadeCases : public StateSteps, public ::testing::WithParamInterface<fade_case_t> {};

TEST_P(FadeCases, FadesOutAndKeepsTheUnitInvisible) {
    const fade_case_t c = GetParam();
    auto step = battle::make_fadeout_end(*unit, c.dead_motion);
    start(step, body->drivers);
    EXPECT_EQ(held_passives(), c.dead_motion ? std::vector<std::string>{"DEAD@2"} : std::vector<std::string>{});
    // The step holds the battle open while it runs.
    ASSERT_FALSE(battle->liveness.empty());
    EXPECT_FALSE(battle->liveness.back().expired());
    advance(c.half_alpha_at);
    EXPECT_NEAR(puppet->evaluate_opacity(), 0.5, 1e-9);
    EXPECT_FALSE(step->is_finished());
    advance(c.end - c.half_alpha_at);
    ASSERT_TRUE(step->is_finished());
    EXPECT_EQ(puppet->evaluate_opacity(), 0.0);
    // The unit keeps its zero alpha (and its dead pose) for the rest of its life.
    EXPECT_EQ(unit->keep.size(), c.dead_motion ? 2u : 1u);
    // The pose is still held after the step has finished because unit->keep has taken it over: one
    // entry for the zero alpha and, with the dead motion, a second for the pose.
    EXPECT_EQ(held_passives(), c.dead_motion ? std::vector<std::string>{"DEAD@2"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, FadeCases,
                         ::testing::Values(fade_case_t{true, 0.25, 0.5}, fade_case_t{false, 0.125, 0.25}));

TEST_F(StateSteps, FadeOutOfAGoneUnitFadesThePuppetOnly) {
    // The empty weak pointer is a unit that is already gone. There is nowhere to keep the zero
    // alpha then, and the fixture's own unit must not get it by mistake.
    auto step = std::make_shared<fadeout_end_t>(*body, std::weak_ptr<unit_t>(), false);
    start(step, body->drivers);
    advance(0.25);
    EXPECT_TRUE(step->is_finished());
    EXPECT_TRUE(unit->keep.empty());
}

TEST_F(StateSteps, HideFadesOutWhileKeptAndBackAfter) {
    auto keep = std::make_shared<int>(0);
    start(battle::make_play_hide(*battle, {unit}, keep), body->drivers);
    ASSERT_EQ(battle->owned.size(), 1u);
    advance(0.125);
    // The fade runs over 0.5 s, so 0.125 s takes off a quarter. The following 1.0 s goes far past
    // the end, where the alpha stays at 0 instead of falling below.
    EXPECT_NEAR(puppet->evaluate_opacity(), 0.75, 1e-9);
    advance(1.0);
    EXPECT_EQ(puppet->evaluate_opacity(), 0.0);
    // Letting go only marks the end; the way back is counted from the next running frame and takes
    // 0.5 s too: 0.25 s gives 0.5, another 0.25 s gives 1.0, and the watcher leaves battle->owned.
    keep.reset();
    advance(0.25);
    EXPECT_NEAR(puppet->evaluate_opacity(), 0.5, 1e-9);
    advance(0.25);
    EXPECT_TRUE(battle->owned.empty());
    EXPECT_EQ(puppet->evaluate_opacity(), 1.0);
}

TEST_F(StateSteps, HideWithAnExpiredKeepLeavesOnItsFirstRunningFrame) {
    // A weak pointer that never had an object counts as expired. The watcher is still added and
    // acts on this in a running frame only, so paused time leaves it there. One frame of 1/60 s is
    // then enough, far less than a 0.5 s fade.
    start(battle::make_play_hide(*battle, {unit}, std::weak_ptr<void>()), body->drivers);
    ASSERT_EQ(battle->owned.size(), 1u);
    advance(1.0, false);
    EXPECT_EQ(battle->owned.size(), 1u);
    advance(1.0 / 60);
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(StateSteps, ColouredUnitsLoseTheirTokenOnTheFrameAfterTheKeepDies) {
    auto keep = std::make_shared<int>(0);
    auto none = add_unit();  // no puppet: no token
    start(battle::make_colored_z(*battle, {unit, none}, keep), body->drivers);
    EXPECT_TRUE(body->coloured());
    advance(0.1);
    EXPECT_TRUE(body->coloured());
    keep.reset();
    // The colour does not go with the keep object itself: the watcher looks at it as frames run,
    // and only the next advance takes the token away.
    EXPECT_TRUE(body->coloured());
    advance(0.1);
    EXPECT_FALSE(body->coloured());
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(StateSteps, FixUnitAdoptsOnlySnapshotsNotOlderThanTheShownOne) {
    auto newer = std::make_shared<visual_status_t>();
    newer->sequence = 5, newer->hp = 40, newer->max_hp = 100;
    start(battle::make_fix_unit(*unit, newer), body->drivers);
    EXPECT_EQ(unit->shown_status().hp, 40.0f);
    auto older = std::make_shared<visual_status_t>(*newer);
    // The older snapshot carries another hp, 90, so adopting it by mistake would show. The
    // sequence number decides, not the order in which the steps arrive.
    older->sequence = 4, older->hp = 90;
    start(battle::make_fix_unit(*unit, older), body->drivers);
    EXPECT_EQ(unit->shown_status().hp, 40.0f);
}

// The script entries the battle knows: "bt_event" has "top" only.
struct known_entries_t : battle::phase::turn_phases_port {
    bool script_has_entry(const std::string& script, const std::string& entry) override {
        return script == "bt_event" && entry == "top";
    }
};

TEST_F(StateSteps, CallAdvQueuesOnlyAKnownEntryOfABareName) {
    known_entries_t known;
    battle::phase::install_turn_phases(&known);
    start(battle::make_call_adv(*battle, "bt_event", "missing"), body->drivers);
    EXPECT_FALSE(battle->script->has_requests());
    start(battle::make_call_adv(*battle, "..\\bt_event", "top"), body->drivers);
    EXPECT_FALSE(battle->script->has_requests());
    auto call = battle::make_call_adv(*battle, "bt_event", "top");
    start(call, body->drivers);
    EXPECT_TRUE(call->is_finished());
    EXPECT_TRUE(battle->script->has_requests());
    // known is a local variable, so the port has to be taken out before it goes out of scope.
    battle::phase::install_turn_phases(nullptr);
}

// ---- captions, counters, popups, voices

TEST_F(StateSteps, PopupStandsAtTheTopButAtMostTenUnitsAboveTheFeet) {
    EXPECT_EQ(popup_value_t::popup_point(V(1, 2, 3), V(1, 16, 3)).y, 12.0f);  // 14 above: capped at 10
    EXPECT_EQ(popup_value_t::popup_point(V(1, 2, 3), V(1, 8, 3)).y, 8.0f);    // 6 above: the top
    EXPECT_EQ(popup_value_t::popup_point(V(1, 2, 3), V(4, 8, 5)).x, 4.0f);
}

TEST_F(StateSteps, PopupOfAnotherValueKindPopsNothingAndFinishes) {
    auto kind3 = std::make_shared<popup_value_t>(*unit, 3, false, false, 10);
    // For a kind without a popup the member stays empty. Starting the step has to cope with that
    // and still finish, so that steps behind it are not held up.
    EXPECT_FALSE(kind3->popup);
    start(kind3, body->drivers);
    EXPECT_TRUE(kind3->is_finished());
    for (int32_t kind : {1, 2})
        for (bool decrease : {false, true})
            EXPECT_TRUE(std::make_shared<popup_value_t>(*unit, kind, decrease, false, 1)->popup);
    EXPECT_TRUE(std::make_shared<popup_value_t>(*unit)->popup);
}

TEST_F(StateSteps, AnOlderCaptionTicketShowsNothing) {
    auto keep = std::make_shared<int>(0);
    start(battle::make_show_caption(*battle, 7, "seven", keep), body->drivers);
    EXPECT_EQ(serial::latest_ticket<5>, 7u);
    EXPECT_EQ(battle->owned.size(), 1u);
    // Ticket 6 is older than 7, so neither the latest ticket nor the number of owned watchers
    // changes. The newer ticket 8 adds its watcher beside the earlier one and does not remove it,
    // which gives 2 below.
    start(battle::make_show_caption(*battle, 6, "six", keep), body->drivers);
    EXPECT_EQ(serial::latest_ticket<5>, 7u);
    EXPECT_EQ(battle->owned.size(), 1u);
    start(battle::make_show_caption(*battle, 8, "eight", keep), body->drivers);
    EXPECT_EQ(battle->owned.size(), 2u);
    // The keep object goes: every watcher drops its message on the next frame.
    keep.reset();
    advance(0.1);
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(StateSteps, ACaptionWithItsKeepGoneShowsNothing) {
    start(battle::make_show_caption(*battle, 1, "gone", std::weak_ptr<void>()), body->drivers);
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(StateSteps, CaptionWatcherLetsGoWhenItsTimeRunsOut) {
    auto keep = std::make_shared<int>(0);
    auto message = get_sized_cache_entry(*battle, "caption", 1);
    std::weak_ptr<modeless_message_t> watch = message;
    auto watcher = std::make_shared<show_caption_t::watcher_t>(std::move(message), keep);
    watcher->remaining = 2.0;  // as battle configuration entry 4 would give
    // The advancer list holds the watcher weakly and battle->owned holds it strongly. After the
    // local pointer is reset, the entry in owned is what keeps it alive, so leaving that list
    // destroys it and releases the message.
    battle->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(watcher));
    suicidable_t::attach(battle->owned, watcher);
    watcher.reset();
    advance(1.0);
    EXPECT_FALSE(watch.expired());
    advance(1.0, false);
    EXPECT_FALSE(watch.expired());
    // 2.0 - 1.0 - 1.0 = 0 ends it, as the paused second did not count. keep is still alive, so the
    // time alone ended it.
    advance(1.0);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(StateSteps, CounterBonusIsRoundedHalfToEven) {
    EXPECT_EQ(show_counter_t::bonus_percent(0.5f), 150u);
    // 112.5 is a tie and goes to the even 112, while 137.5 goes to the even 138. The bonuses are
    // exact in binary, so these are true ties and not results of earlier rounding.
    EXPECT_EQ(show_counter_t::bonus_percent(0.125f), 112u);
    EXPECT_EQ(show_counter_t::bonus_percent(0.375f), 138u);  // 137.5 -> 138
}

TEST_F(StateSteps, CountersShowFromTwoAndGoWithTheirKeep) {
    auto keep = std::make_shared<int>(0);
    // The first count is 1 and stays hidden, and the bonus is hidden with it although it is 0.5;
    // the second count of 3 shows.
    show_counter_t::keep_t one(*battle, 1, 3, 0.5f, keep);
    EXPECT_TRUE(one.second_counter);
    EXPECT_FALSE(one.first_counter);
    EXPECT_FALSE(one.bonus_counter);
    show_counter_t::keep_t two(*battle, 2, 3, 0.5f, keep);
    EXPECT_TRUE(two.second_counter);
    EXPECT_TRUE(two.first_counter);
    EXPECT_TRUE(two.bonus_counter);
    show_counter_t::keep_t gone(*battle, 2, 3, 0.5f, std::weak_ptr<void>());
    EXPECT_FALSE(gone.second_counter);
    // The counters shown are owned by the battle too: count the keepers.
    auto keepers = [&] {
        size_t n = 0;
        for (const auto& node : battle->owned) n += dynamic_cast<show_counter_t::keep_t*>(node.get()) != nullptr;
        return n;
    };
    start(battle::make_show_counter(*battle, 2, 2, 0.0f, keep), body->drivers);
    EXPECT_EQ(keepers(), 1u);
    advance(0.1);
    EXPECT_EQ(keepers(), 1u);
    keep.reset();
    advance(0.1);
    EXPECT_EQ(keepers(), 0u);
}

struct voice_case_t {
    const char* name;
    float hp;
    std::vector<int32_t> conditions;
    int32_t kind;
    bool speaks;
};

class VoiceRule : public StateSteps, public ::testing::WithParamInterface<voice_case_t> {};

TEST_P(VoiceRule, FollowsTheRuleInOrder) {
    const voice_case_t& c = GetParam();
    auto s = std::make_shared<visual_status_t>();
    s->sequence = 1, s->hp = c.hp, s->max_hp = 100, s->conditions = c.conditions;
    unit->apply_visual_status(s);
    EXPECT_EQ(unit->can_speak(c.kind), c.speaks);
    auto step = battle::make_speak_voice(*unit, c.kind);
    start(step, body->drivers);
    EXPECT_TRUE(step->is_finished());
}

// The rows work as contrasts: of the kinds tried on a dead unit (hp 0) only 15 speaks; condition
// 0x2000012 lets 9 through but not 11, and 0x2000014 lets 11 through but not 3.
const voice_case_t kVoiceCases[] = {
    {"kind 0 never", 50, {}, 0, false},
    {"dead unit kind 15", 0, {}, 15, true},
    {"dead unit other kind", 0, {}, 3, false},
    {"dead unit kind 11", 0, {}, 11, false},
    {"silenced kind 9", 50, {0x2000012}, 9, true},
    {"silenced kind 11", 50, {0x2000012}, 11, false},
    {"muted kind 11", 50, {0x2000014}, 11, true},
    {"muted other kind", 50, {0x2000014}, 3, false},
    {"healthy any kind", 50, {}, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Table, VoiceRule, ::testing::ValuesIn(kVoiceCases),
                         [](const ::testing::TestParamInfo<voice_case_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in such a
                             // name, so "kind 0 never" becomes kind_0_never. The cast matters
                             // because isalnum is undefined for a negative char. The names also
                             // have to differ from each other after this change.
                             std::string s;
                             for (const char* p = info.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

TEST_F(StateSteps, NamedVoiceRefusesANameThatIsNoBareName) {
    auto step = battle::make_speak_names_voice("..\\..\\etc\\passwd");
    start(step, body->drivers);
    EXPECT_TRUE(step->is_finished());
    auto plain = battle::make_speak_names_voice("vo001");
    start(plain, body->drivers);
    EXPECT_TRUE(plain->is_finished());
}

TEST_F(StateSteps, FixConditionsHandsTheSnapshotToTheFieldState) {
    battle::field_state_t field({});
    auto snapshot = std::make_shared<battle::field_status_t>();
    snapshot->sequence = 3, snapshot->condition = 0x3000002;
    start(battle::make_fix_conditions(*battle, &field, snapshot), body->drivers);
    EXPECT_EQ(field.field_status().condition, 0x3000002);
    auto older = std::make_shared<battle::field_status_t>();
    older->sequence = 2, older->condition = 0x3000005;
    start(battle::make_fix_conditions(*battle, &field, older), body->drivers);
    EXPECT_EQ(field.field_status().condition, 0x3000002);
}

// What the program's ports make: the steps of this file, not stand-ins.
TEST_F(StateSteps, TheInstalledPortsMakeTheRealSteps) {
    using namespace battle::unit::detail;
    battle::presentation::action_steps_port& steps = battle::presentation::action_steps();
    battle::presentation::unit_steps_port& timing = battle::presentation::unit_steps();
    auto token = std::make_shared<int>(0);
    // dynamic_pointer_cast gives null for another type, so each line fails if a port made some
    // other step. The steps are made but not pushed, so nothing here starts.
    EXPECT_TRUE(std::dynamic_pointer_cast<tremble_t>(timing.tremble(unit)));
    EXPECT_TRUE(std::dynamic_pointer_cast<wait_time_t>(timing.wait_time(*battle, 1.0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<relinquish_t>(timing.relinquish(token)));
    EXPECT_TRUE(std::dynamic_pointer_cast<speak_voices_t>(timing.speak_voices({{3, unit}})));
    EXPECT_TRUE(std::dynamic_pointer_cast<hreverse_t>(steps.hreverse(unit, true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<fadeout_end_t>(steps.fadeout_end(unit, true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<popup_value_t>(steps.popup_miss(unit)));
    EXPECT_TRUE(std::dynamic_pointer_cast<popup_value_t>(steps.popup_value(unit, 1, true, false, 5)));
    EXPECT_TRUE(std::dynamic_pointer_cast<speak_voice_t>(steps.speak_voice(unit, 3)));
    EXPECT_TRUE(std::dynamic_pointer_cast<speak_names_voice_t>(steps.speak_names_voice("vo001")));
    EXPECT_TRUE(std::dynamic_pointer_cast<call_adv_t>(steps.call_adv(*battle, "bt_event", "top")));
    EXPECT_TRUE(std::dynamic_pointer_cast<play_hide_t>(steps.play_hide(*battle, {unit}, token)));
    EXPECT_TRUE(std::dynamic_pointer_cast<colored_z_t>(steps.colored_z(*battle, {unit}, token)));
    EXPECT_TRUE(std::dynamic_pointer_cast<show_caption_t>(steps.show_caption(*battle, 1, 0, token)));
    EXPECT_TRUE(std::dynamic_pointer_cast<show_counter_t>(steps.show_counter(*battle, 2, 2, 0.0f, token)));
    EXPECT_TRUE(std::dynamic_pointer_cast<fix_unit_t>(steps.fix_unit(unit, {10, 0, nullptr})));
    EXPECT_TRUE(std::dynamic_pointer_cast<fix_conditions_t>(steps.fix_conditions(*battle, nullptr, nullptr)));
}

// The installed port's reach, cast time and call pair: a body reaches by its
// size (the record's size factor times the unit's scale), the cast time is
// the unit record's (a pause is raised to it, never lowered), and a negative
// call id plays that id's singly with the caller's variant.
TEST_F(StateSteps, TheInstalledPortAnswersReachCastTimeAndTheCallsSinglyPair) {
    battle::presentation::action_steps_port& steps = battle::presentation::action_steps();
    using pair_t = std::pair<int32_t, int32_t>;
    EXPECT_EQ(steps.reach(unit), 1.0f);
    body->scale = 1.5f;
    EXPECT_EQ(steps.reach(unit), 1.5f);
    body->scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(steps.reach(unit), 1.0f) << "a size that is no number reaches at 1";
    body->scale = 1.0f;
    auto bodiless = std::make_shared<unit_t>();
    EXPECT_EQ(steps.reach(bodiless), 1.0f);
    EXPECT_EQ(steps.min_cast_time(unit, 0.45), 0.45) << "no unit record: the pause stands";
    ronsel::bt_unit_t record{};
    record.wait_limit = 0.8f;
    // The unit holds a plain pointer to this local, so it is set back to null below before the
    // record goes away.
    unit->record = &record;
    EXPECT_DOUBLE_EQ(steps.min_cast_time(unit, 0.45), double(0.8f));
    EXPECT_EQ(steps.min_cast_time(unit, 1.25), 1.25);
    record.wait_limit = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(steps.min_cast_time(unit, 0.45), 0.45);
    unit->record = nullptr;
    EXPECT_EQ(steps.summon_singly_id(unit, -12), (pair_t{12, 0})) << "a unit without data calls variant 0";
    ronsel::bt_race_t race{};
    race.id = 7;
    unit->data = std::make_shared<ronsel::unit_dat_t>(ronsel::unit_dat_t::private_tag{}, nullptr, race, 3);
    // A positive id is passed through with variant 0 even though the data says 3; a negative id
    // brings in the unit's variant, the 3 given to the constructor above.
    EXPECT_EQ(steps.summon_singly_id(unit, 12), (pair_t{12, 0}));
    EXPECT_EQ(steps.summon_singly_id(unit, 0), (pair_t{0, 0}));
    EXPECT_EQ(steps.summon_singly_id(unit, -12), (pair_t{12, 3}));
    EXPECT_EQ(steps.summon_singly_id(nullptr, -5), (pair_t{5, 0}));
    // The lowest int32_t has no positive counterpart, so the id becomes the largest value,
    // 2147483647, instead of overflowing.
    EXPECT_EQ(steps.summon_singly_id(unit, std::numeric_limits<int32_t>::min()),
              (pair_t{std::numeric_limits<int32_t>::max(), 3}));
    unit->data.reset();
}

// The fix of a unit without a calculator snapshot shows the vitals after the action.
TEST_F(StateSteps, FixUnitWithoutSnapshotShowsTheVitalsAfter) {
    start(battle::presentation::action_steps().fix_unit(unit, {25, 7, nullptr}), body->drivers);
    EXPECT_EQ(unit->shown_status().hp, 25.0f);
    EXPECT_EQ(unit->shown_status().mp, 7.0f);
}

// At namespace scope because the spawner lambda has no capture and still has to leave its calls
// somewhere. It is cleared before and after use, since it outlives the test.
inline std::vector<std::pair<int32_t, bool>> g_popped;

// The vital step's popup and fade-out reach the unit's driver through the
// hooks the presentation answers.
TEST_F(StateSteps, VitalHooksQueueThePopupAndTheFadeOutOnTheUnit) {
    battle::effect::command_spawners_t table = battle::effect::command_spawners();
    table.SpawnPopupNumber1 = [](const win::D3DXVECTOR3&, int32_t value, bool big) { g_popped.emplace_back(value, big); };
    battle::effect::install_command_spawners(&table);
    g_popped.clear();
    const battle::presentation_hooks_t hooks = battle::presentation::system_answers();
    ASSERT_TRUE(hooks.popup_unit_value && hooks.fade_out_unit);
    hooks.popup_unit_value(unit, 1, true, 12);
    body->drivers.poll();  // the body's own tick starts what was queued on its driver
    EXPECT_EQ(g_popped, (std::vector<std::pair<int32_t, bool>>{{12, false}}));
    hooks.fade_out_unit(unit);
    body->drivers.poll();
    EXPECT_EQ(held_passives(), std::vector<std::string>{"DEAD@2"});
    // The hook fades with the dead motion, so it takes 0.5 s and leaves two entries in unit->keep,
    // as in the first row of the fade table.
    advance(0.5);
    EXPECT_EQ(puppet->evaluate_opacity(), 0.0);
    EXPECT_EQ(unit->keep.size(), 2u);
    battle::effect::install_command_spawners(nullptr);
    g_popped.clear();
}

}  // namespace
}  // namespace unitsteptest
