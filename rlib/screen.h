// Where the game's picture lies in the back buffer.
#pragma once
#include "platform/win32/types.h"

namespace ronsel {

struct screen_layout_t {
    win::RECT viewport{0, 0, 0, 0};  // the game viewport, back-buffer pixels
    int width = 0, height = 0;       // the back buffer
    bool operator==(const screen_layout_t& o) const noexcept {
        return viewport.left == o.viewport.left && viewport.top == o.viewport.top &&
               viewport.right == o.viewport.right && viewport.bottom == o.viewport.bottom && width == o.width &&
               height == o.height;
    }
};

// The shell's view rectangle and the device's back-buffer size (0 x 0 without a device).
screen_layout_t current_screen_layout();

}  // namespace ronsel
