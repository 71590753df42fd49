/*
 * Writes key and pad button bytes for two successive polls straight into the input object and
 * checks that a press is reported only when the top bit is set now and was clear before.
 */
#include <gtest/gtest.h>

#include "media/input/di_application.h"
#include "rlib/input_presses.h"
#include "tests/rlib/input_fixture.h"

namespace {

using InputPresses = InputObjectTest;

TEST_F(InputPresses, DownNowAndUpBeforeWithinRange) {
    DIApplication& in = *g_DIApplication;
    struct row_t {
        unsigned code;
        BYTE now, before;
        bool pressed;
    } rows[] = {
        {0x1C, 0x80, 0x00, true},  {0x1C, 0x80, 0x80, false}, {0x1C, 0x00, 0x80, false},
        {0x1C, 0x01, 0x00, false},  // only the top bit means down
        {255, 0x80, 0x00, true},   {127, 0x80, 0x00, true},
    };
    for (const row_t& r : rows) {
        in.keys[r.code] = r.now;
        in.prevKeys[r.code] = r.before;
        EXPECT_EQ(ronsel::key_pressed(in, r.code), r.pressed) << r.code;
        // Pad buttons end at 127, so the row for 255 tests keys alone.
        if (r.code <= 127) {
            in.padState.rgbButtons[r.code] = r.now;
            in.prevPadState.rgbButtons[r.code] = r.before;
            EXPECT_EQ(ronsel::pad_button_pressed(in, r.code), r.pressed) << r.code;
        }
    }
    // One past the last valid code must give false, not a read beyond the array.
    EXPECT_FALSE(ronsel::key_pressed(in, 256));
    EXPECT_FALSE(ronsel::pad_button_pressed(in, 128));
}

}  // namespace
