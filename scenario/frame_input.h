// This frame's input as the scenario reads it: keys, pad buttons, mouse
// buttons and the wheel of the input object, held or newly pressed.
#pragma once
#include <cstdint>

#include "foundation/system/key_config.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"

namespace scenario {

// This frame's input, read from the input object (all up without one).
class FrameInput {
public:
    explicit FrameInput(const DIApplication* in) : in_(in) {}

    bool KeyDown(uint32_t key) const { return in_ && key < 256 && (in_->keys[key] & 0x80); }
    bool KeyPressed(uint32_t key) const { return in_ && is_key_newly_pressed(*in_, key); }
    bool ActionKeyPressed(int action) const {
        uint32_t key = get_key_of_action(action);
        return key != 0 && KeyPressed(key);
    }
    bool PadDown(int button) const {
        return in_ && button >= 0 && button < 128 && (in_->padState.rgbButtons[button] & 0x80);
    }
    // A negative button is read as unsigned, so it lies out of range.
    bool PadPressed(int button) const { return in_ && is_pad_button_newly_pressed(*in_, unsigned(button)); }
    bool ActionPadPressed(int action) const { return PadPressed(get_pad_button_of_action(action)); }
    bool MousePressed(int button) const {
        return in_ && (in_->mouseState.rgbButtons[button] & 0x80) && !(in_->prevMouseState.rgbButtons[button] & 0x80);
    }
    bool MouseDown(int button) const { return in_ && (in_->mouseState.rgbButtons[button] & 0x80); }
    int PadX() const { return in_ ? int(in_->padState.lX) : 0; }
    int PadY() const { return in_ ? int(in_->padState.lY) : 0; }
    // The stick threshold: nine tenths of the axis range, at least 1.
    int StickThreshold() const {
        int t = in_ ? int(in_->padMax) * 9 / 10 : 0;
        return t < 1 ? 1 : t;
    }
    // This frame's wheel movement (wheelDelta is the size of one notch).
    int WheelDelta() const { return in_ ? int(in_->mouseState.lZ) : 0; }
    int WheelThreshold() const { return in_ ? in_->wheelThreshold : 0; }
    double RepeatDelay() const { return in_ ? in_->repeatDelay : 0; }
    double RepeatInterval() const { return in_ ? in_->repeatInterval : 0; }

private:
    const DIApplication* in_;
};

}  // namespace scenario
