// Framed windows: keys, pad, mouse buttons and wheel turned into one command
// for the active window once a frame; hover handling on pointer moves; the
// cursor moves and the help balloon of the cursor row.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "media/input/di_application.h"
#include "shell/game_settings.h"
#include "ui/balloon.h"
#include "ui/frame_window.h"
#include "ui/frame_window_internal.h"
#include "shell/cursor.h"
#include "ui/pointer.h"

using namespace frame_window_detail;

namespace {

// Commands: DirectInput key codes.
constexpr int kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kPageUp = 201, kPageDown = 209;
constexpr int kDecide = 28, kPadDecide = 156, kEscape = 1, kBackspace = 14, kSpace = 57;

bool IsCancel(int c) { return c == kEscape || c == kBackspace || c == kSpace; }
bool IsDecide(int c) { return c == kDecide || c == kPadDecide; }

// One row in pixels, never 0 (a divisor).
int RowHeight(const CFrameWindow* w) { return std::max(1, w->line_height); }

// The requested height, or the content height when it is automatic.
int RequestedHeight(const CFrameWindow* w) {
    return w->req_height == CFrameWindow::kAuto ? w->content_height : w->req_height;
}

// Content of 480 in a page of 96 allows scrolls from 0 to 384; content shorter than the page pins
// the scroll to 0.
void ClampScroll(CFrameWindow* w) {
    const int64_t top = std::max<int64_t>(0, int64_t(w->content_height) - RequestedHeight(w));
    w->scroll = int(std::clamp<int64_t>(w->scroll, 0, top));
}

// DirectInput sets the high bit of a key's byte while the key is down.
bool Down(const BYTE* now, int key) { return (now[key] & 0x80) != 0; }
bool Pressed(const BYTE* now, const BYTE* before, int key) { return Down(now, key) && !Down(before, key); }

// The keyboard command, first hit in scan order; by_keys tells whether it moves the cursor by keys.
int KeyboardCommand(const DIApplication& in, bool* by_keys) {
    // Keys marked newly count only in the frame they go down. The others report as long as they
    // are held, and UpdateAll turns that into timed repeats.
    struct Entry {
        int key, command;
        bool newly;
    };
    // The order is the priority: with Up and Enter down together, Up wins. Codes 72, 80, 75 and 77
    // are the arrows of the numeric keypad.
    static constexpr Entry scan[] = {
        {200, kUp, false},         {72, kUp, false},         {208, kDown, false},     {80, kDown, false},
        {203, kLeft, false},       {75, kLeft, false},       {205, kRight, false},    {77, kRight, false},
        {201, kPageUp, false},     {209, kPageDown, false},  {28, kDecide, true},     {156, kPadDecide, true},
        {1, kEscape, true},        {14, kBackspace, true},   {57, kSpace, true},
    };
    for (const Entry& e : scan) {
        const bool hit = e.newly ? Pressed(in.keys, in.prevKeys, e.key) : Down(in.keys, e.key);
        if (!hit) continue;
        *by_keys = e.command == kUp || e.command == kDown;
        return e.command;
    }
    return 0;
}

// The pad's command over the keyboard's.
int PadCommand(const DIApplication& in, int command, bool* by_keys) {
    // For an axis from -1000 to 1000 the range is 1000: a deflection below 450 counts as centred,
    // and a direction needs more than 900.
    const int32_t range = (in.padMax - in.padMin) / 2;
    const int32_t t = range * 9 / 10, dead = range * 9 / 20;
    int32_t x = in.padState.stickX, y = in.padState.stickY;
    if (std::abs(x) < dead) x = 0;
    if (std::abs(y) < dead) y = 0;
    // A diagonal keeps just the stronger axis, so one push cannot give two directions; a tie goes
    // to the horizontal one.
    if (x != 0 && y != 0) {
        if (std::abs(x) >= std::abs(y)) y = 0;
        else x = 0;
    }
    // Left and right of the stick yield to a keyboard command, while up, down and the buttons
    // below replace it.
    if (command == 0) {
        if (x < -t) command = kLeft;
        else if (x > t) command = kRight;
    }
    if (y < -t) command = kUp, *by_keys = true;
    else if (y > t) command = kDown, *by_keys = true;
    auto pressed = [&](int b) {
        return (in.padState.rgbButtons[b] & 0x80) && !(in.prevPadState.rgbButtons[b] & 0x80);
    };
    // Later tests override earlier ones, so with buttons 0 and 4 pressed in the same frame the
    // result is page up.
    if (pressed(0) || pressed(3)) command = kDecide;
    if (pressed(1) || pressed(2)) command = kEscape;
    if (pressed(4) || pressed(6)) command = kPageUp, *by_keys = true;
    if (pressed(5) || pressed(7)) command = kPageDown, *by_keys = true;
    return command;
}

void DeleteHelpBalloon() {
    InputState& s = input_state();
    delete s.help_balloon;
    s.help_balloon = nullptr;
}

}  // namespace

void ResetHelpBalloon() {
    InputState& s = input_state();
    // A negative setting counts as no delay. Resetting the hover clock also restarts the highlight
    // pulse in DrawRows at full strength.
    s.help_delay = std::max(0, shell::game_settings().BalloonTime);
    s.hover_clock = 0;
    DeleteHelpBalloon();
}

// Just the active window gets a command, at most one a frame. Callbacks may delete it at several
// points, so Exists has to follow a SendEvent before W is used again.
int CFrameWindow::UpdateAll(double dt) {
    Globals& g = globals();
    InputState& s = g.input;
    if (g.windows.empty()) return 0;
    s.hover_clock += dt;
    // The countdown is in whole milliseconds, so a frame of 0.0167 seconds takes off 16.
    s.help_delay = std::max(0, s.help_delay - int(dt * 1000));
    // DrawAll reads this mark to avoid drawing a window twice, so it has to be cleared before the
    // frame's drawing, even when no window is active.
    for (CFrameWindow* w : g.windows) w->flags &= ~kDrawn;
    CFrameWindow* W = g.active;
    if (!W) return 0;

    const DIApplication* in = g_DIApplication;
    bool by_keys = false;
    int command = 0;
    if (in) {
        command = KeyboardCommand(*in, &by_keys);
        if (in->deviceFlags & kInputPad) command = PadCommand(*in, command, &by_keys);
    }

    // A key still held from before the window came does not act on it.
    if (command == 0) s.lock = 0;
    else if (s.lock) return 0;
    if (by_keys) W->flags |= kMovedByKeys;
    int shape = command ? 0 : 1;

    const POINT pt = ui::PointerPosition();
    const bool wheel = in && shell::is_wheel_available();
    if (wheel) {
        // While the window cannot take the wheel its mark is held at the restart value, so turns
        // made in that time do not scroll it later.
        if (W->flags & (kSuspended | kHidden | kPassive)) W->wheel_mark = in->wheelRestart;
        else W->wheel_mark += in->mouseState.lZ;
    }

    // The later test wins where rectangles overlap, so the thumb comes before the marks. The
    // numbers are those of InputState::drag.
    int part = 0;
    if (PtInRect(&W->mark_above, pt)) part = 1;
    if (PtInRect(&W->mark_below, pt)) part = 2;
    if (PtInRect(&W->thumb, pt)) part = 3;
    RECT cursor_row{};
    const bool on_cursor_row = GetItemRect(W, &cursor_row, -1) && PtInRect(&cursor_row, pt);
    if (part || on_cursor_row) shape = 2;

    bool by_mouse = false;
    if (in) {
        const bool left_now = in->mouseState.rgbButtons[0] & 0x80, left_before = in->prevMouseState.rgbButtons[0] & 0x80;
        if (left_now && !left_before) {
            if (!W->items.empty()) {
                // The part under the press is remembered, so that holding the button keeps working
                // that part and no other.
                s.drag = part;
                s.grab = part == 3 ? pt.y - W->thumb.top : 0;  // only a thumb drag reads it
                const FrameWindowItem* item =
                    W->cursor >= 0 && W->cursor < W->item_count() ? W->items[size_t(W->cursor)] : nullptr;
                if (on_cursor_row && item && !(item->flags & (FrameWindowItem::kDisabled | FrameWindowItem::kNoDecide))) {
                    command = kDecide;
                    // Clearing the part keeps the mark commands below from replacing the decide
                    // command.
                    part = 0;
                } else if ((W->flags & (kModal | kPassive)) && !(W->flags & kSuspended)) {
                    // In a modal or passive window a press that does not decide the cursor row is
                    // reported as a decide with argument -1. A non-zero answer ends the update for
                    // this frame.
                    if (SendEvent(W, kEvDecide, -1) != 0 || !Exists(W)) return 0;
                }
            }
        } else if (left_now) {
            // A held button acts only while the pointer is on the part where the press began;
            // sliding from one mark to the other does nothing.
            if (part != s.drag) part = 0;
        } else {
            part = 0;
            s.drag = 0;
        }
        // Mouse commands replace those of keyboard and pad. by_mouse makes the dispatch send the
        // mark event ahead of the plain up or down event.
        if (part == 1) command = kUp, by_mouse = true;
        else if (part == 2) command = kDown, by_mouse = true;
        if ((in->mouseState.rgbButtons[1] & 0x80) && !(in->prevMouseState.rgbButtons[1] & 0x80)) command = kEscape;
    }

    // Wheel rows.
    int pending = 0;
    if (wheel) {
        const int t = in->wheelThreshold, step = std::max(1, in->wheelDelta);
        // Turns add up until they pass the threshold. With threshold 60 and delta 120, a mark of
        // 130 gives 190 / 120 = 1 row and a mark of 200 gives 2. Turning up gives negative rows.
        if (W->wheel_mark > t || W->wheel_mark < -t) {
            const bool up = W->wheel_mark > t;
            int rows = int(std::max<int64_t>(1, (std::abs(int64_t(W->wheel_mark)) + t) / step));
            if (up) rows = -rows;
            const int handled = SendEvent(W, kEvWheel, rows);
            if (!Exists(W)) return 0;
            if (!handled) {
                // The page moves here, and pending then takes the cursor the same number of rows
                // through Scroll. A non-zero answer to the wheel event suppresses both.
                W->scroll = int(std::clamp<int64_t>(int64_t(W->scroll) + int64_t(rows) * W->line_height, 0,
                                                    INT32_MAX));
                W->flags |= kMovedByKeys;
                pending = rows;
            }
            // What is left of the turn is dropped, and the count starts over from the restart
            // value, negated after an upward turn.
            W->wheel_mark = up ? -in->wheelRestart : in->wheelRestart;
        }
    }
    // This runs without any wheel turn as well, since rows may have been added or removed since
    // the last frame.
    ClampScroll(W);

    // Thumb drag.
    if (s.drag == 3) {
        const int track = (W->outer.bottom - W->outer.top) - (W->thumb.bottom - W->thumb.top);
        if (track > 0) {
            const int lh = RowHeight(W);
            // Subtracting the grab offset keeps the thumb under the point where it was taken, so
            // it does not jump at the first movement.
            const int64_t position = std::clamp<int64_t>(int64_t(pt.y) - W->outer.top - s.grab, 0, track);
            const int64_t range = std::max<int64_t>(0, int64_t(W->content_height) - RequestedHeight(W));
            // Thumb position maps linearly to scroll: 50 on a track of 100 with a range of 384
            // gives 192. Without kSmooth the next step rounds to the nearest row, so 200 with rows
            // of 24 becomes 192.
            int64_t scroll = position * range / track;
            if (!(W->flags & kSmooth)) scroll = int64_t(lh * std::trunc(double(scroll) / lh + 0.5));
            W->scroll = int(scroll);
            // The rows that bring the cursor row into the page.
            const int count = W->item_count(), page = RequestedHeight(W);
            // With rows of 24, scroll 192 and a page of 96, a cursor on row 2 gets move = 6 and
            // lands on row 8, the first visible one. The second loop does the same from below.
            int move = 0;
            while (W->cursor + move < count - 1 && int64_t(W->cursor + move) * W->line_height < W->scroll) ++move;
            while (W->cursor + move > 0 && int64_t(W->cursor + move + 1) * W->line_height > int64_t(W->scroll) + page)
                --move;
            pending = move;
        }
        // A thumb drag suppresses commands from keys, pad and buttons, so nothing else moves the
        // cursor meanwhile.
        command = 0;
    }

    // Repeat: a new command fires at once, a held one after the delay, then every interval.
    if (command != s.last_command) {
        s.last_command = command;
        s.repeat_timer = in ? in->repeatDelay : 0;
    } else if (command != 0) {
        // Decide does not repeat, so holding the button cannot confirm one thing after another.
        if (IsDecide(command)) {
            command = 0;
        } else {
            s.repeat_timer -= dt;
            if (s.repeat_timer > 0) {
                command = 0;
            } else {
                const double interval = in ? in->repeatInterval : 0;
                // The loop skips repeats missed in a long frame, so one command fires: a timer of
                // -0.12 with interval 0.05 ends at 0.03.
                if (interval > 0) {
                    while (s.repeat_timer <= 0) s.repeat_timer += interval;
                } else {
                    s.repeat_timer = 0;  // no interval: fires every frame
                }
            }
        }
    }

    shell::set_cursor_shape(shape);
    const bool arrow = command == kUp || command == kDown || command == kLeft || command == kRight;
    // An arrow marks the cursor as moved even if the row stays the same, so the next draw puts the
    // pointer back on the cursor row.
    if ((W->flags & (kPointerFollows | kMovedByKeys)) && s.drag == 0) {
        if (arrow) W->flags |= kCursorMoved;
    } else if (command) {
        shell::set_cursor_move_target(-1, -1);
    }

    // Dispatch.
    const int v = W->cursor;
    const int lh = RowHeight(W);
    int move = pending;
    auto send = [&](int event) { return SendEvent(W, event, v); };
    if (IsCancel(command)) {
        if (!(W->flags & kSuspended)) send(kEvCancel);
    } else if (IsDecide(command)) {
        // The range test is needed because an empty window still has cursor 0.
        if (v >= 0 && v < W->item_count() && !(W->flags & kSuspended) &&
            !(W->items[size_t(v)]->flags & (FrameWindowItem::kDisabled | FrameWindowItem::kNoDecide)))
            send(kEvDecide);
    } else if (command == kUp) {
        // A click on a mark is offered as a mark event first and as a plain up event if that is
        // not handled. A non-zero answer to either one cancels the cursor move.
        int handled = by_mouse ? send(kEvMarkUp) : 0;
        if (!handled && Exists(W)) handled = send(kEvUp);
        if (!Exists(W)) return 0;
        // A paged window goes to the row just above the page: scroll 96, rows of 24 and cursor 6
        // give 4 - 6 - 1 = -3, which is row 3.
        if (!handled) move = (W->flags & kPaged) ? W->scroll / lh - v - 1 : -1;
    } else if (command == kDown) {
        int handled = by_mouse ? send(kEvMarkDown) : 0;
        if (!handled && Exists(W)) handled = send(kEvDown);
        if (!Exists(W)) return 0;
        // Here the target is the first row below the page: with a page of 96, 4 + 4 - 6 = 2 takes
        // the cursor from row 6 to row 8.
        if (!handled) move = (W->flags & kPaged) ? RequestedHeight(W) / lh + W->scroll / lh - v : 1;
    } else if (command == kPageUp) {
        if (!send(kEvPageUp) && Exists(W)) move = -(W->inner_height() / lh);
    } else if (command == kPageDown) {
        if (!send(kEvPageDown) && Exists(W)) move = W->inner_height() / lh;
    } else if (command == kLeft) {
        send(kEvLeft);
    } else if (command == kRight) {
        send(kEvRight);
    }
    if (!Exists(W)) return 0;

    if (move != 0) {
        const int before = W->cursor;
        W->Scroll(move);
        if (!Exists(W)) return 0;
        // Scroll leaves the cursor alone at the end of the list and in passive windows. The view
        // itself moves then, which is how text in a passive window scrolls.
        if (W->cursor == before) {
            W->scroll += move * W->line_height;
            ClampScroll(W);
        }
    }

    // Help balloon of the cursor row.
    const shell::GameSettings& gs = shell::game_settings();
    // An open balloon is removed here when help is switched off or the window is hidden or
    // suspended. Cursor moves remove it through ResetHelpBalloon, which also starts the delay for
    // the next one.
    if (s.help_balloon) {
        if (!gs.BalloonEnable || (W->flags & (kHidden | kSuspended))) DeleteHelpBalloon();
    } else if (gs.BalloonEnable && !W->items.empty() && s.help_delay == 0 && W->cursor >= 0 &&
               W->cursor < W->item_count() && !W->items[size_t(W->cursor)]->help.empty() &&
               W->inner.right > W->inner.left && W->inner.bottom > W->inner.top &&
               !(W->flags & (kHidden | kSuspended))) {
        const int x = (W->inner.left + W->inner.right) / 2;
        // This is the top edge of the cursor row on screen: row 8 with rows of 24 and scroll 192
        // lies at inner.top.
        const int y = W->cursor * W->line_height + W->inner.top - W->scroll;
        s.help_balloon = CBalloon::CreateText(x, y, nullptr, W->items[size_t(W->cursor)]->help.c_str(), nullptr,
                                              nullptr, nullptr, nullptr, 0);
    }

    // The handler of event 17 can read the elapsed time from the window, as its argument is
    // already taken by the cursor row.
    W->frame_time = dt;
    const int r = SendEvent(W, kEvUpdate, W->cursor);
    if (r != 0) return r;
    if (Exists(W)) W->frame_time = 0;
    return 0;
}

// Moves the cursor by n rows and then makes the page follow. False means suspended or passive,
// with nothing changed. The cursor event may delete the window, so callers must test Exists before
// using it again.
bool CFrameWindow::Scroll(int n) {
    if (flags & (kSuspended | kPassive)) return false;
    const int count = item_count();
    const int start = cursor;
    if (count == 0) {
        cursor = 0;
    } else {
        // The sum is 64-bit, so a very large n is clamped or wrapped instead of overflowing.
        int64_t c = int64_t(cursor) + n;
        if (flags & kWrap) {
            while (c < 0) c += count;
            // In a list of 5 with kWrap, one step up from row 0 gives 4 and one step down from row
            // 4 gives 0.
            c %= count;
        } else {
            c = std::clamp<int64_t>(c, 0, count - 1);
        }
        cursor = int(c);
        if (items[size_t(cursor)]->flags & FrameWindowItem::kDisabled) {
            const int step = n == 0 ? 1 : n;
            int dir = step > 0 ? 1 : -1;
            // Going round the end while looking for an enabled row is allowed once and only for
            // single steps; page-sized moves turn back at the end.
            bool may_wrap = (flags & kWrap) && std::abs(step) == 1;
            int r = cursor;
            // Every row is visited at most twice in each direction.
            for (int guard = 0; guard < 4 * count + 4; ++guard) {
                r += dir;
                if (r < 0 || r >= count) {
                    if (may_wrap) {
                        r = r < 0 ? count - 1 : 0;
                        may_wrap = false;
                    } else {
                        // The step out of the list is undone and the search turns round. With 4
                        // rows, row 3 disabled and the cursor on 2, a step down tries 3, turns,
                        // and ends on 2 again.
                        r -= dir;
                        dir = -dir;
                    }
                }
                // Coming back to the starting row ends the search even if that row is disabled.
                if (!(items[size_t(r)]->flags & FrameWindowItem::kDisabled) || r == start) break;
            }
            cursor = r;
        }
    }
    // The help delay restarts even when the cursor could not move, for example on a further key
    // press at the end of the list.
    ResetHelpBalloon();

    const int lh = RowHeight(this);
    // The page moves just enough to show the cursor row, first at its top edge, then at the
    // bottom. With rows of 24, a height of 96 and scroll 0, row 5 ends at 144, so scroll becomes
    // 48.
    scroll = std::min(scroll, cursor * line_height);
    if ((cursor + 1) * line_height > scroll + inner_height()) scroll = (cursor + 1) * line_height - inner_height();
    // When the rows fit the requested height, a scroll of one row or more returns to 0; a smaller
    // offset is kept.
    const bool all_fit = req_height == kAuto || count <= req_height / lh;
    if (all_fit && scroll >= line_height) scroll = 0;

    if (cursor != start) {
        SendEvent(this, kEvCursor, cursor);
        if (!Exists(this)) return true;
        if ((flags & (kPointerFollows | kMovedByKeys)) && input_state().drag == 0) flags |= kCursorMoved;
    }
    return true;
}

void CFrameWindow::OnMouseMove() {
    Globals& g = globals();
    if (g.windows.empty()) return;
    const POINT pt = ui::PointerPosition();
    auto on_parts = [&](const CFrameWindow* w) {
        return PtInRect(&w->mark_above, pt) || PtInRect(&w->mark_below, pt) || PtInRect(&w->thumb, pt);
    };

    CFrameWindow* A = g.active;
    CFrameWindow* target = nullptr;
    bool over_part = false;
    // The active window has first claim on the pointer, including its marks and thumb outside the
    // frame, so a window beneath it gets no hover.
    if (A && (PtInRect(&A->outer, pt) || on_parts(A))) {
        target = A;
        over_part = !PtInRect(&A->outer, pt);
    } else {
        const int least = A ? A->priority : 0;
        // The search runs in creation order, and the first match wins. Windows of lower priority
        // than the active one are passed over.
        for (CFrameWindow* w : g.windows) {
            if (w->priority < least || (w->flags & (kPassive | kSuspended))) continue;
            if (PtInRect(&w->outer, pt)) {
                target = w;
                break;
            }
            if (on_parts(w)) {
                target = w;
                over_part = true;
                break;
            }
        }
    }
    if (target && target->callback) {
        // The position is packed like the one in a mouse message, y in the high word and x in the
        // low word: (10, 20) becomes 0x0014000A. Negative coordinates have to be read back as
        // signed 16-bit values.
        const intptr_t packed = intptr_t((uint32_t(uint16_t(pt.y)) << 16) | uint16_t(pt.x & 0xFFFF));
        SendEvent(target, over_part ? kEvHoverPart : kEvHover, packed);
        if (!Exists(target)) return;
        // The hover handler may have deleted the active window, so the one that took its place is
        // used from here on.
        if (A && !Exists(A)) A = g.active;
    }

    if (!A || !target || (target->flags & (kPassive | kSuspended))) return;
    // A modal window keeps the activation: others still receive the hover event, but cannot take
    // the cursor.
    if (target != A && (A->flags & kModal)) return;
    if (target->items.empty()) return;
    if (!PtInRect(&target->inner, pt)) return;

    const int before = target->cursor;
    // Scroll is added back to get from screen to list: 50 pixels below inner.top with scroll 48
    // and rows of 24 gives 98 / 24 = row 4.
    const int row = int((int64_t(pt.y) - target->inner.top + target->scroll) / RowHeight(target));
    if (row >= 0 && row < target->item_count()) {
        // A disabled row neither takes the cursor nor lets its window become active.
        if (target->items[size_t(row)]->flags & FrameWindowItem::kDisabled) return;
        target->cursor = row;
    }
    if (target != A) {
        // The old window hears -1 before the change, and the new one hears its row after it, even
        // if that row is the same as before. The target is tested in between because handlers may
        // delete it.
        SendEvent(A, kEvCursor, -1);
        if (!Exists(target)) return;
        Activate(target);
        if (!Exists(target)) return;
        SendEvent(target, kEvCursor, target->cursor);
        ResetHelpBalloon();
    } else if (target->cursor != before) {
        SendEvent(target, kEvCursor, target->cursor);
        ResetHelpBalloon();
    }
}
