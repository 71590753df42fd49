// Skip and auto: the two reading paces besides advancing by hand. SKIP runs
// through pages without waiting, AUTO advances by itself after a pause. The
// rules that switch them, the availability of each action of the reading
// screen, the mode animations of the click-wait mark and the key-repeat
// counter of the backlog view and the button bar.
#pragma once

namespace scenario {

// Actions of the button bar.
enum ButtonAction { kActionSkip = 0, kActionAuto, kActionLog, kActionMenu, kActionSave, kActionQuickSave,
                    kActionLoad, kActionQuickLoad };

// The new value of skipActive for this frame (reads the asynchronous Ctrl state).
bool ComputeSkipActive();
// The same with the Ctrl state given.
bool ComputeSkipActive(bool ctrl_down);
void ToggleSkip();
void ToggleAuto();
// The wheel-advance test: the wheel asked for the page to advance (a pending
// wheel advance, or the wheel moved down past its threshold while the main
// window is active and no wheel lock holds). The text then appears without
// typing, as the advance would show it at once anyway.
bool WheelAdvanceHolds();
bool CanUseButton(int action);
bool CanSkipNow();
bool CanAutoNow();
bool CanOpenBacklogNow();
// The top process is the scenario's, no movie plays, the system menu is
// inactive and no save or load screen is open.
bool SceneFree();
// The system menu may open: the script did not forbid it (flag 12) and the menus allow it.
bool SystemMenuMayOpen();

// Mode animations of the click-wait mark.
void BeginModeIndicator();
void EndModeIndicator();
void SetIndicatorVisible(bool visible);
// The mark's animation after the modes: BeginModeIndicator in skip or auto
// mode, else EndModeIndicator.
void RefreshModeIndicator();

// Key repeat of the backlog view and the button bar: the code to act on this
// frame, or 0. The first press acts at once, a held key again after the
// input object's repeat delay, then at its repeat interval.
struct KeyRepeat {
    bool firstPress = true;
    double timer = 0;
    int lastCode = 0;
    int Step(double dt, int code);
    int Step(double dt, int code, double delay, double interval);
};

// Key tests over the input object.
bool IsDownPressed();
bool IsLeftHeld();
bool IsRightHeld();

}  // namespace scenario
