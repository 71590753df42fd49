/*
 * Answers the events of a framed message box: decide, cancel, and moving down at the end close it,
 * while moving up at the start opens the backlog. The closing events share close_box, which
 * refuses while the backlog view is open or input is locked.
 */
#include "scenario/message_box.h"

#include "scenario/button_bar.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "ui/frame_window.h"

namespace scenario {

namespace {

// The LOG action of the reading screen opens the backlog view.
void perform_log_action() { LogAction(); }

int close_box(CFrameWindow* window, void* user) {
    if (later().BacklogViewOpen() || scenario_state().inputLockTime > 0) return 0;
    if (CFrameWindow::Exists(window)) CFrameWindow::Delete(window);
    auto* owner = static_cast<CFrameWindow*>(user);
    if (owner && CFrameWindow::Exists(owner)) CFrameWindow::Activate(owner);
    return 1;
}

}  // namespace

int MessageBoxCallback(CFrameWindow* window, int event, intptr_t argument, void* user) {
    switch (event) {
    case CFrameWindow::kEvDecide:
    case CFrameWindow::kEvCancel:
        return close_box(window, user);
    case CFrameWindow::kEvPageUp:
    case CFrameWindow::kEvUp:
        if (later().BacklogViewOpen() || argument != 0) return 0;
        perform_log_action();
        return 0;
    case CFrameWindow::kEvDown:
        // With 5 items, arguments 0 to 3 do nothing and 4, the last, closes the box.
        if (!window || argument < window->item_count() - 1) return 0;
        return close_box(window, user);
    case CFrameWindow::kEvWheel:
        if (later().BacklogViewOpen() || argument == 0) return 0;
        if (argument < 0) {
            perform_log_action();
            return 0;
        }
        return close_box(window, user);
    case CFrameWindow::kEvDestroy:
        // Resetting here covers each way the window can be destroyed, not just close_box.
        scenario_state().wheelAccumulator = wheel_rest_value();
        neighbours().RefreshInput();
        return 0;
    default:
        return 0;
    }
}

}  // namespace scenario
