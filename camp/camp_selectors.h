// What the player operates on the camp's main screen: the top-level phase at
// the bottom of the phase stack, the row of command buttons, the unit
// selector (arrows, characters and status rows), and the camp's layer over
// the generic buttons node: keyboard and pad navigation with the direction
// repeat, one camp-wide keyboard-focus owner and callback connections that
// keep a node enabled while they live.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/presentation/buttons.h"
#include "battle/presentation/status_panels.h"
#include "camp/camp_system.h"
#include "rlib/families.h"
#include "rlib/input_tree.h"

namespace ronsel::camp {

class char_viewer_t;

enum class command_id : int32_t { equip = 0, skill = 1, close = 2 };

// x reduced into [0, m): NaN when x or m is NaN or m is infinite; 0 when m
// is 0 or less; for infinite x, 0 (negative) or m (positive).
double positive_fmod(double x, double m);
// x reduced into [lo, hi).
double wrap_into(double x, double lo, double hi);

// The camp's page keys: +1 next unit, -1 previous, 0 for both or neither.
// A key counts in every frame in which its press timer is negative (the
// press and every auto-repeat); a wheel step counts too (negative = next).
int32_t unit_switch_input(int32_t wheel_steps);

class buttons_node_t : public ronsel::buttons_node_t,
                       public virtual has_system_t,
                       public pre_shared::enable_pre_shared_from_this<buttons_node_t> {
public:
    // The direction reader's result: kind 0 nothing, 1 first press, 2
    // auto-repeat, 3 wheel step; dx and dy in -1..1, y downward.
    struct direction_t {
        int32_t kind = 0, dx = 0, dy = 0;
    };
    static constexpr double kReleasedBlock = -2.2250738585072014e-308;  // minus the smallest normal double

    buttons_node_t(const std::shared_ptr<buttons_node_t>& self, system_t* system, int32_t order, bool clickable);

    // Forced, the nearest button is also lit at once (see light).
    bool warp_to_nearest(inputter::state_t& state, bool force) override;
    // Makes `button` the lit one at once: hovered and focused, so that the
    // confirm keys choose it whether or not the window system moved the
    // pointer onto it (moving the pointer is best effort: a window system may
    // refuse, and one without a display never reports it). The hover follows
    // the pointer again as soon as the pointer moves.
    void light(const std::shared_ptr<ronsel::button_t>& button);

    direction_t read_direction(inputter::state_t& state, bool horizontal_wheel, bool force);
    void take_focus();
    void release_focus();
    bool has_focus() const;

    double repeat_at = kReleasedBlock;
    inputter::wheel_t wheel;
};

template <class F>
class buttons_node_ex : public buttons_node_t {
public:
    // Keeps the node enabled and the callback connected while it lives.
    struct enable_t {
        std::shared_ptr<int> token;
        std::function<F> callback;
    };

    using buttons_node_t::buttons_node_t;

    std::shared_ptr<enable_t> connect(std::function<F> callback) {
        auto entry = std::make_shared<enable_t>(enable_t{enable(), std::move(callback)});
        while (!connections.empty() && connections.back().expired()) connections.pop_back();
        connections.push_back(entry);
        return entry;
    }
    // The most recent live connection's callback, or none.
    std::function<F> callback() {
        while (!connections.empty()) {
            if (auto live = connections.back().lock()) return live->callback;
            connections.pop_back();
        }
        return {};
    }

    std::vector<std::weak_ptr<enable_t>> connections;
};

// A button over what a drawing node drew: it is hit inside the rectangle the
// node recorded at its last draw, and its focus point lies at the right end
// of that rectangle.
class ref_button_t : public ronsel::button_t {
public:
    ref_button_t(std::weak_ptr<shape::has_inside_t> target, bool warp_target)
        : ronsel::button_t(warp_target, false), target(std::move(target)) {}
    bool hit_test(button_point_t point) override;
    // No point while the target is gone or not drawn yet.
    button_point_t focus_point() override;

    std::weak_ptr<shape::has_inside_t> target;
};

// A reference button over a panel that pulses while the button is
// highlighted: the panel itself stays drawn but invisible (its bounds keep
// being recorded), and a glowing copy above it fades in and out.
class blink_button_t : public ref_button_t, public advancer::node_t {
public:
    static constexpr float kHidden = 1.0f / 255.0f;

    blink_button_t(const std::shared_ptr<blink_button_t>& self, system_t* system, drawer::node_t& parent,
                   const std::shared_ptr<battle::shapes::panel_drawer_t>& panel, bool warp_target);
    // A button destroyed while highlighted leaves no highlight behind.
    ~blink_button_t() override;

    // Highlighted while hovered and enabled; no cursor-shape request.
    void update(core::core_t& core) override;
    // The pulse: |cos| of twice the running time.
    void advance(inputter::state_t& state) override;

    std::weak_ptr<battle::shapes::panel_drawer_t> panel;
    std::shared_ptr<battle::shapes::panel_drawer_t> glow;
    bool highlighted = false;
    double phase = 0.0;

private:
    void set_panel_alpha(float alpha);
    void set_glow_alpha(float alpha);
};

using command_callback_t = void(command_id, inputter::device);
using unit_callback_t = void(unit_dat_t&, int32_t direction, bool changed, bool character, inputter::device);

class command_selector_t : public drawer::node_t, public buttons_node_ex<command_callback_t> {
public:
    static constexpr int32_t kInputOrder = 4;

    command_selector_t(const std::shared_ptr<command_selector_t>& self, system_t* system);

    // The per-frame hook: brings the cursor onto the remembered command in
    // the fourth frame drawn after enabling.
    void draw(drawer::draw_context_t& context) override;
    void update(inputter::state_t& state) override;
    void on_enable(bool enabled) override;
    void on_click(const std::shared_ptr<button_t>& button, inputter::device device) override;

    // The main button of each command.
    std::shared_ptr<button_t> buttons[3];
    // The reference buttons over the equipment viewer's panel (acting as the
    // equipment command) and the gem viewer's panel (the skill command).
    std::shared_ptr<ref_button_t> ref_buttons[2];
    int32_t focus_delay = 0;

private:
    int pair_of(const button_t* button) const;
};

class unit_selector_t : public drawer::node_t, public buttons_node_ex<unit_callback_t> {
public:
    static constexpr int32_t kInputOrder = 3;

    // A button over a unit's status row or character.
    class button_t : public ronsel::button_t {
    public:
        button_t(std::weak_ptr<unit_dat_t> unit, bool character)
            : ronsel::button_t(true, false), unit(std::move(unit)), character(character) {}
        std::weak_ptr<unit_dat_t> unit;
        bool character;
    };
    class stt_button_t : public button_t {
    public:
        stt_button_t(std::weak_ptr<unit_dat_t> unit, std::weak_ptr<mini_status_t> panel)
            : button_t(std::move(unit), false), panel(std::move(panel)) {}
        bool hit_test(button_point_t point) override;
        std::weak_ptr<mini_status_t> panel;
    };
    class chr_button_t : public button_t {
    public:
        chr_button_t(std::weak_ptr<unit_dat_t> unit, std::weak_ptr<char_viewer_t> viewer)
            : button_t(std::move(unit), true), viewer(std::move(viewer)) {}
        bool hit_test(button_point_t point) override;
        int32_t priority() override;
        std::weak_ptr<char_viewer_t> viewer;
    };
    struct neighbour_t {
        std::shared_ptr<unit_dat_t> unit;
        int32_t direction = 0;
    };

    unit_selector_t(const std::shared_ptr<unit_selector_t>& self, system_t* system,
                    std::vector<std::shared_ptr<unit_dat_t>> units);

    void draw(drawer::draw_context_t&) override {}
    void update(inputter::state_t& state) override;
    void on_enable(bool enabled) override;
    void on_click(const std::shared_ptr<ronsel::button_t>& button, inputter::device device) override;

    neighbour_t neighbour(bool forward) const;
    // Switches to the neighbour without the callback; true when the unit changed.
    bool move(bool forward, int32_t flag);
    // The sign of the shortest way round the list from `from` to `to`
    // (+1 when either is missing).
    int32_t circular_direction(const unit_dat_t* from, const unit_dat_t* to) const;

    std::vector<std::shared_ptr<unit_dat_t>> units;
    std::shared_ptr<unit_dat_t> current;
    std::shared_ptr<scaled_button_t> prev_button;
    std::shared_ptr<scaled_button_t> next_button;
    std::vector<std::shared_ptr<ronsel::button_t>> unit_buttons;
};

// The bottom of the phase stack: connects both selectors while it runs.
class toplevel_phase_t : public phase_t, public pre_shared::enable_pre_shared_from_this<toplevel_phase_t> {
public:
    toplevel_phase_t(const std::shared_ptr<toplevel_phase_t>& self, system_t* system);

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    void on_command(command_id command, inputter::device device);
    void on_unit(unit_dat_t& unit, int32_t direction, bool changed, bool character, inputter::device device);
};

}  // namespace ronsel::camp
