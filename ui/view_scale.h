// The view scale the menus and list windows draw with.
#pragma once
#include "shell/shell_state.h"

namespace ui {

// The shell's view scale, or 1 while none is set.
inline double view_scale_or_one() {
    const double s = shell::shell_state().view_scale;
    return s > 0 ? s : 1.0;
}

}  // namespace ui
