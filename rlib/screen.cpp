/*
 * Takes the shell's view rectangle and the device's back-buffer size afresh on each call, with no
 * result kept between calls.
 */
#include "rlib/screen.h"

#include "media/d3d/d3d_application.h"
#include "shell/shell_state.h"

namespace ronsel {

screen_layout_t current_screen_layout() {
    screen_layout_t s;
    s.viewport = shell::shell_state().view_rect;
    if (D3DApplication* app = D3DApplication::Get()) {
        s.width = int(app->params.BackBufferWidth);
        s.height = int(app->params.BackBufferHeight);
    }
    return s;
}

}  // namespace ronsel
