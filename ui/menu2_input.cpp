/*
 * Turns raw keyboard, mouse and pad state into menu events and hands them to the widgets. Each
 * UpdateAll reads the pointer, compares the held inputs with input_states to find releases,
 * presses and repeats, adds wheel steps, and queues the results. DispatchEvents then empties the
 * queue into the widgets of the front input layer that were drawn in the previous frame.
 * ResetInput returns this state to its start when there are no widgets. Balloon timing and the
 * advancables run on every update, with or without input.
 */
#include "ui/menu2_input.h"

#include <cmath>

#include "foundation/system/clock.h"
#include "media/input/di_application.h"
#include "platform/win32/window.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "ui/menu2_registry.h"

namespace menu2 {

namespace {

// DirectInput key codes read here.
enum : int {
    kKeyEscape = 0x01, kKeyBackspace = 0x0E, kKeyTab = 0x0F, kKeyEnter = 0x1C, kKeyLeftCtrl = 0x1D,
    kKeyLeftShift = 0x2A, kKeyRightShift = 0x36, kKeyLeftAlt = 0x38, kKeySpace = 0x39, kKeyPad8 = 0x48,
    kKeyPad4 = 0x4B, kKeyPad6 = 0x4D, kKeyPad2 = 0x50, kKeyPadEnter = 0x9C, kKeyRightCtrl = 0x9D,
    kKeyRightAlt = 0xB8, kKeyHome = 0xC7, kKeyUp = 0xC8, kKeyPageUp = 0xC9, kKeyLeft = 0xCB, kKeyRight = 0xCD,
    kKeyEnd = 0xCF, kKeyDown = 0xD0, kKeyPageDown = 0xD1,
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.2831855;

// Stick sectors (y grows downward).
enum Sector { kSectorNone, kSectorUp, kSectorDown, kSectorLeft, kSectorRight };

Sector StickSector(const DIApplication& in) {
    if (!(in.deviceFlags & kInputPad)) return kSectorNone;
    auto unit = [&](int32_t v) {
        // Each side is scaled by its own limit, so an uneven range still reaches 1 both ways; a
        // limit of zero counts as centred.
        const double bound = v < 0 ? -double(in.padMin) : double(in.padMax);
        return bound > 0 ? double(v) / bound : 0.0;
    };
    const double x = unit(in.padState.stickX), y = unit(in.padState.stickY);
    // Ignores deflection below half. Written as a negated test so that a NaN length is rejected
    // too.
    if (!(std::hypot(x, y) >= 0.5)) return kSectorNone;
    double a = std::atan2(y, x);
    // Brings the angle into one turn from 0. Pushing straight up gives y = -1 and an angle of
    // -1.57, which becomes 4.71 and lies between 3.93 and 5.50, so it is Up.
    if (a < 0) a += kTwoPi;
    if (std::isnan(a)) return kSectorNone;
    if (a >= 5 * kPi / 4 && a < 7 * kPi / 4) return kSectorUp;
    if (a >= kPi / 4 && a < 3 * kPi / 4) return kSectorDown;
    if (a >= 3 * kPi / 4 && a < 5 * kPi / 4) return kSectorLeft;
    // Right is what remains on both sides of angle 0, where a single range test wouldn't do.
    return kSectorRight;
}

input_services_t& installed() {
    static input_services_t s;
    return s;
}

bool system_cursor_position(win::POINT* screen) { return screen && win::GetCursorPos(screen); }

input_services_t with_defaults(input_services_t s) {
    // Only empty entries are filled, so a caller may replace a single service and keep the
    // defaults for the others.
    if (!s.cursor_position) s.cursor_position = system_cursor_position;
    if (!s.set_cursor_shape) s.set_cursor_shape = shell::set_cursor_shape;
    if (!s.get_cursor_shape) s.get_cursor_shape = shell::get_cursor_shape;
    if (!s.wheel_available) s.wheel_available = shell::is_wheel_available;
    return s;
}

}  // namespace

uint32_t ModifierBits(const DIApplication& in) {
    // DirectInput sets the high bit of a key or button byte while it is down.
    auto key = [&](int k) { return (in.keys[k] & 0x80) != 0; };
    auto mouse = [&](int b) { return (in.mouseState.rgbButtons[b] & 0x80) != 0; };
    uint32_t m = 0;
    if (key(kKeyLeftShift) || key(kKeyRightShift)) m |= MOD_SHIFT;
    if (key(kKeyLeftCtrl) || key(kKeyRightCtrl)) m |= MOD_CTRL;
    if (key(kKeyLeftAlt) || key(kKeyRightAlt)) m |= MOD_ALT;
    if (mouse(0)) m |= MOD_MOUSE_LEFT;
    if (mouse(1)) m |= MOD_MOUSE_RIGHT;
    if (mouse(2)) m |= MOD_MOUSE_MIDDLE;
    return m;
}

uint32_t ComputeLogicalInputs(const DIApplication& in) {
    auto key = [&](int k) { return (in.keys[k] & 0x80) != 0; };
    auto mouse = [&](int b) { return (in.mouseState.rgbButtons[b] & 0x80) != 0; };
    const bool has_pad = (in.deviceFlags & kInputPad) != 0;
    auto pad = [&](int b) { return has_pad && (in.padState.rgbButtons[b] & 0x80) != 0; };
    const bool shift = key(kKeyLeftShift) || key(kKeyRightShift);
    const Sector stick = StickSector(in);

    // Indexed by input id, so the 19 slots cover ids up to 18.
    bool on[19] = {};
    on[INPUT_UP] = key(kKeyUp) || key(kKeyPad8) || stick == kSectorUp;
    on[INPUT_DOWN] = key(kKeyDown) || key(kKeyPad2) || stick == kSectorDown;
    on[INPUT_LEFT] = key(kKeyLeft) || key(kKeyPad4) || stick == kSectorLeft;
    on[INPUT_RIGHT] = key(kKeyRight) || key(kKeyPad6) || stick == kSectorRight;
    // Shift turns the Page keys into the sideways inputs below; the pad and mouse buttons page up
    // and down whether or not Shift is held.
    on[INPUT_PAGE_UP] = (key(kKeyPageUp) && !shift) || pad(4) || mouse(4);
    on[INPUT_PAGE_DOWN] = (key(kKeyPageDown) && !shift) || pad(5) || mouse(3);
    on[INPUT_PAGE_LEFT] = key(kKeyPageUp) && shift;
    on[INPUT_PAGE_RIGHT] = key(kKeyPageDown) && shift;
    on[INPUT_HOME] = key(kKeyHome) && !shift;
    on[INPUT_END] = key(kKeyEnd) && !shift;
    on[INPUT_GROUP_FIRST] = key(kKeyHome) && shift;
    on[INPUT_GROUP_LAST] = key(kKeyEnd) && shift;
    on[INPUT_NEXT_MENU] = (key(kKeyTab) && shift) || pad(6);
    on[INPUT_PREV_MENU] = (key(kKeyTab) && !shift) || pad(7);
    on[INPUT_DECIDE] = key(kKeyEnter) || key(kKeyPadEnter) || pad(0) || pad(3);
    on[INPUT_CANCEL] = key(kKeyEscape) || key(kKeyBackspace) || key(kKeySpace) || pad(1) || pad(2);
    on[INPUT_MOUSE_LEFT] = mouse(0);
    on[INPUT_MOUSE_RIGHT] = mouse(1);

    uint32_t bits = 0;
    // Stepping by two relies on opposites having neighbouring ids from INPUT_UP on. Up and Down
    // held together report neither.
    for (int id = INPUT_UP; id <= INPUT_MOUSE_RIGHT; id += 2) {
        if (on[id] && on[id + 1]) continue;  // opposite pairs cancel
        if (on[id]) bits |= 1u << id;
        if (on[id + 1]) bits |= 1u << (id + 1);
    }
    return bits;
}

ViewMapping CurrentViewMapping() {
    const shell::ShellState& s = shell::shell_state();
    ViewMapping m;
    // A zero scale or an empty rectangle leaves the mapping at its defaults.
    if (s.view_scale > 0 && s.view_rect.right > s.view_rect.left && s.view_rect.bottom > s.view_rect.top) {
        m.scale = s.view_scale;
        m.left = int(s.view_rect.left);
        m.top = int(s.view_rect.top);
        m.width = int(s.view_rect.right - s.view_rect.left);
        m.height = int(s.view_rect.bottom - s.view_rect.top);
    }
    return m;
}

void install_input_services(const input_services_t& services) { installed() = with_defaults(services); }

const input_services_t& input_services() {
    // Runs once, on the first call, and keeps services installed earlier. The reference returned
    // is to the live table, so a later install shows through it.
    static const bool ready = (installed() = with_defaults(installed()), true);
    (void)ready;
    return installed();
}

// ---------------------------------------------------------------- the pump

void CWidgets::ResetInput(bool refresh_devices) {
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    DIApplication* in = g_DIApplication;
    // Already reset, so at most the devices are read again; this makes the call cheap to repeat on
    // every update without widgets.
    if (!input_active) {
        if (in && refresh_devices) in->Refresh();
        return;
    }
    input_active = 0;
    wheel_accumulator = 0;
    if (in) {
        if (refresh_devices) in->Refresh();
        wheel_accumulator = in->wheelRestart;
    }
    // State 0 is neither up (1) nor down (2). UpdateAll reports no press from it, so a key held
    // across the reset must first be let go before it counts.
    for (int& s : input_states) s = 0;
    events.clear();
    // Makes the next update send the pointer position even if it hasn't moved, so new widgets
    // learn where it is.
    resend_pointer = 1;
    if (hover) {
        hover = 0;
        const input_services_t& sv = input_services();
        // Only the hover shape is taken back; a different shape set in the meantime stays.
        if (sv.get_cursor_shape() == 2) sv.set_cursor_shape(1);
    }
}

int CWidgets::FrontInputLayer() const {
    // The first entry that takes input decides, so entries_ must be sorted before the call, as
    // both callers here see to. With no such entry the result is 0.
    for (const Entry& e : entries_)
        if (e.element && TakesInput(e.element)) return e.element->layer;
    return 0;
}

void CWidgets::RunActivationPass() {
    if (entries_.empty()) {
        activation_countdown = 0;
        return;
    }
    if (sort_needed_) Sort();
    const int front_layer = FrontInputLayer();
    const int previous = previous_frame;
    bool drew = false, called = false;
    ForEach([&](CWidget* w) {
        // Widgets that weren't drawn in the previous frame can't take the pointer yet, and they
        // don't use up the countdown.
        if (w->drawn_stamp != previous) return false;
        drew = true;
        if (w->activation_mode == 0 || !w->enabled || w->layer != front_layer || !TakesInput(w)) return false;
        called = true;
        return w->MovePointerToCursor(w->activation_mode == 2, w->activation_force != 0);
    });
    // One widget asked ends the wait. Otherwise the count drops only on updates where something
    // was on screen: from 2, two such updates without a candidate bring it to 0.
    if (called) activation_countdown = 0;
    else if (drew) --activation_countdown;
    if (activation_countdown <= 0)
        ForEach([](CWidget* w) {
            // Requests still pending are dropped along with the countdown, so they can't move the
            // pointer later.
            w->activation_mode = 0;
            return false;
        });
}

void CWidgets::DispatchEvents() {
    if (sort_needed_) Sort();
    const int front_layer = FrontInputLayer();
    while (!events.empty()) {
        // Copied and removed before delivery, so a handler that changes the queue doesn't disturb
        // the event in hand.
        const SInputEvent event = events.front();
        events.pop_front();
        uint32_t flags = 0;
        const int previous = previous_frame;
        ForEach([&](CWidget* w) {
            if (!w->enabled || w->layer != front_layer || w->drawn_stamp != previous || !TakesInput(w)) return false;
            // Each widget receives the flags the one before it returned, with INPUT_SEEN added,
            // and can tell that the event has already been offered.
            flags = w->Input(event, flags) | INPUT_SEEN;
            if (flags & INPUT_HOVER) hover = 1;
            return (flags & INPUT_CONSUMED) != 0;
        });
    }
}

void CWidgets::UpdateAll(double seconds) {
    DIApplication* in = g_DIApplication;
    if (empty()) {
        ResetInput(false);
    } else if (in) {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        const input_services_t& sv = input_services();
        input_active = 1;
        // Runs before the pointer is read below, so a pointer moved here is noticed in the same
        // update.
        if (activation_countdown > 0) RunActivationPass();

        const uint32_t mods = ModifierBits(*in);
        auto push = [&](int id, uint32_t flags, int px, int py) { events.push_back(SInputEvent{id, flags, px, py}); };

        // The pointer, in client pixels (the space the menus are laid out in).
        win::POINT p{kNoPointer, kNoPointer};
        const win::HWND main = shell::shell_state().main_window;
        win::POINT screen;
        if (main && win::GetActiveWindow() == main && sv.cursor_position(&screen)) {
            win::ScreenToClient(main, &screen);
            p = screen;
        }
        if (p.x != last_pointer_x || p.y != last_pointer_y) {
            push(INPUT_MOUSE_MOVE, mods, p.x, p.y);
            last_pointer_x = p.x;
            last_pointer_y = p.y;
            // Cleared because the move event makes widgets report hover afresh; without a move
            // event the earlier answer stands.
            hover = 0;
        } else if (resend_pointer) {
            push(INPUT_MOUSE_MOVE, mods | EVENT_RESENT, last_pointer_x, last_pointer_y);
            hover = 0;
        }
        resend_pointer = 0;
        const int px = last_pointer_x, py = last_pointer_y;

        const uint32_t active = ComputeLogicalInputs(*in);
        // Releases are queued ahead of all presses, so switching from one key to another in one
        // update ends the first before the second begins.
        for (int id = 1; id <= kHeldInputCount; ++id) {
            if (active & (1u << id)) continue;
            if (input_states[id] == 2) push(id, mods, px, py);
            input_states[id] = 1;
        }
        for (int id = 1; id <= kHeldInputCount; ++id) {
            if (!(active & (1u << id))) continue;
            // A press counts only from state 1, which skips inputs still held since a reset.
            if (input_states[id] == 1) {
                input_states[id] = 2;
                repeat_deadlines[id - 1] = get_time_seconds() + in->repeatDelay;
                push(id, mods | EVENT_DOWN, px, py);
            } else if (input_states[id] == 2) {
                const double now = get_time_seconds();
                if (now >= repeat_deadlines[id - 1]) {
                    // Counted from now, not from the old deadline, so a slow frame gives one
                    // repeat and no burst. With an interval of 0.1, a deadline of 10.5 reached at
                    // 10.75 moves to 10.85.
                    repeat_deadlines[id - 1] = now + in->repeatInterval;
                    push(id, mods | EVENT_DOWN | EVENT_REPEAT, px, py);
                }
            }
        }

        if (sv.wheel_available()) {
            auto emit = [&](int id) {
                if (input_states[id] == 2) {
                    push(id, mods | EVENT_DOWN | EVENT_REPEAT, px, py);
                } else {
                    // A wheel step has no held phase, so it is sent as a press and its release
                    // together.
                    push(id, mods | EVENT_DOWN, px, py);
                    push(id, mods, px, py);
                }
            };
            wheel_accumulator += in->mouseState.lZ;
            if (wheel_accumulator < -in->wheelThreshold) {
                // The accumulator is overwritten, not reduced, so a big turn isn't paid out in
                // many steps. With a threshold of 60 and a restart of 30, a total of -120 gives
                // one step down and leaves 30.
                wheel_accumulator = in->wheelRestart;
                emit(INPUT_WHEEL_DOWN);
            }
            if (wheel_accumulator > in->wheelThreshold) {
                wheel_accumulator = -in->wheelRestart;
                emit(INPUT_WHEEL_UP);
            }
        }

        DispatchEvents();
        // Set after dispatch, when the widgets have had their chance to raise hover.
        sv.set_cursor_shape(hover ? 2 : 1);
    }
    // From here on the menu lock taken above is no longer held by this function.
    RunBalloonTimer(seconds);
    CAdvancables& adv = GetAdvancableRegistry();
    if (!adv.empty())
        adv.ForEach([seconds](CAdvancable* a) {
            a->Advance(seconds);
            return false;
        });
}

}  // namespace menu2
