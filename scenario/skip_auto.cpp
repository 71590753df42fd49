/*
 * Switches the skip and auto modes, answers whether skipping is in force and which actions are
 * allowed, and shows the current mode on the message window's wait mark. The toggles write the
 * mode flags in the scenario state first and refresh the mark last, since the refresh reads those
 * flags. The mark then moves through begin, loop and end animations by its own step and end
 * callbacks. Two remembered flags tell those callbacks which mode the mark shows, because the
 * scenario state may have changed by then. Key repeat and a few direction key tests stand apart
 * from this.
 */
#include "scenario/skip_auto.h"

#include <cstring>

#include "contracts/menus.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/key_config.h"
#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "platform/win32/dik.h"
#include "platform/win32/windows.h"
#include "scenario/frame_input.h"
#include "scenario/later_hooks.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/system_functions.h"
#include "scenario/script_process.h"
#include "scenario/script_variables.h"
#include "shell/process.h"
#include "sprite/sprite_object.h"

namespace scenario {

namespace {

// System flag 20: Ctrl never skips.
constexpr int kCtrlSkipOffFlag = 20;
// Shown, playing, looping.
constexpr uint32_t kBeginFlags = 25;
// The begin flags without bit 0 (25 = 0x19). The end callbacks add the mark's current visible flag
// instead, so changing the animation does not ask for a hidden mark to be shown.
constexpr uint32_t kLoopFlags = 0x18;

FrameInput Input() { return FrameInput(g_DIApplication); }

// A framed window without the modeless flag is open.
bool ModalWindowOpen() { return neighbours().ModalFrameWindowOpen(); }

// Reads skipActive rather than skipMode: when input or skipping is disabled, ToggleSkip can leave
// skipMode on with skipActive false, and the mark then shows no skip.
bool ModeIndicatorActive() {
    const ScenarioState& s = scenario_state();
    return s.autoMode || s.skipActive;
}

bool& indicator_shows_auto() {
    static bool v = false;
    return v;
}
bool& indicator_auto_seen() {
    static bool v = false;
    return v;
}

int FollowAutoMode(ISprite*, double, void*);

int SwitchToLoop(ISprite* mark, double, void*) {
    mark->SetAnimation(indicator_shows_auto() ? "AUTO" : "SKIP", kLoopFlags | (mark->flags & kSpriteVisible), 0);
    // Emptied so that this one-time switch does not stay attached to the loop.
    mark->on_end = SpriteCallback{};
    return 1;
}

int SwitchToStandard(ISprite* mark, double, void*) {
    mark->SetAnimation("STANDARD", kLoopFlags | (mark->flags & kSpriteVisible), 0);
    mark->on_end = SpriteCallback{};
    return 1;
}

// Step callback that catches changes of autoMode made without a refresh, by comparing it with the
// value last seen. Returns 1 when nothing changed and 0 after a switch.
int FollowAutoMode(ISprite*, double, void*) {
    const bool on = scenario_state().autoMode;
    if (on == indicator_auto_seen()) return 1;
    if (on) BeginModeIndicator();
    else EndModeIndicator();
    // Stored here too because Begin and End return early on a hidden mark; otherwise the same
    // change would be handled again on the next step.
    indicator_auto_seen() = on;
    return 0;
}

bool AnimationIs(const ISprite* mark, const char* name) { return mark->name == name; }

}  // namespace

// A pending advance counts even while the lock is set or the window is inactive. Otherwise the sum
// must pass the threshold strictly: with a threshold of 120, -120 is not enough and -121 is.
bool WheelAdvanceHolds() {
    const ScenarioState& s = scenario_state();
    if (s.wheelAdvancePending) return true;
    if (s.wheelAdvanceLock > 0 || !neighbours().IsMainWindowActive()) return false;
    return s.wheelAccumulator < -Input().WheelThreshold();
}

bool ComputeSkipActive() { return ComputeSkipActive((win::GetAsyncKeyState(win::VK_CONTROL) & 0x8000) != 0); }

bool ComputeSkipActive(bool ctrl) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    // While the guard is set, Ctrl is ignored until a call sees it released. This stands before
    // the early returns so that the release is noticed even while skipping is disabled or the
    // window is inactive.
    if (s.ctrlReleaseGuard) {
        if (!ctrl) s.ctrlReleaseGuard = false;
        ctrl = false;
    }
    const bool active = n.IsMainWindowActive();
    if (!active && read_option("PauseInactive", 0) != 0) return false;
    if (s.inputDisabled || s.skipDisabled) return false;
    if (s.skipMode) return true;
    if (ctrl && !s.systemFlags[kCtrlSkipOffFlag] && active) return true;
    const uint32_t key = get_key_of_action(6);
    if (key != 0 && Input().KeyPressed(key)) return true;
    return Input().PadDown(get_pad_button_of_action(6));
}

void ToggleSkip() {
    ScenarioState& s = scenario_state();
    // Skipping starts only if unread text may be skipped or the last text was already read. The
    // final test makes a second call switch it off.
    const bool on = (read_option("MsgSkipUnseen", 0) != 0 || !LastTextUnread()) && !ModalWindowOpen() &&
                    !s.skipMode;
    s.skipMode = on;
    s.autoMode = false;
    // Set at once, because the refresh below chooses the indicator from skipActive.
    s.skipActive = on && !s.inputDisabled && !s.skipDisabled;
    later().RefreshButtonBar();
    RefreshModeIndicator();
}

void ToggleAuto() {
    ScenarioState& s = scenario_state();
    const bool on = !ModalWindowOpen() && !s.autoMode;
    s.autoMode = on;
    s.skipMode = false;
    if (on && later().BacklogViewOpen()) later().CloseBacklogView();
    later().RefreshButtonBar();
    RefreshModeIndicator();
}

void RefreshModeIndicator() {
    if (ModeIndicatorActive()) BeginModeIndicator();
    else EndModeIndicator();
}

bool SceneFree() {
    CProcess* top = top_process();
    return top && top->name() == kScriptProcessName && !neighbours().IsMoviePlaying() &&
           !contracts::menus().IsSystemMenuActive() && !contracts::menus().IsSaveLoadScreenOpen();
}

bool SystemMenuMayOpen() { return SystemMenuAllowed() && contracts::menus().CanOpenSystemMenu(); }

// A running skip or auto mode passes before the other tests, so it can still be switched off while
// a window is open or input is disabled. The quick actions do not depend on the system menu being
// allowed, but quick load needs slot 0 to be used.
bool CanUseButton(int action) {
    const ScenarioState& s = scenario_state();
    switch (action) {
        case kActionSkip:
            return s.skipMode || (SceneFree() && !s.inputDisabled && !s.skipDisabled && !later().BacklogViewOpen() &&
                                  !ModalWindowOpen());
        case kActionAuto:
            return s.autoMode || (SceneFree() && !s.inputDisabled && !later().BacklogViewOpen() && !ModalWindowOpen());
        case kActionLog:
            return SceneFree() && !s.inputDisabled && !s.backlogDisabled && later().BacklogPageCount() >= 1;
        case kActionMenu: return SceneFree() && SystemMenuMayOpen();
        case kActionSave: return SceneFree() && SystemMenuMayOpen() && s.saveEnabled;
        case kActionQuickSave: return SceneFree() && s.saveEnabled;
        case kActionLoad: return SceneFree() && SystemMenuMayOpen() && s.loadEnabled;
        case kActionQuickLoad: return SceneFree() && s.loadEnabled && is_slot_used(0);
        default: return false;
    }
}

bool CanSkipNow() { return CanUseButton(kActionSkip); }
bool CanAutoNow() { return CanUseButton(kActionAuto); }
bool CanOpenBacklogNow() { return CanUseButton(kActionLog); }

void BeginModeIndicator() {
    ISprite* mark = message_globals().waitMark;
    if (!mark || !(mark->flags & kSpriteVisible)) return;
    const bool autoMode = scenario_state().autoMode;
    const char* loop = autoMode ? "AUTO" : "SKIP";
    const char* begin = autoMode ? "AUTO_BEGIN" : "SKIP_BEGIN";
    // A mark already in this mode's begin or loop animation is left alone, so repeated refreshes
    // do not restart it.
    if (!AnimationIs(mark, loop) && !AnimationIs(mark, begin)) {
        mark->on_step = SpriteCallback{FollowAutoMode, nullptr};
        mark->on_end = SpriteCallback{SwitchToLoop, nullptr};
        mark->SetAnimation(begin, kBeginFlags, 0);
    }
    mark->flags |= kSpriteVisible;
    indicator_shows_auto() = autoMode;
    indicator_auto_seen() = autoMode;
}

void EndModeIndicator() {
    ISprite* mark = message_globals().waitMark;
    if (!mark || !(mark->flags & kSpriteVisible)) return;
    // Chosen by what the mark shows, since autoMode is usually already cleared here.
    const char* end = indicator_shows_auto() ? "AUTO_END" : "SKIP_END";
    if (!AnimationIs(mark, end) && !AnimationIs(mark, "STANDARD")) {
        mark->on_step = SpriteCallback{FollowAutoMode, nullptr};
        if (mark->flags & kSpritePlaying) {
            mark->on_end = SpriteCallback{SwitchToStandard, nullptr};
            mark->SetAnimation(end, kBeginFlags, 0);
        } else {
            mark->SetAnimation("STANDARD", kBeginFlags, 0);
        }
    }
    mark->flags |= kSpriteVisible;
    indicator_auto_seen() = scenario_state().autoMode;
}

// The visible flag also gates BeginModeIndicator and EndModeIndicator: while it is off, they
// change nothing.
void SetIndicatorVisible(bool visible) {
    MessageWindowGlobals& g = message_globals();
    if (g.waitMark) {
        if (visible) g.waitMark->flags |= kSpriteVisible;
        else g.waitMark->flags &= ~kSpriteVisible;
    }
    SetWaitMarkWaiting(visible);
}

int KeyRepeat::Step(double dt, int code) {
    const DIApplication* in = g_DIApplication;
    return Step(dt, code, in ? in->repeatDelay : 0, in ? in->repeatInterval : 0);
}

// Returns the code when it is first pressed and again at each repeat, otherwise 0. With delay 400,
// interval 100 and dt 50, a held key reports on calls 1, 9, 11 and 13. A different code reports at
// once, and time past zero is dropped, so a long frame gives one repeat at most.
int KeyRepeat::Step(double dt, int code, double delay, double interval) {
    if (code == lastCode) {
        timer -= dt;
        if (timer < 0) timer = 0;
    } else {
        timer = 0;
        firstPress = true;
    }
    int result = 0;
    if (timer == 0 && code != 0) {
        result = code;
        timer = firstPress ? delay : interval;
    }
    // False while a wait is running, so the next expiry uses the interval instead of the delay.
    firstPress = timer == 0;
    lastCode = code;
    return result;
}

bool IsDownPressed() { return Input().KeyPressed(win::DIK_DOWN) || Input().KeyPressed(win::DIK_NUMPAD2); }
bool IsLeftHeld() { return Input().KeyDown(win::DIK_LEFT) || Input().KeyDown(win::DIK_NUMPAD4); }
bool IsRightHeld() { return Input().KeyDown(win::DIK_RIGHT) || Input().KeyDown(win::DIK_NUMPAD6); }

namespace {
void reset_indicator() {
    indicator_shows_auto() = false;
    indicator_auto_seen() = false;
}
const foundation::StateReset kIndicatorReset("scenario.skip_auto", foundation::kSubsystemLayer, reset_indicator);
}  // namespace

}  // namespace scenario
