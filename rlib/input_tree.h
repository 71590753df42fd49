// The input root of a mode: the mouse pointer as the mode's nodes read it,
// and the walk that hands the frame's state to every input node, last first.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "rlib/families.h"

class DIApplication;

namespace ronsel::inputter {

// The input device that caused a change (a phase passes it on, so the next
// phase opens in the same input style); none: no input in this frame.
enum class device : int32_t { none = -1, mouse = 0, keyboard = 1, pad = 2 };

// One direction: where it comes from (0 none, 1 keyboard, 2 pad), how far
// (0..1) and which way (radians clockwise from up; NaN for none).
struct direction_t {
    int32_t source = 0;
    float magnitude = 0.0f;
    float angle = std::numeric_limits<float>::quiet_NaN();
    bool pushed = false;  // newly past 0.4 this frame
    int32_t previous_source = 0;
    float previous_magnitude = 0.0f;
    float previous_angle = std::numeric_limits<float>::quiet_NaN();

    void set(int32_t s, float m, float a) noexcept { source = s, magnitude = m, angle = a; }
    void clear() noexcept;
};

// The arithmetic on the input object's readings.
direction_t keyboard_direction(const DIApplication& input);
// Axis values with their range (negative end min, positive end max); y grows downwards.
direction_t pad_direction(int32_t x, int32_t y, int32_t min, int32_t max);
// An XInput thumb stick, y pointing up.
direction_t thumb_direction(int32_t x, int32_t y);
// (left - right) / 255, 0 within 0.1, clamped to -1..1.
float trigger_value(int left, int right);

class container_t : public tree::simplex::container_t<node_t, &master_counter> {
public:
    // The mouse pointer: client pixels + 0.5 and whether it lies inside the
    // game viewport; read again on the first use after each update.
    struct cursor_t {
        float x = -1.0f, y = -1.0f;
        bool inside = false;
        uint32_t source_stamp = 1;
        uint32_t seen_stamp = 0;
    };

    container_t() = default;
    virtual ~container_t() = default;

    // One frame: raises the stamps, visits the captured node, then every live
    // node of the tree from the last to the first (children before their
    // node), with state.current naming the node being visited.
    void update(state_t& state);
    const cursor_t& cursor();
    // Forgets every node and the capture.
    void clear_tree();

    enum { kCombined, kKeyboard, kPad, kSecondStick };
    direction_t directions[4];
    float trigger = 0.0f;
    bool trigger_pressed = false;
    float previous_trigger = 0.0f;

    std::weak_ptr<node_t> capture;
    uint32_t input_stamp = 0;
    uint32_t picture_stamp = 0;  // raised by each draw of the mode and each pointer movement

private:
    void read_directions(bool on_top);
    cursor_t cursor_;
};

// Follows one mouse button from its press through a drag to the drop.
class dnd_t {
public:
    struct point_t {
        float x = 0.0f, y = 0.0f;
    };
    enum event_t { kPressed = 0, kDragStarted = 1, kMoved = 2, kDropped = 3, kCancelled = -1 };

    dnd_t(const void* owner_key, int32_t button, bool consume = true, bool fresh_press = true)
        : owner_key(owner_key), button(button), consume(consume), fresh_press(fresh_press) {}
    virtual ~dnd_t() = default;
    // The point record when something happened this frame (see event), else null.
    virtual const point_t* update(state_t& state);

    const void* owner_key;
    int32_t button;
    bool consume;
    bool fresh_press;
    point_t point, previous, origin;
    int32_t event = kCancelled;
    int32_t phase = 0;  // 0 idle, 1 pressed, 2 dragging, -1 cancelled
    double not_before = 0.0;
};

// Turns wheel movement into signed steps.
class wheel_t {
public:
    // Negative steps for a forward (positive) movement.
    int32_t update(const state_t& state);

    bool active = false;
    int32_t accumulator = 0;
};

// Modifiers that must be held and that must not be; bit 0 is either Shift
// on the keyboard side and pad button 2 on the pad side.
struct modifier_spec_t {
    uint16_t required = 0;
    uint16_t forbidden = 0;
};

// The pad stick's or else the keyboard's direction when pushed past 0.4 and
// its modifiers pass; null without input or direction.
const direction_t* select_direction(const state_t& state, modifier_spec_t keys, modifier_spec_t pad);

// Reads the pointer position in the main window's client pixels; false when
// it cannot be read. The window layer installs it; the default answers false.
using pointer_source_t = bool (*)(int* x, int* y);
void set_pointer_source(pointer_source_t source);

}  // namespace ronsel::inputter
