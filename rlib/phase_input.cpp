/*
 * Polls the devices for decide, cancel and direction input and builds the default cancel and
 * finish callables. Button tests answer with the device of a fresh press, while the direction test
 * keeps a state and a repeat time between calls. The default callables mark the frame's input as
 * used, then close the phase or end its whole stage.
 */
#include "rlib/phase_input.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/system/clock.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "rlib/phase_services.h"
#include "shell/shell_state.h"

namespace ronsel::common::phase {

namespace detail {

device has_ok_cancel_input_t::test() const {
    const DIApplication* in = g_DIApplication;
    if (!in) return device::none;
    // A number outside the range, such as -1, turns its source off. The pad goes before keys and
    // keys before the mouse when several are pressed at once.
    if (shell::shell_state().pad_available && pad_button >= 0 && pad_button < 128 &&
        is_pad_button_newly_pressed(*in, unsigned(pad_button)))
        return device::pad;
    for (int32_t key : keys)
        if (key >= 0 && key < 256 && is_key_newly_pressed(*in, unsigned(key))) return device::keyboard;
    if (mouse_button >= 0 && mouse_button < 8 && (in->mouseState.rgbButtons[mouse_button] & 0x80) &&
        !(in->prevMouseState.rgbButtons[mouse_button] & 0x80))
        return device::mouse;
    return device::none;
}

}  // namespace detail

device has_choice_input_t::test() const {
    device d = has_ok_cancel_input_t::test();
    if (d != device::mouse) return d;
    // The pointer is read again when it may have moved; a click outside the
    // game viewport (or with no root to tell) does not decide.
    return root && root->cursor().inside ? d : device::none;
}

int32_t has_dir_input_t<0>::quarter(double angle) {
    constexpr double kTurn = 2.0 * std::numbers::pi;
    double a = std::fmod(angle, kTurn);
    // fmod keeps the sign, so -90 degrees becomes 270 and quarter 3; 350 degrees rounds to 4,
    // which the remainder turns into 0.
    if (a < 0.0) a += kTurn;
    double q = std::nearbyint(a / (std::numbers::pi / 2.0));  // the default rounding: half to even
    return int32_t(int64_t(q) % 4);
}

has_dir_input_t<0>::result_t has_dir_input_t<0>::test(const inputter::state_t& s) {
    auto spec = [](int32_t mask) {
        return inputter::modifier_spec_t{uint16_t(mask & 0xFFFF), uint16_t(uint32_t(mask) >> 16)};
    };
    const inputter::direction_t* held = inputter::select_direction(s, spec(sources[0]), spec(sources[1]));
    if (!held || std::isnan(held->angle)) {
        state = -1;
        return {};
    }
    // State 0 stays silent until the direction is released, which sets -1 and lets the next press
    // through.
    if (state == 0) return {};
    const DIApplication* in = g_DIApplication;
    const double delay = in ? in->repeatDelay : 0.0, interval = in ? in->repeatInterval : 0.0;
    const double now = get_time_seconds();
    if (state == -1) {
        state = 1;
        next_repeat = now + delay;
        return {1, quarter(held->angle)};
    }
    if (now > next_repeat) {
        // Counted from now, so late frames do not pile up repeats: with delay 0.5 and interval
        // 0.1, a press at 10.0 repeats after 10.5, and a frame at 10.52 moves the next to 10.62.
        next_repeat = now + interval;
        return {-1, quarter(held->angle)};
    }
    return {};
}

namespace {

input_callable_t make_default(std::string sound, bool finish) {
    return [sound = std::move(sound), finish](phase_t& phase, device by, inputter::state_t& state) {
        if (!sound.empty()) phase_services().play_se(sound.c_str());
        // choice_menu_t::input drops queued events once this is false, so one press does not also
        // act on a menu that reads its input later in the frame.
        state.input_available = false;
        if (finish)
            phase.end_top_level(by);
        else
            phase.switch_to(by, nullptr);
    };
}

}  // namespace

input_callable_t make_default_cancel(std::string sound) { return make_default(std::move(sound), false); }
input_callable_t make_default_finish(std::string sound) { return make_default(std::move(sound), true); }

}  // namespace ronsel::common::phase
