/*
 * Turns raw keyboard, pad, trigger and mouse readings into one frame of input for a tree of nodes.
 * container_t::update keeps the last directions, reads new ones, marks the pointer position as
 * stale and then walks the nodes. select_direction relies on the directions stored there, while
 * wheel_t reads the global input object itself. dnd_t asks the root for the pointer and feeds back
 * into the walk: it takes the root's capture and clears input_available, which later users of the
 * same state test.
 */
#include "rlib/input_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "media/input/di_application.h"
#include "rlib/mode_services.h"
#include "rlib/screen.h"

namespace ronsel::inputter {

namespace {

bool no_pointer(int*, int*) { return false; }
pointer_source_t g_pointer_source = no_pointer;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDeadZone = 0.4f;
constexpr double kPi = std::numbers::pi;

bool key_down(const DIApplication& in, unsigned code) { return in.keys[code] & 0x80; }

}  // namespace

// Null puts the default back, so cursor() can call the source without a check.
void set_pointer_source(pointer_source_t source) { g_pointer_source = source ? source : no_pointer; }

void direction_t::clear() noexcept { set(0, 0.0f, kNaN); }

direction_t keyboard_direction(const DIApplication& in) {
    // Left, right, up, down: the arrows or the numeric keypad.
    int dx = (key_down(in, 0xCD) || key_down(in, 0x4D)) - (key_down(in, 0xCB) || key_down(in, 0x4B));
    // Opposite keys cancel out, so left and right held together count as no horizontal input.
    int dy = (key_down(in, 0xC8) || key_down(in, 0x48)) - (key_down(in, 0xD0) || key_down(in, 0x50));
    direction_t d;
    if (dx == 0 && dy == 0) return d;
    // Eighths of a turn clockwise from up, indexed by [dy + 1][dx + 1].
    static constexpr int kEighths[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}};
    // Up and right give dx = 1, dy = 1, entry [2][2] = 1, thus pi/4. The centre entry -1 is never
    // read, as 0, 0 has returned above.
    d.set(1, 1.0f, float(kEighths[dy + 1][dx + 1] * kPi / 4));
    return d;
}

namespace {

direction_t stick(float x, float y) {
    direction_t d;
    float length = std::sqrt(x * x + y * y);
    // x comes first in atan2 so that the angle runs clockwise from up: (1, 0) gives pi/2. A full
    // diagonal is longer than 1 and is capped.
    if (length > kDeadZone) d.set(2, std::min(length, 1.0f), std::atan2(x, y));
    return d;
}

float per_side(int32_t v, int32_t min, int32_t max) {
    if (v >= 0) return max > 0 ? float(v) / float(max) : 0.0f;
    // Each side is scaled by its own end, so both ends reach full length in an uneven range.
    // Negating as double keeps the lowest int32 from overflowing.
    return min < 0 ? float(v) / float(-double(min)) : 0.0f;
}

}  // namespace

direction_t pad_direction(int32_t x, int32_t y, int32_t min, int32_t max) {
    return stick(per_side(x, min, max), -per_side(y, min, max));
}

direction_t thumb_direction(int32_t x, int32_t y) { return stick(float(x) / 32767.0f, float(y) / 32767.0f); }

float trigger_value(int left, int right) {
    float t = float(left - right) / 255.0f;
    // A difference of 25 gives 0.098 and counts as 0; 26 gives 0.102 and passes.
    if (std::fabs(t) <= 0.1f) return 0.0f;
    return std::clamp(t, -1.0f, 1.0f);
}

void container_t::read_directions(bool on_top) {
    // These start as "none", so a mode that is not on top, or has no input object, has its
    // directions cleared.
    direction_t now[4];
    trigger = 0.0f;
    if (const DIApplication* in = g_DIApplication; on_top && in) {
        now[kKeyboard] = keyboard_direction(*in);
        if (in->deviceFlags & kInputPad)
            now[kPad] = pad_direction(in->padState.lX, in->padState.lY, in->padMin, in->padMax);
        if (const XInputPad* x = in->xinputPad) {
            const XINPUT_GAMEPAD& g = x->current.gamepad;
            now[kSecondStick] = thumb_direction(g.sThumbRX, g.sThumbRY);
            trigger = trigger_value(g.bLeftTrigger, g.bRightTrigger);
        }
        // The pad wins over the keyboard whenever its stick is outside the dead zone.
        now[kCombined] = now[now[kPad].source != 0 ? kPad : kKeyboard];
    }
    // Only the current values: the previous ones stay for the edge test.
    for (int i = 0; i < 4; ++i) directions[i].set(now[i].source, now[i].magnitude, now[i].angle);
}

void container_t::update(state_t& state) {
    // The stamp skips 0 when it wraps.
    if (++input_stamp == 0) input_stamp = 1;
    previous_trigger = trigger;
    for (direction_t& d : directions) {
        d.previous_source = d.source;
        d.previous_magnitude = d.magnitude;
        d.previous_angle = d.angle;
    }
    read_directions(state.on_top);
    trigger_pressed = std::fabs(trigger) > 0.1f && std::fabs(previous_trigger) <= 0.1f;
    // A change of source counts as a new push even if the old one was already past the dead zone.
    for (direction_t& d : directions)
        d.pushed = d.magnitude > kDeadZone && !(d.previous_magnitude > kDeadZone && d.previous_source == d.source);
    if (++cursor_.source_stamp == 0) cursor_.source_stamp = 1;

    // Holding the shared pointer keeps the captured node alive during the walk, which skips it
    // because it has had its turn.
    std::shared_ptr<node_t> captured = capture.lock();
    if (captured) {
        state.current = captured;
        captured->input(state);
    }
    for_each_tree_reverse([&](const std::shared_ptr<node_t>& node) {
        if (node == captured) return;
        state.current = node;
        node->input(state);
    });
    state.current.reset();
}

const container_t::cursor_t& container_t::cursor() {
    if (cursor_.seen_stamp != cursor_.source_stamp) {
        // Marked as seen before the read, so a failing source is asked once per update and the old
        // position stays.
        cursor_.seen_stamp = cursor_.source_stamp;
        int px = 0, py = 0;
        if (g_pointer_source(&px, &py)) {
            float x = float(px) + 0.5f, y = float(py) + 0.5f;
            // The start value -1 can't equal a whole pixel plus 0.5, so the first successful read
            // counts as movement.
            if (x != cursor_.x || y != cursor_.y) {
                cursor_.x = x;
                cursor_.y = y;
                win::RECT v = current_screen_layout().viewport;
                cursor_.inside = v.left <= px && px < v.right && v.top <= py && py < v.bottom;
                ++picture_stamp;
            }
        }
    }
    return cursor_;
}

void container_t::clear_tree() {
    capture.reset();
    clear();
}

// ---- drag tracker -----------------------------------------------------------

namespace {

// Compares addresses only, so the key must be the node_t address of the owner. An expired capture
// belongs to nobody.
bool owned_by(const std::weak_ptr<node_t>& capture, const void* key) {
    std::shared_ptr<node_t> held = capture.lock();
    return held && held.get() == key;
}

}  // namespace

const dnd_t::point_t* dnd_t::update(state_t& state) {
    const DIApplication* in = g_DIApplication;
    const bool valid_button = button >= 0 && button < 8;
    auto down = [&](const DIMOUSESTATE2& m) { return valid_button && (m.rgbButtons[button] & 0x80); };
    const bool down_now = in && down(in->mouseState);
    const bool cursor_moving = core::mode_services().cursor_moving();
    if (!state.root) return nullptr;
    const container_t::cursor_t& c = state.root->cursor();
    const point_t pointer{c.x, c.y};

    if (phase == 0) {
        if (!state.input_available || !down_now) return nullptr;
        if (fresh_press && down(in->prevMouseState)) return nullptr;
        if (cursor_moving || in->clock < not_before || !c.inside) return nullptr;
        if (consume) state.input_available = false;
        point = previous = origin = pointer;
        event = kPressed;
        phase = 1;
        return &point;
    }

    // Phase -1 lasts only for this call: it makes live false, and the end of the function reports
    // kCancelled and returns to 0.
    if (cursor_moving) phase = -1;
    const bool live = down_now && phase != -1 && state.window_active &&
                      (state.input_available || owned_by(state.root->capture, owner_key));
    if (live && phase == 1) {
        if (consume) state.input_available = false;
        // point still holds the press position here. Pressed at 100.5, the pointer may reach 104.5
        // without starting a drag; 105.5 starts it.
        const bool near = std::fabs(pointer.x - point.x) <= 4.0f && std::fabs(pointer.y - point.y) <= 4.0f;
        if (near) return nullptr;
        if (consume) state.root->capture = state.current;
        phase = 2;
        event = kDragStarted;
        point = pointer;
        return &point;
    }
    if (live && phase == 2) {
        if (consume) state.input_available = false;
        if (pointer.x == point.x && pointer.y == point.y) return nullptr;
        previous = point;
        point = pointer;
        event = kMoved;
        return &point;
    }
    if (owned_by(state.root->capture, owner_key)) state.root->capture.reset();
    // A release before any drag also reports kDropped; losing the input with the button still down
    // reports kCancelled.
    const bool released = !down_now && valid_button && phase != -1;
    previous = point;
    point = pointer;
    phase = 0;
    event = released ? kDropped : kCancelled;
    return &point;
}

// ---- wheel ------------------------------------------------------------------

int32_t wheel_t::update(const state_t& state) {
    const DIApplication* in = g_DIApplication;
    if (!in || !core::mode_services().wheel_available()) return 0;
    if (state.input_available != active) {
        active = state.input_available;
        // Drops whatever had accumulated before input was lost.
        if (active) accumulator = in->wheelRestart;
    }
    if (!active) return 0;
    const int32_t movement = in->mouseState.lZ;
    accumulator += movement;
    const int32_t threshold = in->wheelThreshold;
    if (std::abs(accumulator) <= threshold) return 0;
    const int32_t step = in->wheelDelta > 0 ? in->wheelDelta : 1;
    // With delta 120, threshold 60 and an accumulator of 240, this is 300 / 120 = 2 steps.
    const int32_t steps = std::max((std::abs(accumulator) + threshold) / step, 1);
    accumulator = movement > 0 ? -in->wheelRestart : in->wheelRestart;
    return movement > 0 ? -steps : steps;
}

// ---- modifier-filtered direction ---------------------------------------------

namespace {

// An empty spec accepts any modifiers.
bool passes(modifier_spec_t spec, uint16_t held) {
    return (held & spec.required) == spec.required && (held & spec.forbidden) == 0;
}

}  // namespace

const direction_t* select_direction(const state_t& state, modifier_spec_t keys, modifier_spec_t pad) {
    if (!state.input_available || !state.root) return nullptr;
    const DIApplication* in = g_DIApplication;
    const uint16_t shift = in && (key_down(*in, 0x2A) || key_down(*in, 0x36)) ? 1 : 0;
    const uint16_t pad_held = in && (in->deviceFlags & kInputPad) && (in->padState.rgbButtons[2] & 0x80) ? 1 : 0;
    const direction_t& p = state.root->directions[container_t::kPad];
    // A pad direction whose modifiers fail doesn't end the search; the keyboard is tried next. The
    // result points into the root's array, so the next update overwrites it.
    if (p.magnitude > kDeadZone && passes(pad, pad_held)) return &p;
    const direction_t& k = state.root->directions[container_t::kKeyboard];
    if (k.magnitude > kDeadZone && passes(keys, shift)) return &k;
    return nullptr;
}

}  // namespace ronsel::inputter
