// The automatic-play controller: which new presses end automatic play (and
// which do not), the sound, the swallowed input, the indicator of mode 1, and
// the battle core's switch that replaces or removes the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/auto_play.h"
#include "battle/system/battle_system.h"
#include "battle/data/party_data.h"
#include "foundation/system/log.h"
#include "media/input/di_application.h"
#include "platform/win32/fake/memory_files.h"
#include "rlib/core.h"
#include "rlib/phase_services.h"
#include "shell/shell_state.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/rlib/input_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

// Shared by all tests here, so it is cleared in SetUp and again for each case that compares it.
std::vector<std::string> g_sounds;

using rlibtest::bare_core_t;

// Visited after the controller (lower key): notes whether the frame's input
// was still available when its turn came.
class later_node_t : public inputter::node_t {
public:
    later_node_t() : inputter::node_t(0) {}
    // Reads the flag without changing it, so the state that Frame returns is as the controller
    // left it.
    bool input(inputter::state_t& state) override {
        saw_input = state.input_available;
        return true;
    }
    bool saw_input = false;
};

class sounds_t : public common::phase::phase_services_t {
public:
    void play_se(const char* name) override { g_sounds.push_back(name); }
};

class screen_t : public battle::battle_screen_port {
public:
    // Only a weak reference to the token is kept here. The caller is its sole owner, so last
    // expires as soon as the controller lets its indicator go.
    std::shared_ptr<void> make_auto_indicator(core::core_t&) override {
        ++made;
        auto token = std::make_shared<int>(made);
        last = token;
        return token;
    }
    int made = 0;
    std::weak_ptr<int> last;
};

// What is down in one frame.
struct input_t {
    unsigned key = 0;  // 0: none
    int mouse = -1;    // button index, -1: none
    int pad = -1;      // button index, -1: none
    // The default point lies inside the 1024 by 576 view set in SetUp, so a click counts as inside
    // unless a case moves it.
    int x = 500, y = 300;
};

class AutoPlay : public InputObjectTest {
protected:
    void SetUp() override {
        InputObjectTest::SetUp();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        g_sounds.clear();
        common::phase::install_phase_services(&sounds);
        inputtest::ScriptPointer();
        battle::install_battle_screen(&screen);
        core = pre_shared_make<bare_core_t>();
        later = std::make_shared<later_node_t>();
        // The input tree refers to the node weakly, so the fixture has to hold it in later for it
        // to be visited.
        core->input_.add_weak(std::static_pointer_cast<inputter::node_t>(later));
    }
    void TearDown() override {
        later.reset();
        // The core and the controllers it owns go while the screen and sound services are still
        // installed. Those services are members of the fixture, so their pointers are taken back
        // before it ends.
        core.reset();
        battle::install_battle_screen(nullptr);
        inputter::set_pointer_source(nullptr);
        common::phase::install_phase_services(nullptr);
        InputObjectTest::TearDown();
    }
    // A controller kept alive only by the core's owner list.
    std::weak_ptr<battle::auto_t> Make(int32_t mode) {
        auto node = std::make_shared<battle::auto_t>(*core, mode);
        // The owner list is the one strong reference left once node goes out of scope. Taking the
        // controller off that list therefore destroys it, which the tests see as an expired weak
        // pointer.
        suicidable_t::attach(core->owned, node);
        core->input_.add_weak(std::static_pointer_cast<inputter::node_t>(node));
        return node;
    }
    // One frame: last frame's state becomes the previous copy.
    inputter::state_t Frame(input_t in, bool available = true) {
        DIApplication& d = *g_DIApplication;
        // Keys, mouse and pad each move to their previous copy before the new state is written. A
        // button is thus newly pressed when it is down in this call and was up in the one before;
        // passing the same input twice means holding it.
        std::copy(std::begin(d.keys), std::end(d.keys), std::begin(d.prevKeys));
        std::fill(std::begin(d.keys), std::end(d.keys), 0);
        d.prevMouseState = d.mouseState;
        d.mouseState = {};
        d.prevPadState = d.padState;
        std::fill(std::begin(d.padState.rgbButtons), std::end(d.padState.rgbButtons), 0);
        // DirectInput marks a key or button as down with the high bit, 0x80.
        if (in.key) d.keys[in.key] = 0x80;
        if (in.mouse >= 0) d.mouseState.rgbButtons[in.mouse] = 0x80;
        if (in.pad >= 0) d.padState.rgbButtons[in.pad] = 0x80;
        inputtest::g_pointer_x = in.x;
        inputtest::g_pointer_y = in.y;
        inputter::state_t state;
        state.root = &core->input_;
        state.window_active = state.on_top = true;
        state.input_available = available;
        // The nodes work on this same state object, so after the update its input_available tells
        // the caller whether one of them swallowed the input.
        core->input_.update(state);
        return state;
    }
    sounds_t sounds;
    screen_t screen;
    std::shared_ptr<bare_core_t> core;
    std::shared_ptr<later_node_t> later;
};

TEST_F(AutoPlay, WhichNewPressesStopIt) {
    struct case_t {
        const char* name;
        input_t in;
        bool pad_available;
        bool stops;
    };
    // The inputs are listed as key, mouse button, pad button, x, y. For example {0, 0, -1, 1500,
    // 300} is the left button with no key or pad, at x = 1500, beyond the view's right edge at
    // 1024.
    const case_t cases[] = {
        {"Enter", {0x1C}, false, true},
        {"pad Enter", {0x9C}, false, true},
        {"Escape", {0x01}, false, true},
        {"Backspace", {0x0E}, false, true},
        {"Space", {0x39}, false, true},
        {"A", {0x1E}, false, false},
        {"left click inside", {0, 0}, false, true},
        {"right click inside", {0, 1}, false, true},
        {"middle click inside", {0, 2}, false, false},
        {"left click outside", {0, 0, -1, 1500, 300}, false, false},
        {"pad 0", {0, -1, 0}, true, true},
        {"pad 3", {0, -1, 3}, true, true},
        {"pad 1", {0, -1, 1}, true, true},
        {"pad 2", {0, -1, 2}, true, false},
        {"pad 0 without a pad", {0, -1, 0}, false, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        shell::shell_state().pad_available = c.pad_available ? 1 : 0;
        g_sounds.clear();
        // An empty frame releases what the previous case held down. Without it, two neighbouring
        // cases with the same button would make the second a held button and not a new press.
        Frame({});
        auto controller = Make(2);
        auto state = Frame(c.in);
        EXPECT_EQ(controller.expired(), c.stops);
        EXPECT_EQ(state.input_available, !c.stops);
        EXPECT_EQ(later->saw_input, !c.stops);  // a stopping press is swallowed
        EXPECT_EQ(g_sounds, c.stops ? std::vector<std::string>{"se904"} : std::vector<std::string>{});
        // A controller that survived its case is stopped by hand so that it cannot react in the
        // next one. The locked pointer lives only within this if; held any longer, it would keep
        // the controller alive and fail the check below.
        if (auto left = controller.lock()) left->stop();
        EXPECT_TRUE(controller.expired());
    }
}

TEST_F(AutoPlay, OnlyANewPressCounts) {
    Frame({0x1C});  // Enter held from before the controller
    auto controller = Make(2);
    // Enter was already down in the previous copy when the controller first looked, so neither
    // this frame nor the next is a new press. It takes the release and second press further down
    // to stop it.
    Frame({0x1C});
    Frame({0x1C});
    EXPECT_FALSE(controller.expired());
    Frame({});
    Frame({0x1C});
    EXPECT_TRUE(controller.expired());
    Frame({});
    Frame({0x39});  // gone: nothing plays a second time
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se904"});
}

TEST_F(AutoPlay, NothingWhenTheInputIsTaken) {
    auto controller = Make(2);
    Frame({});
    // Space is newly down and would normally stop automatic play, so the input being unavailable
    // is the only thing that keeps the controller.
    auto state = Frame({0x39}, false);
    EXPECT_FALSE(controller.expired());
    EXPECT_FALSE(state.input_available);
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(AutoPlay, ModeOneHoldsTheIndicatorUntilStopped) {
    auto plain = Make(2);
    EXPECT_EQ(screen.made, 0);
    EXPECT_EQ(plain.lock()->indicator, nullptr);
    // Removed before the second controller is made, so that the Escape below meets only the one
    // with the indicator.
    plain.lock()->stop();

    auto shown = Make(1);
    EXPECT_EQ(screen.made, 1);
    EXPECT_FALSE(screen.last.expired());
    Frame({});
    Frame({0x01});
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(screen.last.expired());
}

class AutoPlayBattle : public AutoPlay {
protected:
    void SetUp() override {
        AutoPlay::SetUp();
        testsupport::MakeUserFolder();
        platform::fake::Files().WriteFile(get_log_path(), "");
        // The group's data and the active table are written before the battle is made. The group
        // number set below goes with this file name.
        battletest::WriteData("btG00002", battletest::Tree("[]"));
        battletest::WriteEmptyActiveTable();
        auto record = std::make_unique<battle::battle_initialize_t>();
        std::unique_ptr<core::initialize_t> holder = std::move(record);
        // record is empty after the move, so the group is set through holder, cast back to the
        // derived type.
        static_cast<battle::battle_initialize_t*>(holder.get())->group = 2;
        battle = pre_shared_make<battle::system_t>(holder);
    }
    void TearDown() override {
        // The battle goes first, while the user data, the screen and the sound services still
        // exist.
        battle.reset();
        user_dat_t::release_instance();
        AutoPlay::TearDown();
    }
    // Sends one key to the battle's own input tree and returns true if a node swallowed it. The
    // previous keys are cleared each time, so every call is a new press, even for the same key
    // twice running.
    bool Press(unsigned key) {
        DIApplication& d = *g_DIApplication;
        std::fill(std::begin(d.prevKeys), std::end(d.prevKeys), 0);
        std::fill(std::begin(d.keys), std::end(d.keys), 0);
        d.keys[key] = 0x80;
        inputter::state_t state;
        state.root = &battle->input;
        state.window_active = state.on_top = state.input_available = true;
        battle->input.update(state);
        return !state.input_available;
    }
    std::shared_ptr<battle::system_t> battle;
};

TEST_F(AutoPlayBattle, SwitchReplacesAndRemovesTheController) {
    battle->set_auto(1);
    // A copy of the weak reference, which still follows the first controller after the battle's
    // own reference has moved on to the second.
    auto first = battle->auto_controller;
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(first.lock()->mode, 1);
    EXPECT_EQ(screen.made, 1);

    battle->set_auto(2);  // the old one goes with its indicator
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(screen.last.expired());
    ASSERT_FALSE(battle->auto_controller.expired());
    // Still 1, because mode 2 asks for no indicator.
    EXPECT_EQ(screen.made, 1);

    EXPECT_TRUE(Press(0x39));  // the player ends it: the core's reference empties
    EXPECT_TRUE(battle->auto_controller.expired());
    EXPECT_FALSE(Press(0x39));  // the next press is left for the other nodes

    battle->set_auto(2);
    battle->set_auto(0);
    EXPECT_TRUE(battle->auto_controller.expired());
    EXPECT_FALSE(Press(0x39));
    // One sound for the whole test: it comes from the press that ended automatic play. Replacing
    // or removing the controller through set_auto is silent.
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se904"});
}

}  // namespace
