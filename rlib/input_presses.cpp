/*
 * Compares the high bit of a key's or button's state byte in this poll and the previous one,
 * range-checking the code first because it indexes the array.
 */
#include "rlib/input_presses.h"

#include "media/input/di_application.h"

namespace ronsel {

namespace {
bool went_down(BYTE now, BYTE before) { return (now & 0x80) && !(before & 0x80); }
}  // namespace

bool key_pressed(const DIApplication& input, unsigned key) {
    return key <= 255 && went_down(input.keys[key], input.prevKeys[key]);
}

bool pad_button_pressed(const DIApplication& input, unsigned button) {
    return button <= 127 && went_down(input.padState.rgbButtons[button], input.prevPadState.rgbButtons[button]);
}

}  // namespace ronsel
