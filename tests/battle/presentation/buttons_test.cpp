// Buttons and the buttons node: press, move and release with hover and
// click, priority ties, a press on empty space, the confirm keys, the enable
// token, cursor warps with and without the automatic cursor move, and the
// looks and focus point of the picture buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/presentation/buttons.h"
#include "media/input/di_application.h"
#include "platform/win32/window.h"
#include "rlib/core.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/window_services.h"
#include "tests/rlib/input_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

using rlibtest::bare_core_t;

// A rectangle [l, r) x [t, b) with a chosen priority; its focus point is its centre.
class box_t : public button_t {
public:
    box_t(float l, float t, float r, float b, int32_t prio = 0, bool warp = true)
        : button_t(warp, false), l(l), t(t), r(r), b(b), prio(prio) {}
    // The right and bottom edges are outside, so boxes that share an edge do not both claim a
    // point on it.
    bool hit_test(button_point_t p) override { return p.x >= l && p.x < r && p.y >= t && p.y < b; }
    button_point_t focus_point() override { return {(l + r) / 2, (t + b) / 2}; }
    int32_t priority() override { return prio; }
    float l, t, r, b;
    int32_t prio;
};

// The node's callbacks log through this pointer. SetUp aims it at the fixture's list, and it is
// cleared after the node is gone, so a callback during the node's destruction would still have a
// list to write to.
std::vector<std::string>* g_events = nullptr;

class node_t final : public buttons_node_t {
public:
    node_t(const std::shared_ptr<node_t>& self, core::core_t& core, bool clickable)
        : buttons_node_t(self, core, 0, clickable) {}
    // A button is named by its index in known, so the logs read "focus 0"; null or an unlisted
    // button gives "-", which is how loss of focus appears.
    std::string name(const std::shared_ptr<button_t>& b) const {
        for (size_t i = 0; i < known.size(); ++i)
            if (known[i] == b) return std::to_string(i);
        return "-";
    }
    void on_enable(bool on) override { g_events->push_back(on ? "enable" : "disable"); }
    void on_click(const std::shared_ptr<button_t>& b, inputter::device d) override {
        g_events->push_back("click " + name(b) + (d == inputter::device::mouse ? " pointer" : " keys"));
    }
    void on_change(const std::shared_ptr<button_t>& b) override { g_events->push_back("focus " + name(b)); }
    std::vector<std::shared_ptr<button_t>> known;
};

class Buttons : public InputObjectTest {
protected:
    void SetUp() override {
        InputObjectTest::SetUp();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        g_events = &events;
        inputtest::ScriptPointer();
        core = pre_shared_make<bare_core_t>();
    }
    void TearDown() override {
        // The node was built on a reference to the core, so it is released first.
        node.reset();
        core.reset();
        inputter::set_pointer_source(nullptr);
        g_events = nullptr;
        InputObjectTest::TearDown();
    }
    void Make(bool clickable, std::vector<std::shared_ptr<box_t>> boxes) {
        // A further Make in the same test replaces both node and token, so each table case starts
        // with a new node.
        node = pre_shared_make<node_t>(*core, clickable);
        for (auto& b : boxes) {
            // known is filled in the order of add_button, so an event's number is also the
            // button's rank when priorities tie.
            node->known.push_back(b);
            node->add_button(b);
        }
        // The token must be kept, since dropping it disables the node. The "enable" event this
        // call logs is cleared next, so tests see just what their own frames cause.
        token = node->enable();
        events.clear();
    }
    // One frame with the pointer at (x - 0.5, y - 0.5) in client pixels
    // (the cursor record adds half a pixel), button 0 down or not.
    inputter::state_t Frame(int x, int y, bool down, unsigned key = 0) {
        DIApplication& in = *g_DIApplication;
        // Last frame's buttons and keys are saved before the new ones are written, because a press
        // or release is the difference between the two. Saving them later would make both equal
        // and hide every edge.
        in.prevMouseState = in.mouseState;
        in.mouseState.rgbButtons[0] = down ? 0x80 : 0;
        std::copy(std::begin(in.keys), std::end(in.keys), std::begin(in.prevKeys));
        // Keys are cleared on each call, so a key lasts one frame unless the next call passes it
        // again; key 0 means none.
        std::fill(std::begin(in.keys), std::end(in.keys), 0);
        if (key) in.keys[key] = 0x80;
        inputtest::g_pointer_x = x;
        inputtest::g_pointer_y = y;
        inputter::state_t state;
        state.root = &core->input_;
        // The click is on offer at the start of each frame. Callers read input_available in the
        // returned state to see whether the node took it.
        state.window_active = state.on_top = state.input_available = true;
        core->input_.update(state);
        return state;
    }
    std::vector<std::string> events;
    std::shared_ptr<bare_core_t> core;
    std::shared_ptr<node_t> node;
    std::shared_ptr<int> token;
};

TEST_F(Buttons, PressMoveReleaseTable) {
    struct frame_t {
        int x, y;
        bool down;
    };
    struct case_t {
        const char* what;
        std::vector<frame_t> frames;
        std::vector<std::string> events;
    } cases[] = {
        // The release resets the node; the same frame finds the cursor over the button again.
        {"press, release over it",
         {{150, 150, false}, {50, 50, true}, {50, 50, false}},
         {"focus 0", "focus -", "click 0 pointer", "focus 0"}},
        {"press, drag off, come back, release",
         {{150, 150, false}, {50, 50, true}, {150, 50, true}, {160, 50, true}, {50, 50, true}, {50, 50, false}},
         {"focus 0", "focus -", "click 0 pointer", "focus 0"}},
        {"press, drag off, release outside",
         {{150, 150, false}, {50, 50, true}, {150, 50, true}, {160, 50, true}, {160, 50, false}},
         {"focus 0"}},
    };
    for (const case_t& k : cases) {
        auto a = std::make_shared<box_t>(0, 0, 100, 100);
        Make(true, {a});
        // The button state left by the previous case is wiped, so it cannot pass for a previous
        // frame's press in this one.
        g_DIApplication->mouseState = {};
        for (const frame_t& f : k.frames) Frame(f.x, f.y, f.down);
        EXPECT_EQ(events, k.events) << k.what;
    }
}

TEST_F(Buttons, HoverFollowsTheHeldPress) {
    auto a = std::make_shared<box_t>(0, 0, 100, 100);
    Make(true, {a});
    Frame(150, 150, false);
    Frame(50, 50, true);
    EXPECT_TRUE(a->hovered);
    EXPECT_TRUE(a->cursor_token);  // enabled and hovered: a pointing-cursor request
    Frame(150, 50, true);          // the drag begins: nothing changes
    EXPECT_TRUE(a->hovered);
    Frame(160, 50, true);  // moved while held, off the button
    EXPECT_FALSE(a->hovered);
    EXPECT_FALSE(a->cursor_token);
    Frame(50, 50, true);
    EXPECT_TRUE(a->hovered);
}

TEST_F(Buttons, PriorityTiesGoToTheEarlierButton) {
    // Equal priorities (5 and 5) give the click to the button added first; with 6 against 5 the
    // later button wins although both cover the point.
    for (int second : {5, 6}) {
        auto a = std::make_shared<box_t>(0, 0, 100, 100, 5);
        auto b = std::make_shared<box_t>(0, 0, 100, 100, second);
        Make(true, {a, b});
        Frame(50, 50, true);
        Frame(50, 50, false);
        ASSERT_GE(events.size(), 2u);
        // The last event is the focus found again after the release, so the click is the one
        // before it.
        EXPECT_EQ(events[events.size() - 2], second == 5 ? "click 0 pointer" : "click 1 pointer");
    }
}

TEST_F(Buttons, APressOnEmptySpaceLeavesTheClickToOthers) {
    Make(true, {std::make_shared<box_t>(0, 0, 100, 100)});
    // Nothing lies under the press, so the node leaves input_available set and another node can
    // still use the click.
    inputter::state_t s = Frame(500, 500, true);
    EXPECT_TRUE(s.input_available);
    EXPECT_FALSE(node->pressed);
    // A node that only reports never takes a press.
    auto a = std::make_shared<box_t>(0, 0, 100, 100);
    Make(false, {a});
    s = Frame(50, 50, true);
    EXPECT_TRUE(s.input_available);
    EXPECT_FALSE(a->hovered);
    // The reporting node still tracks which button is under the pointer; it merely does not mark
    // it hovered.
    EXPECT_EQ(node->focused(), a);
}

TEST_F(Buttons, ConfirmKeysClickTheFocusedButton) {
    auto a = std::make_shared<box_t>(0, 0, 100, 100);
    Make(true, {a});
    // The pointer has to rest on the button first, since the key acts on the focused one.
    Frame(50, 50, false);
    inputter::state_t s = Frame(50, 50, false, 0x9C);  // keypad Enter
    EXPECT_FALSE(s.input_available);
    EXPECT_EQ(events.back(), "click 0 keys");
    Frame(50, 50, false);
    // Return while the mouse button holds the button: nothing.
    Frame(50, 50, true);
    // The press before this may log events of its own; clearing them leaves just what Return
    // causes.
    events.clear();
    s = Frame(50, 50, true, 0x1C);
    EXPECT_TRUE(events.empty());
}

TEST_F(Buttons, DroppingTheTokenDisablesOnce) {
    auto a = std::make_shared<box_t>(0, 0, 100, 100);
    auto b = std::make_shared<box_t>(200, 0, 300, 100);
    Make(true, {a, b});
    Frame(50, 50, false);
    EXPECT_TRUE(a->active && a->hovered);
    events.clear();
    token.reset();
    // Two frames follow the drop, so a disable repeated on each frame would show up twice. The
    // expected order also matters: focus is lost before the disable is reported.
    Frame(50, 50, false);
    Frame(50, 50, false);
    EXPECT_EQ(events, (std::vector<std::string>{"focus -", "disable"}));
    EXPECT_FALSE(a->hovered);
    EXPECT_FALSE(a->active || b->active);
    EXPECT_FALSE(a->is_enabled());
    token = node->enable();
    EXPECT_TRUE(a->active && b->active);
    EXPECT_EQ(events.back(), "enable");
    // Enabling a node that is already enabled hands back the same token, so all holders share it
    // and the node stays on until the last one lets go.
    EXPECT_EQ(node->enable(), token);
}

TEST_F(Buttons, WarpToNearestWithAndWithoutTheAutomaticMove) {
    auto far_one = std::make_shared<box_t>(400, 400, 500, 500);
    auto near_one = std::make_shared<box_t>(0, 0, 100, 100);
    // This box lies right under the pointer but refuses warps. The expected target is therefore
    // the centre of near_one, (50, 50), about 98 pixels away, and not (115, 115).
    auto no_warp = std::make_shared<box_t>(100, 100, 130, 130, 0, false);
    Make(true, {far_one, near_one, no_warp});
    Frame(120, 120, false);
    // A successful warp clears input_available, so each call below gets a fresh state.
    auto state = [&] {
        inputter::state_t s;
        s.root = &core->input_;
        s.input_available = true;
        return s;
    };

    shell::game_settings().CursorAutoMove = 1;
    inputter::state_t s = state();
    EXPECT_TRUE(node->warp_to_nearest(s, false));
    EXPECT_FALSE(s.input_available);
    EXPECT_EQ(shell::cursor_debug_state().target.x, 50);  // the glide's target
    EXPECT_EQ(shell::cursor_debug_state().target.y, 50);

    // The target left by the glide is replaced by (-1, -1), so that the forced warp can later be
    // seen to place the cursor without setting a new target.
    shell::set_cursor_move_target(-1, -1);
    shell::game_settings().CursorAutoMove = 0;
    // A recognisable position: if the call moved the cursor in spite of the setting, x would no
    // longer be 7.
    win::SetCursorPos(7, 7);
    s = state();
    EXPECT_TRUE(node->warp_to_nearest(s, false));  // no move, yet the click is taken
    EXPECT_FALSE(s.input_available);
    win::POINT p{};
    win::GetCursorPos(&p);
    EXPECT_EQ(p.x, 7);
    s = state();
    EXPECT_TRUE(node->warp_to_nearest(s, true));  // forced: placed at once
    win::GetCursorPos(&p);
    win::POINT expected{50, 50};
    // Focus points are in client pixels while GetCursorPos reports screen pixels, so the expected
    // point is converted first.
    win::ClientToScreen(shell::main_window_handle(), &expected);
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    EXPECT_EQ(shell::cursor_debug_state().target.x, -1);

    // No eligible button: false, the click flag stays.
    token.reset();
    Frame(120, 120, false);
    s = state();
    EXPECT_FALSE(node->warp_to_nearest(s, true));
    EXPECT_TRUE(s.input_available);
    // A button without a focus point moves nothing.
    shell::game_settings().CursorAutoMove = 1;
    EXPECT_FALSE(warp_cursor_to(no_point, true, false));
}

TEST_F(Buttons, PictureButtonsLookAndFocus) {
    auto image = std::make_shared<battle::shapes::image_drawer_t>(1);
    auto hover = std::make_shared<battle::shapes::image_drawer_t>(2);
    auto parent = std::make_shared<drawer::group_t>();
    // The button puts its position on a group of its own and the scale on the pictures. The hover
    // picture starts at alpha 0 and trades places with the plain one when hovered.
    auto b = std::make_shared<images_button_t>(*parent, button_point_t{30, 40}, image, hover, 2.0f, true, true);
    EXPECT_EQ(b->group->attributes.x, 30.0);
    EXPECT_EQ(image->attributes.scale_x, 2.0);
    EXPECT_EQ(hover->attributes.alpha, 0.0);
    b->set_hovered(*core, true);
    // The plain picture fades to one step of 255, not to 0, while the hover picture is shown.
    EXPECT_DOUBLE_EQ(image->attributes.alpha, 1.0 / 255.0);
    EXPECT_EQ(hover->attributes.alpha, 1.0);
    // Disabling darkens the picture to half brightness and drops the pointing-cursor request,
    // though the button was hovered just before.
    b->set_enabled(*core, false);
    EXPECT_EQ(image->attributes.brightness, 0.5);
    EXPECT_FALSE(b->cursor_token);
    // Bounds (100, 300)-(300, 340): the middle of the square at the right end.
    image->inside_left = 100, image->inside_top = 300, image->inside_right = 300, image->inside_bottom = 340;
    // The height is 40, so the square at the right end spans x 260 to 300 and its middle is (280,
    // 320).
    EXPECT_EQ(b->focus_point().x, 280.0f);
    EXPECT_EQ(b->focus_point().y, 320.0f);
    EXPECT_TRUE(b->hit_test({100, 300}));
    // The right edge itself is outside, while the top left corner tested above is inside.
    EXPECT_FALSE(b->hit_test({300, 320}));

    auto one = std::make_shared<battle::shapes::image_drawer_t>(3);
    auto s = std::make_shared<scaled_button_t>(*parent, button_point_t{0, 0}, one, true, true);
    s->set_hovered(*core, true);
    // This kind has one picture, so hover shows as growth to 1.25, and leaving must restore
    // exactly 1.
    EXPECT_EQ(one->attributes.scale_x, 1.25);
    s->set_hovered(*core, false);
    EXPECT_EQ(one->attributes.scale_y, 1.0);
}

}  // namespace
