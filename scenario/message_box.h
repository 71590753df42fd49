// The default callback of the scripts' framed message box: it closes on a
// decision or a cancel (unless input is locked or the backlog view is open),
// and scrolling up past its first line opens the backlog.
#pragma once
#include <cstdint>

class CFrameWindow;

namespace scenario {

// `user`: a framed window to make active again once the box closed (or null).
int MessageBoxCallback(CFrameWindow* window, int event, intptr_t argument, void* user);

}  // namespace scenario
