// Moving through the backlog: opening the view from the reading screen and
// closing it, choosing the four pages it shows, moving the window and the
// selected row by keys, pad, wheel, mouse and scroll bar, and replaying the
// voices of a row.
#include <algorithm>
#include <cmath>

#include "contracts/menus.h"
#include "foundation/system/key_config.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "platform/win32/dik.h"
#include "platform/win32/windows.h"
#include "scenario/backlog.h"
#include "scenario/character_voices.h"
#include "scenario/frame_input.h"
#include "scenario/later_hooks.h"
#include "scenario/link_selection.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/skip_auto.h"
#include "ui/frame_window.h"

namespace scenario {

namespace {

// A framed window given this flag stays out of the way while the view is open.
constexpr unsigned kModelessFlag = 4;
// Put into the scenario's inputLockTime both when the view opens and when it closes.
constexpr double kInputLockSeconds = 0.2;
// The right part of the virtual screen that does not select rows (the scroll bar's side).
constexpr int kRowAreaRightMargin = 166;
// How far beside the track the mouse may go while dragging the thumb.
constexpr int kDragSideReach = 341;

// Zero is left out because it stands for no key and no mouse target in BacklogInput.
enum Code { kClose = 1, kHome = 199, kUp = 200, kPageUp = 201, kEnd = 207, kDown = 208, kPageDown = 209 };

// Null before the first opening. A closed view stays here with active false until the next opening
// replaces it, so a non-null result does not mean that the view is open.
BacklogView* View() { return GetBacklog().view.get(); }

int PageCount() { return int(GetBacklog().pages.size()); }
// The largest top that still fills every row: with four rows, 10 pages give 6, and 3 pages give 0.
int LastTop() { return std::max(0, PageCount() - kBacklogRows); }

// Used for opening and closing alike; with effects switched off the fade has no length.
double FadeSeconds() { return read_option("AdvEffectEnable", 1) != 0 ? kBacklogFadeSeconds : 0.0; }

bool SystemMenuActive() { return contracts::menus().IsSystemMenuActive(); }

// The repeat counter of the backlog keys.
KeyRepeat& key_repeat() {
    static KeyRepeat repeat;
    return repeat;
}
const foundation::StateReset kRepeatReset("scenario.backlog_keys", foundation::kSubsystemLayer,
                                          [] { key_repeat() = KeyRepeat{}; });

FrameInput Input() { return FrameInput(g_DIApplication); }

// The first filled row, -1 when none.
int FirstFilledRow() {
    for (int i = 0; i < kBacklogRows; ++i)
        if (IsBacklogRowFilled(i)) return i;
    return -1;
}

void SetCursorShape2() { neighbours().SetCursorShape(2); }

// Voices are on and audible.
bool VoicesOn() { return read_option("VoiceMute", 0) == 0 && ronsel::sound::effective_voice_volume() >= 1; }

}  // namespace

bool IsBacklogViewOpen() {
    const BacklogView* v = View();
    return v && v->active;
}

// The system menu can lie over an open view; the view then stays open but takes no input.
bool IsBacklogViewUsable() { return IsBacklogViewOpen() && !SystemMenuActive(); }

// Takes any row number, so callers may ask about highlight + 1 or -1 without a range check of
// their own.
bool IsBacklogRowFilled(int row) {
    const BacklogView* v = View();
    return v && row >= 0 && row < kBacklogRows && v->rows[row] != nullptr;
}

// Builds a fresh view, at the oldest pages when atStart is set and otherwise at the newest. What
// it changes on the reading screen is remembered in the view, for CloseBacklogView to put back.
// Does nothing when the view is already open.
void OpenBacklogView(bool atStart) {
    Backlog& b = GetBacklog();
    if (b.view) {
        if (b.view->active) return;
        b.view.reset();
    }
    ScenarioState& s = scenario_state();
    if (s.autoMode || s.skipMode) {
        s.waitMs = 0;
        s.waitUntil = 0;
        if (s.strictWaitState != 0) s.strictWaitState = -1;
        s.autoMode = false;
        // Auto mode ends in either case, but skip mode goes on when skip_low_cancel() says so.
        if (!skip_low_cancel()) {
            s.skipActive = false;
            s.skipMode = false;
        }
        later().RefreshButtonBar();
        RefreshModeIndicator();
    }
    // The hover is dropped here; CloseBacklogView sends a mouse move so that it can be found
    // again.
    if (s.linkActive && s.linkHover >= 0) {
        UnhoverLinkGroup(s.linkHover);
        s.linkHover = -1;
    }
    // The view has to be in place before the rows are filled, because FillBacklogRows and the
    // scroll bar reach it through View().
    b.view = std::make_unique<BacklogView>();
    BacklogView& v = *b.view;
    v.fadeTime = FadeSeconds();
    if (atStart) {
        v.top = 0;
        FillBacklogRows();
        v.highlight = FirstFilledRow();
    } else {
        v.top = size_t(LastTop());
        v.highlight = FillBacklogRows();
    }
    s.inputLockTime = kInputLockSeconds;
    // Framed windows step aside; one that already carries the flag stays as it
    // is. The walk also ends when deactivating leaves the same window active,
    // so it cannot go round for ever.
    for (CFrameWindow* w = CFrameWindow::GetActive(); w && !(w->flags & kModelessFlag);) {
        w->flags |= kModelessFlag;
        CFrameWindow::Deactivate(w);
        // Only windows flagged here are recorded, so closing leaves the flag on those that had it
        // before.
        v.hiddenWindows.push_back(w);
        CFrameWindow* next = CFrameWindow::GetActive();
        if (next == w) break;
        w = next;
    }
    UpdateBacklogScrollBar();
    // The hiding call takes no window number, so the current window is switched for each call and
    // restored after the loop.
    const int current = s.currentWindow;
    for (int i = 0; i < 2; ++i) {
        v.windowWasShown[i] = s.windows[i].display_state == 2;
        if (v.windowWasShown[i]) {
            s.currentWindow = i;
            later().HideMessageWindows(true);
        }
    }
    s.currentWindow = current;
    // Has to be read before the next line hides the mark.
    v.markWasShown = (message_globals().waitState & 2) != 0;
    later().SetWaitMarkShown(false);
    if (read_option("VoiceSkip", 0) != 0) later().StopVoices();
}

// Undoes what OpenBacklogView did, using the state saved in the view. The view object itself is
// kept, inactive, so that BacklogInput can go on counting its fade time down.
void CloseBacklogView() {
    BacklogView* v = View();
    if (!v || !v->active) return;
    v->active = false;
    ScenarioState& s = scenario_state();
    const int current = s.currentWindow;
    for (int i = 0; i < 2; ++i)
        if (v->windowWasShown[i]) {
            s.currentWindow = i;
            later().ShowMessageWindow(true);
        }
    s.currentWindow = current;
    if (v->markWasShown) later().SetWaitMarkShown(true);
    s.inputLockTime = kInputLockSeconds;
    CFrameWindow* last = nullptr;
    // A window may have been destroyed while the view was open, so its pointer is not followed
    // before Exists has confirmed it.
    for (CFrameWindow* w : v->hiddenWindows)
        if (CFrameWindow::Exists(w)) {
            w->flags &= ~kModelessFlag;
            last = w;
        }
    if (last) CFrameWindow::Activate(last);
    v->hiddenWindows.clear();
    v->fadeTime = FadeSeconds();
    ClearFontCache();
    Neighbours& n = neighbours();
    if (s.linkActive && s.linkHover < 0) {
        // The message carries the cursor's present position, so a link under a resting mouse can
        // be found without a real movement. y goes in the high half and x in the low one: x 100
        // and y 50 give 0x00320064. The mask keeps a negative x from spilling into y.
        win::POINT cursor{0, 0};
        if (n.CursorClientPosition(&cursor))
            win::SendMessageA(n.MainWindow(), win::WM_MOUSEMOVE, 0,
                              win::LPARAM((uint32_t(cursor.y) << 16) | (uint32_t(cursor.x) & 0xFFFF)));
    }
    n.RefreshInput();
}

// Takes the pages from top onwards into the rows and returns the row to select: the lowest, or -1
// when there is nothing to show. The rows hold plain pointers owned by the page store, so they
// have to be filled again after top changes.
int FillBacklogRows() {
    BacklogView* v = View();
    if (!v) return -1;
    const auto& pages = GetBacklog().pages;
    for (int i = 0; i < kBacklogRows; ++i) {
        const size_t at = v->top + size_t(i);
        v->rows[i] = at < pages.size() ? pages[at] : nullptr;
    }
    v->MarkRedraw();
    if (!v->rows[0]) return -1;
    for (const BacklogPage* page : v->rows)
        if (page) BacklogFontFor(page->fontDesc);
    // Pages fill the rows from the front without gaps, so the first null gives their number. With
    // two pages, rows 0 and 1 are filled and the rotation moves them to 2 and 3, in the same
    // order.
    int filled = 0;
    while (filled < kBacklogRows && v->rows[filled]) ++filled;
    if (filled < kBacklogRows) {
        // The newest page stays in the lowest row.
        std::rotate(v->rows, v->rows + filled, v->rows + kBacklogRows);
    }
    return kBacklogRows - 1;
}

// Leaves the bar alone while all pages fit in the rows. With 10 pages and four rows the range is
// 6: at top 0 the up button is disabled, at top 6 the down button.
void UpdateBacklogScrollBar() {
    BacklogView* v = View();
    if (!v || !v->active || PageCount() < kBacklogRows + 1) return;
    const int range = PageCount() - kBacklogRows;
    const int position = std::min(int(v->top), range);
    v->upButton.enabled = position > 0;
    v->downButton.enabled = position < range;
    SetBacklogButton(v->upButton, v->upButton.enabled);
    SetBacklogButton(v->downButton, v->downButton.enabled);
    SetBacklogScrollBar(position, range);
}

// Clamps the target, so with 10 pages a request for 7 ends at 6. False means that the window did
// not move, which the page steps use to fall back to moving the selection.
bool ScrollBacklogTo(int top) {
    BacklogView* v = View();
    if (!v || !v->active) return false;
    const int n = std::clamp(top, 0, LastTop());
    if (n == int(v->top)) return false;
    v->top = size_t(n);
    UpdateBacklogScrollBar();
    FillBacklogRows();
    return true;
}

// Moves towards the newest page. how is 3 for the end, 2 for a page, 1 for a step that moves the
// window first, and 0 for a step that moves the selection first. True means that something moved
// and the sound was played.
bool ScrollBacklogForward(int how) {
    BacklogView* v = View();
    if (!v || !v->active) return false;
    TrimFontCache(4);
    Neighbours& n = neighbours();
    if (how == 3) {
        const size_t old_top = v->top;
        const int old_selected = v->highlight;
        v->top = size_t(LastTop());
        FillBacklogRows();
        v->highlight = FillBacklogRows();
        if (v->top != old_top || v->highlight != old_selected) {
            v->MarkRedraw();
            UpdateBacklogScrollBar();
            FillBacklogRows();
            n.PlayInterfaceSound("se004");
            return true;
        }
        // Already at the very end: handled as a page step, which finds no row below and closes the
        // view.
        how = 2;
    }
    // Three rows and not four, so one page stays in sight from one page step to the next.
    if (how == 2 && ScrollBacklogTo(int(v->top) + 3)) {
        n.PlayInterfaceSound("se004");
        return true;
    }
    // A page step gets here only when the window is already at its end, so what is left is to move
    // the selection.
    const int steps = how == 2 ? 3 : 1;
    for (int step = 0; step < steps; ++step) {
        // A step with how 0 walks the selection down to the lowest row before the window scrolls.
        // With how 1 the window scrolls first, and the selection moves once the window is at the
        // end.
        const bool at_end = int(v->top) >= LastTop();
        if ((at_end || how != 1) && IsBacklogRowFilled(v->highlight + 1)) {
            v->highlight += 1;
            v->MarkRedraw();
            UpdateBacklogScrollBar();
        } else if (at_end) {
            // Only a first step that finds nothing below closes the view; a page step that has
            // already moved the selection stops without closing.
            if (step == 0) CloseBacklogView();
            return false;
        } else {
            v->top += 1;
            UpdateBacklogScrollBar();
            FillBacklogRows();
        }
    }
    n.PlayInterfaceSound("se004");
    return true;
}

// Moves towards the oldest page, with the same values of how as ScrollBacklogForward. With the
// view closed it opens it instead, if the reading screen is waiting for a click and nothing blocks
// the backlog. It returns false even then, and BacklogInput plays the opening sound.
bool ScrollBacklogBack(int how) {
    if (PageCount() == 0) return false;
    BacklogView* v = View();
    ScenarioState& s = scenario_state();
    if (!v || !v->active) {
        if (s.waitingForClick && current_window().display_state == 2 && SceneFree() && !s.inputDisabled &&
            !s.backlogDisabled)
            OpenBacklogView(how == 3);
        return false;
    }
    TrimFontCache(4);
    if (how == 3) {
        v->top = 0;
        UpdateBacklogScrollBar();
        FillBacklogRows();
        v->highlight = FirstFilledRow();
    } else if (!(how == 2 && ScrollBacklogTo(int(v->top) - 3))) {
        const int steps = how == 2 ? 3 : 1;
        for (int step = 0; step < steps; ++step) {
            // With how 1 the window moves while it can. Otherwise the selection climbs to row 0
            // first, and at top 0 nothing is left to move.
            if ((v->top > 0 && how == 1) || v->highlight < 1) {
                if (v->top == 0) return false;
                v->top -= 1;
                UpdateBacklogScrollBar();
                FillBacklogRows();
            } else {
                v->highlight -= 1;
                // Rows above the first page can be empty. With two pages in rows 2 and 3, a step
                // up from row 2 reaches row 1 and is put back to 2.
                if (!IsBacklogRowFilled(v->highlight) && IsBacklogRowFilled(v->highlight + 1)) v->highlight += 1;
                v->MarkRedraw();
                UpdateBacklogScrollBar();
            }
        }
    }
    neighbours().PlayInterfaceSound("se004");
    return true;
}

int BacklogRowAt(win::POINT pos) {
    if (!IsBacklogViewUsable()) return -1;
    const MessageMetrics m = message_metrics();
    if (pos.x < m.left || pos.x >= m.right - kRowAreaRightMargin || pos.y < m.top || pos.y >= m.bottom) return -1;
    // The division drops a remainder, so the last pixels can give a row too many: a height of 402
    // makes rows of 100, and offset 401 gives row 4, which the filled test turns into -1.
    const int row_height = (m.bottom - m.top) / kBacklogRows;
    if (row_height <= 0) return -1;
    const int row = (pos.y - m.top) / row_height;
    return IsBacklogRowFilled(row) ? row : -1;
}

// One voice that can be heard is enough. BacklogInput asks this for the row under the mouse, to
// choose the cursor shape.
bool CanReplayVoice(int row) {
    if (!IsBacklogViewOpen() || SystemMenuActive() || row < 0 || row >= kBacklogRows) return false;
    if (!VoicesOn()) return false;
    const BacklogPage* page = View()->rows[row];
    if (!page) return false;
    for (const std::string& voice : page->voices)
        if (!voice.empty() && SpeakerVoiceVolume(voice.c_str(), false) >= 1) return true;
    return false;
}

// Starts each voice of the row whose speaker can be heard, and goes on when one of them does not
// start. True means that at least one did.
bool ReplayBacklogRowVoices(int row) {
    if (!IsBacklogViewUsable() || ronsel::sound::effective_voice_volume() < 1 || !IsBacklogRowFilled(row))
        return false;
    bool any = false;
    for (const std::string& voice : View()->rows[row]->voices) {
        if (voice.empty() || SpeakerVoiceVolume(voice.c_str(), false) < 1) continue;
        if (PlayVoiceLine(voice.c_str())) any = true;
    }
    if (any) backlog_voice_playing() = true;
    return any;
}

// Follows a drag of the scroll thumb over several calls: the first with the button held over the
// thumb records where it began, later ones turn the mouse's distance into a position, and
// releasing the button ends it. Returns -1 when there is no new position to scroll to.
int BacklogDragPosition(win::POINT pos, bool buttonHeld) {
    BacklogView* v = View();
    if (!v || !v->scrollBar.shown) return -1;
    BacklogScrollBar& bar = v->scrollBar;
    if (!buttonHeld) {
        bar.dragStart = kNotDragging;
        return -1;
    }
    if (bar.range <= 0 || bar.trackLength <= 0) return -1;
    if (bar.dragStart == kNotDragging) {
        if (!win::PtInRect(&bar.hitRect, pos)) return -1;
        // The thumb's place in pixels for the present value: with a track of 300 from 50, range 6
        // and value 2, this is 300 * 2 / 6 + 50 = 150.
        bar.dragStart = bar.trackLength * bar.value / bar.range + bar.trackTop;
        bar.dragAnchorY = pos.y;
        bar.dragOffset = 0;
        SetCursorShape2();
        return -1;
    }
    const win::RECT& track = bar.hitRect;
    const bool near = pos.x >= track.left - kDragSideReach && pos.x < track.right + kDragSideReach;
    // Too far to the side the offset becomes 0, which takes the thumb back to where the drag
    // began; coming nearer picks the drag up again.
    bar.dragOffset = near ? pos.y - bar.dragAnchorY : 0;
    // The reverse of the sum for dragStart: 60 pixels down from 150 give (60 + 150 - 50) * 6 / 300
    // = 3.2, so position 3.
    const int position = int(std::lround(double(bar.dragOffset + bar.dragStart - bar.trackTop) * bar.range /
                                         bar.trackLength));
    return position != bar.value ? position : -1;
}

// Handles one frame of input. A thumb drag comes first; failing that, mouse, wheel, keys and pad
// are reduced to one code, which goes through the key repeat and then to the scroll functions. The
// row under the mouse is handled last. Input that was used is reported through inputUsed, which
// may be null.
void BacklogInput(win::POINT pos, double dt, bool* inputUsed) {
    Backlog& b = GetBacklog();
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    KeyRepeat& repeat = key_repeat();
    // Runs for a closed view too, as closing starts a fade of its own.
    if (BacklogView* v = b.view.get()) v->fadeTime = std::max(0.0, v->fadeTime - dt);
    const bool used = inputUsed && *inputUsed;
    const bool page_waits = s.waitingForClick && current_window().display_state == 2;
    // With the view closed, keys count only where they may open it: a shown page waits for a
    // click, there is a page to show, and no links are up for choice.
    const bool keys_off = used || SystemMenuActive() ||
                          (!IsBacklogViewOpen() && !(page_waits && !b.pages.empty() && later().LinkEntryCount() == 0));
    if (keys_off) {
        // Forgets a key held so far, so its repeat does not carry on when input comes back.
        repeat = KeyRepeat{};
    } else {
        bool usable = IsBacklogViewUsable();
        bool done = false;
        if (usable) {
            const int position = BacklogDragPosition(pos, Input().MouseDown(0));
            if (position >= 0) {
                ScrollBacklogTo(position);
                repeat = KeyRepeat{};
                done = true;
            }
        }
        if (!done) {
            int code = 0;
            bool click = false;
            bool wheel = false;
            bool by_mouse = false;
            if (usable) {
                BacklogView& v = *b.view;
                // The arrow buttons stand for single steps, the track above or below the thumb for
                // page steps.
                int target = 0;
                if (v.upButton.shown && win::PtInRect(&v.upButton.rect, pos)) target = kUp;
                else if (v.downButton.shown && win::PtInRect(&v.downButton.rect, pos)) target = kDown;
                else if (v.scrollBar.shown && pos.x >= v.scrollBar.hitRect.left && pos.x < v.scrollBar.hitRect.right &&
                         pos.y >= v.scrollBar.trackTop && pos.y < v.scrollBar.trackTop + v.scrollBar.trackLength &&
                         !win::PtInRect(&v.scrollBar.hitRect, pos))
                    target = pos.y >= v.scrollBar.hitRect.bottom ? kPageDown : kPageUp;
                if (target) SetCursorShape2();
                if (Input().MousePressed(0)) {
                    v.pressTarget = target;
                    if (target) click = true;
                }
                // A held button repeats only on the target where it was pressed: sliding off stops
                // it, coming back goes on.
                if (target && Input().MouseDown(0) && v.pressTarget == target) {
                    code = target;
                    by_mouse = true;
                }
                if (!Input().MouseDown(0)) v.pressTarget = 0;
            }
            const DIApplication* in = g_DIApplication;
            const int threshold = in ? in->wheelThreshold : 0;
            // Turning down counts only in a usable view, while turning up also counts on the
            // reading screen, where it opens the view.
            if (s.wheelAccumulator < -threshold && usable) {
                code = kDown;
                wheel = by_mouse = true;
                s.wheelAccumulator = wheel_rest_value();
            } else if (s.wheelAccumulator > threshold) {
                code = kUp;
                wheel = by_mouse = true;
                s.wheelAccumulator = -wheel_rest_value();
            }
            // Keys and pad, each later test taking precedence over the earlier ones.
            int key = 0;
            if (Input().KeyDown(win::DIK_UP) || Input().KeyDown(win::DIK_NUMPAD8)) key = kUp;
            if (Input().KeyDown(win::DIK_DOWN) || Input().KeyDown(win::DIK_NUMPAD2)) key = kDown;
            if (Input().KeyDown(win::DIK_PRIOR)) key = kPageUp;
            if (Input().KeyDown(win::DIK_NEXT)) key = kPageDown;
            if (Input().KeyDown(win::DIK_HOME)) key = kHome;
            if (Input().KeyDown(win::DIK_END)) key = kEnd;
            // Closing needs a fresh press, unlike the movement keys, which repeat while held.
            // Without a usable view these keys are left alone.
            if (usable &&
                (Input().KeyPressed(win::DIK_ESCAPE) || Input().KeyPressed(win::DIK_BACK) ||
                 Input().KeyPressed(get_key_of_action(5))))
                key = kClose;
            // The stick counts from nine tenths of its range: a padMax of 1000 gives 900. The
            // minimum of 1 matters because a threshold of 0 would take a centred stick for up.
            const int t = in ? std::max(1, int(in->padMax) * 9 / 10) : 1;
            if (Input().PadDown(4) || Input().PadDown(6)) key = kPageUp;
            else if (in && in->padState.lY <= -t) key = kUp;
            else if (in && in->padState.lY >= t) key = kDown;
            else if (Input().PadDown(5) || Input().PadDown(7)) key = kPageDown;
            if (usable && Input().PadPressed(get_pad_button_of_action(5))) key = kClose;
            // A key or the pad overrides the mouse and the wheel, and then moves the selection
            // first instead of the window.
            if (key) {
                code = key;
                by_mouse = false;
            }
            // The repeat is still stepped, with no key, so it sees a held key as released.
            if (s.inputDisabled) code = 0;
            const int fired = repeat.Step(dt, code);
            // Each turn of the wheel stands alone; without this, turns in successive frames would
            // look like one held key.
            if (wheel) repeat = KeyRepeat{};
            if (fired) {
                // Compared with the state after the action, this tells moving, closing and opening
                // apart, as each has its own sound.
                const bool was_usable = usable;
                bool moved = false;
                switch (fired) {
                case kClose: CloseBacklogView(); break;
                case kHome: moved = ScrollBacklogBack(3); break;
                case kUp: moved = ScrollBacklogBack(by_mouse ? 1 : 0); break;
                case kPageUp: moved = ScrollBacklogBack(2); break;
                case kEnd: moved = ScrollBacklogForward(3); break;
                case kDown: moved = ScrollBacklogForward(by_mouse ? 1 : 0); break;
                case kPageDown: moved = ScrollBacklogForward(2); break;
                default: break;
                }
                // The scroll functions have already played their sound, so the click stays silent.
                if (moved) click = false;
                usable = IsBacklogViewUsable();
                if (was_usable && usable) {
                    if (click) n.PlayInterfaceSound("se001");
                } else if (was_usable && !usable) {
                    n.PlayInterfaceSound("se002");
                    // Keeps the press that closed the view from also acting on the row handling
                    // below or in the caller.
                    if (inputUsed) *inputUsed = true;
                    s.wheelAdvanceLock = 0.5;
                } else if (!was_usable && (usable || click)) {
                    n.PlayInterfaceSound("se001");
                }
            }
        }
    }
    // The row under the mouse, its selection and the voice replay.
    if (!IsBacklogViewUsable() || (inputUsed && *inputUsed)) return;
    BacklogView& v = *b.view;
    const int row = BacklogRowAt(pos);
    const bool pressed_on_row = row >= 0 && Input().MousePressed(0);
    // The selection follows the mouse only when it moves or presses; a resting mouse would
    // otherwise take back each selection made by keys.
    if (pressed_on_row || pos.x != v.lastMouseX || pos.y != v.lastMouseY) {
        // The first position after opening is only recorded, so a mouse that happens to lie over a
        // row does not change the selection.
        if (v.lastMouseX != kMouseUnknown && row != v.highlight && IsBacklogRowFilled(row)) {
            v.highlight = row;
            v.MarkRedraw();
            UpdateBacklogScrollBar();
            n.PlayInterfaceSound("se004");
        }
        v.lastMouseX = pos.x;
        v.lastMouseY = pos.y;
    }
    if (pressed_on_row || Input().KeyPressed(win::DIK_RETURN) || Input().KeyPressed(win::DIK_NUMPADENTER) ||
        Input().KeyPressed(get_key_of_action(4)) || Input().PadPressed(0) || Input().PadPressed(3)) {
        // Replays the selected row, which the keys may have chosen away from the mouse. The input
        // counts as used even when no voice starts.
        ReplayBacklogRowVoices(v.highlight);
        if (inputUsed) *inputUsed = true;
    } else if (CanReplayVoice(row)) {
        SetCursorShape2();
    }
}

}  // namespace scenario
