// A bare mode for phase tests (no process, no device), test phases that
// record their hooks, and a top-level phase whose successor a test chooses.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "rlib/core.h"
#include "rlib/phase.h"
#include "rlib/phase_services.h"
#include "platform/win32/fake/virtual_clock.h"
#include "shell/shell_state.h"
#include "media/input/di_application.h"
#include "tests/support/fake_application.h"
#include "tests/rlib/bare_core.h"
#include "tests/rlib/input_fixture.h"

namespace phase_test {

using namespace ronsel;
using common::phase::device;
using common::phase::phase_t;
using common::phase::top_level_t;

// Points to the running test's log and is null between tests, so a late destructor finds no log
// and its line is simply lost.
inline std::vector<std::string>* g_log = nullptr;
inline std::vector<std::string> g_sounds;
// The position handed out by the pointer source that SetUp installs. SetUp puts it back to a point
// inside the 1024 by 576 view.
inline int g_pointer_x = 500, g_pointer_y = 300;

// A message line on screen while its handle lives.
struct line_handle_t {
    std::string text;
    int kind;
    ~line_handle_t() {
        if (g_log) g_log->push_back("hide " + text);
    }
};

inline void note(const std::string& line) {
    if (g_log) g_log->push_back(line);
}
// The device as its enum number, as it appears in the noted lines: 0 for the mouse, 1 for the
// keyboard, 2 for the pad.
inline std::string dev(device d) { return std::to_string(int(d)); }

// The interface sounds are recorded; a test may replace the menu widget,
// the menu font and the text measuring, else the toolkit's answer.
class test_phase_services_t : public common::phase::phase_services_t {
public:
    void play_se(const char* name) override { g_sounds.push_back(name); }
    std::shared_ptr<common::phase::menu_widget_t> new_menu() override {
        // The choice depends on whether a hook is set, not on what it returns, so a hook can hand
        // a null widget to the caller.
        return menu ? menu() : phase_services_t::new_menu();
    }
    std::shared_ptr<D3DFont> make_menu_font(int32_t size) override {
        return font ? font(size) : phase_services_t::make_menu_font(size);
    }
    std::pair<int32_t, int32_t> measure_shared_text(D3DFont* f, const basic_string_t<char>& text) override {
        return measure ? measure(f, text) : phase_services_t::measure_shared_text(f, text);
    }
    std::function<std::shared_ptr<common::phase::menu_widget_t>()> menu;
    std::function<std::shared_ptr<D3DFont>(int32_t)> font;
    std::function<std::pair<int32_t, int32_t>(D3DFont*, const basic_string_t<char>&)> measure;
};

// The battle's message lines: each shown line is noted and handed back as a
// handle that notes its end.
class message_lines_t : public contracts::BattleStandIn {
public:
    // Returned as a pointer to void, but the shared pointer remembers the real type, so releasing
    // it still runs ~line_handle_t and notes the "hide" line.
    std::shared_ptr<void> ShowMessageLine(core::core_t*, const basic_string_t<char>& line, int32_t kind) override {
        note("show " + std::string(line.view()) + " " + std::to_string(kind));
        auto handle = std::make_shared<line_handle_t>();
        handle->text = std::string(line.view());
        handle->kind = kind;
        return handle;
    }
};

using bare_mode_t = rlibtest::bare_core_t;

class test_top_t : public top_level_t {
public:
    // Callers do not pass self: pre_shared_make puts it in front of the arguments, as top() shows.
    test_top_t(const std::shared_ptr<test_top_t>& self, core::core_t& mode, std::string name)
        : top_level_t(self, mode, device::keyboard, "test"), name(std::move(name)) {}
    ~test_top_t() override { note("~" + name); }
    std::shared_ptr<top_level_t> next(device by) override {
        note("next " + name + " " + dev(by));
        // Without make_next there is no successor, so finishing the stage ends the chain after its
        // "next" line.
        return make_next ? make_next(by) : nullptr;
    }
    std::string name;
    std::function<std::shared_ptr<top_level_t>(device)> make_next;
};

class test_phase_t : public phase_t {
public:
    test_phase_t(const std::shared_ptr<test_phase_t>& self, const std::shared_ptr<top_level_t>& owner, device by,
                 std::string name, bool return_point = false, bool activate_now = true)
        : phase_t(self, owner, by, "test", return_point), name(std::move(name)) {
        // this-> is needed here: the parameter of the same name has already been moved from.
        note("made " + this->name);
        // Safe to do only in this constructor, where the base and the name are complete, so the
        // call reaches this class's on_activate. Pass false to study a phase that exists but has
        // not been activated.
        if (activate_now) activate(by);
    }
    ~test_phase_t() override { note("~" + name); }
    std::string name;
    std::function<void(device)> on_close_do;

protected:
    void on_activate(device by) override {
        note("activate " + name + " " + dev(by));
        keep_while_active.push_back(std::make_shared<std::string>(name + " shown"));
    }
    void on_deactivate(device by) override {
        // The stack size at the moment of the call tells how much was already removed. Without an
        // owner, as when the stage is going away, it reads 0.
        note("deactivate " + name + " " + dev(by) + " depth " +
             std::to_string(owner() ? owner()->stack().size() : 0));
    }
    void on_close(device by) override {
        note("close " + name + " " + dev(by));
        // Runs after the line is noted, so whatever the hook notes itself follows the "close"
        // line.
        if (on_close_do) on_close_do(by);
    }
};

// What one press is: a key code, a mouse button or a pad button.
struct press_t {
    enum { key, mouse, pad } kind;
    // Indexes the array that belongs to kind: the key table, the mouse buttons or the pad buttons.
    // down() and press() do not check its range.
    int index;
};

class PhaseTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        // Set before the mode and any phase exist, so that their first lines are caught too.
        g_log = &log;
        mode = pre_shared_make<bare_mode_t>();
        g_sounds.clear();
        // Installed by address, as are the message lines. Both are members of the fixture, so
        // TearDown must take them out again before the object dies.
        common::phase::install_phase_services(&services);
        contracts::install_battle(&message_lines);
        // The area that pointer positions are tested against; an x of 2000 lies outside it.
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        g_pointer_x = 500, g_pointer_y = 300;
        inputter::set_pointer_source([](int* x, int* y) {
            *x = g_pointer_x;
            *y = g_pointer_y;
            return true;
        });
    }
    void TearDown() override {
        // The mode goes first, while the services and the log that its destruction may use are
        // still in place.
        mode.reset();
        common::phase::install_phase_services(nullptr);
        contracts::install_battle(nullptr);
        inputter::set_pointer_source(nullptr);
        // This flag is shared beyond a single test, so one that turned the pad on must not leave
        // it on for the next.
        shell::shell_state().pad_available = 0;
        g_log = nullptr;
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }
    std::shared_ptr<test_top_t> top(const std::string& name) { return pre_shared_make<test_top_t>(*mode, name); }
    std::shared_ptr<test_phase_t> push(const std::shared_ptr<top_level_t>& owner, const std::string& name,
                                       device by = device::keyboard, bool return_point = false,
                                       bool activate_now = true) {
        return pre_shared_make<test_phase_t>(owner, by, name, return_point, activate_now);
    }
    std::vector<std::string> take() {
        // Swapping hands over the lines and empties the log in one step, so each call returns only
        // what was noted since the last one.
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // The names in the stack, top first.
    static std::vector<std::string> names(const top_level_t& t) {
        std::vector<std::string> out;
        // The cast is unchecked: use this only on a stack made up of test_phase_t objects.
        for (const auto& p : t.stack()) out.push_back(static_cast<test_phase_t&>(*p).name);
        return out;
    }
    // One frame of the mode's advancers and input nodes.
    inputter::state_t frame_state(double elapsed = 0.0, bool running = true) {
        inputter::state_t s;
        s.frame_elapsed = elapsed;
        // While not running, only frame_elapsed moves on: frame_state(0.5, false) has a
        // frame_elapsed of 0.5 and an elapsed of 0.
        s.elapsed = running ? elapsed : 0.0;
        s.running = running;
        s.on_top = s.window_active = true;
        s.input_available = true;
        s.root = mode->input_root;
        return s;
    }
    void advance(double elapsed, bool running = true) {
        inputter::state_t s = frame_state(elapsed, running);
        // The advancers share one state object, so a change made by one is seen by those after it.
        // Input nodes are not updated here.
        mode->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    }

    // ---- the input object: a new poll with nothing down, then presses
    void new_poll() { inputtest::NewPoll(*g_DIApplication); }
    void down(press_t p) {
        DIApplication& in = *g_DIApplication;
        // 0x80 is DirectInput's bit for a button that is down. Only the current poll is written,
        // so whether this counts as a new press depends on the previous one.
        if (p.kind == press_t::key) in.keys[p.index] = 0x80;
        if (p.kind == press_t::mouse) in.mouseState.rgbButtons[p.index] = 0x80;
        if (p.kind == press_t::pad) in.padState.rgbButtons[p.index] = 0x80;
    }
    // A poll in which `p` is newly down.
    void press(press_t p) {
        new_poll();
        DIApplication& in = *g_DIApplication;
        // Clearing the previous poll makes this a fresh press even if the same button was down
        // before. To show a button still held, call new_poll and down instead.
        if (p.kind == press_t::key) in.prevKeys[p.index] = 0;
        if (p.kind == press_t::mouse) in.prevMouseState.rgbButtons[p.index] = 0;
        if (p.kind == press_t::pad) in.prevPadState.rgbButtons[p.index] = 0;
        down(p);
    }
    // One input pass of the mode's input root.
    inputter::state_t input_pass(bool available = true) {
        inputter::state_t s = frame_state();
        s.input_available = available;
        mode->input_root->update(s);
        // Returned after the update, so a test can go on with the state as the input nodes left
        // it.
        return s;
    }

    std::vector<std::string> log;
    std::shared_ptr<bare_mode_t> mode;
    message_lines_t message_lines;
    test_phase_services_t services;
};

using V = std::vector<std::string>;

}  // namespace phase_test
