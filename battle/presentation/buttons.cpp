/*
 * Turns the cursor position, mouse presses and confirm keys into hover changes, clicks and cursor
 * warps for a list of weakly held buttons. Each frame the node feeds its press tracker first, then
 * compares the cursor with its last position, then looks at the confirm keys; a press that lands
 * on a button ends the pass early. Buttons share the node's enabled state through their active
 * flag, which follows a token handed out by enable and is cleared in the first update after the
 * last copy is gone. A change of a button's flags has to be followed by its update, because
 * picture and cursor shape are set there.
 */
#include "battle/presentation/buttons.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>

#include "media/input/di_application.h"
#include "platform/win32/window.h"
#include "media/input/input_presses.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/window_services.h"

namespace ronsel {

namespace {

constexpr unsigned kKeyReturn = 0x1C, kKeyPadEnter = 0x9C;
constexpr unsigned kPadConfirm = 0;

// A coordinate truncated toward zero and held to the int range; none for NaN
// or an infinity.
std::optional<int> to_whole(float v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(double(v));
    // The comparison is made in double because INT_MAX has no exact float, and converting a value
    // outside the int range is undefined. So -2.7 gives -2 and 3e9 gives INT_MAX.
    if (t <= double(INT_MIN)) return INT_MIN;
    if (t >= double(INT_MAX)) return INT_MAX;
    return int(t);
}

// Glides toward the point (smooth, with the setting on) or places the cursor there at once.
bool move_cursor(button_point_t point, bool smooth) {
    const auto x = to_whole(point.x), y = to_whole(point.y);
    // This is where no_point ends up: its NaN coordinates have no whole value, so the cursor stays
    // where it is.
    if (!x || !y) return false;
    if (smooth) {
        shell::set_cursor_move_target(*x, *y);
        return true;
    }
    // Points here are relative to the window's client area, while SetCursorPos expects screen
    // coordinates.
    win::POINT p{*x, *y};
    win::ClientToScreen(shell::main_window_handle(), &p);
    win::SetCursorPos(p.x, p.y);  // best effort
    return true;
}

button_point_t cursor_of(inputter::container_t* root) {
    if (!root) return no_point;
    const auto& c = root->cursor();
    return {c.x, c.y};
}

}  // namespace

// ---- buttons ------------------------------------------------------------------

void button_t::update(core::core_t& core) {
    // With a token already held, the new request is made before the assignment releases the old
    // one, so there is no gap between the two.
    if (is_enabled() && hovered)
        cursor_token = core.request_cursor(kPointingCursor, 0);
    else
        cursor_token.reset();
}

// Being usable also needs the active flag, which the node controls, so setting this to true on a
// button of a disabled node does not make it clickable. The hovered flag keeps its value, which is
// why update tests both.
bool button_t::set_enabled(core::core_t& core, bool value) {
    if (enabled == value) return false;
    enabled = value;
    update(core);
    return true;
}

// The result tells evaluate_hover, by way of refresh_hover, whether this button changed.
bool button_t::set_hovered(core::core_t& core, bool value) {
    if (hovered == value) return false;
    hovered = value;
    update(core);
    return true;
}

bool button_t::is_hit_by_cursor(core::core_t& core) {
    return is_enabled() && hit_test(cursor_of(core.input_root));
}

bool button_t::warp_cursor(bool force, bool smooth) { return warp_cursor_to(focus_point(), force, smooth); }

// With the cursor at (50, 80) and the focus point at (100, 20), keep_x tries (50, 20), keep_y then
// tries (100, 80), and (100, 20) is the last resort. The first two count only if they lie on the
// enabled button; the focus point is used without a hit test.
bool button_t::warp_cursor_near(bool keep_y, bool keep_x, button_point_t cursor, bool force, bool smooth) {
    const button_point_t f = focus_point();
    if ((keep_x || keep_y) && !std::isnan(f.x)) {
        auto take = [&](button_point_t candidate) {
            return is_enabled() && hit_test(candidate) && warp_cursor_to(candidate, force, smooth);
        };
        if (keep_x && take({cursor.x, f.y})) return true;
        if (keep_y && take({f.x, cursor.y})) return true;
    }
    return warp_cursor_to(f, force, smooth);
}

bool warp_cursor_to(button_point_t point, bool force, bool smooth) {
    const bool auto_move = shell::is_cursor_auto_move_enabled();
    if (!force && !auto_move) return false;
    // A forced move with the setting off jumps, whatever smooth says.
    return move_cursor(point, smooth && auto_move);
}

button_point_t bounds_focus_point(const shape::has_inside_t& b) {
    // Half the height is taken off the right edge, and the larger x wins. Bounds 100 wide and 20
    // high from (0, 0) give max(50, 90), so (90, 10); 20 wide and 100 high give max(10, -30), so
    // (10, 50).
    const float centre_x = b.inside_left + (b.inside_right - b.inside_left) / 2;
    const float h = (b.inside_bottom - b.inside_top) / 2;
    return {std::max(centre_x, b.inside_right - h), b.inside_top + h};
}

images_button_t::images_button_t(drawer::node_t& parent, button_point_t position,
                                 std::shared_ptr<battle::shapes::image_drawer_t> image_,
                                 std::shared_ptr<battle::shapes::image_drawer_t> hover_, float scale, bool warp_target,
                                 bool active)
    : button_t(warp_target, active),
      group(std::make_shared<drawer::group_t>()),
      image(std::move(image_)),
      hover_image(std::move(hover_)) {
    // The parent holds the group weakly and the group holds its pictures weakly, so this button's
    // own pointers keep them alive and must last as long as the drawing should.
    parent.children().add_weak(group);
    if (image) group->children().add_weak(image);
    if (hover_image) group->children().add_weak(hover_image);
    group->attributes.x = position.x;
    group->attributes.y = position.y;
    for (auto* d : {image.get(), hover_image.get()})
        if (d) d->attributes.scale_x = d->attributes.scale_y = scale;
    if (hover_image) hover_image->attributes.alpha = 0.0;
}

void images_button_t::update(core::core_t& core) {
    if (image) {
        // While hovered the normal picture stays at the faintest 8-bit step instead of zero;
        // hit_test and focus_point go on reading its bounds.
        image->attributes.alpha = hovered ? 1.0 / 255.0 : 1.0;
        image->attributes.brightness = is_enabled() ? 1.0 : 0.5;
    }
    if (hover_image) hover_image->attributes.alpha = hovered ? 1.0 : 0.0;
    button_t::update(core);
}

scaled_button_t::scaled_button_t(drawer::node_t& parent, button_point_t position,
                                 std::shared_ptr<battle::shapes::image_drawer_t> image_, bool warp_target, bool active)
    : button_t(warp_target, active), group(std::make_shared<drawer::group_t>()), image(std::move(image_)) {
    parent.children().add_weak(group);
    if (image) group->children().add_weak(image);
    group->attributes.x = position.x;
    group->attributes.y = position.y;
}

void scaled_button_t::update(core::core_t& core) {
    if (image) {
        image->attributes.brightness = is_enabled() ? 1.0 : 0.5;
        // Both scales are overwritten on each update, so a scale set on the picture from outside
        // does not last.
        image->attributes.scale_x = image->attributes.scale_y = hovered ? 1.25 : 1.0;
    }
    button_t::update(core);
}

// ---- the node ---------------------------------------------------------------------

buttons_node_t::buttons_node_t(const std::shared_ptr<buttons_node_t>& self, core::core_t& core, int32_t order,
                               bool clickable)
    : inputter::node_t(order),
      order(order),
      core(&core),
      clickable(clickable),
      tracker(static_cast<inputter::node_t*>(this), 0, true, true) {
    // The tree gets a weak reference through self, so the node lives only as long as its owner
    // keeps it.
    if (core.input_root) core.input_root->add_weak(std::static_pointer_cast<inputter::node_t>(self));
    core.drop_cursor_requests(true);
}

void buttons_node_t::add_one(const std::shared_ptr<button_t>& button) {
    if (!button) return;
    while (!buttons.empty() && buttons.back().expired()) buttons.pop_back();
    // The node's state replaces the active value given to the button's constructor, and update
    // runs at once so that the look matches before the first input pass.
    button->active = is_enabled_now();
    button->update(*core);
    buttons.push_back(button);
}

void buttons_node_t::add_buttons(const std::vector<std::shared_ptr<button_t>>& list) {
    if (list.empty()) return;
    // Here expired entries are removed from the whole list, whereas add_one trims just its tail;
    // those left in between are skipped by each_live.
    std::erase_if(buttons, [](const auto& w) { return w.expired(); });
    for (const auto& b : list) {
        if (!b) continue;
        b->active = is_enabled_now();
        b->update(*core);
        buttons.push_back(b);
    }
}

// The node keeps a weak reference, so the caller must hold the returned token. Callers that ask
// while it lives share the same one, and on_enable(true) is not repeated for them.
std::shared_ptr<int> buttons_node_t::enable() {
    if (auto token = enable_token.lock()) return token;
    auto token = std::make_shared<int>(1);
    enable_token = token;
    each_live([&](const std::shared_ptr<button_t>& b) {
        if (b->active) return;
        b->active = true;
        b->update(*core);
    });
    on_enable(true);
    return token;
}

void buttons_node_t::reset() {
    if (tracker.phase != 0) tracker.phase = -1;  // the next update reports the press cancelled
    // Cleared now, so that the cancellation the tracker reports later finds no press and does
    // nothing.
    pressed = false;
    pressed_button.reset();
    bool any = false;
    each_live([&](const std::shared_ptr<button_t>& b) {
        if (!b->hovered) return;
        b->hovered = false;
        b->update(*core);
        any = true;
    });
    // The owner is told before focus is cleared, so focused() can still return the old button
    // inside this callback.
    if (any) on_change(nullptr);
    focus.reset();
    last_cursor = {-1.0f, -1.0f};
    // Starting from 1, the fourth evaluate_hover call reaches 5 and forgets the cursor position
    // once more, so hover is tested again even under a resting cursor. A hover change before then
    // cancels this.
    recheck = 1;
}

void buttons_node_t::update(inputter::state_t& state) {
    if (is_enabled_now()) {
        was_enabled = true;
        // Saved before the tracker runs, so that a press which hits no button can be handed on
        // with the flag as it came in.
        const bool click_flag = state.input_available;
        if (const auto* p = tracker.update(state)) {
            bool handled = false;
            on_tracker_event(tracker.event, {p->x, p->y}, state, click_flag, handled);
            if (handled) return;
        }
        if (state.on_top) evaluate_hover(state);
    } else if (was_enabled) {
        // Makes the switch to disabled run once, not on each disabled frame.
        was_enabled = false;
        reset();
        each_live([&](const std::shared_ptr<button_t>& b) {
            if (!b->active) return;
            b->active = false;
            b->update(*core);
        });
        on_enable(false);
    }

    if (!state.input_available || !clickable || pressed) return;
    const DIApplication* in = g_DIApplication;
    if (!in) return;
    const bool confirm = is_key_newly_pressed(*in, kKeyReturn) || is_key_newly_pressed(*in, kKeyPadEnter) ||
                         (shell::is_pad_available() && is_pad_button_newly_pressed(*in, kPadConfirm));
    if (!confirm) return;
    if (auto f = focus.lock()) {
        // The input is taken before the callback, so nodes served later do not act on the same
        // key.
        state.input_available = false;
        on_click(f, inputter::device::keyboard);
    }
}

void buttons_node_t::on_tracker_event(int32_t event, button_point_t point, inputter::state_t& state,
                                      bool click_flag, bool& handled) {
    switch (event) {
    case inputter::dnd_t::kPressed: {
        std::shared_ptr<button_t> best;
        if (clickable) {
            each_live([&](const std::shared_ptr<button_t>& b) {
                if (!b->is_hit(point)) return;
                // The strict comparison lets the earliest registered button win a tie: priorities
                // 0, 5, 5 pick the second.
                if (!best || b->priority() > best->priority()) best = b;
            });
        }
        if (best) {
            pressed = true;
            pressed_button = best;
            if (!best->hovered) {
                best->hovered = true;
                best->update(*core);
                focus = best;
                on_change(best);
            }
            handled = true;
            return;
        }
        // A press beside the buttons, or on a node that is not clickable, drops hover and focus.
        reset();
        state.input_available = click_flag;  // nodes further down still see the click
        return;
    }
    case inputter::dnd_t::kMoved:
        if (pressed)
            if (auto b = pressed_button.lock()) b->refresh_hover(*core, point);
        return;
    case inputter::dnd_t::kDropped:
        if (pressed) {
            std::shared_ptr<button_t> b = pressed_button.lock();
            // The state is cleared before on_click, so the callback meets a node with no press
            // pending; b keeps the button alive meanwhile. The click counts only if the release is
            // over the button that was pressed.
            reset();
            if (b && b->is_hit(point)) on_click(b, inputter::device::mouse);
        }
        return;
    case inputter::dnd_t::kCancelled:
        if (pressed) reset();
        return;
    default:  // a drag begun changes nothing
        return;
    }
}

void buttons_node_t::evaluate_hover(inputter::state_t& state) {
    if (recheck != 0 && ++recheck == 5) {
        recheck = 0;
        last_cursor = {-1.0f, -1.0f};
    }
    inputter::container_t* root = state.root ? state.root : core->input_root;
    const button_point_t cursor = cursor_of(root);
    // NaN compares unequal, so a NaN position counts as a move.
    if (cursor.x == last_cursor.x && cursor.y == last_cursor.y) return;
    last_cursor = cursor;
    if (root && !root->capture.expired()) return;  // a drag: only its moves change the hover

    bool changed = false;
    std::shared_ptr<button_t> candidate;
    each_live([&](const std::shared_ptr<button_t>& b) {
        if (clickable) {
            if (b->refresh_hover(*core, cursor)) changed = true;
            // Moving from A to a later B first clears A, which sets changed, and then B becomes
            // the candidate. An earlier button that merely stays hovered is passed over in favour
            // of the newly entered one.
            if (changed && !candidate && b->hovered) candidate = b;
        } else if (b->is_hit(cursor)) {
            // Hover flags are not touched in this mode, so on_change is repeated for each new
            // cursor position over a button.
            changed = true;
            if (!candidate) candidate = b;
        }
    });
    // The second condition reports that the cursor has left the focused button, which no flag
    // records when the node is not clickable.
    if (changed || (!clickable && !focus.expired() && !candidate)) {
        recheck = 0;
        focus = candidate;
        on_change(candidate);
    }
}

std::pair<std::shared_ptr<button_t>, float> buttons_node_t::nearest_button(button_point_t point) {
    std::shared_ptr<button_t> best;
    float best_distance = FLT_MAX;
    // A disabled node answers with FLT_MAX, which loses any comparison with a real distance.
    if (!is_enabled_now()) return {best, best_distance};
    each_live([&](const std::shared_ptr<button_t>& b) {
        if (!b->is_enabled() || !b->warp_target) return;
        const button_point_t f = b->focus_point();
        const float d = std::hypot(f.x - point.x, f.y - point.y);
        if (d < best_distance) {  // NaN and infinite distances never win
            best = b;
            best_distance = d;
        }
    });
    return {best, best_distance};
}

std::pair<button_point_t, float> buttons_node_t::nearest_focus_point(button_point_t point) {
    auto [b, d] = nearest_button(point);
    if (!b) return {no_point, FLT_MAX};
    return {b->focus_point(), d};
}

bool buttons_node_t::warp_to_nearest(inputter::state_t& state, bool force) {
    inputter::container_t* root = state.root ? state.root : core->input_root;
    const button_point_t target = nearest_focus_point(cursor_of(root)).first;
    if (std::isnan(target.x)) return false;
    const bool auto_move = shell::is_cursor_auto_move_enabled();
    if (force || auto_move) move_cursor(target, auto_move);
    // The input counts as used once a target exists, even if the setting kept the cursor in place.
    state.input_available = false;
    return true;
}

}  // namespace ronsel
