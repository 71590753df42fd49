/*
 * Exercises the running of step chains: a step pushed onto an owner starts at once, while one
 * pushed onto an unfinished step waits until that step finishes or is destroyed. The test steps
 * write their hooks and destruction into one log, which is emptied between checks so that each
 * sees only the latest events. Pushing null, or asking for the tail of an idle owner or of several
 * chains, yields helper steps that may need a poll to complete. Much of what is checked depends on
 * who still holds a step, so the scopes and resets in the tests are part of the scenario.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rlib/driver.h"

namespace {

using namespace ronsel::driver;

// Steps write through this pointer without a check, even from their destructor, so they must be
// gone before TearDown clears it. Locals of a test body are, since they are destroyed before
// TearDown runs.
std::vector<std::string>* g_log = nullptr;

// A step that records its hooks and finishes when told.
class step_t : public drivable_t {
public:
    explicit step_t(std::string name) : name(std::move(name)) {}
    // Logging the destruction makes the moment visible at which the last owner lets go, which
    // several tests compare with the start of a successor.
    ~step_t() override { g_log->push_back("~" + name); }
    void on_start() override { g_log->push_back("start " + name); }
    void on_finish() override { g_log->push_back("finish " + name); }
    void poll() override {
        g_log->push_back("poll " + name);
        if (finish_on_poll) finish();
    }
    std::string name;
    bool finish_on_poll = false;
};

class Driver : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    std::shared_ptr<step_t> make(const std::string& name) { return std::make_shared<step_t>(name); }
    // Swaps the log out and leaves it empty, so the next check covers only what happened after
    // this call.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // The running list may hold null entries where steps have ended, so its size alone does not
    // tell how many are still active.
    size_t live_entries(const drivables_t& d) {
        size_t n = 0;
        for (auto& e : d.runner()->running) n += e != nullptr;
        return n;
    }
    std::vector<std::string> log;
};

using V = std::vector<std::string>;

// push returns the step it was given, so the chained call queues c behind b and not behind a. Only
// a starts right away; each finish then starts exactly one successor.
TEST_F(Driver, AChainStartsEachStepWhenThePreviousFinishes) {
    drivables_t unit;
    auto a = make("a"), b = make("b"), c = make("c");
    EXPECT_EQ(unit.push(a), a);
    EXPECT_EQ(a->push(b)->push(c), c);
    EXPECT_EQ(take(), V{"start a"});
    EXPECT_TRUE(a->is_started());
    EXPECT_FALSE(b->is_started());
    a->finish();
    EXPECT_EQ(take(), (V{"finish a", "start b"}));
    EXPECT_TRUE(a->is_finished());
    EXPECT_EQ(live_entries(unit), 1u);
    EXPECT_EQ(unit.runner()->running.size(), 1u);  // the cleared entry made room for b
    b->finish();
    c->finish();
    EXPECT_EQ(take(), (V{"finish b", "start c", "finish c"}));
    EXPECT_EQ(live_entries(unit), 0u);
}

// The second finish has no effect. A finished step has nothing left to wait for, so b starts
// immediately and joins the runner that a belonged to.
TEST_F(Driver, FinishingTwiceRunsOnFinishOnceAndAPushOntoAFinishedStepStartsAtOnce) {
    drivables_t unit;
    auto a = make("a");
    unit.push(a);
    a->finish();
    a->finish();
    EXPECT_EQ(take(), (V{"start a", "finish a"}));
    auto b = make("b");
    EXPECT_EQ(a->push(b), b);
    EXPECT_EQ(take(), V{"start b"});
    EXPECT_EQ(b->runner_of(), unit.runner());
}

// The helper made for null starts when a finishes but stays unfinished, which holds b back. The
// owner's poll completes it, and b is then both started and polled within that same tick.
TEST_F(Driver, PushingNullQueuesAnEphemeralThatWaitsForAPollAfterANormalFinish) {
    drivables_t unit;
    auto a = make("a");
    unit.push(a);
    auto e = a->push(nullptr);
    ASSERT_TRUE(e);
    auto b = make("b");
    e->push(b);
    a->finish();
    EXPECT_TRUE(e->is_started());
    EXPECT_FALSE(e->is_finished());  // a normal finish does not poll it
    EXPECT_FALSE(b->is_started());
    take();
    unit.poll();  // the owner's tick
    EXPECT_TRUE(e->is_finished());
    EXPECT_EQ(take(), (V{"start b", "poll b"}));  // started in pass-through mode
}

// One poll of the first helper carries through e2 and e3 to b without further ticks. Only b, a
// real step, is left active.
TEST_F(Driver, APassThroughFinishCompletesARunOfEphemeralsAtOnce) {
    drivables_t unit;
    auto first = unit.push(nullptr);  // a started ephemeral
    auto e2 = first->push(nullptr);
    auto e3 = e2->push(nullptr);
    auto b = make("b");
    e3->push(b);
    first->poll();
    EXPECT_TRUE(e2->is_finished());
    EXPECT_TRUE(e3->is_finished());
    EXPECT_EQ(take(), (V{"start b", "poll b"}));
    EXPECT_EQ(live_entries(unit), 1u);
}

// With nothing running there is no last step to return, so tail creates a helper that is already
// started. It is still unfinished, so a has to wait behind it until the poll.
TEST_F(Driver, TailOfAnIdleRunnerIsAStartedEphemeralAndAStepBehindItStartsAtTheNextTick) {
    drivables_t unit;
    auto t = unit.tail();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->is_started());
    EXPECT_FALSE(t->is_finished());
    auto a = make("a");
    t->push(a);
    EXPECT_TRUE(take().empty());
    unit.poll();
    EXPECT_EQ(take(), (V{"start a", "poll a"}));
}

TEST_F(Driver, TailOfOneChainIsItsLastStep) {
    drivables_t unit;
    auto a = make("a"), b = make("b"), c = make("c");
    unit.push(a)->push(b)->push(c);
    EXPECT_EQ(unit.tail(), c);
}

// With two chains, the join waits on their last steps, a and b2, and is queued behind both. It
// tests whether those steps have been destroyed, not whether they have finished. The inner scope
// therefore drops the test's own references and leaves only weak ones.
TEST_F(Driver, TailOfSeveralChainsIsAnAmbushThatCompletesWhenEveryChainEndIsGone) {
    drivables_t unit;
    std::weak_ptr<step_t> wa, wb2;
    std::shared_ptr<drivable_t> join;
    {
        auto a = make("a"), b1 = make("b1"), b2 = make("b2");
        unit.push(a);
        unit.push(b1)->push(b2);
        wa = a, wb2 = b2;
        join = unit.tail();
        ASSERT_TRUE(std::dynamic_pointer_cast<ambushes_t>(join));
        EXPECT_EQ(std::dynamic_pointer_cast<ambushes_t>(join)->waiting.size(), 2u);
        EXPECT_EQ(a->queued().back(), join);
        EXPECT_EQ(b2->queued().back(), join);
    }
    auto after = make("after");
    join->push(after);
    take();
    // lock() makes a temporary owner that lasts to the end of the statement, so a is destroyed
    // after its finish has returned: "finish a" comes before "~a".
    wa.lock()->finish();  // the first chain end starts the ambush; b2 still lives
    EXPECT_TRUE(join->is_started());
    EXPECT_FALSE(join->is_finished());
    EXPECT_EQ(take(), (V{"finish a", "~a"}));
    unit.runner()->running[1]->finish();  // b1: b2 starts
    EXPECT_FALSE(join->is_finished());
    take();
    // The temporary owner keeps b2 alive throughout finish, so the join cannot complete from
    // inside this call and needs the poll below.
    wb2.lock()->finish();  // the last chain end; the ambush was started already
    EXPECT_FALSE(join->is_finished());
    EXPECT_EQ(take(), (V{"finish b2", "~b2"}));
    unit.poll();  // the owner's tick: every waited step is gone
    EXPECT_TRUE(join->is_finished());
    EXPECT_EQ(take(), (V{"start after", "poll after"}));
}

TEST_F(Driver, AnAmbushStillWaitingIsCompletedByTheOwnersTick) {
    drivables_t unit;
    auto a = make("a"), b = make("b");
    unit.push(a);
    unit.push(b);
    auto join = unit.tail();
    // Both a and keep_a must be released: one remaining reference keeps the finished step alive
    // and the join waiting.
    auto keep_a = a;  // someone else still holds a after it finished
    a->finish();
    b->finish();
    b.reset();
    EXPECT_FALSE(join->is_finished());  // a is not gone yet
    keep_a.reset();
    a.reset();
    unit.poll();
    EXPECT_TRUE(join->is_finished());
}

TEST_F(Driver, DestroyingARunningStepWithoutFinishStartsItsSuccessors) {
    drivables_t unit;
    auto b = make("b");
    {
        auto a = make("a");
        unit.push(a)->push(b);
        take();
        // Moving the pointer out leaves a null entry in the running list and makes this local the
        // runner's former share. Once a and entry are both reset, the step dies without on_finish,
        // and b starts nonetheless.
        std::shared_ptr<drivable_t> entry = std::move(unit.runner()->running[0]);
        a.reset();
        entry.reset();  // the last owner lets go of a
    }
    EXPECT_EQ(take(), (V{"~a", "start b"}));
    EXPECT_TRUE(b->is_started());
    EXPECT_EQ(live_entries(unit), 1u);
}

// A step does not keep its runner alive. After the owner has gone, finishing a still calls its
// hook, but b has nowhere to run and remains in the queue.
TEST_F(Driver, SuccessorsOfAStepWhoseRunnerIsGoneStayQueued) {
    auto a = make("a"), b = make("b");
    {
        drivables_t unit;
        unit.push(a);
        a->push(b);
        take();
    }  // the runner goes; a stays alive through our reference
    a->finish();
    EXPECT_EQ(take(), V{"finish a"});
    EXPECT_FALSE(b->is_started());
    EXPECT_EQ(a->queued().size(), 1u);
    auto c = make("c");
    EXPECT_EQ(a->push(c), c);  // finished, runner gone: returned unstarted
    EXPECT_FALSE(c->is_started());
}

TEST_F(Driver, NullSuccessorsAreSkipped) {
    drivables_t unit;
    auto a = make("a"), b = make("b");
    unit.push(a);
    a->push(std::shared_ptr<drivable_t>(b));
    // The null is inserted directly into the queue because push(nullptr) would create a helper
    // step instead. The queue is then null followed by b, and b must still start.
    const_cast<std::vector<std::shared_ptr<drivable_t>>&>(a->queued()).insert(a->queued().begin(), nullptr);
    a->finish();
    EXPECT_TRUE(b->is_started());
}

// Here the runner held the only reference to a, so a is destroyed along with the owner. Unlike a
// step that dies while its runner lives on, it does not start its successor.
TEST_F(Driver, DestroyingTheOwnerReleasesRunningStepsWithoutStartingTheirSuccessors) {
    auto b = make("b");
    {
        drivables_t unit;
        unit.push(make("a"))->push(b);
        take();
    }
    EXPECT_EQ(take(), V{"~a"});
    EXPECT_FALSE(b->is_started());
}

}  // namespace
