/*
 * Drives mode cores through their life, from creation to release, on a fake window, input and
 * Direct3D device, and checks what each frame does. The ModeHost fixture installs the fakes and a
 * recorder reached through g_rec; the test modes, their probe and the fake services write into it,
 * and the tests compare its lists. A mode is made with pre_shared_make, wrapped by
 * process_t::create and started by run, in that order; Start does all three and Frame then steps
 * the mode. Dying modes still write to the recorder, so it has to be reachable until the last of
 * them is gone. The script queue is also tested alone at the end, without a mode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/scenario.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/input/di_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/window.h"
#include "rlib/core.h"
#include "rlib/mode_services.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace {

using namespace ronsel;
using core::core_t;
using core::process_t;

// What an advancer saw of one frame.
struct seen_t {
    // The elapsed field is the mode's own time, changed by Ctrl and speed and 0 while the mode
    // does not run; frame_elapsed still carries the frame's seconds then.
    double elapsed = 0, frame_elapsed = 0;
    bool running = false, on_top = false, window_active = false, input_available = false;
};

// Copies the state it is handed in each frame, so that a test can look at it after the update. It
// is suicidable so that the mode's owned list can keep it alive, and an advancer node so that the
// mode calls it.
class probe_t : public suicidable_t, public advancer::node_t {
public:
    explicit probe_t(std::vector<seen_t>* frames) : frames_(frames) {}
    void advance(inputter::state_t& s) override {
        frames_->push_back({s.elapsed, s.frame_elapsed, s.running, s.on_top, s.window_active, s.input_available});
    }

private:
    // Not owned: this is the recorder's vector, which has to outlive the mode and its probe.
    std::vector<seen_t>* frames_;
};

struct recorder_t {
    std::vector<std::string> events;
    std::vector<seen_t> frames;
    std::vector<std::string> captures;
    std::vector<int32_t> shapes;
    // Read by the fake pointer source; a test moves the pointer by changing these.
    int pointer_x = 500, pointer_y = 300;
};
// Global because destructors and capture-free lambdas need the recorder too. It is null outside a
// ModeHost test, and the test modes use it without a check, so they may live only within one.
recorder_t* g_rec = nullptr;

// A mode as battle and camp build theirs: its trees are members, its
// constructor ends with setup.
class test_mode_t : public core_t {
public:
    // The base class gets the addresses of input_ and drawer_ before these members are
    // constructed, so setup waits for the constructor's body, where both exist. The probe is
    // attached to owned for its lifetime and added only weakly to the advancers; without the first
    // step it would die at the end of this constructor.
    test_mode_t(const std::shared_ptr<test_mode_t>& self, const char* name, bool opens_phase)
        : core_t(self, nullptr, name, &input_, &drawer_), opens_phase_(opens_phase) {
        auto probe = std::make_shared<probe_t>(&g_rec->frames);
        suicidable_t::attach(owned, probe);
        advancers.add_weak(probe);
        setup();
    }
    // Tells a test when the last reference went, which may be later than finalize or the release
    // of the process.
    ~test_mode_t() override { g_rec->events.push_back("~mode"); }

    // The liveness list only watches the phase, and the member phase owns it, so resetting that
    // member ends the phase. With opens_phase false nothing is left to keep the mode open, and it
    // closes while still inside run.
    bool on_start() override {
        g_rec->events.push_back("start");
        if (opens_phase_) {
            phase = std::make_shared<int>(0);
            liveness.push_back(phase);
        }
        return true;
    }
    // The event is written before the base class does its work, so the list shows the order in
    // which the steps begin; the base call keeps the real behaviour.
    void invoke_callback() override {
        g_rec->events.push_back("callback");
        core_t::invoke_callback();
    }
    void finalize() override {
        g_rec->events.push_back("finalize");
        core_t::finalize();
    }
    void on_process_released() override { g_rec->events.push_back("released"); }
    void on_user_message() override { g_rec->events.push_back("user message"); }

    std::shared_ptr<int> phase;  // a top-level phase that keeps the mode alive

private:
    inputter::container_t input_;
    drawer::container_t drawer_;
    bool opens_phase_;
};

// The battle's outcome: derived from the units while no result is stored.
class outcome_mode_t : public test_mode_t {
public:
    outcome_mode_t(const std::shared_ptr<outcome_mode_t>& self, int32_t derived)
        : test_mode_t(self, "Battle", true), derived_(derived) {}
    // A stored result wins, and the derived one counts only while nothing is stored. The marker
    // for nothing stored is -3, so that 0, 1 and -1 are all free to be real outcomes.
    int32_t result() override { return result_ == kNoResult ? derived_ : result_; }

private:
    int32_t derived_;
};

// The cursor shapes handed on, recorded.
struct shape_recorder_t : core::mode_services_t {
    void set_cursor_shape(int32_t shape) override { g_rec->shapes.push_back(shape); }
};

// The scenario's layer copy, recorded.
class capturing_scenario_t : public contracts::ScenarioStandIn {
public:
    // Records the call as one string, such as "Battle 0 1.000000"; to_string writes a float with
    // six decimals. The source goes in only when it is not null.
    int32_t CaptureLayer(const char* name, const char* source, int32_t priority, float scale) override {
        g_rec->captures.push_back(std::string(name) + (source ? " from " + std::string(source) : "") + " " +
                                  std::to_string(priority) + " " + std::to_string(scale));
        return capture_result;
    }
    // With no starter set, each call reports that the script did not start.
    bool CallScript(const char* path, const char* entry) override { return starter && starter(path, entry); }
    // What the layer copy returns: 0 counts as success, and -1 makes the mode's capture return
    // false.
    int32_t capture_result = 0;
    std::function<bool(const char*, const char*)> starter;
};

// Runs modes on two fake windows, a fake device and recorded services. Everything SetUp installs
// is process-wide and points into this fixture, so TearDown takes it out again before the fixture
// dies.
class ModeHost : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        g_rec = &rec;
        shell::reset_game_settings();
        win::WNDCLASSEXA wc;
        wc.lpfnWndProc = [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
            return win::DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "mode-host-test";
        win::RegisterClassExA(&wc);
        main_ = win::CreateWindowExA(0, "mode-host-test", "test", win::WS_VISIBLE, 0, 0, 1024, 576, nullptr,
                                     nullptr, nullptr, nullptr);
        // A second window, so that a test can take activation away from the main one.
        other_ = win::CreateWindowExA(0, "mode-host-test", "other", win::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
        shell::shell_state().main_window = main_;
        win::SetActiveWindow(main_);
        // The viewport covers the whole back buffer, so there are no border bands unless a test
        // asks for them.
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        MakeDevice();
        contracts::install_scenario(&scenario_);
        core::install_mode_services(&shapes_);
        // Looks the recorder up at each call, so a moved pointer is seen in the next frame; the
        // source has to be removed before g_rec becomes null.
        inputter::set_pointer_source([](int* x, int* y) {
            *x = g_rec->pointer_x;
            *y = g_rec->pointer_y;
            return true;
        });
        // The last result and the remembered border bands outlive a mode, so values from an
        // earlier test are dropped here.
        core::last_result() = core_t::kNoResult;
        core::detail::forget_border_bands();
    }
    void TearDown() override {
        // Has to come first: releasing the processes finalizes and destroys modes that are still
        // running, and these write to g_rec and may use the services removed below.
        pop_all_processes();
        DIApplication::Destroy();
        core::install_mode_services(nullptr);
        contracts::install_scenario(nullptr);
        inputter::set_pointer_source(nullptr);
        g_rec = nullptr;
        FakeApplicationTest::TearDown();
    }

    // Makes, wraps and runs a mode and hands back a second reference beside the one the process
    // holds. The recorded frames are cleared, but the events are not, so a test that compares
    // events clears them itself. The first update after run carries no time, which is why many
    // tests spend one frame before they check anything.
    template <class Mode = test_mode_t, class... Args>
    std::shared_ptr<Mode> Start(Args&&... args) {
        auto mode = pre_shared_make<Mode>(std::forward<Args>(args)...);
        process_t::create(mode);
        mode->run();
        rec.frames.clear();
        return mode;
    }
    // One frame as the frame step runs it: a new poll, then the top process.
    bool Frame(const std::shared_ptr<core_t>& mode, double dt) {
        // A changed poll count is what marks the input as new; without it the frame would count as
        // stale.
        ++g_DIApplication->pollCount;
        // A mode that has no process is updated directly. The result is false when the mode ended
        // in this frame.
        process_t* p = mode->process();
        return p ? p->Update(dt) : mode->update(dt);
    }

    recorder_t rec;
    capturing_scenario_t scenario_;
    shape_recorder_t shapes_;
    win::HWND main_ = nullptr, other_ = nullptr;
};

TEST_F(ModeHost, MadeWrappedAndRunTheProcessIsActiveVisibleAndOnTop) {
    // A process enters the process list when it is constructed; the one left here is released by
    // TearDown.
    CProcess* under = new CProcess("Script");
    auto mode = pre_shared_make<test_mode_t>("Camp", true);
    process_t* p = process_t::create(mode);
    EXPECT_EQ(process_from_top(0), under);  // wrapped: at the bottom, switched off
    EXPECT_FALSE(mode->is_active());
    EXPECT_FALSE(mode->is_visible());
    EXPECT_EQ(mode->process(), p);
    // Only run switches the process on and brings it to the top; create has left both switches off
    // and the other process above it.
    EXPECT_TRUE(mode->run());
    EXPECT_EQ(top_process(), p);
    EXPECT_EQ(p->name(), "Camp");
    EXPECT_TRUE(mode->is_active());
    EXPECT_TRUE(mode->is_visible());
    EXPECT_TRUE(mode->is_top());
    EXPECT_EQ(mode->flags & core_t::kVisible, core_t::kVisible);
    EXPECT_FALSE(mode->life_token);
}

// The first update after run runs with no time; Ctrl runs the mode 5 times
// faster and its speed multiplies; neither applies when it is not on top.
TEST_F(ModeHost, ElapsedTimeOfEachFrame) {
    // The rows run in order on one mode, and the first uses up the update without time. The
    // factors multiply: 0.25 * 5 * 2 = 2.5. These numbers are exact in binary, so they can be
    // compared with EXPECT_EQ.
    auto mode = Start("Battle", true);
    struct row_t {
        double dt;
        bool ctrl;
        double speed;
        bool covered;  // another process on top
        double elapsed;
        bool on_top;
    } rows[] = {
        {0.25, false, 1.0, false, 0.0, true},   // first update after run
        {0.25, false, 1.0, false, 0.25, true},  //
        {0.25, true, 1.0, false, 1.25, true},   // Ctrl
        {0.25, false, 2.0, false, 0.5, true},   // speed 2
        {0.25, true, 2.0, false, 2.5, true},    // both
        {0.25, true, 2.0, true, 0.25, false},   // not on top: neither
    };
    int i = 0;
    for (const row_t& r : rows) {
        mode->speed = r.speed;
        // DirectInput sets the high bit, 0x80, for a key held down. No new poll is counted in this
        // loop, so Ctrl works on a frame with stale input as well.
        g_DIApplication->keys[0x1D] = r.ctrl ? 0x80 : 0;
        CProcess* cover = r.covered ? new CProcess("Script") : nullptr;
        rec.frames.clear();
        ASSERT_TRUE(mode->process()->Update(r.dt));
        ASSERT_EQ(rec.frames.size(), 1u);
        EXPECT_EQ(rec.frames[0].elapsed, r.elapsed) << "row " << i;
        EXPECT_EQ(rec.frames[0].on_top, r.on_top) << "row " << i;
        EXPECT_TRUE(rec.frames[0].running) << "row " << i;
        // Uncovers the mode again, so that the cover lasts for one row only.
        if (cover) cover->Release();
        ++i;
    }
}

TEST_F(ModeHost, NothingRunsWhileTheProcessIsOffTheSystemMenuIsOpenOrTheWindowIsInactiveWithPauseInactive) {
    // Each row sets up a single cause and undoes it afterwards, so that no row passes because of
    // the one before it.
    auto mode = Start("Camp", true);
    Frame(mode, 0.25);  // the first frame after run
    struct row_t {
        const char* what;
        std::function<void()> arrange, undo;
    } rows[] = {
        {"update switch off", [&] { mode->set_active(mode->process(), false); },
         [&] { mode->set_active(mode->process(), true); }},
        {"system menu", [] { new CProcess("SystemMenu"); }, [] { find_process("SystemMenu")->Release(); }},
        {"inactive with PauseInactive",
         [&] {
             // The setting and the lost activation are both needed: with the setting off the mode
             // keeps running and only its input goes, as the last part of the test checks.
             shell::game_settings().PauseInactive = 1;
             win::SetActiveWindow(other_);
         },
         [&] {
             shell::game_settings().PauseInactive = 0;
             win::SetActiveWindow(main_);
         }},
    };
    for (auto& r : rows) {
        r.arrange();
        rec.frames.clear();
        // Called on the mode itself and not through the process, so that the mode's own update is
        // tested even while the process is switched off.
        mode->update(0.25);
        ASSERT_EQ(rec.frames.size(), 1u);
        EXPECT_FALSE(rec.frames[0].running) << r.what;
        EXPECT_FALSE(rec.frames[0].on_top) << r.what;
        EXPECT_FALSE(rec.frames[0].input_available) << r.what;
        EXPECT_EQ(rec.frames[0].elapsed, 0.0) << r.what;
        // The real seconds still arrive, so an advancer can go on timing something through a
        // pause.
        EXPECT_EQ(rec.frames[0].frame_elapsed, 0.25) << r.what;
        r.undo();
    }
    // Inactive without PauseInactive: running, but no input.
    win::SetActiveWindow(other_);
    rec.frames.clear();
    Frame(mode, 0.25);
    EXPECT_TRUE(rec.frames[0].running);
    EXPECT_FALSE(rec.frames[0].window_active);
    EXPECT_FALSE(rec.frames[0].input_available);
}

// Deactivation gives one frame with the window inactive; reactivation keeps
// input stale for 0.2 s; a frame without a new poll is stale too.
TEST_F(ModeHost, InputAfterTheMainWindowIsDeactivatedAndActivated) {
    auto mode = Start("Camp", true);
    Frame(mode, 0.125);
    process_t* p = mode->process();
    // With frames of 0.125 s, the first two after activation fall within the 0.2 s and stay stale;
    // the third comes 0.25 s after the first and has input again. In the last row the window has
    // long been active, and only the missing poll makes the input stale.
    struct row_t {
        int activate;  // -1 none, else WM_ACTIVATE's wparam before the frame
        bool poll;
        bool window_active, input_available;
    } rows[] = {
        {-1, true, true, true},   {0, true, false, false}, {1, true, true, false}, {-1, true, true, false},
        {-1, true, true, true},   {-1, false, true, false},
    };
    int i = 0;
    for (const row_t& r : rows) {
        if (r.activate >= 0) {
            // Message 0x0006 is WM_ACTIVATE. It goes straight to the process while the fake window
            // system still has the main window active, so the inactive frame can come only from
            // the message.
            EXPECT_EQ(p->WndProc(main_, 0x0006, win::WPARAM(r.activate), 0), win::TRUE);
        }
        rec.frames.clear();
        if (r.poll)
            Frame(mode, 0.125);
        else
            p->Update(0.125);
        ASSERT_EQ(rec.frames.size(), 1u);
        EXPECT_EQ(rec.frames[0].window_active, r.window_active) << "row " << i;
        EXPECT_EQ(rec.frames[0].input_available, r.input_available) << "row " << i;
        ++i;
    }
    // The user message reaches slot 6; other messages pass untouched.
    EXPECT_EQ(p->WndProc(main_, 0x416, 0, 0), win::TRUE);
    EXPECT_EQ(p->WndProc(main_, 0x0100, 0, 0), win::TRUE);
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "user message"), 1);
}

// The first finish wins, whatever its sign: 1 followed by -1 leaves 1. In the undecided row the
// mode reports the derived 1, while the stored value and the last-result cell stay at -3.
TEST_F(ModeHost, TheFirstResultIsKeptAndTheLastResultCellOutlivesTheMode) {
    struct row_t {
        std::vector<int32_t> finishes;
        int32_t derived;
        int32_t stored, reported;
    } rows[] = {
        {{1, -1}, 0, 1, 1},
        {{-1, 1}, 0, -1, -1},
        {{}, 1, -3, 1},  // undecided: the mode derives its outcome
        {{0}, -1, 0, 0},
    };
    for (const row_t& r : rows) {
        // Cleared for each row, so that the result of the row before cannot satisfy the check at
        // the end.
        core::last_result() = core_t::kNoResult;
        auto mode = pre_shared_make<outcome_mode_t>(r.derived);
        for (int32_t f : r.finishes) mode->finish(f, 7);
        EXPECT_EQ(mode->result_, r.stored);
        EXPECT_EQ(mode->result(), r.reported);
        EXPECT_EQ((mode->flags & core_t::kFinished) != 0, !r.finishes.empty());
        // No process was created, so this is the only reference and the mode dies here; the cell
        // is read after that.
        mode.reset();
        EXPECT_EQ(core::last_result(), r.stored);
    }
}

// When its last phase ends the mode closes in the next update: callback once,
// its last frame captured into the layer named after it, finalized, off the
// process list, and its result in the last-result cell.
TEST_F(ModeHost, AModeWhosePhasesEndedClosesInTheNextUpdate) {
    auto mode = Start("Battle", true);
    std::weak_ptr<core_t> watch = mode;
    Frame(mode, 0.25);
    mode->finish(1, 0);
    mode->phase.reset();
    // After the reset the raw pointer is valid only because the process holds the mode. The update
    // below destroys the mode, so from then on only the weak pointer may be asked.
    core_t* raw = mode.get();
    mode.reset();  // the process holds the mode now
    // Drops the "start" event written by run.
    rec.events.clear();
    EXPECT_FALSE(raw->process()->Update(0.25));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(find_process("Battle"), nullptr);
    // The destructor comes last: the process lets go of the mode only after finalize.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"callback", "finalize", "released", "~mode"}));
    EXPECT_EQ(rec.captures, (std::vector<std::string>{"Battle 0 1.000000"}));
    EXPECT_EQ(core::last_result(), 1);
}

// With no phase open, run goes through the whole closing, callback and capture included, and still
// returns true. There is no "~mode" event because the test holds a reference, and that is what
// allows the mode to be asked afterwards.
TEST_F(ModeHost, AModeThatOpensNoPhaseEndsInsideRun) {
    auto mode = pre_shared_make<test_mode_t>("Camp", false);
    process_t::create(mode);
    rec.events.clear();
    EXPECT_TRUE(mode->run());
    EXPECT_EQ(find_process("Camp"), nullptr);
    EXPECT_EQ(mode->held_process, nullptr);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "callback", "finalize", "released"}));
    EXPECT_EQ(rec.captures.size(), 1u);
    EXPECT_FALSE(mode->is_active());
    mode->terminate();  // no process any more: nothing
}

// Unlike a mode that closes by itself, a terminated one runs no callback and captures no last
// frame.
TEST_F(ModeHost, TerminateFinalizesAndDropsTheProcess) {
    auto mode = Start("Camp", true);
    rec.events.clear();
    mode->terminate();
    EXPECT_EQ(find_process("Camp"), nullptr);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"finalize", "released"}));
    EXPECT_TRUE(rec.captures.empty());
    // Only the test's own reference is left, so the process has given up its share.
    EXPECT_EQ(mode.use_count(), 1);
    EXPECT_EQ(mode->liveness_limit, 8u);
}

TEST_F(ModeHost, ShutDownTerminatesTheAdapterAndReleasesTheMode) {
    // Start's result is kept only as a weak pointer, so the process is the sole owner, and popping
    // it has to destroy the mode.
    std::weak_ptr<core_t> watch = Start("Camp", true);
    rec.events.clear();
    pop_all_processes();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"finalize", "released", "~mode"}));
}

// Objects handed over for release die at the start of the next update; the
// liveness list is compacted only past its limit.
TEST_F(ModeHost, DeferredReleasesAndLivenessCompaction) {
    auto mode = Start("Camp", true);
    auto handed = std::make_shared<int>(3);
    std::weak_ptr<int> watch = handed;
    // The move makes the list the only owner, so the weak pointer shows exactly when the list lets
    // go.
    mode->deferred_releases.push_back(std::move(handed));
    Frame(mode, 0.25);
    EXPECT_TRUE(watch.expired());

    // With the mode's own phase the list holds 9 entries. The two dead ones leave 7, and the new
    // limit is 7 + 32 = 39.
    std::vector<std::shared_ptr<int>> phases;
    for (int i = 0; i < 8; ++i) {
        phases.push_back(std::make_shared<int>(i));
        mode->liveness.push_back(phases.back());
    }
    // 9 entries, limit 8: everything dead goes, and the limit moves to size + 32.
    phases[2].reset();
    phases[7].reset();
    Frame(mode, 0.25);
    EXPECT_EQ(mode->liveness.size(), 7u);
    EXPECT_EQ(mode->liveness_limit, 39u);
    // Below the limit only trailing dead entries go.
    phases[0].reset();
    phases[6].reset();
    Frame(mode, 0.25);
    // The entry of phases[6] is last and goes; that of phases[0] is dead too, but live ones follow
    // it, so it stays and 6 entries remain.
    EXPECT_EQ(mode->liveness.size(), 6u);
}

// One update: deferred releases first, then the input tree (last node first,
// children before their node), then the advancers (first first).
TEST_F(ModeHost, OneUpdateInOrder) {
    struct mark_t {
        std::string name;
        ~mark_t() { g_rec->events.push_back("released " + name); }
    };
    struct input_probe_t : inputter::node_t {
        input_probe_t(std::string n, int32_t priority) : inputter::node_t(priority), name(std::move(n)) {}
        // While a node handles input, the state's current node has to be that node; otherwise the
        // added suffix makes the comparison of events fail. Each probe returns true, and the walk
        // reaches all three.
        bool input(inputter::state_t& s) override {
            g_rec->events.push_back("input " + name + (s.current.lock().get() == this ? "" : " (not current)"));
            return true;
        }
        std::string name;
    };
    struct advance_probe_t : advancer::node_t {
        advance_probe_t(std::string n, int32_t priority) : advancer::node_t(priority), name(std::move(n)) {}
        void advance(inputter::state_t&) override { g_rec->events.push_back("advance " + name); }
        std::string name;
    };
    auto mode = Start("Camp", true);
    inputter::container_t* root = mode->input_root;
    // The trees hold these nodes only weakly, so the local pointers have to live until the frame
    // is over. The higher priority gets input first.
    auto low = std::make_shared<input_probe_t>("low", 1), high = std::make_shared<input_probe_t>("high", 2);
    auto child = std::make_shared<input_probe_t>("child of high", 0);
    root->add_weak(low);
    root->add_weak(high);
    high->children().add_weak(child);
    // Added in the opposite order to the expected one, so that the priority and not the insertion
    // decides: here -5 runs before 5.
    auto second = std::make_shared<advance_probe_t>("second", 5), first = std::make_shared<advance_probe_t>("first", -5);
    mode->advancers.add_weak(second);
    mode->advancers.add_weak(first);
    // The temporary mark dies at the end of this statement and writes its own release event, so
    // the events may be cleared only after this line.
    mode->deferred_releases.push_back(std::make_shared<mark_t>(mark_t{"deferred"}));
    rec.events.clear();
    Frame(mode, 0.25);
    std::vector<std::string> expected{"released deferred", "input child of high", "input high", "input low",
                                      "advance first", "advance second"};
    EXPECT_EQ(rec.events, expected);
}

// Finalize runs its passes again for nodes that dying nodes attach.
TEST_F(ModeHost, FinalizeReleasesNodesThatDyingNodesAttach) {
    // Attaches a successor to the same owned list from its destructor, until left reaches 0. The
    // mode pointer is raw because the mode owns the spawner; a shared pointer would keep the mode
    // alive in a circle.
    struct spawner_t : suicidable_t {
        spawner_t(core_t* m, int left) : mode(m), left(left) {}
        ~spawner_t() override {
            // Uses the frames list as a counter, with one entry added for each death.
            ++g_rec->frames.emplace_back().elapsed;
            if (left > 0) suicidable_t::attach(mode->owned, std::make_shared<spawner_t>(mode, left - 1));
        }
        core_t* mode;
        int left;
    };
    auto mode = Start("Camp", true);
    suicidable_t::attach(mode->owned, std::make_shared<spawner_t>(mode.get(), 5));
    rec.frames.clear();
    mode->finalize();
    EXPECT_TRUE(mode->owned.empty());
    // The counts 5 down to 0 make six deaths. One pass over the list would leave the first
    // successor behind.
    EXPECT_EQ(rec.frames.size(), 6u);
    EXPECT_TRUE(mode->liveness.empty());
}

// Pending script requests keep the mode alive; a request that starts takes
// the frame's input away from the mode.
TEST_F(ModeHost, ScriptRequestsKeepTheModeAliveUntilServed) {
    // Static, so the lambda can use it without a capture; cleared because a static keeps its
    // contents if the test runs again.
    static std::vector<std::string> started;
    started.clear();
    scenario_.starter = [](const char* path, const char* entry) {
        started.push_back(std::string(path) + ":" + entry);
        return true;
    };
    auto mode = Start("Camp", true);
    Frame(mode, 0.25);
    int done = 0;
    // The path is empty, so the starter records ":entry". The last member is the completion
    // callback.
    mode->script->queue({{}, "entry", nullptr, [&] { ++done; }});
    // Ends the only phase, so from here on the request alone keeps the mode open.
    mode->phase.reset();
    rec.frames.clear();
    EXPECT_TRUE(Frame(mode, 0.25));  // kept open by the request, which starts now
    EXPECT_EQ(started, (std::vector<std::string>{":entry"}));
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_FALSE(rec.frames[0].on_top);
    EXPECT_FALSE(rec.frames[0].input_available);
    // Starting the script does not complete the request; the callback waits for the next frame, in
    // which the mode also closes.
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(Frame(mode, 0.25));  // served: the mode ends, running the completion callback
    EXPECT_EQ(done, 1);
}

TEST_F(ModeHost, AnInputLockSwitchesTheModesInputOff) {
    auto mode = Start("Camp", true);
    Frame(mode, 0.25);
    auto lock = std::make_shared<int>(0);
    // The mode only watches the lock, so dropping the test's pointer is enough to give the input
    // back.
    mode->input_lock = lock;
    rec.frames.clear();
    Frame(mode, 0.25);
    EXPECT_FALSE(rec.frames[0].running);
    EXPECT_FALSE(rec.frames[0].input_available);
    lock.reset();
    rec.frames.clear();
    Frame(mode, 0.25);
    EXPECT_TRUE(rec.frames[0].input_available);
}

// After pruning, the cursor stays hidden until the pointer moves 4 pixels
// inside the game viewport; a live request decides the shape while it lives.
TEST_F(ModeHost, CursorRequests) {
    auto mode = Start("Camp", true);
    Frame(mode, 0.25);
    // The mode only watches its cursor requests, so a request lasts exactly as long as its token.
    std::shared_ptr<core::CSRTYPE> token;
    struct row_t {
        const char* what;
        std::function<void()> act;
        bool shown;
        int32_t shape;
    } rows[] = {
        {"hidden after run", [] {}, false, 0},
        {"moved 3 px", [] { g_rec->pointer_x += 3; }, false, 0},
        {"moved 5 px from where it was", [] { g_rec->pointer_y += 4; }, true, 1},
        {"request of shape 2", [&] { token = mode->request_cursor(2, 0); }, true, 2},
        {"token dropped", [&] { token.reset(); }, true, 1},
        {"pruned", [&] { mode->prune_cursor_requests(true); }, false, 0},
        {"moved outside the viewport", [] { g_rec->pointer_x = 2000; }, false, 0},
        {"moved back inside", [] { g_rec->pointer_x = 100; }, true, 1},
        {"request of shape 0 hides", [&] { token = mode->request_cursor(0, 0); }, false, 0},
    };
    for (const row_t& r : rows) {
        r.act();
        Frame(mode, 0.25);
        EXPECT_EQ(mode->cursor_shown, r.shown) << r.what;
        EXPECT_EQ(mode->cursor_shape, r.shape) << r.what;
        ASSERT_FALSE(rec.shapes.empty());
        // The shape is handed on even when it is 0, so a hidden cursor is also reported.
        EXPECT_EQ(rec.shapes.back(), r.shape) << r.what;
    }
    // Lower keys first, newer requests first within a key.
    token.reset();
    // The shape 0 token had to go first: with its key of 0 it would win over k1 in the last step.
    // Dropping the winner each time lets the next request through, 4, then 2, then 3.
    auto k1 = mode->request_cursor(3, 1);
    auto k0_old = mode->request_cursor(2, 0);
    auto k0_new = mode->request_cursor(4, 0);
    Frame(mode, 0.25);
    EXPECT_EQ(mode->cursor_shape, 4);
    k0_new.reset();
    Frame(mode, 0.25);
    EXPECT_EQ(mode->cursor_shape, 2);
    k0_old.reset();
    Frame(mode, 0.25);
    EXPECT_EQ(mode->cursor_shape, 3);
    // Covered by another process: the normal shape, not shown by this mode.
    CProcess* cover = new CProcess("Script");
    Frame(mode, 0.25);
    EXPECT_EQ(mode->cursor_shape, 1);
    EXPECT_FALSE(mode->cursor_shown);
    cover->Release();
}

// Collects the rectangles of the recorded Clear calls, one inner list per call. A clear of the
// whole target carries no rectangles and is skipped, so only the band clears remain. The bytes are
// copied out with memcpy because the record holds them as raw data.
std::vector<std::vector<win::D3DRECT>> BandClears() {
    std::vector<std::vector<win::D3DRECT>> out;
    for (const auto& c : platform::fake::D3D9().calls()) {
        if (c.name != "Clear" || c.data.empty()) continue;
        std::vector<win::D3DRECT> rects(c.data.size() / sizeof(win::D3DRECT));
        std::memcpy(rects.data(), c.data.data(), rects.size() * sizeof(win::D3DRECT));
        out.push_back(rects);
    }
    return out;
}

// D3DRECT has no comparison of its own, so the corners are compared one by one; the order of the
// rectangles counts too.
bool SameRects(const std::vector<win::D3DRECT>& a, const std::vector<win::D3DRECT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2) return false;
    return true;
}

// The bands around the viewport are cleared after the picture, and follow a
// change of the back buffer or the viewport.
TEST_F(ModeHost, BorderBandsFollowTheViewportAndTheBackBuffer) {
    auto mode = Start("Camp", true);
    // Bands come in the order left, right, top, bottom, and a side without a gap gives none. In
    // the second row the viewport ends at 912 and 450, so the right band is 912 to 1024 and the
    // bottom one runs the full width below 450. The repeated row shows that the bands are cleared
    // at each draw and not only after a change; the last row shows that old bands are forgotten.
    struct row_t {
        win::UINT width, height;
        win::RECT viewport;
        std::vector<win::D3DRECT> bands;
    } rows[] = {
        {1024, 576, {0, 0, 1024, 576}, {}},
        {1024, 576, {112, 0, 912, 450}, {{0, 0, 112, 576}, {912, 0, 1024, 576}, {0, 450, 1024, 576}}},
        {1280, 800, {0, 40, 1280, 760}, {{0, 0, 1280, 40}, {0, 760, 1280, 800}}},
        {1280, 800, {0, 40, 1280, 760}, {{0, 0, 1280, 40}, {0, 760, 1280, 800}}},
        {1024, 576, {0, 0, 1024, 576}, {}},
    };
    int i = 0;
    for (const row_t& r : rows) {
        D3DPRESENT_PARAMETERS pp = D3DApplication::Get()->params;
        pp.BackBufferWidth = r.width;
        pp.BackBufferHeight = r.height;
        // The device is reset only when the size changes, so some rows change the viewport alone.
        // Comparing the width is enough, as each width in the table goes with one height.
        if (pp.BackBufferWidth != D3DApplication::Get()->params.BackBufferWidth) {
            ASSERT_EQ(D3DApplication::Get()->Reset(&pp), win::D3D_OK);
        }
        shell::shell_state().view_rect = r.viewport;
        platform::fake::D3D9().ClearCalls();
        mode->process()->Draw();
        auto clears = BandClears();
        if (r.bands.empty()) {
            EXPECT_TRUE(clears.empty()) << "row " << i;
        } else {
            ASSERT_EQ(clears.size(), 1u) << "row " << i;
            EXPECT_TRUE(SameRects(clears[0], r.bands)) << "row " << i;
        }
        ++i;
    }
    // The picture is cleared first, to black at depth 1; the bands at depth 0.
    shell::shell_state().view_rect = win::RECT{112, 0, 912, 576};
    platform::fake::D3D9().ClearCalls();
    mode->draw();
    std::vector<std::string> clears;
    for (const auto& c : platform::fake::D3D9().calls())
        if (c.name == "Clear") {
            // The count, then everything after the rectangles' address.
            std::string rest = c.args.substr(c.args.find(", ") + 2);
            // Joins the count to what follows the second argument, because the rectangles' address
            // differs from run to run: "2, <address>, 0x3, ..." becomes "2, 0x3, ...".
            clears.push_back(c.args.substr(0, c.args.find(",")) + rest.substr(rest.find(",")));
        }
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0], "0, 0x3, 0xFF000000, 1, 0");
    // This viewport leaves a gap only at the left and the right, hence the count of 2.
    EXPECT_EQ(clears[1], "2, 0x3, 0xFF000000, 0, 0");
    EXPECT_EQ(mode->flags & core_t::kDrawn, core_t::kDrawn);
}

TEST_F(ModeHost, CaptureDrawsAFrameAndNamesTheLayer) {
    auto mode = Start("Camp", true);
    // A null name stands for the mode's own, so the layer is called "Camp".
    EXPECT_TRUE(mode->capture(nullptr, 5, 0.5f));
    EXPECT_TRUE(mode->capture("Shot", 1, 1.0f));
    EXPECT_EQ(rec.captures, (std::vector<std::string>{"Camp 5 0.500000", "Shot 1 1.000000"}));
    scenario_.capture_result = -1;
    EXPECT_FALSE(mode->capture("Shot", 0, 1.0f));
}

// The debug overlay's nodes share the mode's count: the trees never keep the
// mode alive, and the mode keeps them alive.
TEST_F(ModeHost, TheOverlayNodesLiveExactlyAsLongAsTheMode) {
    auto mode = pre_shared_make<test_mode_t>("Camp", true);
    // No process has been created, so a count above 1 could come only from the mode's own trees
    // holding on to it.
    EXPECT_EQ(mode.use_count(), 1);
    std::weak_ptr<core_t> watch = mode;
    mode.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace

namespace {

// A request whose script does not start is dropped and the next one is tried;
// the rest wait for the next pending-work point.
TEST(ScriptContext, TheFirstRequestThatStartsIsStartedAndTheRestWait) {
    static std::vector<std::string> tried;
    tried.clear();
    // This test has no fixture, so it installs its own scenario, and it has to remove it before
    // this local goes out of scope.
    capturing_scenario_t scenario;
    scenario.starter = [](const char*, const char* entry) {
        tried.push_back(entry);
        return std::string(entry) != "bad";
    };
    contracts::install_scenario(&scenario);
    core::script_context_t context;
    std::vector<std::string> prepared;
    for (const char* e : {"bad", "good", "later"})
        context.queue({{}, e, [&prepared, e] { prepared.push_back(e); }, nullptr});
    EXPECT_FALSE(context.run_pending_if_top(false));  // not on top: the queue waits
    EXPECT_TRUE(tried.empty());
    EXPECT_TRUE(context.run_pending());
    EXPECT_EQ(tried, (std::vector<std::string>{"bad", "good"}));
    EXPECT_EQ(prepared, (std::vector<std::string>{"bad", "good"}));
    EXPECT_TRUE(context.has_requests());
    // Starts "later" and empties the queue, so the next call has nothing to start and returns
    // false.
    EXPECT_TRUE(context.run_pending());
    EXPECT_FALSE(context.has_requests());
    EXPECT_FALSE(context.run_pending());
    contracts::install_scenario(nullptr);
}

}  // namespace
