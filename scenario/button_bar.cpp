/*
 * Turns mouse, key and pad input into button states, cursor moves and actions for the message
 * window's button bar. ButtonBarInput lets the keys act first, then runs a hover pass and follows
 * a mouse press from button down to release, ending in ButtonAction. Button states, enabled flags,
 * the shown fraction and the cached side live in the message window's globals, while the pressed
 * button, hover rectangle and key repeat live in ButtonBarState. The menus and the cursor are
 * reached through ButtonBarPeers. The input_used flag passes from step to step, and a step that
 * finds it set starts no action.
 */
#include "scenario/button_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "contracts/menus.h"
#include "foundation/system/key_config.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "platform/win32/dik.h"
#include "platform/win32/windows.h"
#include "scenario/later_hooks.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/system_functions.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"

namespace scenario {

namespace {

// The window menu's slot commands.
constexpr int kSlotLoadCommand = 40200;
constexpr int kSlotSaveCommand = 40400;
// The bar's key codes.
constexpr int kCodePress = 28;
// Left and right also stand for up and down when the bar is vertical, because NextAlongBar then
// compares y instead of x.
constexpr int kCodeLeft = 203;
constexpr int kCodeRight = 205;
constexpr int kCodeLeave = 1;
// The bar slides in or out in this many seconds.
constexpr double kBarSlideSeconds = 0.2;

// Built on first use, so a call during static initialisation finds a constructed object.
ButtonBarPeers& live_peers() {
    static ButtonBarPeers p;
    return p;
}
// Null means the live peers answer. The pointer is borrowed, so the reset drops it without
// deleting anything.
ButtonBarPeers* g_peers = nullptr;

void reset_button_bar() {
    button_bar_state() = ButtonBarState{};
    g_peers = nullptr;
}
const foundation::StateReset kButtonBarReset("scenario.button_bar", foundation::kSubsystemLayer, reset_button_bar);

// A rectangle counts as known when its left is not the marker and both its sides are longer than
// zero. Empty or inverted rectangles are therefore passed over by hit tests and cursor moves
// alike.
bool KnownRect(const win::RECT& r) { return r.left != kRectNotComputed && r.right > r.left && r.bottom > r.top; }
win::POINT Centre(const win::RECT& r) { return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The rectangle of button i when it is known.
bool ButtonRect(int i, win::RECT* r) { return GetButtonRect(i, r, true) && KnownRect(*r); }

// The current window shows a page with text: shown, a text plane, a line,
// no fade, no movie, the backlog view closed.
bool PageShown() {
    const ScenarioState& s = scenario_state();
    return current_window().display_state == 2 && message_window().wordPlane != nullptr &&
           current_window().line_count >= 1 && s.fadeTimer <= 0 && !neighbours().IsMoviePlaying() &&
           !later().BacklogViewOpen();
}

// The LOG button's conditions besides the view being closed.
bool BacklogMayOpen() {
    // Shared by the LOG button and LogAction. At least one stored page is required, so an empty
    // backlog is refused.
    const ScenarioState& s = scenario_state();
    return SceneFree() && !s.inputDisabled && !s.backlogDisabled && later().BacklogPageCount() >= 1;
}

void Refuse() { neighbours().PlayInterfaceSound("se003"); }

// Without a main window the answer is false. PtInRect leaves out the right and bottom edges, so a
// client area 1280 wide accepts x from 0 to 1279.
bool InClient(win::POINT p) {
    win::RECT client{};
    const win::HWND main = neighbours().MainWindow();
    return main && win::GetClientRect(main, &client) && win::PtInRect(&client, p);
}

// Moves the cursor to `point`: at once (the system cursor, shape 1) or by the glide (shape 2).
void SendCursorTo(win::POINT point, bool at_once, bool* in_client) {
    // A jump moves the cursor now, so in_client is worked out again for the new point. A glide
    // only sets a target: the cursor is still where it was and in_client keeps its value.
    ButtonBarPeers& peers = button_bar_peers();
    if (at_once) {
        peers.MoveSystemCursor(point.x, point.y);
        if (in_client) *in_client = InClient(point);
        neighbours().SetCursorShape(1);
    } else {
        peers.SetCursorMoveTarget(point.x, point.y);
        neighbours().SetCursorShape(2);
    }
}

// The centre coordinate along the bar of a known button.
int AlongBar(const win::RECT& r, bool vertical) {
    const win::POINT c = Centre(r);
    return vertical ? c.y : c.x;
}

// The next button along the bar from button h: the nearest centre on the
// smaller side going left, on the larger side going right; with none there,
// from the far end (*wrapped).
int NextAlongBar(int h, int code, bool* wrapped) {
    // A negative side means a vertical bar, whose buttons are compared by y.
    const bool vertical = ButtonBarSide() < 0;
    const bool left = code == kCodeLeft;
    win::RECT from{};
    // The caller got h from a hit test that needed a known rectangle, so `from` is filled here.
    ButtonRect(h, &from);
    const int at = AlongBar(from, vertical);
    int best = -1, best_value = 0;
    // Pass 0 looks on the wanted side of h, and pass 1 runs when that side is empty and takes the
    // far end. With centres at 100, 200 and 300, left from 200 finds 100. Left from 100 finds
    // nothing in pass 0, so pass 1 picks the largest value, 300, and sets *wrapped. A lone button
    // wraps to itself.
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        for (int i = 0; i < kWindowButtons; ++i) {
            win::RECT r{};
            if (!ButtonRect(i, &r)) continue;
            const int v = AlongBar(r, vertical);
            if (pass == 0 && (left ? v >= at : v <= at)) continue;
            if (best < 0 || (left ? v > best_value : v < best_value)) best = i, best_value = v;
        }
        if (pass == 1) *wrapped = true;
    }
    return best;
}

// The button whose centre lies nearest to the cursor; with no known rectangle
// the first (left) or the last (right).
int NearestButton(win::POINT pos, int code) {
    // Disabled buttons count too. The comparison is strict, so of two equally near buttons the one
    // with the lower index wins.
    int best = -1;
    double best_distance = 0;
    for (int i = 0; i < kWindowButtons; ++i) {
        win::RECT r{};
        if (!ButtonRect(i, &r)) continue;
        const win::POINT c = Centre(r);
        const double d = std::hypot(double(c.x - pos.x), double(c.y - pos.y));
        if (best < 0 || d < best_distance) best = i, best_distance = d;
    }
    if (best < 0) return code == kCodeLeft ? 0 : kWindowButtons - 1;
    return best;
}

// Steps 1 of the bar's input: the keys and the pad.
void BarKeysInput(win::POINT pos, double dt, const BarKeys& keys, bool* input_used, bool* in_client) {
    ButtonBarState& b = button_bar_state();
    // The repeat step is run even when no key is down, so it also sees the frames with code 0.
    const int code = b.barKeyRepeat.Step(dt, bar_key_code(keys, message_globals().buttonBarShow));
    if (code == 0) return;
    const MessageMetrics m = message_metrics();
    // The two true arguments let a hidden cursor and disabled buttons count, so the keys can walk
    // over a disabled button. The call also updates the hover states.
    const int h = HoverButtonAt(pos, true, true);
    win::POINT point = pos;
    bool wrapped = false;
    if (h != kNoButton) {
        if (code == kCodeLeave) {
            // When no push-off point is found, the cursor goes to 24 scaled pixels above the
            // window's bottom, for example 36 pixels at a scale of 1.5.
            if (!ButtonPushOffPoint(&point, pos)) point.y = m.bottom - int(m.S * 24);
            neighbours().PlayInterfaceSound("se002");
        } else if (code == kCodePress) {
            // With no cursor shape shown a press is dropped, and input_used stays as it was for
            // later steps.
            if (button_bar_peers().CursorShape() == 0) return;
            if (CanUseButton(h)) {
                // The cursor leaves the button whether or not the action succeeded, so the next
                // press of the same key does not land on it again.
                if (ButtonAction(h, true)) *input_used = true;
                if (!ButtonPushOffPoint(&point, pos)) point.y = m.bottom - int(m.S * 24);
            } else {
                // A refused press still counts as used, and the cursor stays on the button because
                // point is unchanged.
                Refuse();
                *input_used = true;
            }
        } else {
            const int next = NextAlongBar(h, code, &wrapped);
            win::RECT r{};
            if (next >= 0 && ButtonRect(next, &r)) point = Centre(r);
        }
    } else if (code == kCodeLeft || code == kCodeRight) {
        // With the cursor off the bar, left and right bring it to the nearest button. Press and
        // leave do nothing here, so the input stays free for others.
        const int next = NearestButton(pos, code);
        win::RECT r{};
        if (ButtonRect(next, &r)) point = Centre(r);
    }
    // An unchanged point means there is nothing to move, and the input is not marked as used here.
    // A wrap from one end to the other jumps at once even when gliding is on.
    if (point.x != pos.x || point.y != pos.y) {
        SendCursorTo(point, wrapped || !button_bar_peers().CursorAutoMoveOn(), in_client);
        *input_used = true;
    }
}

}  // namespace

// ---- peers

bool ButtonBarPeers::OpenSystemMenu() {
    // The menu call is a toggle, so the active check comes first: without it, a request to open
    // would close a menu that is already open.
    if (contracts::menus().IsSystemMenuActive() || !SystemMenuAllowed()) return false;
    return contracts::menus().ToggleSystemMenu();
}
bool ButtonBarPeers::CloseTopLevelMenus() {
    // The same toggle is used for closing, so it is called only while the menu is active.
    // Otherwise it would open one.
    if (!contracts::menus().IsSystemMenuActive()) return false;
    return contracts::menus().ToggleSystemMenu();
}
void ButtonBarPeers::OpenSaveScreen() { contracts::menus().OpenSaveScreen(false, false); }
void ButtonBarPeers::OpenLoadScreen() { contracts::menus().OpenLoadScreen(false); }
void ButtonBarPeers::QuickSave() { contracts::menus().SaveLoadCommand(kSlotSaveCommand, -1, -1); }
void ButtonBarPeers::QuickLoad() { contracts::menus().SaveLoadCommand(kSlotLoadCommand, 1, -1); }
int ButtonBarPeers::CursorShape() { return shell::get_cursor_shape(); }
bool ButtonBarPeers::CursorAutoMoveOn() { return shell::is_cursor_auto_move_enabled(); }
void ButtonBarPeers::SetCursorMoveTarget(int x, int y) { shell::set_cursor_move_target(x, y); }
void ButtonBarPeers::MoveSystemCursor(int x, int y) {
    win::POINT p{x, y};
    const win::HWND main = neighbours().MainWindow();
    // The caller's point is in client coordinates while SetCursorPos takes screen coordinates.
    // With no window, or when the conversion fails, the cursor stays put.
    if (main && win::ClientToScreen(main, &p)) win::SetCursorPos(p.x, p.y);
}

ButtonBarPeers& button_bar_peers() { return g_peers ? *g_peers : live_peers(); }
void set_button_bar_peers(ButtonBarPeers* peers) { g_peers = peers; }

ButtonBarState& button_bar_state() {
    static ButtonBarState s;
    return s;
}

// ---- input

BarKeys read_bar_keys() {
    BarKeys k;
    const DIApplication* in = g_DIApplication;
    // Without an input object the defaults stand: nothing held, padX 0 and threshold 1, which
    // bar_key_code turns into 0.
    if (!in) return k;
    // The high bit marks a key that is down. The range check keeps the index inside the 256 key
    // states.
    auto down = [in](uint32_t key) { return key < 256 && (in->keys[key] & 0x80) != 0; };
    auto pressed = [in](uint32_t key) { return is_key_newly_pressed(*in, key); };
    // An action without a key has key 0 and is skipped, so it cannot count as pressed.
    auto action_pressed = [&pressed](int action) {
        const uint32_t key = get_key_of_action(action);
        return key != 0 && pressed(key);
    };
    auto pad_pressed = [in](int button) {
        return is_pad_button_newly_pressed(*in, unsigned(button));
    };
    k.enterPressed = pressed(win::DIK_RETURN) || pressed(win::DIK_NUMPADENTER) || action_pressed(4);
    k.rightHeld = down(win::DIK_RIGHT) || down(win::DIK_NUMPAD6);
    k.leftHeld = down(win::DIK_LEFT) || down(win::DIK_NUMPAD4);
    k.leavePressed = pressed(win::DIK_ESCAPE) || pressed(win::DIK_BACK) || action_pressed(5);
    k.padPressPressed = pad_pressed(0) || pad_pressed(3);
    k.padLeavePressed = pad_pressed(1) || pad_pressed(2);
    k.padX = int(in->padState.lX);
    // The stick counts from nine tenths of its range, so a range of 1000 gives 900. The lower
    // bound of 1 matters: with a threshold of 0, a centred stick would satisfy padX <= 0 and read
    // as left.
    k.threshold = std::max(1, int(in->padMax) * 9 / 10);
    // True just in the frame in which the button goes down, while leftHeldMouse stays true for as
    // long as it is held.
    k.leftDown = (in->mouseState.rgbButtons[0] & 0x80) && !(in->prevMouseState.rgbButtons[0] & 0x80);
    k.leftHeldMouse = (in->mouseState.rgbButtons[0] & 0x80) != 0;
    return k;
}

// Later tests override earlier ones: the pad replaces the keyboard's code, and a pad leave
// replaces both. Enter together with the stick pushed left gives 203, not 28.
int bar_key_code(const BarKeys& k, double bar_show) {
    int code = 0;
    if (k.enterPressed) code = kCodePress;
    else if (k.rightHeld) code = kCodeRight;
    else if (k.leftHeld) code = kCodeLeft;
    else if (k.leavePressed) code = kCodeLeave;
    if (k.padPressPressed) code = kCodePress;
    else if (k.padX <= -k.threshold) code = kCodeLeft;
    else if (k.padX >= k.threshold) code = kCodeRight;
    // Left and right pass at every shown value, so they can send the cursor towards a bar that is
    // still hidden.
    if (k.padLeavePressed) code = kCodeLeave;
    // A press or a leave needs the bar nearly shown.
    if (bar_show < 0.9 && (code == kCodePress || code == kCodeLeave)) code = 0;
    return code;
}

// ---- actions

bool ButtonAction(int button, bool press) {
    // `press` chooses between opening and closing for LOG and MENU, and the other buttons ignore
    // it. A case that returns true has handled the request. One that breaks out ends in the
    // refusal sound and false, such as LOG pressed while its view is already open.
    Neighbours& n = neighbours();
    ButtonBarPeers& peers = button_bar_peers();
    switch (button) {
        case kActionSkip:
            ToggleSkip();
            // The hover pass reads the running modes, so the button's look follows the toggle at
            // once and not at the next input step.
            RefreshButtonHover();
            n.PlayInterfaceSound("se001");
            return true;
        case kActionAuto:
            ToggleAuto();
            RefreshButtonHover();
            n.PlayInterfaceSound("se001");
            return true;
        case kActionLog:
            if (press) {
                if (!later().BacklogViewOpen() && BacklogMayOpen()) {
                    later().OpenBacklogView();
                    n.PlayInterfaceSound("se001");
                    return true;
                }
            } else if (later().BacklogViewOpen()) {
                later().CloseBacklogView();
                n.PlayInterfaceSound("se002");
                return true;
            }
            break;
        case kActionMenu:
            if (press) {
                if (peers.OpenSystemMenu()) {
                    n.PlayInterfaceSound("se001");
                    // A negative x ends a glide that may still be under way, so the cursor is not
                    // carried on while the menu is open.
                    peers.SetCursorMoveTarget(-1, -1);
                    return true;
                }
            } else {
                n.PlayInterfaceSound("se002");
                if (peers.CloseTopLevelMenus()) return true;
            }
            break;
        case kActionSave:
            n.PlayInterfaceSound("se001");
            peers.OpenSaveScreen();
            return true;
        case kActionQuickSave:
            // The quick commands make no sound here and count as handled whatever comes of them.
            peers.QuickSave();
            return true;
        case kActionLoad:
            n.PlayInterfaceSound("se001");
            peers.OpenLoadScreen();
            return true;
        case kActionQuickLoad:
            peers.QuickLoad();
            return true;
        default:
            break;
    }
    Refuse();
    return false;
}

bool LogAction() {
    foundation::trace_step("LogAction");
    // This condition is asked for closing as well as for opening. When it fails the call returns
    // false without the refusal sound, and an open view stays open.
    if (!BacklogMayOpen()) return false;
    return ButtonAction(kActionLog, !later().BacklogViewOpen());
}

void RefreshButtons() {
    foundation::trace_step("RefreshButtons");
    MessageWindowGlobals& g = message_globals();
    for (int i = 0; i < kWindowButtons; ++i) {
        const uint8_t usable = CanUseButton(i) ? 1 : 0;
        // An unchanged button is skipped, so its running animation is not set again on every
        // refresh.
        if (usable == g.buttonEnabled[i]) continue;
        g.buttonEnabled[i] = usable;
        SetButtonAnimation(i);
    }
}

// The states are 0 idle, 1 under the cursor, 2 pressed and 3 kept lit by a running mode. Without
// `force` an unchanged state returns false and leaves the animation alone, which is what lets
// callers set states each frame.
bool SetButtonHover(int button, int state, bool force) {
    MessageWindowGlobals& g = message_globals();
    if (button < 0 || button >= kWindowButtons || state < 0 || state > 3) return false;
    if (!force && g.buttonState[button] == state) return false;
    g.buttonState[button] = state;
    SetButtonAnimation(button);
    const ScenarioState& s = scenario_state();
    // The hover sound is left out for disabled buttons, during skip, and for AUTO while its own
    // mode runs.
    if (state == 1 && g.buttonEnabled[button] && !s.skipActive && !(s.autoMode && button == kActionAuto))
        neighbours().PlayInterfaceSound("se004");
    return true;
}

// More than a query: it also writes the hover states. While no page is shown or the bar is less
// than nine tenths out, it returns kNoButton and leaves the states as they were.
int HoverButtonAt(win::POINT pos, bool keyboard, bool any_button) {
    MessageWindowGlobals& g = message_globals();
    if (!PageShown() || g.buttonBarShow < 0.9) return kNoButton;
    const bool active = keyboard || button_bar_peers().CursorShape() != 0;
    const ScenarioState& s = scenario_state();
    int result = kNoButton;
    for (int i = 0; i < kWindowButtons; ++i) {
        win::RECT r{};
        const bool under = active && (any_button || CanUseButton(i)) && ButtonRect(i, &r) && win::PtInRect(&r, pos);
        if (under) result = i;
        // A button kept pressed by its running mode keeps its animation going.
        const bool kept = (i == kActionSkip && s.skipActive) || (i == kActionAuto && s.autoMode);
        // State 2 belongs to the mouse press that ButtonBarInput follows, so the hover pass must
        // not overwrite it. Buttons of running modes get state 3 after the loop.
        if (g.buttonState[i] != 2 && !kept) SetButtonHover(i, under ? 1 : 0, false);
    }
    if (s.skipActive) SetButtonHover(kActionSkip, 3, false);
    if (s.autoMode) SetButtonHover(kActionAuto, 3, false);
    return result;
}

void RefreshButtonHover() {
    win::POINT cursor{0, 0};
    // When the position cannot be read, (-1, -1) stands for a point outside the client area, so no
    // button inside it counts as hovered.
    if (!neighbours().CursorClientPosition(&cursor)) cursor = win::POINT{-1, -1};
    HoverButtonAt(cursor, false, false);
}

// The answers are 1 top, 2 bottom, -2 left, -1 right and 0 not known yet. A known side is cached,
// while 0 is worked out again at the next call. In a 1280 by 720 frame, a wide bar centred at y
// 690 gives 2 * 690 = 1380, not below 720, so 2.
int ButtonBarSide() {
    MessageWindowGlobals& g = message_globals();
    if (g.buttonBarSide != 0) return g.buttonBarSide;
    const win::RECT r = GetButtonBarRect(true);
    if (r.left == kRectNotComputed) return 0;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 && height <= 0) return 0;
    const MessageMetrics m = message_metrics();
    const win::POINT c = Centre(r);
    if (height > width) g.buttonBarSide = 2 * c.x >= m.W ? -1 : -2;
    else g.buttonBarSide = 2 * c.y < m.H ? 1 : 2;
    return g.buttonBarSide;
}

// The zone spans the frame along the bar and reaches 16 scaled pixels beyond it across. A bar less
// than 32 scaled pixels from its edge has the zone run past that edge, leaving no dead strip. At
// scale 1 in 1280 by 720, a bottom bar from y 660 to 700 gives (-16, 644, 1296, 736).
win::RECT ButtonBarHoverRect() {
    ButtonBarState& b = button_bar_state();
    if (b.barHoverRect.left != kRectNotComputed) return b.barHoverRect;
    const MessageMetrics m = message_metrics();
    const int pad = int(16 * m.S), near = int(32 * m.S);
    const int side = ButtonBarSide();
    const win::RECT r = GetButtonBarRect(false);
    win::RECT h{0, 0, 0, 0};
    switch (side) {
        case 1:
            h = win::RECT{-pad, r.top < near ? -pad : r.top - pad, m.W + pad, r.bottom + pad};
            break;
        case 2:
            h = win::RECT{-pad, r.top - pad, m.W + pad, m.H - r.bottom < near ? m.H + pad : r.bottom + pad};
            break;
        case -2:
            h = win::RECT{r.left < near ? -pad : r.left - pad, -pad, r.right + pad, m.H + pad};
            break;
        case -1:
            h = win::RECT{r.left - pad, -pad, m.W - r.right < near ? m.W + pad : r.right + pad, m.H + pad};
            break;
        default:
            // The bar is not known yet: asked again once it is.
            return h;
    }
    b.barHoverRect = h;
    return h;
}

// The marker in `left` alone says that the rectangle is not computed; the other fields are not
// looked at.
void ForgetButtonBarHoverRect() { button_bar_state().barHoverRect = win::RECT{kRectNotComputed, 0, 0, 0}; }

void UpdateButtonBarShow(win::POINT pos, double dt) {
    MessageWindowGlobals& g = message_globals();
    const double before = g.buttonBarShow;
    if (read_option("MsgBtnAutoHide", 0) != 0) {
        if (!PageShown()) return;
        // The change follows elapsed time, not frames: with dt 0.02 the step is 0.1, so a full
        // slide takes about ten frames.
        const double step = dt / kBarSlideSeconds;
        const win::RECT hover = ButtonBarHoverRect();
        if (win::PtInRect(&hover, pos)) g.buttonBarShow = std::min(1.0, g.buttonBarShow + step);
        else g.buttonBarShow = std::max(0.0, g.buttonBarShow - step);
    } else if (g.buttonBarShow < 1) {
        g.buttonBarShow = 1;
    }
    // The sprites are placed again only when the fraction has changed.
    if (g.buttonBarShow != before) PlaceButtons();
}

void ResetButtonBarShow() { message_globals().buttonBarShow = read_option("MsgBtnAutoHide", 0) != 0 ? 0 : 1; }

void ButtonBarInput(win::POINT pos, double dt, const BarKeys& keys, bool* input_used, bool* in_client) {
    const ScenarioState& s = scenario_state();
    MessageWindowGlobals& g = message_globals();
    ButtonBarState& b = button_bar_state();
    // Keys drive the bar only while the text waits for a click on a shown page, with no menu,
    // running mode or link entries in the way.
    if (!*input_used && !contracts::menus().IsSystemMenuActive() && s.waitingForClick && !s.autoMode &&
        !s.skipActive && PageShown() && later().LinkEntryCount() == 0)
        BarKeysInput(pos, dt, keys, input_used, in_client);

    // This pass runs after the keys because they may have changed a mode or a button's state. Here
    // disabled buttons do not count.
    const int row = HoverButtonAt(pos, false, false);
    const bool shapes = button_bar_peers().CursorShape() != 0;
    Neighbours& n = neighbours();
    if (*input_used) {
        // Input that is already used cancels a mouse press in progress: the button goes back to
        // idle and no action runs.
        if (b.pressedButton != kNoButton && g.buttonState[b.pressedButton] == 2) SetButtonHover(b.pressedButton, 0, false);
        b.pressedButton = kNoButton;
        return;
    }
    if (row != kNoButton) {
        if (keys.leftDown) {
            // Pressing only marks the button; the action waits for the release. An earlier press
            // that was never released is cleared first.
            if (b.pressedButton != kNoButton) SetButtonHover(b.pressedButton, 0, false);
            SetButtonHover(row, 2, false);
            n.SetCursorShape(2);
            b.pressedButton = row;
            if (in_client) *in_client = false;
        } else if (!keys.leftHeldMouse && b.pressedButton != kNoButton) {
            // The action runs only when the mouse is released on the button where it went down.
            // Releasing on another enabled button runs nothing, yet the input still counts as
            // used.
            SetButtonHover(b.pressedButton, 0, false);
            if (shapes) n.SetCursorShape(1);
            if (row == b.pressedButton) ButtonAction(row, true);
            *input_used = true;
            b.pressedButton = kNoButton;
        } else if (keys.leftHeldMouse && b.pressedButton != kNoButton) {
            // The cursor may have left the bar and come back with the mouse still held, so the
            // pressed look is restored.
            SetButtonHover(b.pressedButton, 2, false);
        } else if (shapes) {
            n.SetCursorShape(2);
        }
        return;
    }
    if (b.pressedButton == kNoButton) {
        // A click on a disabled button is refused and does not advance the text.
        if (keys.leftDown) {
            // The hover pass ignored disabled buttons, so they are searched for here under the
            // same page and shown conditions.
            for (int i = 0; i < kWindowButtons; ++i) {
                win::RECT r{};
                if (PageShown() && g.buttonBarShow >= 0.9 && !CanUseButton(i) && ButtonRect(i, &r) && win::PtInRect(&r, pos)) {
                    Refuse();
                    *input_used = true;
                    break;
                }
            }
        }
        return;
    }
    // The cursor has left the enabled buttons during a press. While the mouse stays held the press
    // is remembered and the input is used up; a release out here forgets it without an action.
    SetButtonHover(b.pressedButton, 0, false);
    if (shapes) n.SetCursorShape(1);
    if (keys.leftHeldMouse) *input_used = true;
    else b.pressedButton = kNoButton;
}

// Writes *point only when the cursor is on a known button, moving it 24 scaled pixels past the
// button's inner edge. For a bottom bar at scale 1, a button with top 660 gives y 636 and keeps x.
bool ButtonPushOffPoint(win::POINT* point, win::POINT cursor) {
    const MessageMetrics m = message_metrics();
    const int away = int(24 * m.S);
    for (int i = 0; i < kWindowButtons; ++i) {
        win::RECT r{};
        if (!ButtonRect(i, &r) || !win::PtInRect(&r, cursor)) continue;
        *point = cursor;
        switch (ButtonBarSide()) {
            case 1: point->y = r.bottom + away; break;
            case 2: point->y = r.top - away; break;
            case -2: point->x = r.right + away; break;
            case -1: point->x = r.left - away; break;
            default:
                // With the side unknown, a button near the frame's lower edge sends the cursor up
                // and others send it down.
                if (r.bottom > m.H - int(32 * m.S)) point->y = r.top - away;
                else point->y = r.bottom + away;
                break;
        }
        return true;
    }
    return false;
}

bool PushCursorOffButtons(win::POINT pos, bool* in_client) {
    // Nothing is moved while a menu is active, no page is shown or link entries are present, and
    // false tells the caller so.
    if (contracts::menus().IsSystemMenuActive() || !PageShown() || later().LinkEntryCount() > 0) return false;
    win::POINT point = pos;
    if (!ButtonPushOffPoint(&point, pos)) return false;
    SendCursorTo(point, !button_bar_peers().CursorAutoMoveOn(), in_client);
    return true;
}

}  // namespace scenario
