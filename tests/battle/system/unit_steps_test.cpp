/*
 * Runs small probe steps through the driver and unit step classes and checks the order in which
 * they open, close and advance. Probes write to the fixture's log through note(), so most tests
 * push steps onto a body's drivers and compare the log with the expected sequence. A probe that
 * finishes while opening lets a whole chain play out within one push, so tests that need steps to
 * wait hang them on a held_t gate and finish it by hand. Timed steps move through the fixture's
 * advance(), and ticketed steps share serial counters that must be reset between independent
 * sequences.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/battle/system/unit_step_fixture.h"
#include "tests/rlib/puppet_fixture.h"

namespace unitsteptest {
namespace {

using battle::unit::detail::advancing_t;
using battle::unit::detail::has_global_t;
using battle::unit::detail::inner_drivable_t;
using battle::unit::detail::puppet_drivable_t;
using battle::unit::detail::unit_drivable_t;
using driver::drivable_t;

// A step that stays running until the test finishes it.
class held_t : public drivable_t {
public:
    explicit held_t(std::string name) : name(std::move(name)) {}
    void on_start() override { note("start " + name); }
    void on_finish() override { note("finish " + name); }
    std::string name;
};

// An instant unit step that records what it met.
class unit_probe_t : public unit_drivable_t {
public:
    unit_probe_t(const unit_t& unit, std::string name) : unit_drivable_t(unit), name(std::move(name)) {}
    // Finishing here makes on_close follow within the same start, so the step is over by the time
    // the push that started it returns.
    void on_open(const std::shared_ptr<unit_t>& unit) override {
        note("open " + name);
        finish();
    }
    // The unit is null when it was destroyed before the step started; on_close then runs without
    // an on_open before it.
    void on_close(const std::shared_ptr<unit_t>& unit) override {
        note(std::string("close ") + name + (unit ? "" : " gone"));
    }
    std::string name;
};

// The same probe for a step aimed at a body instead of a unit.
class body_probe_t : public inner_drivable_t {
public:
    body_probe_t(const inner_t& body, std::string name) : inner_drivable_t(body), name(std::move(name)) {}
    void on_open(const std::shared_ptr<inner_t>& body) override {
        note("open " + name);
        finish();
    }
    void on_close(const std::shared_ptr<inner_t>& body) override {
        note(std::string("close ") + name + (body ? "" : " gone"));
    }
    std::string name;
};

// This step needs two targets, the body and its puppet, and opens only with both. The closing line
// names each missing one separately, so a body without a puppet can be told from a body that is
// gone.
class puppet_probe_t : public puppet_drivable_t {
public:
    puppet_probe_t(const inner_t& body, std::string name) : puppet_drivable_t(body), name(std::move(name)) {}
    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override {
        note("open " + name);
        finish();
    }
    void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override {
        note("close " + name + (body ? "" : " body gone") + (puppet ? "" : " no puppet"));
    }
    std::string name;
};

// A timed step on a unit: moves a counter for `duration` seconds of running frames.
class timed_probe_t : public unit_drivable_t, public advancing_t {
public:
    // The duration passes through nonzero_duration, so the stored value is above zero even when
    // 0.0 is given.
    timed_probe_t(const unit_t& unit, double duration) : unit_drivable_t(unit), duration(nonzero_duration(duration)) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override {
        // Linking happens on opening rather than in the constructor, so a queued step gets no
        // advances while it waits.
        if (auto core = unit->core.lock()) link(*core);
    }
    void advance(inputter::state_t& state) override {
        // Turns away paused frames and frames after the step has finished, so neither counter
        // moves in them.
        if (!runs(state, *this)) return;
        ++advances;
        elapsed += state.elapsed;
        // Keep finish() last: the runner may drop its reference to this step during the call.
        if (elapsed >= duration) finish();
    }
    double duration;
    double elapsed = 0.0;
    int advances = 0;
};

// A caption-like ticketed step of channel 5.
class ticketed_t : public has_global_t<drivable_t, serial::no<5>> {
public:
    explicit ticketed_t(uint64_t ticket) : has_global_t(ticket) {}
    void on_start() override {
        // The claim succeeds unless a higher ticket of this channel has already started. The step
        // finishes either way, so a stale one is skipped without blocking the runner.
        if (claim_ticket()) note("apply " + std::to_string(ticket()));
        finish();
    }
};

TEST_F(UnitStepTest, PushOntoFinishedStepStartsItAtOnce) {
    auto a = add_unit();
    auto first = std::make_shared<unit_probe_t>(*a, "first");
    a->body->inner()->drivers.push(first);
    ASSERT_TRUE(first->is_finished());
    auto second = std::make_shared<unit_probe_t>(*a, "second");
    // push returns the step it was given, which is what lets other tests chain calls. As the first
    // step is already over, the second opens and closes inside this call.
    EXPECT_EQ(first->push(second), second);
    EXPECT_TRUE(second->is_finished());
    EXPECT_EQ(log, (std::vector<std::string>{"open first", "close first", "open second", "close second"}));
}

TEST_F(UnitStepTest, SuccessorsStartInPushOrderWhenTheirStepFinishes) {
    auto a = add_unit();
    auto gate = std::make_shared<held_t>("gate");
    a->body->inner()->drivers.push(gate);
    auto b = std::make_shared<unit_probe_t>(*a, "b");
    auto c = std::make_shared<unit_probe_t>(*a, "c");
    gate->push(b);
    // The chained push hangs "after c" on c, not on the gate, so it waits for c to finish.
    gate->push(c)->push(std::make_shared<unit_probe_t>(*a, "after c"));
    EXPECT_FALSE(b->is_started());
    gate->finish();
    EXPECT_EQ(log, (std::vector<std::string>{"start gate", "finish gate", "open b", "close b", "open c", "close c",
                                             "open after c", "close after c"}));
}

TEST_F(UnitStepTest, StepOfRemovedUnitFinishesAtOnceAndItsSuccessorsRun) {
    auto a = add_unit();
    auto gone = add_unit();
    auto gate = std::make_shared<held_t>("gate");
    a->body->inner()->drivers.push(gate);
    // The probe is built from a reference and doesn't keep the unit alive.
    auto step = std::make_shared<unit_probe_t>(*gone, "on gone");
    gate->push(step)->push(std::make_shared<unit_probe_t>(*a, "next"));
    // The fixture's list and the local pointer are the two owners, so both must go before the gate
    // opens.
    units.pop_back();
    gone.reset();
    gate->finish();
    EXPECT_TRUE(step->is_finished());
    // The step's name is "on gone" and the closing line adds " gone", hence the doubled word. No
    // "open on gone" appears, and "next" still runs.
    EXPECT_EQ(log,
              (std::vector<std::string>{"start gate", "finish gate", "close on gone gone", "open next", "close next"}));
}

TEST_F(UnitStepTest, BodyAndPuppetStepsFinishAtOnceWithoutTheirTarget) {
    auto a = add_unit();
    auto body = a->body->inner();
    auto gate = std::make_shared<held_t>("gate");
    body->drivers.push(gate);
    // This body is alive but was never given a puppet, so just the puppet is reported missing.
    gate->push(std::make_shared<puppet_probe_t>(*body, "no puppet"));
    // Made directly and not through add_unit(), so the local pointer is its sole owner and
    // other.reset() destroys it.
    auto other = inner_t::make(battle);
    gate->push(std::make_shared<body_probe_t>(*other, "gone body"));
    gate->push(std::make_shared<puppet_probe_t>(*other, "gone puppet"));
    other.reset();
    gate->finish();
    EXPECT_EQ(log, (std::vector<std::string>{"start gate", "finish gate", "close no puppet no puppet",
                                             "close gone body gone", "close gone puppet body gone no puppet"}));
}

TEST_F(UnitStepTest, PuppetStepOpensWithThePuppet) {
    auto a = add_unit();
    auto body = a->body->inner();
    using motions_t = std::map<std::string, puppettest::fake_puppet_t::motion_t>;
    // An empty motion table is enough, since the probe merely checks that a puppet is present.
    body->puppet = std::make_shared<puppettest::fake_puppet_t>("p", motions_t{});
    body->drivers.push(std::make_shared<body_probe_t>(*body, "body"))
        ->push(std::make_shared<puppet_probe_t>(*body, "puppet"));
    EXPECT_EQ(log, (std::vector<std::string>{"open body", "close body", "open puppet", "close puppet"}));
}

TEST_F(UnitStepTest, DriverChainHeadFollowsTheRunningSteps) {
    auto a = add_unit();
    EXPECT_FALSE(a->body->driving());
    auto gate = std::make_shared<held_t>("gate");
    a->body->inner()->drivers.push(gate);
    EXPECT_TRUE(a->body->driving());
    auto step = std::make_shared<unit_probe_t>(*a, "queued");
    // While the gate runs, driver() gives a step to hang further work on, so the new step queues
    // behind it.
    a->body->driver()->push(step);
    EXPECT_FALSE(step->is_started());
    gate->finish();
    EXPECT_TRUE(step->is_finished());
    // The queued step started and finished within gate->finish(), leaving nothing running on the
    // body.
    EXPECT_FALSE(a->body->driving());
}

TEST_F(UnitStepTest, TimedStepAdvancesOnlyInRunningFramesWhileItRuns) {
    auto a = add_unit();
    auto gate = std::make_shared<held_t>("gate");
    a->body->inner()->drivers.push(gate);
    auto timed = std::make_shared<timed_probe_t>(*a, 0.5);
    gate->push(timed);
    advance(0.3);  // not started: not linked yet
    EXPECT_EQ(timed->advances, 0);
    gate->finish();
    advance(0.3, false);  // paused
    EXPECT_EQ(timed->advances, 0);
    // Running time is now 0.3, short of 0.5. The next frame brings it to 0.6 and finishes the
    // step, so two advances are counted in all.
    advance(0.3);
    EXPECT_FALSE(timed->is_finished());
    advance(0.3);
    EXPECT_TRUE(timed->is_finished());
    advance(0.3);  // finished: no effect
    EXPECT_EQ(timed->advances, 2);
}

TEST_F(UnitStepTest, TimedStepOfDurationZeroCompletesInItsFirstAdvance) {
    // Zero is replaced by the smallest positive normal double, while 0.25 comes back unchanged.
    // One frame of 1/60 second is already past that minimum, so the step ends in its first
    // advance.
    EXPECT_EQ(advancing_t::nonzero_duration(0.0), 2.2250738585072014e-308);
    EXPECT_EQ(advancing_t::nonzero_duration(0.25), 0.25);
    auto a = add_unit();
    auto timed = std::make_shared<timed_probe_t>(*a, 0.0);
    a->body->inner()->drivers.push(timed);
    advance(1.0 / 60.0);
    EXPECT_TRUE(timed->is_finished());
    EXPECT_EQ(timed->advances, 1);
}

TEST_F(UnitStepTest, TimedStepHeldOnlyByItsRunnerLivesThroughTheAdvanceThatFinishesIt) {
    auto a = add_unit();
    std::weak_ptr<timed_probe_t> watch;
    {
        // The inner scope drops the test's own pointer, leaving the runner as the owner and watch
        // as a mere observer.
        auto timed = std::make_shared<timed_probe_t>(*a, 0.1);
        watch = timed;
        a->body->inner()->drivers.push(timed);
    }
    ASSERT_FALSE(watch.expired());
    advance(0.2);  // finishes: the runner lets go during the call
    EXPECT_TRUE(watch.expired());
}

TEST_F(UnitStepTest, TicketChannels) {
    // A table of (channel 5 tickets in start order, tickets applied).
    struct case_t {
        std::vector<uint64_t> started;
        std::vector<std::string> applied;
    };
    // A ticket applies when it is not below the highest one started so far. In the second row 7
    // comes first, so 5 and 6 are dropped; in the last, 8 is dropped after 9, but the second 9
    // ties and applies again.
    const case_t cases[] = {
        {{5, 6, 7}, {"apply 5", "apply 6", "apply 7"}},
        {{7, 5, 6}, {"apply 7"}},
        {{3, 3}, {"apply 3", "apply 3"}},
        {{2, 9, 8, 9}, {"apply 2", "apply 9", "apply 9"}},
    };
    for (const auto& c : cases) {
        // Without the reset the highest ticket would carry over: the first row ends at 7, and the
        // 3s of the third row would then never apply.
        serial::reset_serials();
        log.clear();
        driver::drivables_t runner;
        // Every step finishes as it starts, so each push runs at once and start order equals push
        // order.
        for (uint64_t t : c.started) runner.push(std::make_shared<ticketed_t>(t));
        EXPECT_EQ(log, c.applied);
    }
}

TEST_F(UnitStepTest, TakingATicketMovesOnlyItsOwnChannel) {
    EXPECT_EQ(serial::take_ticket<1>(), 1u);
    EXPECT_EQ(serial::take_ticket<1>(), 2u);
    // The counter holds the last number handed out, so 0 means that channel 5 has issued none yet.
    EXPECT_EQ(serial::serial_counter<5>, 0u);
    EXPECT_EQ(serial::take_ticket<5>(), 1u);
    EXPECT_EQ(serial::serial_counter<1>, 2u);
    // Set by hand so that the reset has nonzero values to clear on both channels; the counters
    // restart as well, giving 1 again.
    serial::latest_ticket<1> = 2;
    serial::latest_ticket<5> = 1;
    serial::reset_serials();  // a battle ends and the next starts
    EXPECT_EQ(serial::latest_ticket<1>, 0u);
    EXPECT_EQ(serial::latest_ticket<5>, 0u);
    EXPECT_EQ(serial::take_ticket<1>(), 1u);
    EXPECT_EQ(serial::take_ticket<5>(), 1u);
}

TEST_F(UnitStepTest, ActiveBattleIsHeldWeakly) {
    EXPECT_EQ(battle::active_battle(), nullptr);
    battle::set_active_battle(battle);
    EXPECT_EQ(battle::active_battle(), battle);
    // Drops the fixture's reference, the last strong one, so the active battle reads as null
    // without being unset.
    battle.reset();
    EXPECT_EQ(battle::active_battle(), nullptr);
}

}  // namespace
}  // namespace unitsteptest
