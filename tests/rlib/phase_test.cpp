/*
 * Drives stacks of phases through pushing, switching, returning and ending, then a phase that
 * closes itself when its time runs out. Hooks write to a shared log that take() reads and empties,
 * so the expected lists pin the order of calls as well as their number. The mode owns the
 * top-level phases through holders, and each top level owns its stack. Tests drop their own
 * pointers first when a destructor line has to appear in the log. In the log, device 0 is the
 * mouse, 1 the keyboard and 2 the pad.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/rlib/phase_fixture.h"

namespace phase_test {
namespace {

using common::phase::time_phase_t;

TEST_F(PhaseTest, ATopLevelPhaseJoinsTheOwnerListAndTheLivenessList) {
    auto t = top("T");
    ASSERT_EQ(mode->owned.size(), 1u);
    auto holder = t->holder();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->phase, t);
    EXPECT_EQ(mode->owned[0], holder);
    ASSERT_FALSE(mode->liveness.empty());
    EXPECT_EQ(mode->liveness.back().lock(), t);
}

TEST_F(PhaseTest, PushingCoversTheActiveTopBeforeTheNewPhaseIsOnTheStack) {
    auto t = top("T");
    auto a = push(t, "A", device::mouse);
    auto b = push(t, "B", device::pad);
    // Depth is the stack's size when the deactivation hook runs. Here it is 1, since A is alone
    // and B has not been added; in the close below it is 1 again because B has already been taken
    // off.
    EXPECT_EQ(take(), (V{"made A", "activate A 0", "deactivate A 2 depth 1", "made B", "activate B 2"}));
    EXPECT_FALSE(a->is_active());
    EXPECT_TRUE(b->is_active());
    EXPECT_EQ(names(*t), (V{"B", "A"}));
    EXPECT_EQ(b->owner_pointer(), t.get());

    b->switch_to(device::pad, nullptr);
    EXPECT_EQ(take(), (V{"deactivate B 2 depth 1", "close B 2", "activate A 2"}));
    EXPECT_EQ(names(*t), V{"A"});
    EXPECT_TRUE(a->is_active());
    EXPECT_FALSE(b->is_open());
}

TEST_F(PhaseTest, SwitchingToAPhaseJustCreatedClosesOnlyTheCreator) {
    auto t = top("T");
    auto a = push(t, "A");
    auto b = push(t, "B");
    take();
    // A closes from underneath B. B was activated when it was pushed, so it gets no second
    // activation.
    a->switch_to(device::keyboard, b);
    EXPECT_EQ(take(), V{"close A 1"});  // A was covered: no deactivate
    EXPECT_EQ(names(*t), V{"B"});
    EXPECT_TRUE(b->is_active());
}

TEST_F(PhaseTest, SwitchingToItselfClosesNothingAndReactivatesAnInactiveTop) {
    auto t = top("T");
    auto a = push(t, "A", device::keyboard, false, false);  // pushed, not activated
    take();
    // The device in the log is the one of the switch, not the keyboard A was pushed with. A second
    // switch finds A active and does nothing.
    a->switch_to(device::pad, a);
    EXPECT_EQ(take(), V{"activate A 2"});
    EXPECT_TRUE(a->is_open());
    a->switch_to(device::pad, a);
    EXPECT_TRUE(take().empty());
}

TEST_F(PhaseTest, ReturnToClosesDownToTheNearestReturnPoint) {
    auto t = top("T");
    auto x = push(t, "X");
    // The fourth argument makes C a return point. X lies below it and must be left alone, because
    // the search stops at the nearest one.
    auto c = push(t, "C", device::keyboard, true);
    auto m1 = push(t, "M1");
    auto m2 = push(t, "M2");
    take();
    m2->return_to(device::mouse);
    // Depth 2 shows that M2 and M1 both left the stack before the first hook ran. M1 was covered,
    // so it is closed without a deactivation.
    EXPECT_EQ(take(), (V{"deactivate M2 0 depth 2", "close M2 0", "close M1 0", "activate C 0"}));
    EXPECT_EQ(names(*t), (V{"C", "X"}));
    EXPECT_TRUE(x->is_open());
}

TEST_F(PhaseTest, ReturnToWithoutAReturnPointClosesTheStackAndAdvances) {
    auto t = top("T");
    auto x = push(t, "X");
    auto m = push(t, "M");
    // With this pointer gone the stack holds the last reference to X, so "~X" shows up in the log.
    // M is still held by the test and has no such line.
    x.reset();
    take();
    std::weak_ptr<top_level_t> weak = t;
    t.reset();
    m->return_to(device::keyboard);
    EXPECT_EQ(take(), (V{"deactivate M 1 depth 0", "close M 1", "close X 1", "~X", "next T 1", "~T"}));
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(mode->owned.empty());
}

TEST_F(PhaseTest, ReturnToFromACoveredPhaseClosesThePhasesAboveItToo) {
    auto t = top("T");
    auto c = push(t, "C", device::keyboard, true);
    auto m1 = push(t, "M1");
    auto m2 = push(t, "M2");
    take();
    m1->return_to(device::keyboard);
    // The phase above the caller closes first, from the top down, and C becomes active only after
    // both are gone.
    EXPECT_EQ(take(), (V{"deactivate M2 1 depth 1", "close M2 1", "close M1 1", "activate C 1"}));
}

TEST_F(PhaseTest, ClosingTheLastPhaseAsksNextThenReleasesThenResumesTheSuccessor) {
    auto t = top("T1");
    t->make_next = [this](device by) {
        auto t2 = top("T2");
        push(t2, "S", by, false, false);  // pushed by the successor's constructor, not yet active
        return t2;
    };
    auto a = push(t, "A");
    t.reset();
    take();
    a->switch_to(device::pad, nullptr);
    // The successor is made while T1 is still alive, and S is activated before T1 is destroyed.
    // The closing device, pad, is passed along to the successor's phase.
    EXPECT_EQ(take(), (V{"deactivate A 2 depth 0", "close A 2", "next T1 2", "made S", "activate S 2", "~T1"}));
    // T1's holder left the owner list before S was resumed; only T2's is left.
    ASSERT_EQ(mode->owned.size(), 1u);
    EXPECT_EQ(static_cast<test_top_t&>(*static_cast<top_level_t::holder_t&>(*mode->owned[0]).phase).name, "T2");
}

TEST_F(PhaseTest, ASuccessorThatPushesNothingAdvancesAtOnceToItsOwnSuccessor) {
    auto t = top("T1");
    t->make_next = [this](device) {
        auto t2 = top("T2");
        t2->make_next = [this](device by) {
            auto t3 = top("T3");
            push(t3, "Z", by, false, false);
            return t3;
        };
        return t2;
    };
    auto a = push(t, "A");
    t.reset();
    take();
    a->end_top_level(device::keyboard);
    // T2 has an empty stack, so it is asked for its own successor straight away. The inner step
    // finishes first, which is why T2 is destroyed before T1.
    EXPECT_EQ(take(), (V{"deactivate A 1 depth 0", "close A 1", "next T1 1", "next T2 1", "made Z", "activate Z 1",
                         "~T2", "~T1"}));
}

TEST_F(PhaseTest, EndTopLevelClosesEveryPhaseTopDownAndAlsoThosePushedByCloseHooks) {
    auto t = top("T");
    auto a = push(t, "A");
    auto b = push(t, "B");
    std::weak_ptr<top_level_t> weak = t;
    // The hook is stored in A, which T owns through its stack. A strong pointer to T would close a
    // cycle, and "~T" would not be logged.
    a->on_close_do = [this, weak](device by) {
        if (auto owner = weak.lock()) push(owner, "late", by, false, false);
    };
    a.reset();
    b.reset();
    t.reset();
    take();
    // The front of the stack is its top, B. Holding it keeps the object alive after its close, so
    // "~B" appears only when keep is reset.
    std::shared_ptr<phase_t> keep = weak.lock()->stack().front();
    keep->end_top_level(device::keyboard);
    // A's close hook pushes "late" while the stack is being emptied. It is closed as well before
    // the successor is asked for, and without a deactivation since it was not active.
    EXPECT_EQ(take(), (V{"deactivate B 1 depth 0", "close B 1", "close A 1", "made late", "~A", "close late 1",
                         "~late", "next T 1", "~T"}));
    keep.reset();
    EXPECT_EQ(take(), V{"~B"});
}

TEST_F(PhaseTest, KeptObjectsSurviveTheHookAndDieWhenTheModesNextUpdateStarts) {
    auto t = top("T");
    auto a = push(t, "A");
    std::weak_ptr<void> shown = a->keep_while_active.front();
    auto open_kept = std::make_shared<int>(7);
    std::weak_ptr<void> open_weak = open_kept;
    a->keep_while_open.push_back(std::move(open_kept));
    auto b = push(t, "B");
    EXPECT_TRUE(a->keep_while_active.empty());
    EXPECT_FALSE(shown.expired());  // handed over, not destroyed
    a->close(device::keyboard);
    EXPECT_FALSE(open_weak.expired());
    // One entry comes from A's deactivation when B covered it, the other from its close.
    EXPECT_EQ(mode->deferred_releases.size(), 2u);
    mode->update(0.0);
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(open_weak.expired());
}

TEST_F(PhaseTest, APhaseWhoseOwnerIsGoneClosesOnlyItself) {
    std::shared_ptr<test_phase_t> a;
    {
        auto t = top("T");
        a = push(t, "A");
        // The local t is the last owner after this and dies at the closing brace, which leaves A
        // alive without an owner.
        suicidable_t::release_all(mode->owned);  // the mode lets go of its stages
    }
    take();
    EXPECT_EQ(a->owner_pointer(), nullptr);
    EXPECT_FALSE(a->owner());
    // Without an owner there is no stack to search for a return point, so the phase closes just
    // itself.
    a->return_to(device::keyboard);
    EXPECT_EQ(take(), (V{"deactivate A 1 depth 0", "close A 1"}));
    a->end_top_level(device::keyboard);  // closed already: nothing
    EXPECT_TRUE(take().empty());
}

TEST_F(PhaseTest, DestroyingTheModeWithOpenPhasesRunsOnlyDestructorHooks) {
    auto t = top("T");
    push(t, "A");
    push(t, "B");
    t.reset();
    take();
    mode.reset();
    // No deactivate or close lines are expected: destruction skips those hooks. The owner goes
    // first, then its phases from the top down.
    EXPECT_EQ(take(), (V{"~T", "~B", "~A"}));
}

// ---- the time phase

struct finish_log_t {
    // Collects the device of each finish call, so the vector's size is also the number of calls.
    // The callable captures this object by address, so the log must outlive the time phase that
    // holds it.
    std::vector<int> devices;
    time_phase_t::on_finish_t callable() {
        return [this](device d) { devices.push_back(int(d)); };
    }
};

TEST_F(PhaseTest, ATimePhaseFiresOnTheFrameItsTimeRunsOutAndClosesItself) {
    auto t = top("T");
    auto a = push(t, "A");
    finish_log_t fin;
    // Only a weak pointer is kept, so the stack alone holds the phase and expiry proves that it
    // closed and was freed.
    std::weak_ptr<time_phase_t> w = pre_shared_make<time_phase_t>(t, device::keyboard, 0.5, fin.callable(), false);
    ASSERT_FALSE(w.expired());
    EXPECT_TRUE(w.lock()->is_active());
    take();
    advance(0.3);
    EXPECT_TRUE(fin.devices.empty());
    EXPECT_NEAR(w.lock()->remaining(), 0.2, 1e-12);
    // After the first 0.3 of 0.5 seconds 0.2 is left, and the second 0.3 uses it up. No press
    // caused this close, and it is reported as device 0, the mouse.
    advance(0.3);
    EXPECT_EQ(fin.devices, std::vector<int>{0});
    EXPECT_TRUE(w.expired());
    EXPECT_EQ(take(), V{"activate A 0"});
    advance(0.3);
    EXPECT_EQ(fin.devices, std::vector<int>{0});
}

TEST_F(PhaseTest, ATimePhaseClosedEarlyRunsOnFinishOnceWithTheClosingDevice) {
    auto t = top("T");
    auto c = push(t, "C", device::keyboard, true);
    finish_log_t fin;
    std::weak_ptr<time_phase_t> w = pre_shared_make<time_phase_t>(t, device::keyboard, 0.5, fin.callable(), false);
    // Closing by another route also runs on_finish, with the keyboard as its device. The later
    // second of time must not run it again.
    w.lock()->return_to(device::keyboard);
    EXPECT_EQ(fin.devices, std::vector<int>{1});
    EXPECT_TRUE(w.expired());
    advance(1.0);
    EXPECT_EQ(fin.devices, std::vector<int>{1});
}

TEST_F(PhaseTest, ATimePhaseDoesNotCountWhileTheModeIsNotRunning) {
    auto t = top("T");
    push(t, "A");
    finish_log_t fin;
    auto tp = pre_shared_make<time_phase_t>(t, device::keyboard, 0.5, fin.callable(), false);
    // The false marks the mode as not running: a full second passes and the remaining time stays
    // exactly 0.5.
    advance(1.0, false);
    EXPECT_EQ(tp->remaining(), 0.5);
    EXPECT_TRUE(tp->is_open());
    EXPECT_TRUE(fin.devices.empty());
    // The mode goes with the phase open: its destructor closes it with device mouse.
    tp.reset();
    t.reset();
    // The mode has to go inside the test body, because the callable writes to fin, which would be
    // gone by the fixture's teardown.
    mode.reset();
    EXPECT_EQ(fin.devices, std::vector<int>{0});
}

TEST_F(PhaseTest, ATimePhaseWithoutCallableStillClosesAndItsDestructorRunsOnFinish) {
    auto t = top("T");
    push(t, "A");
    std::weak_ptr<time_phase_t> w = pre_shared_make<time_phase_t>(t, device::keyboard, 0.1, nullptr, false);
    // The step equals the whole duration, so a remaining time of zero already counts as run out.
    advance(0.1);
    EXPECT_TRUE(w.expired());

    finish_log_t fin;
    {
        auto loose = pre_shared_make<time_phase_t>(nullptr, device::pad, 1.0, fin.callable(), false);
        EXPECT_TRUE(loose->is_active());
    }
    EXPECT_EQ(fin.devices, std::vector<int>{0});  // the destructor closes with device mouse
}

TEST_F(PhaseTest, AClosedTimePhaseKeptAliveDoesNotCloseTheStackAgain) {
    auto t = top("T");
    auto a = push(t, "A");
    auto tp = pre_shared_make<time_phase_t>(t, device::keyboard, 0.5, nullptr, false);
    // The test's own pointer keeps the closed object alive. Running past its 0.5 seconds must not
    // start a second close, which would hit A.
    tp->switch_to(device::keyboard, nullptr);
    take();
    advance(1.0);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(a->is_active());
}

}  // namespace
}  // namespace phase_test
