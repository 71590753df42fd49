// The clickable widgets of the battle screen and the camp: an abstract button
// that knows whether it is hovered, enabled and active and how it looks in
// each state; two buttons made of pictures (a normal and a hover picture, or
// one picture that grows under the cursor); and an input-tree node that owns
// a list of buttons and turns mouse presses and releases, cursor movement,
// the confirm keys and cursor warps into callbacks for its owner. Main
// thread only, inside the mode's input pass.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "rlib/core.h"
#include "rlib/drawer_group.h"
#include "rlib/input_tree.h"

namespace ronsel {

using button_point_t = inputter::dnd_t::point_t;
// The point that names no place: a button without one is never a warp target.
inline constexpr button_point_t no_point{std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::quiet_NaN()};

// What the battle screen ends early (a damage counter).
class killable_t {
public:
    virtual ~killable_t() = default;
    virtual void kill() = 0;
};

// Calls kill on its target when the last owner of the token drops it.
class delay_killer_t {
public:
    explicit delay_killer_t(std::shared_ptr<killable_t> target) : target(std::move(target)) {}
    delay_killer_t(const delay_killer_t&) = delete;
    delay_killer_t& operator=(const delay_killer_t&) = delete;
    ~delay_killer_t() {
        if (target) target->kill();
    }
    std::shared_ptr<killable_t> target;
};

class button_t {
public:
    static constexpr core::CSRTYPE kPointingCursor = 2;

    button_t(bool warp_target, bool active) : active(active), warp_target(warp_target) {}
    virtual ~button_t() = default;

    // Brings the look and the cursor-shape request up to date: the request
    // is held while the button is enabled and hovered.
    virtual void update(core::core_t& core);
    virtual bool hit_test(button_point_t point) = 0;
    virtual bool is_enabled() { return enabled && active; }
    virtual button_point_t focus_point() { return no_point; }
    virtual int32_t priority() { return std::numeric_limits<int32_t>::min(); }

    // The flag takes the value and the look follows; false when it had it already.
    bool set_enabled(core::core_t& core, bool value);
    bool set_hovered(core::core_t& core, bool value);
    bool refresh_hover(core::core_t& core, button_point_t point) {
        return set_hovered(core, is_enabled() && hit_test(point));
    }
    bool is_hit(button_point_t point) { return is_enabled() && hit_test(point); }
    // Hit at the mode's cursor position.
    bool is_hit_by_cursor(core::core_t& core);
    bool warp_cursor(bool force, bool smooth);
    // Tries the point that keeps the cursor's x (keep_x), then the one that
    // keeps its y (keep_y), before the focus point itself.
    bool warp_cursor_near(bool keep_y, bool keep_x, button_point_t cursor, bool force, bool smooth);

    std::shared_ptr<core::CSRTYPE> cursor_token;
    bool hovered = false;
    bool enabled = true;
    bool active;
    bool warp_target;
};

// Moves the mouse cursor to a client point of the main window: only with
// `force` or while "CursorAutoMove" is on; with `smooth` and the setting on
// the point becomes the target of the glide, otherwise the cursor is placed
// at once. A point that is no finite number moves nothing (false).
bool warp_cursor_to(button_point_t point, bool force, bool smooth);

// The focus point of a picture's drawn bounds: the middle of a button taller
// than wide, else the middle of the square at its right end.
button_point_t bounds_focus_point(const shape::has_inside_t& bounds);

// A normal and a hover picture.
class images_button_t : public button_t {
public:
    images_button_t(drawer::node_t& parent, button_point_t position,
                    std::shared_ptr<battle::shapes::image_drawer_t> image,
                    std::shared_ptr<battle::shapes::image_drawer_t> hover_image, float scale, bool warp_target,
                    bool active);
    void update(core::core_t& core) override;
    bool hit_test(button_point_t p) override { return image && image->inside(p.x, p.y); }
    button_point_t focus_point() override { return image ? bounds_focus_point(*image) : no_point; }

    std::shared_ptr<drawer::group_t> group;
    std::shared_ptr<battle::shapes::image_drawer_t> image;
    std::shared_ptr<battle::shapes::image_drawer_t> hover_image;
};

// One picture that grows to 1.25 under the cursor.
class scaled_button_t : public button_t {
public:
    scaled_button_t(drawer::node_t& parent, button_point_t position,
                    std::shared_ptr<battle::shapes::image_drawer_t> image, bool warp_target, bool active);
    void update(core::core_t& core) override;
    bool hit_test(button_point_t p) override { return image && image->inside(p.x, p.y); }
    button_point_t focus_point() override { return image ? bounds_focus_point(*image) : no_point; }

    std::shared_ptr<drawer::group_t> group;
    std::shared_ptr<battle::shapes::image_drawer_t> image;
};

// An input-tree node over a list of buttons (held weakly, scanned in
// registration order). Disabled until enable(); enabled while a copy of the
// token lives.
class buttons_node_t : public inputter::node_t {
public:
    static constexpr float kDragDistance = 4.0f;

    buttons_node_t(const std::shared_ptr<buttons_node_t>& self, core::core_t& core, int32_t order, bool clickable);
    ~buttons_node_t() override = default;

    bool input(inputter::state_t& state) override {
        update(state);
        return true;
    }
    // Once a frame: presses, drags and releases, hover, the enable change and the confirm keys.
    virtual void update(inputter::state_t& state);
    virtual void on_enable(bool) {}
    // device::mouse for a click, device::keyboard for a confirm key or pad button.
    virtual void on_click(const std::shared_ptr<button_t>& button, inputter::device device) = 0;
    // The focused button changed (may be empty).
    virtual void on_change(const std::shared_ptr<button_t>&) {}
    // Moves the cursor onto the nearest warp target; false when there is none.
    virtual bool warp_to_nearest(inputter::state_t& state, bool force);

    template <class B>
    std::shared_ptr<B> add_button(std::shared_ptr<B> button) {
        add_one(button);
        return button;
    }
    void add_buttons(const std::vector<std::shared_ptr<button_t>>& list);
    std::shared_ptr<int> enable();
    bool is_enabled_now() const { return !enable_token.expired(); }
    std::shared_ptr<button_t> focused() const { return focus.lock(); }
    void reset();

    std::pair<std::shared_ptr<button_t>, float> nearest_button(button_point_t point);
    std::pair<button_point_t, float> nearest_focus_point(button_point_t point);

    int32_t order;
    core::core_t* core;
    bool clickable;
    button_point_t last_cursor{-1.0f, -1.0f};
    inputter::dnd_t tracker;
    std::vector<std::weak_ptr<button_t>> buttons;
    bool pressed = false;
    std::weak_ptr<button_t> pressed_button;
    std::weak_ptr<int> enable_token;
    bool was_enabled = false;
    std::weak_ptr<button_t> focus;
    uint32_t recheck = 1;

private:
    void add_one(const std::shared_ptr<button_t>& button);
    void on_tracker_event(int32_t event, button_point_t point, inputter::state_t& state, bool click_flag,
                          bool& handled);
    void evaluate_hover(inputter::state_t& state);
    template <class F>
    void each_live(F&& visit) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (auto b = buttons[i].lock()) visit(b);
    }
};

}  // namespace ronsel
