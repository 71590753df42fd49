/*
 * Edge detection over two successive poll snapshots: the high bit of a state byte means down.
 */
#include "media/input/input_presses.h"

#include "media/input/di_application.h"

namespace {
bool went_down_since_last_poll(BYTE now, BYTE before) { return (now & 0x80) && !(before & 0x80); }
}  // namespace

bool is_key_newly_pressed(const DIApplication& input, unsigned key) {
    // The range test comes first, so && skips both 256-entry reads for a larger code.
    return key <= 255 && went_down_since_last_poll(input.keys[key], input.prevKeys[key]);
}

bool is_pad_button_newly_pressed(const DIApplication& input, unsigned button) {
    return button <= 127 &&
           went_down_since_last_poll(input.padState.rgbButtons[button], input.prevPadState.rgbButtons[button]);
}
