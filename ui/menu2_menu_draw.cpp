// The grid menu's drawing: frame, scroll bars, arrows, the cursor under the
// items, items and headers clipped to their areas; the placement of the
// decorations; activation and focus.
#include <algorithm>
#include <cmath>

#include "media/d3d/d3d_application.h"
#include "media/d3d/state_guards.h"
#include "ui/menu2_draw.h"
#include "ui/menu2_menu.h"

namespace menu2 {

namespace {

// Moves a parameter; its transform is made again when the place or scale changed.
void PlaceAt(SAppearanceParam& p, float px, float py, float scale) {
    // Callers round the place first, so a shift from 100.2 to 100.4 compares equal at 100 and the
    // transform already made is kept.
    if (p.x == px && p.y == py && p.scale == scale) return;
    p.x = px;
    p.y = py;
    p.scale = scale;
    p.matrix = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the clip

void MenuClipState::Begin() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    D3DCAPS9 caps{};
    // Scissoring counts as usable only if the device offers it and both the old flag and the old
    // rectangle could be read, since both are written back later. The flag has its own marker: if
    // just the rectangle read fails, End still restores the flag.
    if (SUCCEEDED(d->GetDeviceCaps(&caps)) && (caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST)) {
        enable_saved_ = SUCCEEDED(d->GetRenderState(D3DRS_SCISSORTESTENABLE, &saved_enable_));
        scissor_usable_ = enable_saved_ && SUCCEEDED(d->GetScissorRect(&saved_scissor_));
    }
    viewport_saved_ = SUCCEEDED(d->GetViewport(&saved_viewport_));
}

// Acts only if Apply has set a scissor, so callers may call it at any time, even before a clip was
// applied.
void MenuClipState::RestoreScissor() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d || !scissor_applied_) return;
    d->SetScissorRect(&saved_scissor_);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, saved_enable_);
    scissor_applied_ = false;
}

void MenuClipState::RestoreViewport() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d || !viewport_applied_) return;
    d->SetViewport(&saved_viewport_);
    viewport_applied_ = false;
}

// Clips by the scissor test where it is usable, otherwise by a smaller viewport. Each branch sets
// its own kind and then undoes the other, so the two never stay in force together. False means
// there is no device, or neither kind could be saved and nothing was clipped.
bool MenuClipState::Apply(const RECT& r) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return false;
    if (scissor_usable_) {
        d->SetScissorRect(&r);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        scissor_applied_ = true;
        RestoreViewport();
        return true;
    }
    if (!viewport_saved_) return false;
    // The viewport must lie inside the render target, which the saved (full)
    // viewport describes; the depth range stays within 0..1.
    const LONG right_edge = LONG(saved_viewport_.X + saved_viewport_.Width);
    const LONG bottom_edge = LONG(saved_viewport_.Y + saved_viewport_.Height);
    // With a saved viewport of 800 x 600 at the origin, a rectangle from (700, 500) to (900, 650)
    // is cut to (700, 500)-(800, 600). The right and bottom edges are clamped from l and t
    // upwards, so an inverted rectangle cannot give a negative size.
    const LONG l = std::clamp<LONG>(r.left, LONG(saved_viewport_.X), right_edge);
    const LONG t = std::clamp<LONG>(r.top, LONG(saved_viewport_.Y), bottom_edge);
    const LONG rr = std::clamp<LONG>(r.right, l, right_edge);
    const LONG b = std::clamp<LONG>(r.bottom, t, bottom_edge);
    // An empty rectangle, say left and right both 300, still gets a width of one pixel, not zero.
    const D3DVIEWPORT9 vp{DWORD(l), DWORD(t), DWORD(std::max<LONG>(rr - l, 1)), DWORD(std::max<LONG>(b - t, 1)), 0.0f,
                          1.0f};
    d->SetViewport(&vp);
    viewport_applied_ = true;
    RestoreScissor();
    return true;
}

// Sets the clip late: the first call after a rectangle was queued applies it, and later calls
// return true without touching the device. Draw can therefore call it before each item at little
// cost.
bool MenuClipState::ApplyPending() {
    if (!pending_ || !rect_) return true;
    pending_ = false;
    return Apply(*rect_);
}

void MenuClipState::ResetAndApply(const RECT& r) {
    RestoreScissor();
    RestoreViewport();
    // Keeps the address and not a copy, so the rectangle must outlive its use here; Draw passes
    // elements of the menu's own clip arrays.
    rect_ = &r;
    pending_ = false;
    Apply(r);
}

// Writes back what Begin managed to save without looking at the applied flags, so changes an
// ItemDraw callback made to these same states are undone too. The queued clip is dropped even when
// there is no device.
void MenuClipState::End() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    pending_ = false;
    if (!d) return;
    if (scissor_usable_) d->SetScissorRect(&saved_scissor_);
    if (enable_saved_) d->SetRenderState(D3DRS_SCISSORTESTENABLE, saved_enable_);
    if (viewport_saved_) d->SetViewport(&saved_viewport_);
    scissor_applied_ = viewport_applied_ = false;
}

// ---------------------------------------------------------------- decorations

void CMenu2::UpdateDecorations() {
    // Draw and HitTest both come through here, so the pointer is tested against the same places
    // that are drawn. The frame is handled first because its scale decides the scale of the bars
    // and arrows.
    Validate();
    const int32_t* mf = GetMainFrame();
    CStandardFrameAppearance* frame = frame_appearance.get();
    const bool frame_on = show_frame && frame;
    // The frame follows size and position at every update (a moved menu sets
    // only its geometry bits); its setters mark it dirty only on a change.
    {
        dirty &= ~MENU_DIRTY_FRAME;
        if (frame_on) {
            frame->SetSize(size.x, size.y);
            PlaceAt(frame_param, RoundHalfAway(x), RoundHalfAway(y), frame_param.scale);
            // Bars and arrows take the scale of the frame. When it changes, say from 1 to 2, the
            // bits set here get past the early return below, and everything is placed again in
            // this same call.
            if (menu_scale != frame->scale) {
                menu_scale = frame->scale;
                dirty |= MENU_DIRTY_DECORATIONS;
            }
        }
    }
    if (!frame_on && menu_scale != 1) {
        menu_scale = 1;
        dirty |= MENU_DIRTY_DECORATIONS;
    }
    if (!(dirty & MENU_DIRTY_DECORATIONS)) return;
    const float fs = frame ? frame->scale : 1.0f;

    // Visibility.
    bool has_rows = false;
    for (const CMenu2Item& g : groups) has_rows = has_rows || !g.children.empty();
    has_rows = has_rows && view.y > 0;
    bar_shown[0] = show_scroll_bars && has_rows && scroll_enabled[0];
    // Two groups are enough for sideways scrolling even when no group has rows, since the column
    // headers alone can be wider than the view.
    const bool horizontal = view.x > 0 && (has_rows || groups.size() >= 2) && scroll_enabled[1];
    bar_shown[1] = show_scroll_bars && horizontal;
    for (uint8_t& a : arrow_shown) a = 0;
    if (active && show_arrows) {
        // An arrow needs at least one whole unit hidden on its side. With content 500, view 200
        // and scroll 299.5, only 0.5 is left below, so the down arrow stays off. The order is up,
        // left, down, right, and MouseButton relies on it.
        arrow_shown[0] = has_rows && scroll_enabled[0] && shown_scroll.y >= 1;
        arrow_shown[2] = has_rows && scroll_enabled[0] && content.y - view.y - shown_scroll.y >= 1;
        arrow_shown[1] = horizontal && shown_scroll.x >= 1;
        arrow_shown[3] = horizontal && content.x - view.x - shown_scroll.x >= 1;
        // A wrapping axis can be left at either end, so one visible arrow brings its partner with
        // it. If neither is shown, both stay off.
        if (wrap[0] && (arrow_shown[1] || arrow_shown[3])) arrow_shown[1] = arrow_shown[3] = 1;
        if (wrap[1] && (arrow_shown[0] || arrow_shown[2])) arrow_shown[0] = arrow_shown[2] = 1;
    }

    // Scroll bars: the vertical one along the right edge of the item area,
    // the horizontal one along its bottom edge.
    const float L = label_column.x, Hh = label_cell.y;
    for (int axis = 0; axis < 2; ++axis) {
        SDecorationSlot& slot = scroll_bars[axis];
        auto* bar = dynamic_cast<CScrollBarAppearance*>(slot.appearance.get());
        // Bits 0x10 and 0x20 stand for the vertical and the horizontal bar; 0x100 to 0x800 below
        // stand for the four arrows in index order.
        if (!(dirty & (0x10u << axis)) || !bar_shown[axis] || !bar) continue;
        const float content_size = axis == 0 ? content.y : content.x;
        const float view_size = axis == 0 ? view.y : view.x;
        const float shown = axis == 0 ? shown_scroll.y : shown_scroll.x;
        bar->SetRange(0, 1000);
        bar->SetPageRatio(content_size > 0 ? view_size / content_size : 1.0f);
        // The scroll is mapped onto the range 0 to 1000: content 800 and view 200 leave 600 to
        // scroll, so a scroll of 150 gives 250. Content that fits the view gives 0 and avoids the
        // division.
        bar->SetPosition(content_size - view_size > 0 ? int32_t(shown * 1000 / (content_size - view_size)) : 0);
        // The length is set unscaled because the bar is drawn at menu_scale: a view of 300 at
        // scale 2 needs a length of 150.
        bar->SetLength(view_size / menu_scale);
        const float px = axis == 0 ? x + size.x : x + L;
        const float py = axis == 0 ? y + Hh : y + size.y;
        PlaceAt(slot.param, RoundHalfAway(px + float(mf[MF_SCROLL_X]) * fs + slot.user_offset.x),
              RoundHalfAway(py + float(mf[MF_SCROLL_Y]) * fs + slot.user_offset.y), menu_scale);
    }

    // Arrows in the middle of each edge, just outside it.
    for (int k = 0; k < 4; ++k) {
        SDecorationSlot& slot = arrows[k];
        auto* button = dynamic_cast<CButtonAppearance*>(slot.appearance.get());
        if (!(dirty & (0x100u << k)) || !arrow_shown[k] || !button) continue;
        // A throwaway parameter is enough to measure the button, as only its width and height at
        // the current scale are used.
        SAppearanceParam unit;
        unit.scale = menu_scale;
        const FloatRect r = button->GetRect(unit);
        const float aw = r.right - r.left, ah = r.bottom - r.top;
        float px = 0, py = 0;
        int field = MF_UP_X;
        switch (k) {
            case 0: px = std::trunc(size.x / 2), py = -ah / 2, field = MF_UP_X; break;
            case 2: px = std::trunc(size.x / 2), py = size.y + ah / 2, field = MF_DOWN_X; break;
            case 1: px = -aw / 2, py = std::trunc(size.y / 2), field = MF_LEFT_X; break;
            default: px = size.x + aw / 2, py = std::trunc(size.y / 2), field = MF_RIGHT_X; break;
        }
        // In the main frame table each X entry is followed by its Y, hence field + 1.
        PlaceAt(slot.param, RoundHalfAway(x + slot.user_offset.x + float(mf[field]) * fs + px),
              RoundHalfAway(y + slot.user_offset.y + float(mf[field + 1]) * fs + py), menu_scale);
    }
    // Bits are cleared for hidden decorations too, so whatever shows one later has to mark it
    // dirty again.
    dirty &= ~MENU_DIRTY_DECORATIONS;
}

// ---------------------------------------------------------------- drawing

void CMenu2::Draw() {
    // Holds a reference through the callbacks below, any of which may let go of the menu.
    const std::shared_ptr<CMenu2> hold = Hold();
    if (OnPreDraw) {
        // The callback gets a menu whose layout is current. It may change the menu, which is why
        // both steps run again after it. Returning false skips the whole drawing, OnPostDraw
        // included.
        Validate();
        UpdateDecorations();
        TextureHolder texture;
        if (!OnPreDraw(*this)) return;
    }
    Validate();
    UpdateDecorations();

    if (show_frame && frame_appearance) {
        frame_appearance->RebuildIfDirty();
        frame_appearance->Draw(frame_param);
    }
    if (show_scroll_bars || show_arrows) {
        // At scale 1 texels fall on pixels and point sampling keeps them sharp; other scales need
        // smoothing.
        FilterHolder filter(menu_scale == 1.0f ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        if (show_scroll_bars)
            for (int axis = 0; axis < 2; ++axis) {
                SDecorationSlot& slot = scroll_bars[axis];
                if (!bar_shown[axis] || !slot.appearance) continue;
                slot.appearance->RebuildIfDirty();
                slot.appearance->Draw(slot.param);
            }
        // The sideways arrows are drawn first, so the up and down arrows end on top where they
        // overlap.
        if (show_arrows)
            for (int k : {1, 3, 0, 2}) {
                SDecorationSlot& slot = arrows[k];
                if (!arrow_shown[k] || !slot.appearance) continue;
                slot.appearance->RebuildIfDirty();
                slot.appearance->Draw(slot.param);
            }
    }

    if (font) {
        TextureHolder texture;
        MenuClipState clip;
        clip.Begin();
        clip.SetPending(clip_items[0]);
        const RECT& area = clip_items[0];

        // The cursor lies under the items.
        if (cursor_shown && cursor.x >= first_column && cursor.y >= first_row && cursor_param.x < float(area.right) &&
            cursor_param.y < float(area.bottom) && cursor_appearance) {
            cursor_appearance->RebuildIfDirty();
            cursor_appearance->Draw(cursor_param);
        }
        if (ItemDraw) {
            // Items and headers leave the depth buffer unwritten, and the alpha test drops pixels
            // whose alpha is 0.
            RenderStateGuard z_write(D3DRS_ZWRITEENABLE, FALSE);
            RenderStateGuard alpha_test(D3DRS_ALPHATESTENABLE, TRUE);
            RenderStateGuard alpha_func(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            RenderStateGuard alpha_ref(D3DRS_ALPHAREF, 0);
            CMenu2Item::SDrawParam param;
            param.font = font.get();
            // 0 is active with focus, 1 active without focus, 2 inactive; UpdateHoverBalloon
            // passes the same codes.
            param.state = active ? (focused ? 0 : 1) : 2;
            param.clip = &clip;
            param.width = cell.x;
            param.height = cell.y;

            float gx = first_cell.x;
            // Stops at the first column that starts past the right edge. A column that is only
            // partly inside is still drawn and left to the clip to cut.
            for (int g = first_column; g < int(groups.size()) && gx < float(area.right); ++g, gx += cell.x) {
                float ry = first_cell.y;
                const ItemList& rows = groups[size_t(g)].children;
                for (int r = first_row; r < int(rows.size()) && ry < float(area.bottom); ++r, ry += cell.y) {
                    param.item = &rows[size_t(r)];
                    param.column = g;
                    param.row = r;
                    param.x = gx;
                    param.y = ry;
                    clip.ApplyPending();
                    ItemDraw(*this, param);
                    // With no height ry would never advance and all rows would be drawn on one
                    // spot, so one is enough. The same test guards the other loops.
                    if (cell.y <= 0) break;
                }
                if (cell.x <= 0) break;
            }

            // Row headers (the label column), aligned with the rows.
            if (label_column.x != 0 && cell.x != 0 && first_row < int(default_items.size())) {
                clip.ResetAndApply(clip_labels[0]);
                float ry = first_cell.y;
                for (int r = first_row; r < int(default_items.size()) && ry < float(clip_labels[0].bottom);
                     ++r, ry += cell.y) {
                    param.item = &default_items[size_t(r)];
                    // A column of -1 tells ItemDraw that this is a row header; column headers
                    // below use a row of -1 in the same way.
                    param.column = -1;
                    param.row = r;
                    param.x = x;
                    param.y = ry;
                    param.width = label_column.x;
                    param.height = label_column.y;
                    ItemDraw(*this, param);
                    if (cell.y <= 0) break;
                }
            }
            // Column headers: each group's own item.
            if (label_cell.y != 0 && cell.y != 0) {
                clip.ResetAndApply(clip_header[0]);
                float gx2 = first_cell.x;
                for (int g = first_column; g < int(groups.size()) && gx2 < float(clip_header[0].right);
                     ++g, gx2 += cell.x) {
                    param.item = &groups[size_t(g)];
                    param.column = g;
                    param.row = -1;
                    param.x = gx2;
                    param.y = y;
                    // The width has to be set again because the row headers may have left the
                    // label column's width in param.
                    param.width = cell.x;
                    param.height = label_cell.y;
                    ItemDraw(*this, param);
                    if (cell.x <= 0) break;
                }
            }
        }
        clip.End();
    }

    // Runs after the clip has ended, so the callback can draw outside the item area.
    if (OnPostDraw) {
        TextureHolder texture;
        OnPostDraw(*this);
    }
}

// ---------------------------------------------------------------- activation and focus

void CMenu2::SetActive(bool on) {
    const std::shared_ptr<CMenu2> hold = Hold();
    // Arrows are shown only on an active menu, so they need placing again as well as the cursor.
    dirty |= MENU_DIRTY_CURSOR | MENU_DIRTY_DECORATIONS;
    // Without the press record, a later release no longer counts as a click on the cell that was
    // pressed.
    if (!on) press.reset();
    if (OnActive) OnActive(*this, on);
}

void CMenu2::SetFocus(bool on) {
    const std::shared_ptr<CMenu2> hold = Hold();
    if (uint8_t(on) != focused) {
        focused = on;
        dirty |= MENU_DIRTY_CURSOR;
    }
    if (!on) press.reset();
    // Called even if the focus did not change; only the dirty bit depends on a change.
    if (OnFocus) OnFocus(*this, on);
}

}  // namespace menu2
