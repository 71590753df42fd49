/*
 * Holds the one state object that the shell shares and works out how the 1024x576 picture fits a
 * given size. The compute functions use their arguments alone and store nothing.
 */
#include "shell/shell_state.h"

#include <algorithm>

#include "foundation/system/state_reset.h"

namespace shell {

ShellState& shell_state() {
    static ShellState s;
    return s;
}

double compute_view_scale(int width, int height) {
    return std::min(double(height) / 576.0, double(width) / 1024.0);
}

win::RECT compute_view_rect(int width, int height) {
    double scale = compute_view_scale(width, height);
    int w = int(1024.0 * scale), h = int(576.0 * scale);
    // The leftover is split evenly: 1280x1024 gives scale 1.25, a 1280x720 picture, dx 0 and dy
    // 152.
    int dx = (width - w) / 2, dy = (height - h) / 2;
    return win::RECT{dx, dy, dx + w, dy + h};
}

int compute_base_font_size(int width, int height) {
    return int(20.0 * std::min(double(height) / 576.0, double(width) * (1.0 / 1024.0)));
}

namespace {
void reset_shell_state() { shell_state() = ShellState{}; }
const foundation::StateReset kShellStateReset("shell.shell_state", foundation::kShellLayer, reset_shell_state);
}  // namespace

}  // namespace shell
