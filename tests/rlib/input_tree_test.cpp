// The input root's arithmetic: keyboard and stick directions, dead zones,
// pushed edges, the trigger, and the script context's default script.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/files/path_keys.h"
#include "media/input/di_application.h"
#include "rlib/input_tree.h"
#include "rlib/mode_services.h"
#include "rlib/script_context.h"
#include "shell/shell_state.h"
#include "tests/rlib/input_fixture.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ronsel;
constexpr float kPi = std::numbers::pi_v<float>;

using InputTree = InputObjectTest;

// Angles run clockwise from up, so right is pi / 2 and left 3 * pi / 2. Two neighbouring
// directions give the angle between them: left and up make 7 * pi / 4. Opposite keys cancel and
// count as no direction, the same as no key at all.
TEST_F(InputTree, KeyboardDirections) {
    struct case_t {
        std::vector<unsigned> keys;
        float angle;  // NaN: none
    } cases[] = {
        {{0xC8}, 0}, {{0xCD}, kPi / 2}, {{0xD0}, kPi}, {{0xCB}, 3 * kPi / 2},
        {{0xCB, 0xC8}, 7 * kPi / 4}, {{0xCD, 0xD0}, 3 * kPi / 4}, {{0x4B, 0x50}, 5 * kPi / 4},
        {{0xCB, 0xCD}, NAN}, {{}, NAN},
    };
    for (const case_t& k : cases) {
        // The input object is shared by all rows, so keys left down by one row would bend the next
        // row's angle.
        std::fill(std::begin(g_DIApplication->keys), std::end(g_DIApplication->keys), 0);
        for (unsigned key : k.keys) g_DIApplication->keys[key] = 0x80;
        inputter::direction_t d = inputter::keyboard_direction(*g_DIApplication);
        // NaN is unequal even to itself, so the missing angle needs isnan rather than EXPECT_EQ.
        if (std::isnan(k.angle)) {
            EXPECT_EQ(d.source, 0);
            EXPECT_TRUE(std::isnan(d.angle));
        } else {
            EXPECT_EQ(d.source, 1);
            // A diagonal has length 1 too, not the square root of 2 that adding two unit
            // directions would give.
            EXPECT_EQ(d.magnitude, 1.0f);
            EXPECT_NEAR(d.angle, k.angle, 1e-6) << k.keys.size();
        }
    }
}

// Each axis is divided by the end of the range on its own side, so -500 is full deflection when
// min is -500 although max is 1000. A length past the end is cut: 2000 / 1000 = 2 becomes 1.
TEST(InputArithmetic, PadRangesPerSideAndDeadZone) {
    struct case_t {
        int32_t x, y, min, max;
        int32_t source;
        float magnitude, angle;
    } cases[] = {
        {0, -500, -500, 1000, 2, 1.0f, 0.0f},       // up: y turned, negative end 500
        {1000, 0, -500, 1000, 2, 1.0f, kPi / 2},    // right at the positive end
        {400, 0, -1000, 1000, 0, 0.0f, NAN},        // 0.4: inside the dead zone
        {0, 2000, -1000, 1000, 2, 1.0f, kPi},       // beyond the range: clamped length
    };
    for (const case_t& k : cases) {
        inputter::direction_t d = inputter::pad_direction(k.x, k.y, k.min, k.max);
        EXPECT_EQ(d.source, k.source) << k.x << "," << k.y;
        EXPECT_FLOAT_EQ(d.magnitude, k.magnitude);
        if (!std::isnan(k.angle)) {
            // The sign is dropped because straight down may come out as pi or -pi. A left
            // direction would need a signed check, since this one could not tell it from right.
            EXPECT_NEAR(std::fabs(d.angle), k.angle, 1e-6);
        }
    }
    // Here a positive y means up, whereas the pad rows above reach up with a negative y.
    EXPECT_EQ(inputter::thumb_direction(0, 32767).angle, 0.0f);
    // The first trigger pulls towards 1 and the second towards -1; a light pull of 20 out of 255
    // still counts as rest.
    EXPECT_EQ(inputter::trigger_value(20, 0), 0.0f);
    EXPECT_FLOAT_EQ(inputter::trigger_value(255, 0), 1.0f);
    EXPECT_FLOAT_EQ(inputter::trigger_value(0, 255), -1.0f);
}

TEST_F(InputTree, StickPushedOnlyInTheFirstFrameAndNothingWhenNotOnTop) {
    g_DIApplication->deviceFlags |= kInputPad;
    g_DIApplication->padMin = -1000;
    g_DIApplication->padMax = 1000;
    // 500 of 1000 is half deflection, which has to clear the dead zone that swallows 0.4.
    g_DIApplication->padState.lX = 500;
    inputter::container_t root;
    inputter::state_t state;
    state.on_top = true;
    root.update(state);
    EXPECT_EQ(root.directions[inputter::container_t::kPad].source, 2) << root.directions[2].magnitude;
    // Pushed marks the change from rest to deflected, so the second update with the same stick
    // position must clear it while the direction itself stays.
    EXPECT_TRUE(root.directions[inputter::container_t::kPad].pushed);
    EXPECT_EQ(root.directions[inputter::container_t::kCombined].source, 2);
    root.update(state);
    EXPECT_FALSE(root.directions[inputter::container_t::kPad].pushed);
    // The stick is still deflected, so the empty directions below come from on_top alone.
    state.on_top = false;
    root.update(state);
    for (auto& d : root.directions) EXPECT_EQ(d.source, 0);
    EXPECT_EQ(root.trigger, 0.0f);
}

TEST_F(InputTree, WheelSteps) {
    struct wheel_on_t : core::mode_services_t {
        bool wheel_available() override { return true; }
    } s;
    core::install_mode_services(&s);
    g_DIApplication->wheelDelta = 120;
    g_DIApplication->wheelThreshold = 60;
    g_DIApplication->wheelRestart = 59;
    // Steps run against the sign of the movement: 120 gives -1 and 360 gives -3. The rows share
    // one wheel object, so keep their order: what a row yields may depend on the movement before
    // it.
    struct case_t {
        int32_t movement, steps;
    } cases[] = {{0, 0}, {120, -1}, {-1, 0}, {-240, 3}, {360, -3}};
    inputter::wheel_t wheel;
    inputter::state_t state;
    state.input_available = true;
    for (const case_t& k : cases) {
        g_DIApplication->mouseState.lZ = k.movement;
        EXPECT_EQ(wheel.update(state), k.steps) << k.movement;
    }
    // The services object is a local, so its pointer must be withdrawn before the test returns.
    // The loop uses EXPECT, so a failing row still gets here.
    core::install_mode_services(nullptr);
}

// At namespace scope because a member of a local class cannot use the enclosing function's
// automatic variables.
std::vector<std::string> g_stack;

TEST(ScriptContext, DefaultScriptSkipsBattleAndTestScripts) {
    struct stack_t : core::mode_services_t {
        std::vector<std::string> script_stack() override { return g_stack; }
    } s;
    core::install_mode_services(&s);
    // Folder and extension are dropped before the name is judged, and case does not matter. A test
    // script is passed over when another is there but taken when it stands alone; a lone battle
    // script gives an empty path.
    struct case_t {
        std::vector<std::string> stack;
        const char* taken;  // null: empty
    } cases[] = {
        {{"battle.scb", "story\\chapter1.scb"}, "chapter1"},
        {{"test.scb"}, "test"},
        {{"BATTLE"}, nullptr},
        {{"battle", "test", "prologue"}, "prologue"},
    };
    for (const case_t& k : cases) {
        g_stack = k.stack;
        basic_string_t<char> path = core::pick_script_path(nullptr);
        if (!k.taken)
            EXPECT_TRUE(path.empty());
        else
            EXPECT_EQ(std::string(path.c_str()), std::string(make_path(12, k.taken)));
    }
    core::install_mode_services(nullptr);
}

}  // namespace

namespace {


// Plays a drag frame by frame: Frame sets the button and the scripted pointer, updates the root,
// then asks the drag for its event.
class DragTest : public InputTree {
protected:
    void SetUp() override {
        InputTree::SetUp();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        inputtest::ScriptPointer();
    }
    void TearDown() override {
        // The pointer source is global, so it is withdrawn before the input object goes.
        inputter::set_pointer_source(nullptr);
        InputTree::TearDown();
    }
    // One frame: the pointer at (x, y), button 0 down or not; the event or
    // "none" when nothing happened.
    std::string Frame(int x, int y, bool down) {
        // The old buttons must be saved before the new one is written, or a held button would look
        // like a fresh press in each frame.
        g_DIApplication->prevMouseState = g_DIApplication->mouseState;
        g_DIApplication->mouseState.rgbButtons[0] = down ? 0x80 : 0;
        inputtest::g_pointer_x = x;
        inputtest::g_pointer_y = y;
        inputter::state_t state;
        state.root = &root;
        state.window_active = true;
        state.input_available = true;
        root.update(state);  // a new input stamp: the pointer is read again
        // A null result means nothing happened in this frame, so the event field is read only
        // behind a non-null one.
        const inputter::dnd_t::point_t* p = drag.update(state);
        return p ? std::to_string(drag.event) : "none";
    }
    inputter::container_t root;
    inputter::dnd_t drag{this, 0};
};

// The events are 0 for the press, 1 for the drag start, 2 for a move and 3 for the release. The
// start needs more than 4 pixels: 104 - 100 = 4 gives none, 105 - 100 = 5 gives 1.
TEST_F(DragTest, ThresholdsAndEvents) {
    struct case_t {
        std::vector<std::tuple<int, int, bool>> frames;
        std::vector<std::string> events;
    } cases[] = {
        // within 4 pixels and released: dropped without a drag start
        {{{100, 100, true}, {104, 100, true}, {104, 100, false}}, {"0", "none", "3"}},
        // 5 pixels: started, then moved, still, moved, dropped
        {{{100, 100, true}, {105, 100, true}, {110, 100, true}, {110, 100, true}, {120, 90, true}, {120, 90, false}},
         {"0", "1", "2", "none", "2", "3"}},
        // a press outside the game viewport starts nothing
        {{{2000, 100, true}, {2000, 100, true}}, {"none", "none"}},
    };
    for (const case_t& k : cases) {
        // Drag and buttons both start afresh, so no case depends on how the one before it ended.
        drag = inputter::dnd_t{this, 0};
        g_DIApplication->mouseState = {};
        std::vector<std::string> events;
        for (auto [x, y, down] : k.frames) events.push_back(Frame(x, y, down));
        EXPECT_EQ(events, k.events);
    }
}

TEST_F(DragTest, AButtonOutsideTheRangeNeverStartsADrag) {
    drag = inputter::dnd_t{this, 9};
    // Frame presses button 0 inside the view, which gives event 0 for a drag on that button, so
    // the silence here is due to index 9.
    EXPECT_EQ(Frame(100, 100, true), "none");
}

}  // namespace
