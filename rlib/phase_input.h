// Input of phases without a widget: decide, cancel and direction tests on
// the input object, and the two ready-made callables phases use by default
// (close with "se002", end the stage with "se001").
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "rlib/input_tree.h"
#include "rlib/phase.h"

namespace ronsel::common::phase {

namespace detail {

// Three key codes, a pad button and a mouse button.
class has_ok_cancel_input_t {
public:
    has_ok_cancel_input_t(int32_t key0, int32_t key1, int32_t key2, int32_t pad_button, int32_t mouse_button)
        : keys{key0, key1, key2}, pad_button(pad_button), mouse_button(mouse_button) {}

    // The device whose button or key was just pressed (pad, then the keys in
    // order, then the mouse); none without.
    device test() const;

    int32_t keys[3];
    int32_t pad_button;
    int32_t mouse_button;
};

}  // namespace detail

// Escape, Backspace, Space, pad button 1, the right mouse button.
class has_cancel_input_t : public detail::has_ok_cancel_input_t {
public:
    has_cancel_input_t() : has_ok_cancel_input_t(1, 14, 57, 1, 1) {}
};

// Return, keypad Enter, pad button 0, the left mouse button; a click counts
// only while the pointer is inside the game viewport.
class has_choice_input_t : public detail::has_ok_cancel_input_t {
public:
    explicit has_choice_input_t(inputter::container_t* root)
        : has_ok_cancel_input_t(28, 156, 156, 0, 0), root(root) {}

    device test() const;

    inputter::container_t* root;  // the mode's input root
};

// The callable a phase runs on a cancel: (phase, device, frame state).
using input_callable_t = std::function<void(phase_t&, device, inputter::state_t&)>;

template <class F>
class has_cancel_t : public has_cancel_input_t {
public:
    explicit has_cancel_t(F f) : on_cancel(std::move(f)) {}
    F on_cancel;  // may be empty
};

template <class F>
class has_choice_t : public has_choice_input_t {
public:
    has_choice_t(F f, inputter::container_t* root) : has_choice_input_t(root), on_choice(std::move(f)) {}
    F on_choice;  // may be empty
};

// One direction of four with key repeat, from the direction selector of the
// input tree. A direction held when the phase was made never fires until it
// has been released once.
template <int N>
class has_dir_input_t;

template <>
class has_dir_input_t<0> {
public:
    struct result_t {
        int32_t kind = 0;        // 1 first press, -1 repeat, 0 nothing
        int32_t direction = -1;  // 0..3 in the order of increasing angle; -1 with kind 0
    };

    // With `shifted` the direction counts only while Shift (on the keyboard)
    // or pad button 2 (on the pad) is held; otherwise only while it is not.
    explicit has_dir_input_t(bool shifted)
        : sources{shifted ? 1 : 0x10000, shifted ? 1 : 0x10000} {}

    result_t test(const inputter::state_t& state);

    // q mod 4, q the integer nearest to the angle (reduced to [0, 2 pi)) in
    // quarter turns, a half going to the even integer.
    static int32_t quarter(double angle);

    int32_t state = 0;  // 0 not armed, -1 released, 1 held
    double next_repeat = std::numeric_limits<double>::quiet_NaN();  // seconds of the global timer
    // Modifier masks of the keyboard and the pad: required bits low, forbidden bits high.
    int32_t sources[2];
};

template <int N>
class has_dir_input_t : public has_dir_input_t<0> {
public:
    using has_dir_input_t<0>::has_dir_input_t;
};

// Plays the sound (when named), consumes the input and closes the phase and
// everything above it.
input_callable_t make_default_cancel(std::string sound = "se002");
// Plays the sound (when named), consumes the input and ends the top-level phase.
input_callable_t make_default_finish(std::string sound = "se001");

}  // namespace ronsel::common::phase
