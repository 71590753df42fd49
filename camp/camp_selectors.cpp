/*
 * Turns pointer, wheel, keyboard and pad input into the camp's two choices, which unit is current
 * and which command opens. Both selectors are button nodes on a common base that times repeated
 * directions and records in the system which node has the focus; up and down pass the cursor from
 * one selector to the other. A click goes to a callback that the top-level phase connects, and
 * that phase plays the sound, sets the current unit and pushes the next phase. The wheel and the
 * page keys switch units directly through the system, without that callback. A selector that uses
 * an input clears input_available before its base class updates.
 */
#include "camp/camp_selectors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "battle/data/unit_data.h"
#include "camp/camp_equip_phase.h"
#include "camp/camp_skill_phase.h"
#include "camp/camp_equip_viewers.h"
#include "camp/camp_viewers.h"
#include "foundation/system/clock.h"
#include "media/input/di_application.h"
#include "shell/window_services.h"

namespace ronsel::camp {

namespace {

constexpr unsigned kPageUp = 0xC9, kPageDown = 0xD1;
constexpr unsigned kPadPrevious = 4, kPadNext = 5;
constexpr unsigned kLeftTriggerBit = 16, kRightTriggerBit = 17;
// A direction counts only when its magnitude is above this; at or below it the repeat clock goes
// back to idle.
constexpr double kDirectionThreshold = 0.4;

struct command_button_t {
    float x;
    int32_t image, hover_image;
};
// Listed from left to right as x offset, image and hover image. The index is also the number given
// to command_id and stored as the last command, and sideways moves step through it, so the order
// matters.
constexpr command_button_t kCommandButtons[3] = {{-148, 2020, 2021}, {0, 2023, 2024}, {148, 2026, 2027}};
constexpr int32_t kPrevArrow = 2042, kNextArrow = 2043;
constexpr float kArrowX = 128.0f;

int32_t sign_of(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

std::shared_ptr<battle::shapes::image_drawer_t> picture(int32_t id) {
    return std::make_shared<battle::shapes::image_drawer_t>(id, 0.0f, 0.0f);
}

}  // namespace

// ---- arithmetic -------------------------------------------------------------------------

double positive_fmod(double x, double m) {
    // The result lies from 0 up to but not including m for finite input: -1 with m 4 gives 3.
    // Infinite x settles on an end, 0 or m, and a modulus of zero or less gives 0.
    if (std::isnan(x) || std::isnan(m) || std::isinf(m)) return std::numeric_limits<double>::quiet_NaN();
    if (m <= 0.0) return 0.0;
    if (std::isinf(x)) return x < 0.0 ? 0.0 : m;
    // For an exact negative multiple this lands on m itself, and the fmod below folds it to 0: -8
    // with m 4 becomes 4, then 0.
    if (x < 0.0) x += m * (std::floor(-x / m) + 1.0);
    return std::fmod(x, m);
}

// Wraps into the range from lo up to hi, hi excluded: -190 in -180 to 180 gives 170. An infinite x
// ends at lo or hi.
double wrap_into(double x, double lo, double hi) { return lo + positive_fmod(x - lo, hi - lo); }

// Returns 1 for the next unit, -1 for the previous one and 0 for neither. A negative wheel count
// means next, and a key or pad entry counts while its repeat value is below zero.
int32_t unit_switch_input(int32_t wheel_steps) {
    const DIApplication* in = g_DIApplication;
    bool next = wheel_steps < 0, previous = wheel_steps > 0;
    if (in) {
        next = next || in->keyRepeat[kPageDown] < 0.0;
        previous = previous || in->keyRepeat[kPageUp] < 0.0;
        if (shell::is_pad_available()) {
            next = next || in->padRepeat[kPadNext] < 0.0;
            previous = previous || in->padRepeat[kPadPrevious] < 0.0;
            if (in->xinputPad) {
                next = next || in->xinputPad->repeat[kLeftTriggerBit] < 0.0;
                previous = previous || in->xinputPad->repeat[kRightTriggerBit] < 0.0;
            }
        }
    }
    // Equal flags mean that nothing was asked for or that both ways were asked for at once; the
    // two cancel out.
    if (next == previous) return 0;
    return next ? 1 : -1;
}

// ---- the camp's buttons node ------------------------------------------------------------

buttons_node_t::buttons_node_t(const std::shared_ptr<buttons_node_t>& self, system_t* system, int32_t order,
                               bool clickable)
    : has_system_t(system), ronsel::buttons_node_t(self, *system, order, clickable), enable_pre_shared_from_this(self) {
    this->system = system;
}

bool buttons_node_t::warp_to_nearest(inputter::state_t& state, bool force) {
    // The nearest button is looked up before the base class runs, because that call may move the
    // cursor the search starts from.
    const inputter::container_t::cursor_t& c = (state.root ? state.root : &system->input_root)->cursor();
    const std::shared_ptr<ronsel::button_t> nearest = nearest_button({c.x, c.y}).first;
    if (!ronsel::buttons_node_t::warp_to_nearest(state, force)) return false;
    // Focus and highlight change only after a successful warp, so a failed one leaves the other
    // selector in charge.
    if (force) light(nearest);
    take_focus();
    return true;
}

// Sets the highlight by hand, without waiting for pointer movement: the given button becomes
// hovered and the node's other live buttons lose it. A missing or disabled button changes nothing.
void buttons_node_t::light(const std::shared_ptr<ronsel::button_t>& button) {
    if (!button || !button->is_enabled()) return;
    for (const std::weak_ptr<ronsel::button_t>& weak : buttons)
        if (std::shared_ptr<ronsel::button_t> b = weak.lock()) b->set_hovered(*core, b == button);
    focus = button;
    on_change(button);
    // The hover is worked out again only when the pointer moves from here.
    const inputter::container_t::cursor_t& c = system->input_root.cursor();
    last_cursor = {c.x, c.y};
    recheck = 0;
}

// The owner is held weakly, so a selector that is destroyed gives up the focus by itself.
void buttons_node_t::take_focus() { system->focus_owner = shared_from_this(); }

// Clears the owner only when it is this node, so that a late release cannot take the focus from
// another one. The repeat clock is blocked as well, so a direction still held down does not act
// until it has been let go.
void buttons_node_t::release_focus() {
    if (system->focus_owner.lock().get() == this) system->focus_owner.reset();
    repeat_at = kReleasedBlock;
    wheel.accumulator = 0;
}

// With no owner each node counts as focused, so the first one to act can take the focus.
bool buttons_node_t::has_focus() const {
    std::shared_ptr<buttons_node_t> owner = system->focus_owner.lock();
    return !owner || owner.get() == this;
}

// The kind is 1 for a fresh push, 2 for a repeat and 3 for the wheel. The state is in repeat_at: 0
// is idle, below zero is blocked until the direction is released, and above zero is the time after
// which the next repeat is due.
buttons_node_t::direction_t buttons_node_t::read_direction(inputter::state_t& state, bool horizontal_wheel,
                                                           bool force) {
    // The wheel is read first on each call, even when a held direction returns early below; its
    // steps are then dropped for that call.
    const int32_t w = wheel.update(state);
    const inputter::container_t* root = state.root ? state.root : &system->input_root;
    const inputter::direction_t& dir = root->directions[inputter::container_t::kCombined];
    const double m = dir.magnitude, a = dir.angle;
    const bool direction_flag = state.on_top && state.window_active;
    if (m > kDirectionThreshold) {
        // A direction held while the node is covered, the window is inactive or another node has
        // the focus is blocked. It stays blocked when those conditions end, until the direction is
        // released. Force lifts only the focus condition.
        if (!direction_flag || repeat_at < 0.0 || (!force && !has_focus())) {
            repeat_at = kReleasedBlock;
        } else {
            const DIApplication* in = g_DIApplication;
            const double now = get_time_seconds();
            int32_t kind;
            // The first push sets a long wait and later ones a short one. With a delay of 0.5 and
            // an interval of 0.1, a push at 10.0 reports kind 1, then kind 2 once the clock passes
            // 10.5, and the next is due 0.1 after that.
            if (repeat_at == 0.0) {
                kind = 1;
                repeat_at = now + (in ? in->repeatDelay : 0.0);
            } else if (now <= repeat_at) {
                return {};
            } else {
                kind = 2;
                repeat_at = now + (in ? in->repeatInterval : 0.0);
            }
            // The clock never sets it below the smallest normal double.
            repeat_at = std::max(repeat_at, std::numeric_limits<double>::min());
            // Tested after the clock has moved on, so a push used up elsewhere still spends its
            // turn and does not fire again on the next call.
            if (!state.input_available) return {};
            const double quarter = std::numbers::pi / 4.0;
            // Shifts the angle into the range from -pi/4 to 7pi/4, so that the sector around 0 is
            // not split. Angle 0 is up, pi/2 right, pi down and 3pi/2 left; 11pi/6 becomes -pi/6
            // and is up as well. Exactly one of dx and dy is set.
            const double l = positive_fmod(a + quarter, 2.0 * std::numbers::pi) - quarter;
            direction_t r{kind, 0, 0};
            if (l < quarter)
                r.dy = -1;
            else if (l < 3.0 * quarter)
                r.dx = 1;
            else if (l < 5.0 * quarter)
                r.dy = 1;
            else
                r.dx = -1;
            return r;
        }
    } else {
        // Back under the threshold the clock is idle again, which ends a block and makes the next
        // push a fresh one.
        repeat_at = 0.0;
    }
    // Only the sign is passed on, so several steps in one call count as one. This is reached
    // without the focus too, since the wheel does not depend on it.
    if (w != 0) {
        if (horizontal_wheel) return {3, sign_of(w), 0};
        return {3, 0, sign_of(w)};
    }
    return {};
}

// ---- reference and blink buttons ------------------------------------------------------------

bool ref_button_t::hit_test(button_point_t point) {
    // The clickable area belongs to another object that is held weakly; once that object is gone
    // the button can no longer be hit.
    std::shared_ptr<shape::has_inside_t> t = target.lock();
    return t && t->inside(point.x, point.y);
}

button_point_t ref_button_t::focus_point() {
    std::shared_ptr<shape::has_inside_t> t = target.lock();
    // An inside_left of FLT_MAX is taken as an area without bounds, so there is no point to send
    // the cursor to.
    if (!t || t->inside_left == FLT_MAX) return no_point;
    return bounds_focus_point(*t);
}

namespace {
// A colour channel rounded to 8 bits.
float channel_8bit(float v) { return float(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) / 255.0f; }
}  // namespace

// The panel is both the clickable area and the thing that blinks. Without a panel the constructor
// stops early and leaves glow empty, which is why the alpha setters test for it.
blink_button_t::blink_button_t(const std::shared_ptr<blink_button_t>& self, system_t* system, drawer::node_t& parent,
                               const std::shared_ptr<battle::shapes::panel_drawer_t>& panel_, bool warp_target)
    : ref_button_t(std::weak_ptr<shape::has_inside_t>(
                       std::static_pointer_cast<shape::has_inside_t>(panel_)),
                   warp_target),
      panel(panel_) {
    system->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    if (!panel_) return;
    battle::shapes::panel_drawer_t& p = *panel_;
    const float r = channel_8bit(p.color[0]), g = channel_8bit(p.color[1]), b = channel_8bit(p.color[2]),
                a = channel_8bit(p.color[3]);
    p.set_color(r, g, b, a);
    p.set_color(r, g, b, kHidden);
    // The glow copies the panel's size, centre and rounded colour and starts fully transparent.
    // The button holds it through this pointer and the parent lists it weakly, so resetting glow
    // takes it off the screen.
    glow = std::make_shared<battle::shapes::panel_drawer_t>(p.width, p.height, r, g, b, 0.0f);
    glow->set_center(p.center_x, p.center_y);
    glow->attributes.blend_index = 2;  // additive
    // One step above the panel's priority, so that the two keep a fixed order.
    const int32_t above = p.drawer::node_t::priority() + 1;
    if (glow->drawer::node_t::priority() != above) glow->drawer::node_t::set_priority(above);
    parent.children().add_weak(std::static_pointer_cast<drawer::node_t>(glow));
}

// The panel can outlive the button, so its alpha is put back to the hidden value before the
// pointers are dropped.
blink_button_t::~blink_button_t() {
    if (panel.lock()) set_panel_alpha(kHidden);
    if (glow) set_glow_alpha(0.0f);
    glow.reset();
    panel.reset();
    target.reset();
}

void blink_button_t::set_panel_alpha(float alpha) {
    if (std::shared_ptr<battle::shapes::panel_drawer_t> p = panel.lock())
        p->set_color(p->color[0], p->color[1], p->color[2], alpha);
}

void blink_button_t::set_glow_alpha(float alpha) {
    if (glow) glow->set_color(glow->color[0], glow->color[1], glow->color[2], alpha);
}

// Acts only when the highlight changes. The phase restarts at 0, and the alphas set here, 0.5 and
// 1, equal what advance() computes for that phase, so the blink begins without a jump.
void blink_button_t::update(core::core_t&) {
    const bool h = hovered && is_enabled();
    if (h == highlighted) return;
    highlighted = h;
    phase = 0.0;
    set_panel_alpha(h ? 0.5f : kHidden);
    set_glow_alpha(h ? 1.0f : 0.0f);
}

void blink_button_t::advance(inputter::state_t& state) {
    if (!state.running || !highlighted) return;
    // The brightness is the absolute cosine of the phase, so it peaks each time elapsed time adds
    // up to pi/2, about 1.57. At a value of 0.5 the panel gets 0.25 and the glow 0.5; the panel
    // does not drop below kHidden.
    phase += 2.0 * state.elapsed;
    const float v = float(std::fabs(std::cos(phase)));
    set_panel_alpha(std::max(0.5f * v, kHidden));
    set_glow_alpha(v);
}

// ---- the command selector ------------------------------------------------------------------

command_selector_t::command_selector_t(const std::shared_ptr<command_selector_t>& self, system_t* system)
    : buttons_node_ex(self, system, kInputOrder, true) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    // The third command has no viewer panel to stand for it, so there are three main buttons but
    // at most two reference buttons, each added only if its picture exists.
    for (int i = 0; i < 3; ++i) {
        const command_button_t& c = kCommandButtons[i];
        buttons[i] = add_button(std::make_shared<images_button_t>(*this, button_point_t{c.x, 0.0f}, picture(c.image),
                                                                  picture(c.hover_image), 1.0f, true, false));
    }
    // The viewers' panels act as the equipment and skill commands.
    if (system->equip_viewer && system->equip_viewer->normal_image)
        ref_buttons[0] = add_button(std::make_shared<ref_button_t>(
            std::static_pointer_cast<shape::has_inside_t>(system->equip_viewer->normal_image), false));
    if (system->gem_viewer && system->gem_viewer->panel_picture)
        ref_buttons[1] = add_button(std::make_shared<ref_button_t>(
            std::static_pointer_cast<shape::has_inside_t>(system->gem_viewer->panel_picture), false));
}

// A main button and the viewer panel that stands for the same command give the same index, so a
// click on either runs one command. Other buttons give -1.
int command_selector_t::pair_of(const button_t* button) const {
    for (int i = 0; i < 3; ++i)
        if (buttons[i].get() == button) return i;
    for (int i = 0; i < 2; ++i)
        if (ref_buttons[i].get() == button) return i;
    return -1;
}

// Enabling starts the counter that draw() advances; the cursor is placed from there and not at
// once.
void command_selector_t::on_enable(bool enabled) {
    release_focus();
    if (enabled) focus_delay = 1;
}

// Draws nothing itself but uses the draw calls as a frame counter. From 1, three calls raise it to
// 4 and return, and the fourth reaches 5, resets it and places the cursor.
void command_selector_t::draw(drawer::draw_context_t&) {
    if (focus_delay == 0) return;
    if (++focus_delay < 5) return;
    focus_delay = 0;
    const int32_t remembered = system->unit_memory.last_command;
    // With no command remembered the cursor goes to the middle button, index 1.
    const int32_t index = remembered == -1 ? 1 : remembered;
    if (index < 0 || index > 2 || !buttons[index]) return;
    const bool by_keys = system->last_device == inputter::device::keyboard;
    // The button is lit by hand only if the last choice came from the keyboard; otherwise the
    // cursor is warped without forcing the highlight.
    if (buttons[index]->warp_cursor(by_keys, true) && by_keys) light(buttons[index]);
}

void command_selector_t::on_click(const std::shared_ptr<button_t>& button, inputter::device device) {
    // The callback is copied, so it stays valid even if the connection changes while it runs.
    // Without one, a click neither takes the focus nor is remembered.
    std::function<command_callback_t> fn = callback();
    if (!fn) return;
    const int pair = pair_of(button.get());
    if (pair < 0) return;
    take_focus();
    // Stored before the callback, which may open another phase; draw() reads it to return the
    // cursor to this command.
    system->unit_memory.last_command = pair;
    fn(command_id(pair), device);
}

// Up hands the cursor to the unit selector. Left and right step between the main buttons and stop
// at the ends: from index 2 a push to the right gives 3 and does nothing. Down, or a sideways push
// with no main button focused, goes to the nearest button.
void command_selector_t::update(inputter::state_t& state) {
    const direction_t r = read_direction(state, false, false);
    if (r.kind == 1 || r.kind == 2) {
        if (r.dy < 0) {
            if (system->unit_selector) system->unit_selector->warp_to_nearest(state, true);
        } else {
            const std::shared_ptr<button_t> f = focused();
            int focused_pair = -1;  // only a main button moves sideways
            for (int i = 0; i < 3; ++i)
                if (f && buttons[i] == f) focused_pair = i;
            if (r.dx != 0 && r.dy == 0 && is_enabled_now() && has_focus() && focused_pair >= 0) {
                const int target = focused_pair + r.dx;
                if (target >= 0 && target <= 2 && buttons[target] && buttons[target]->warp_cursor(true, false)) {
                    light(buttons[target]);
                    take_focus();
                    // Marks the input as used before the base class update below sees the same
                    // state.
                    state.input_available = false;
                }
            } else {
                warp_to_nearest(state, true);
            }
        }
    }
    buttons_node_ex::update(state);
}

// ---- the unit selector ---------------------------------------------------------------------

bool unit_selector_t::stt_button_t::hit_test(button_point_t point) {
    std::shared_ptr<mini_status_t> p = panel.lock();
    return p && p->contains(point.x, point.y);
}

bool unit_selector_t::chr_button_t::hit_test(button_point_t point) {
    std::shared_ptr<char_viewer_t> v = viewer.lock();
    std::shared_ptr<unit_dat_t> u = unit.lock();
    return v && u && v->unit_rect(*u, point.x, point.y);
}

// A button whose viewer or unit is gone gets the lowest possible priority.
int32_t unit_selector_t::chr_button_t::priority() {
    std::shared_ptr<char_viewer_t> v = viewer.lock();
    std::shared_ptr<unit_dat_t> u = unit.lock();
    return v && u ? v->unit_priority(*u) : std::numeric_limits<int32_t>::min();
}

unit_selector_t::unit_selector_t(const std::shared_ptr<unit_selector_t>& self, system_t* system,
                                 std::vector<std::shared_ptr<unit_dat_t>> list)
    : buttons_node_ex(self, system, kInputOrder, true), units(std::move(list)) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    // With fewer than two units there is nothing to switch to, so both arrow pointers stay empty;
    // the click and update code has to allow for that.
    if (units.size() >= 2) {
        prev_button = add_button(
            std::make_shared<scaled_button_t>(*this, button_point_t{-kArrowX, 0.0f}, picture(kPrevArrow), true, false));
        next_button = add_button(
            std::make_shared<scaled_button_t>(*this, button_point_t{kArrowX, 0.0f}, picture(kNextArrow), true, false));
    }
    // A unit can have two buttons here, one on its status panel and one on its figure. The
    // character flag tells them apart when clicked.
    if (system->statuss_viewer)
        for (const auto& row : system->statuss_viewer->rows)
            unit_buttons.push_back(add_button(std::make_shared<stt_button_t>(row->unit, row->panel)));
    if (system->char_viewer)
        for (const auto& shown : system->char_viewer->shown_units())
            unit_buttons.push_back(add_button(std::make_shared<chr_button_t>(shown->unit, system->char_viewer)));
    if (!current && !units.empty()) current = units.front();
}

// Wraps at both ends: of three units, forward from index 2 gives 0 and back from 0 gives (0 + 2) %
// 3 = 2. If the current unit is not in the list, forward gives the first unit and back the last.
// An empty list gives no unit.
unit_selector_t::neighbour_t unit_selector_t::neighbour(bool forward) const {
    const size_t n = units.size();
    if (n == 0) return {};
    size_t at = n;
    for (size_t i = 0; i < n; ++i)
        if (units[i] == current) at = i;
    if (at == n) return {forward ? units.front() : units.back(), forward ? 1 : -1};
    if (forward) return {units[(at + 1) % n], 1};
    // Adding n - 1 instead of subtracting 1 keeps the unsigned index from running below zero.
    return {units[(at + n - 1) % n], -1};
}

// Goes straight to the system and does not call the connected callback. Returns false when there
// is no other unit, as in a list of one, where the neighbour is the current unit itself.
bool unit_selector_t::move(bool forward, int32_t) {
    const neighbour_t n = neighbour(forward);
    if (!n.unit || n.unit == current) return false;
    current = n.unit;
    system->set_current_unit(*current, n.direction);
    return true;
}

// Gives the shorter way round the list. With five units, from 0 to 4 is one step back: lo is -2, 4
// + 2 wraps to 1, and the distance is -1. In an even list a unit exactly opposite counts as
// backward, since the range starts at -n/2. A unit that is not listed gives 1.
int32_t unit_selector_t::circular_direction(const unit_dat_t* from, const unit_dat_t* to) const {
    const int64_t n = int64_t(units.size());
    int64_t a = -1, b = -1;
    for (int64_t i = 0; i < n; ++i) {
        if (units[size_t(i)].get() == from) a = i;
        if (units[size_t(i)].get() == to) b = i;
    }
    if (a < 0 || b < 0) return 1;
    const int64_t lo = -(n / 2);
    const int64_t d = lo + int64_t(positive_fmod(double(b - a - lo), double(n)));
    return d < 0 ? -1 : 1;
}

void unit_selector_t::on_enable(bool) { release_focus(); }

// Another unit's button reports a change, with the character flag if its figure was clicked. The
// current unit's figure reports only the character, and its status panel does nothing. The current
// unit is replaced before the callback runs.
void unit_selector_t::on_click(const std::shared_ptr<ronsel::button_t>& button, inputter::device device) {
    std::function<unit_callback_t> fn = callback();
    if (auto* unit_button = dynamic_cast<button_t*>(button.get())) {
        std::shared_ptr<unit_dat_t> u = unit_button->unit.lock();
        if (!u) return;
        if (u != current) {
            take_focus();
            // Worked out before current is overwritten, since it measures from the old unit.
            const int32_t direction = circular_direction(current.get(), u.get());
            current = u;
            if (fn) fn(*u, direction, true, unit_button->character, device);
        } else if (unit_button->character) {
            if (fn) fn(*u, 1, false, true, device);
        }
        return;
    }
    // The test for a null button is needed because the arrows may be empty, and a null button
    // would then compare equal to them.
    if (button && (button == prev_button || button == next_button)) {
        const neighbour_t n = neighbour(button == next_button);
        if (!n.unit || n.unit == current) return;
        take_focus();
        current = n.unit;
        if (fn) fn(*current, n.direction, true, false, device);
    }
}

// Unit switching by wheel, page keys or pad is tried first and does not need the focus, so it also
// works while the command selector has it. It is held back while a button is pressed.
void unit_selector_t::update(inputter::state_t& state) {
    const direction_t r = read_direction(state, false, false);
    if (state.input_available && !pressed && is_enabled_now()) {
        // Only a wheel result is passed on; for a direction push dy would be mistaken for wheel
        // steps.
        const int32_t s = unit_switch_input(r.kind == 3 ? r.dy : 0);
        if (s != 0) {
            state.input_available = false;
            play_camp_sound("se001");
            move(s > 0, 1);
            buttons_node_ex::update(state);
            return;
        }
    }
    // Down hands the cursor to the command selector, and up does nothing here.
    if (r.kind == 1 || r.kind == 2) {
        if (r.dy > 0) {
            if (system->command_selector) system->command_selector->warp_to_nearest(state, true);
        } else if (r.dx != 0 && r.dy == 0 && is_enabled_now() && has_focus()) {
            const std::shared_ptr<ronsel::button_t> f = focused();
            const std::shared_ptr<ronsel::button_t> wanted =
                r.dx > 0 ? std::shared_ptr<ronsel::button_t>(next_button) : std::shared_ptr<ronsel::button_t>(prev_button);
            const std::shared_ptr<ronsel::button_t> other =
                r.dx > 0 ? std::shared_ptr<ronsel::button_t>(prev_button) : std::shared_ptr<ronsel::button_t>(next_button);
            // A push towards the focused arrow acts as a click on it. A push away from it only
            // moves the cursor across to the other arrow, so the unit changes on the following
            // push. With anything else focused the cursor goes to the nearest button.
            if (f && wanted && f == wanted) {
                state.input_available = false;
                on_click(wanted, inputter::device::keyboard);
            } else if (f && other && f == other) {
                if (wanted && wanted->warp_cursor(true, false)) {
                    light(wanted);
                    take_focus();
                    state.input_available = false;
                }
            } else {
                warp_to_nearest(state, true);
            }
        }
    }
    buttons_node_ex::update(state);
}

// ---- the top-level phase -------------------------------------------------------------------

toplevel_phase_t::toplevel_phase_t(const std::shared_ptr<toplevel_phase_t>& self, system_t* system)
    : phase_t(system), enable_pre_shared_from_this(self) {
    attach_self(self);
}

// A pending shift of 4 or -4 switches the unit and opens the equipment phase again at once,
// without connecting the selectors. Other values are cleared and the normal connection follows.
void toplevel_phase_t::activate(const std::shared_ptr<virtual_t>&) {
    const int32_t shift = system->unit_memory.unit_shift;
    if (shift != 0) {
        // Cleared before the push, so that the next activation of this phase does not repeat the
        // shift.
        system->unit_memory.unit_shift = 0;
        if ((shift == 4 || shift == -4) && system->unit_selector) {
            system->unit_selector->move(shift > 0, 1);
            system->master->push(pre_shared_make<equip_phase_t>(system));
            play_camp_sound("se001");
            return;  // may be suspended already: nothing after it
        }
    }
    // The callbacks hold the phase weakly, so the selectors do not keep it alive and a call after
    // its end does nothing.
    std::weak_ptr<toplevel_phase_t> weak = weak_from_this();
    if (system->unit_selector)
        owned.push_back(system->unit_selector->connect(
            [weak](unit_dat_t& unit, int32_t direction, bool changed, bool character, inputter::device device) {
                if (auto self = weak.lock()) self->on_unit(unit, direction, changed, character, device);
            }));
    if (system->command_selector)
        owned.push_back(system->command_selector->connect([weak](command_id command, inputter::device device) {
            if (auto self = weak.lock()) self->on_command(command, device);
        }));
}

void toplevel_phase_t::on_command(command_id command, inputter::device device) {
    // Stored before a phase is pushed; the command selector reads it later to decide whether to
    // light the button it returns to.
    system->last_device = device;
    switch (command) {
    case command_id::equip:
        play_camp_sound("se001");
        system->master->push(pre_shared_make<equip_phase_t>(system));
        return;
    case command_id::skill:
        play_camp_sound("se001");
        system->master->push(pre_shared_make<skill_phase_t>(system, false));
        return;
    case command_id::close:
        play_camp_sound("se002");
        suicide();  // may destroy this phase: nothing after it
        return;
    }
    // Reached only by a command outside the three cases above.
    play_camp_sound("se003");
}

// A click on another unit's figure sets both flags. The unit is made current first, so that the
// skill phase pushed last opens with the system already on that unit.
void toplevel_phase_t::on_unit(unit_dat_t& unit, int32_t direction, bool changed, bool character,
                               inputter::device device) {
    play_camp_sound("se001");
    if (changed) {
        system->last_device = device;
        system->set_current_unit(unit, direction);
    }
    if (character) system->master->push(pre_shared_make<skill_phase_t>(system, true));
}

}  // namespace ronsel::camp
