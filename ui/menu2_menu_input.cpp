// The grid menu's input: pointer moves (hover, help balloons, raising a menu
// the pointer enters, thumb drags), mouse buttons with their press record,
// wheel steps, the logical commands, the point-to-cell hit test, the
// decide/cancel report and the pointer warp onto the cursor.
#include <cmath>
#include <cstdlib>

#include "foundation/system/clock.h"
#include "media/input/di_application.h"
#include "platform/win32/window.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"

namespace menu2 {

namespace {

// Returned for events the menu has dealt with. A menu that receives the captured bit from
// elsewhere drops its own press in Input.
constexpr uint32_t kTaken = INPUT_CONSUMED | INPUT_CAPTURED;
// How far the pointer may leave a dragged thumb's centre line.
constexpr float kDragReach = 96;
// Wheel steps closer together than this never wrap the cursor.
constexpr double kWheelWrapGuard = 0.3;

// The pump sends the pointer position again next frame.
void ForgetPointer() {
    // No real pointer position equals INT32_MIN, so the next comparison must find a difference.
    CWidgets& r = GetWidgetRegistry();
    r.last_pointer_x = INT32_MIN;
    r.last_pointer_y = INT32_MIN;
}

// Null means the real clock. Press times and the wheel guard both read the time through Now, so a
// test can drive them together.
double (*g_menu_clock)() = nullptr;

double Now() { return g_menu_clock ? g_menu_clock() : get_time_seconds(); }

}  // namespace

void SetMenuClockForTests(double (*clock)()) { g_menu_clock = clock; }

// ---------------------------------------------------------------- hit test

GridT CMenu2::HitTest(Float2 p, bool items_only, bool anywhere) {
    // Cells are tried first, then arrows, then scroll bars. A cell comes back with its column and
    // row, both 0 or more; other hits carry a negative code in x and the arrow or bar index in y.
    // Callers tell them apart by the sign of x.
    Validate();
    if (p.x >= view_rect.left && p.x < view_rect.right && p.y >= view_rect.top && p.y < view_rect.bottom &&
        cell.x > 0 && cell.y > 0) {
        // With first_cell.x 100, cell.x 20 and first_column 3, a pointer at 130 gives 1 + 3,
        // column 4.
        const GridT c{int32_t((p.x - first_cell.x) / cell.x) + first_column,
                      int32_t((p.y - first_cell.y) / cell.y) + first_row};
        // As unsigned numbers, negative indices become huge, so one comparison rejects both ends
        // of the range.
        if (uint32_t(c.x) < uint32_t(layout_columns) && uint32_t(c.y) < uint32_t(layout_rows)) {
            const FloatRect r = GetCellRect(c);
            // A cell refused by the filter is not the end of the search: an arrow or a bar at the
            // same point can still be hit.
            if (!CellFilter || CellFilter(*this, c, r, win::POINT{win::LONG(p.x), win::LONG(p.y)})) return c;
        }
    }
    if (!items_only) {
        // Brings the bars and arrows up to date first; otherwise a click after a scroll could be
        // tested against their old places.
        UpdateDecorations();
        for (int k = 0; k < 4; ++k) {
            auto* b = dynamic_cast<CButtonAppearance*>(arrows[k].appearance.get());
            if (arrow_shown[k] && b && b->HitTest(p.x, p.y, arrows[k].param)) return GridT{kHitArrow, k};
        }
        for (int k = 0; k < 2; ++k) {
            auto* b = dynamic_cast<CScrollBarAppearance*>(scroll_bars[k].appearance.get());
            if (!bar_shown[k] || !b) continue;
            const SAppearanceParam& param = scroll_bars[k].param;
            // The thumb is asked before the parts of the track, so it wins where they meet.
            if (b->HitThumb(p.x, p.y, param)) return GridT{kHitThumb, k};
            if (b->HitTrackAfter(p.x, p.y, param)) return GridT{kHitTrackAfter, k};
            if (b->HitTrackBefore(p.x, p.y, param)) return GridT{kHitTrackBefore, k};
        }
    }
    return anywhere ? GridT{kHitAnywhere, 0} : GridT{kHitNothing, 0};
}

// ---------------------------------------------------------------- reports

void CMenu2::Select(bool decide, const GridT* c, bool by_mouse) {
    if (!OnSelect) return;
    const std::shared_ptr<CMenu2> hold = Hold();
    if (c) {
        const CMenu2Item* item = GetItem(*c);
        // A refusal does not stop the report. OnSelect is still called, but with a null cell, just
        // as when decide or cancel counts anywhere.
        if (item && (item->flags & (decide ? CMenu2Item::kRefusesDecide : CMenu2Item::kRefusesCancel))) c = nullptr;
    }
    OnSelect(*this, decide, c, by_mouse);
}

void CMenu2::UpdateHoverBalloon(GridT c) {
    // Moves inside the same cell end here, so the balloon is not closed and opened again with each
    // one. Arrows, bars and empty space have a negative x: they close the old balloon and open
    // none.
    if (!ItemBalloon || c == hovered) return;
    const std::shared_ptr<CMenu2> hold = Hold();
    hovered = c;
    close_item_balloon(hover_balloon);
    const CMenu2Item* item = c.x >= 0 ? GetItem(c) : nullptr;
    if (!item) return;
    const FloatRect r = GetCellRect(c);
    CMenu2Item::SBalloonParam param;
    param.item = item;
    param.state = active ? (focused ? 0 : 1) : 2;
    param.x = r.left;
    param.y = r.top;
    param.width = r.right - r.left;
    param.height = r.bottom - r.top;
    hover_balloon = ItemBalloon(*this, param);
}

void CMenu2::RaiseToFront() { GetWidgetRegistry().RaiseLayer(this, true, false); }

void CMenu2::EndThumbDrag() {
    // A drag can leave the scroll anywhere between cells; this brings the cursor's cell properly
    // into view once the thumb is let go.
    Validate();
    ScrollToShow(cursor);
}

// ---------------------------------------------------------------- the pointer warp

bool CMenu2::MovePointerToCursor(bool jump, bool force) {
    MovePointerToCursorImpl(jump, force);
    return true;
}

void CMenu2::MovePointerToCursorImpl(bool jump, bool force) {
    const bool auto_move = shell::is_cursor_auto_move_enabled();
    // A forced move goes ahead even if the player has turned automatic cursor moves off.
    if (!force && !auto_move) return;
    Validate();
    FloatRect clipped;
    GetVisibleCellRect(cursor, &clipped, nullptr);
    // No visible part is left when the cursor's cell is scrolled out. The pointer then goes to a
    // cell-sized area at the left or top edge of the view, each axis on its own.
    if (clipped.right <= clipped.left) {
        clipped.left = view_rect.left;
        clipped.right = std::min(view_rect.left + cell.x, view_rect.right);
    }
    if (clipped.bottom <= clipped.top) {
        clipped.top = view_rect.top;
        clipped.bottom = std::min(view_rect.top + cell.y, view_rect.bottom);
    }
    const float cx = (clipped.left + clipped.right) / 2, cy = (clipped.top + clipped.bottom) / 2;
    // Aims at the middle but stays at least 8 pixels from the right edge: a visible part from 100
    // to 110 has its middle at 105, yet the target is 102.
    const win::POINT target{win::LONG(std::min(cx, clipped.right - 8)), win::LONG(cy)};
    win::POINT client = target;
    const shell::ShellState& shell = shell::shell_state();
    // The pointer glides unless a jump was asked for. A forced move with automatic moves switched
    // off jumps as well.
    if (!jump && (!force || auto_move)) {
        // The glide takes client pixels in a window and screen pixels on a full screen.
        win::POINT glide = client;
        if (!shell.windowed && shell.main_window) win::ClientToScreen(shell.main_window, &glide);
        shell::set_cursor_move_target(int(glide.x), int(glide.y));
    } else if (shell.main_window) {
        // SetCursorPos takes screen coordinates, so the client point is always converted here.
        win::ClientToScreen(shell.main_window, &client);
        win::SetCursorPos(int(client.x), int(client.y));
    }
    CancelActivation();
}

// ---------------------------------------------------------------- input

uint32_t CMenu2::Input(const SInputEvent& e, uint32_t flags) {
    const std::shared_ptr<CMenu2> hold = Hold();
    const bool move = e.id == INPUT_MOUSE_MOVE;
    const Float2 point{float(e.x), float(e.y)};

    if (move) {
        // A move that another widget has already seen does not touch the balloon, unless the
        // position was sent again.
        if (ItemBalloon && (!(flags & INPUT_SEEN) || (e.flags & EVENT_RESENT)))
            UpdateHoverBalloon(HitTest(point, false, false));
        if (OnPointer) {
            const GridT c = HitTest(point, false, false);
            // When the callback refuses the move, a thumb drag is finished, the press is dropped
            // and the flags go back unchanged, so the menu claims nothing.
            if (!OnPointer(*this, win::POINT{e.x, e.y}, c)) {
                if (press && press->hit_cell.x == kHitThumb) EndThumbDrag();
                press.reset();
                ForgetPointer();
                return flags;
            }
        }
    }
    // Another widget holds the input, so a press begun here can no longer become a click. Moves
    // pass on unchanged; other events are marked as taken.
    if (flags & INPUT_CAPTURED) {
        press.reset();
        return move ? flags : flags | kTaken;
    }
    if (move) return PointerMove(e, flags);
    if (e.id == INPUT_MOUSE_LEFT || e.id == INPUT_MOUSE_RIGHT) return MouseButton(e, flags);
    // The test relies on the commands from INPUT_UP to INPUT_CANCEL being consecutive. A wheel
    // step counts as a mouse event only on its down half; the other half is swallowed at the top
    // of Command.
    if ((e.id >= INPUT_UP && e.id <= INPUT_CANCEL) || e.id == INPUT_WHEEL_UP || e.id == INPUT_WHEEL_DOWN) {
        const bool wheel = e.id == INPUT_WHEEL_UP || e.id == INPUT_WHEEL_DOWN;
        return Command(Input_ID(e.id), e.flags, wheel && (e.flags & EVENT_DOWN), flags);
    }
    return flags;
}

uint32_t CMenu2::PointerMove(const SInputEvent& e, uint32_t flags) {
    const Float2 point{float(e.x), float(e.y)};
    const bool resent = (e.flags & EVENT_RESENT) != 0;

    if (press && press->hit_cell.x == kHitThumb) {
        const int bar = press->hit_cell.y & 1;
        SDecorationSlot& slot = scroll_bars[bar];
        auto* sb = dynamic_cast<CScrollBarAppearance*>(slot.appearance.get());
        if (bar_shown[bar] && sb) {
            const FloatRect r = sb->GetThumbRect(slot.param);
            const float scale = sb->GetScale();
            // The distance the thumb can travel is the scaled track less the thumb's own share:
            // length 200 at scale 1 with page ratio 0.25 leaves 150.
            const float travel = sb->length * scale - sb->length * scale * sb->page_ratio;
            const bool vertical = bar == 0;
            const float off_line = vertical ? point.x - (r.left + r.right) / 2 : point.y - (r.top + r.bottom) / 2;
            if (std::fabs(off_line) <= kDragReach) {
                const float moved = vertical ? point.y - float(press->press_y) : point.x - float(press->press_x);
                const float range = vertical ? content.y - view.y : content.x - view.x;
                // Pointer movement is stretched to the scroll range: with travel 150, content 800
                // and view 200, moving 30 scrolls by 30 * 600 / 150 = 120. With cells 50 high that
                // is 2.4, so the cursor moves 2 rows.
                const float delta = travel > 0 ? moved * range / travel : 0.0f;
                const float step = vertical ? cell.y : cell.x;
                const int cells = step != 0 ? int(RoundHalfAway(delta / step)) : 0;
                // Each move is measured from the state at the press and not from the last move, so
                // rounding cannot add up. The copies are taken before SetCursor so that the scroll
                // does not depend on the press record still being there.
                const GridT at = press->cursor_at_press;
                const Float2 from = press->scroll_at_press;
                if (vertical) {
                    SetCursor(GridT{at.x, at.y + cells}, false);
                    UpdateScroll(Float2{from.x, from.y + delta});
                } else {
                    SetCursor(GridT{at.x + cells, at.y}, false);
                    UpdateScroll(Float2{from.x + delta, from.y});
                }
                if (cursor_appearance) cursor_appearance->Restart();
                return flags | kTaken | INPUT_HOVER;
            }
        }
        // Too far from the bar: everything goes back to where the drag began.
        if (press) {
            SetCursor(press->cursor_at_press, false);
            UpdateScroll(press->scroll_at_press);
        }
        // The press record is kept, so coming back within reach takes up the drag again.
        return flags | INPUT_CAPTURED;
    }

    GridT hit = HitTest(point, false, false);
    if (press && !resent) {
        // With a button held, leaving the pressed cell neither hovers nor moves the cursor, but
        // other widgets must not act on the move either.
        if (!(hit == press->hit_cell)) return flags | INPUT_CAPTURED;
        if (cursor_appearance) cursor_appearance->Restart();
        bool hover;
        if (press->on_item) {
            const CMenu2Item* item = GetItem(press->item_cell);
            hover = !item || !(item->flags & CMenu2Item::kNoHover);
        } else {
            hover = press->hit_cell.x != kHitNothing;
        }
        return hover ? flags | INPUT_HOVER : flags;
    }
    if (hit.x == kHitNothing) return flags;
    if ((flags & INPUT_SEEN) && !resent) {
        // Under a widget that saw the move first: the pointer raises this menu.
        RaiseToFront();
        GetWidgetRegistry().RequestPointerResend();
        // Tested again because raising the menu may have changed what lies under the pointer.
        hit = HitTest(point, false, false);
        if (hit.x == kHitNothing) return flags;
    }
    if (hit.x < 0) return flags | INPUT_HOVER;
    if (const CMenu2Item* item = GetItem(hit); item && (item->flags & CMenu2Item::kSkipped)) return flags;
    // A resent position is no new pointer movement, so it must not pull the cursor away from where
    // the keys have put it.
    if (!resent) SetCursor(hit, true);
    const CMenu2Item* item = GetItem(hit);
    return item && !(item->flags & CMenu2Item::kNoHover) ? flags | INPUT_HOVER : flags;
}

uint32_t CMenu2::MouseButton(const SInputEvent& e, uint32_t flags) {
    const int k = e.id == INPUT_MOUSE_LEFT ? 0 : 1;
    const bool anywhere = k == 0 ? decide_anywhere != 0 : cancel_anywhere != 0;
    const GridT hit = HitTest(Float2{float(e.x), float(e.y)}, false, anywhere);
    const bool down = (e.flags & EVENT_DOWN) != 0, repeat = (e.flags & EVENT_REPEAT) != 0;

    if (down) {
        // A fresh press on another cell or with the other button replaces a record that never saw
        // its release.
        if (!repeat && press && (!(press->hit_cell == hit) || press->button != e.id)) press.reset();
        // Holding the button repeats only on arrows and bars; over a cell or empty space the
        // repeats are swallowed.
        if (repeat && (hit.x == kHitNothing || hit.x >= 0)) return flags | kTaken;
        if (press) {
            if (!(press->hit_cell == hit) || press->button != e.id) return flags | kTaken;
        } else {
            // A repeat without a matching press starts nothing, so sliding onto an arrow with the
            // button held does not scroll.
            if (repeat) return flags | kTaken;
            auto record = std::make_unique<SPressInfo>();
            record->on_item = hit.x >= 0;
            record->item_cell = hit.x >= 0 ? hit : GridT{-1, -1};
            record->press_x = e.x;
            record->press_y = e.y;
            record->menu = this;
            record->hit_cell = hit;
            record->button = e.id;
            // The cursor and scroll as they are now become the base for a thumb drag and the place
            // it returns to if the pointer strays.
            record->cursor_at_press = Validate();
            record->scroll_at_press = target_scroll;
            // The time lies one repeat delay ahead of now, or is simply now when there is no input
            // application.
            record->press_time = Now() + (g_DIApplication ? g_DIApplication->repeatDelay : 0.0);
            press = std::move(record);
        }
        if (k == 0) {
            Input_ID id = INPUT_NONE;
            if (hit.x == kHitArrow) {
                // Same order as arrow_shown in UpdateDecorations: up, left, down, right.
                static constexpr Input_ID kArrows[4] = {INPUT_UP, INPUT_LEFT, INPUT_DOWN, INPUT_RIGHT};
                id = kArrows[hit.y & 3];
            } else if (hit.x == kHitTrackAfter) {
                id = hit.y == 0 ? INPUT_PAGE_DOWN : INPUT_PAGE_RIGHT;
            } else if (hit.x == kHitTrackBefore) {
                id = hit.y == 0 ? INPUT_PAGE_UP : INPUT_PAGE_LEFT;
            }
            // Arrows and tracks act on the way down and on each repeat. A press on a cell only
            // leaves its record; decide waits for the release.
            if (id != INPUT_NONE) return Command(id, e.flags, true, flags);
        }
        return flags | kTaken;
    }

    bool counts = anywhere;
    if (press && press->button == e.id) {
        if (press->hit_cell.x == kHitThumb) {
            EndThumbDrag();
        } else if (hit == press->hit_cell && hit.x >= 0 && hit == cursor && GetItem(hit)) {
            counts = true;
        }
    }
    // The press is cleared before the command runs, so the callbacks it reaches find no press
    // under way. Asking for the position again lets hover catch up with whatever the command
    // changed.
    press.reset();
    ForgetPointer();
    if (counts) return Command(k == 0 ? INPUT_DECIDE : INPUT_CANCEL, e.flags, true, flags);
    return flags | kTaken;
}

uint32_t CMenu2::Command(Input_ID id, uint32_t event_flags, bool by_mouse, uint32_t flags) {
    const bool down = (event_flags & EVENT_DOWN) != 0, repeat = (event_flags & EVENT_REPEAT) != 0;
    // Key releases end here. Mouse releases must pass, because decide and cancel arrive from
    // MouseButton without the down flag.
    if (!down && !by_mouse) return flags | kTaken;
    if (repeat && (id < INPUT_UP || id > INPUT_PREV_MENU)) return flags | kTaken;

    Input_ID filtered = INPUT_NONE;
    // INPUT_NONE from the filter leaves the command as it is. Any other answer replaces it and
    // also skips the single-column mapping below.
    if (InputFilter) filtered = InputFilter(*this, id, repeat, by_mouse);
    if (filtered != INPUT_NONE) {
        id = filtered;
    } else if (groups.size() <= 1) {
        // One column group: sideways moves page, the group keys go to the ends.
        switch (id) {
            case INPUT_LEFT: case INPUT_PAGE_LEFT: id = INPUT_PAGE_UP; break;
            case INPUT_RIGHT: case INPUT_PAGE_RIGHT: id = INPUT_PAGE_DOWN; break;
            case INPUT_GROUP_FIRST: id = INPUT_HOME; break;
            case INPUT_GROUP_LAST: id = INPUT_END; break;
            default: break;
        }
    }

    if (id == INPUT_WHEEL_UP || id == INPUT_WHEEL_DOWN) {
        const double now = Now();
        const GridT at = Validate();
        bool dropped;
        if (id == INPUT_WHEEL_UP) {
            // The sign of last_wheel_time holds the direction, negative for up. At the top row, an
            // up step at 10.0 stores -10.0 and one at 10.2 is dropped. Dropped steps are stored
            // too, so steady spinning stays at the end and wraps only after a pause longer than
            // 0.3 seconds.
            dropped = wrap[1] && at.y == 0 && last_wheel_time < 0 && now - std::fabs(last_wheel_time) <= kWheelWrapGuard;
            last_wheel_time = -now;
            id = INPUT_UP;
        } else {
            const CMenu2Item* group = at.x >= 0 && at.x < int(groups.size()) ? &groups[size_t(at.x)] : nullptr;
            // The last row is that of the cursor's own column, as groups may differ in length.
            const int last_row = group ? int(group->children.size()) - 1 : 0;
            dropped = wrap[1] && at.y == last_row && last_wheel_time > 0 && now - last_wheel_time <= kWheelWrapGuard;
            last_wheel_time = now;
            id = INPUT_DOWN;
        }
        if (dropped) return flags | kTaken;
        // From here on a wheel step is treated like a key, so follow below becomes true.
        by_mouse = false;
    }

    const bool follow = !by_mouse;
    // A held key does not wrap: repeats stop at the end, and a new press is needed to go round.
    const bool wrapping_row = wrap[1] && !repeat;
    // Sideways moves wrap by the horizontal flag.
    const bool wrapping_column = wrap[0] && !repeat;
    switch (id) {
        case INPUT_UP: wrapping_row ? MoveUpWrap(1, follow, false) : MoveUpClamp(1, follow, false); break;
        case INPUT_DOWN: wrapping_row ? MoveDownWrap(1, follow, false) : MoveDownClamp(1, follow, false); break;
        case INPUT_LEFT: wrapping_column ? MoveLeftWrap(1, follow, false) : MoveLeftClamp(1, follow, false); break;
        case INPUT_RIGHT: wrapping_column ? MoveRightWrap(1, follow, false) : MoveRightClamp(1, follow, false); break;
        case INPUT_PAGE_UP: MoveRows(-PageSize().y, true, false, follow); break;
        case INPUT_PAGE_DOWN: MoveRows(PageSize().y, true, false, follow); break;
        case INPUT_PAGE_LEFT: MoveColumns(-PageSize().x, true, false, follow); break;
        case INPUT_PAGE_RIGHT: MoveColumns(PageSize().x, true, false, follow); break;
        // The whole row count is more than the distance to either end from any row: in row 7 of
        // 10, a step of -10 reaches past the first.
        case INPUT_HOME: MoveRows(-int(RowCount()), false, false, follow); break;
        case INPUT_END: MoveRows(int(RowCount()), false, false, follow); break;
        case INPUT_GROUP_FIRST: MoveColumns(-ColumnCount(), false, false, follow); break;
        case INPUT_GROUP_LAST: MoveColumns(ColumnCount(), false, false, follow); break;
        case INPUT_NEXT_MENU:
        case INPUT_PREV_MENU: {
            CWidgets& r = GetWidgetRegistry();
            CWidget* other = id == INPUT_NEXT_MENU ? r.FocusNext(this, &IsWidgetOf<CMenu2>)
                                                   : r.FocusPrevious(this, &IsWidgetOf<CMenu2>);
            // After a key the pointer jumps to the other menu's cursor, whatever the auto-move
            // setting. After a mouse command it stays where the user has it.
            if (auto* menu = dynamic_cast<CMenu2*>(other); menu && !by_mouse) menu->MovePointerToCursorImpl(true, true);
            break;
        }
        case INPUT_DECIDE: {
            // A copy is passed on, so the cell in the report stays the same even if the callback
            // moves the cursor.
            const GridT at = cursor;
            Select(true, decide_anywhere ? nullptr : &at, by_mouse);
            break;
        }
        case INPUT_CANCEL: {
            const GridT at = cursor;
            Select(false, cancel_anywhere ? nullptr : &at, by_mouse);
            break;
        }
        default: break;
    }
    // Commands the switch does not know are taken as well.
    return flags | kTaken;
}

}  // namespace menu2
