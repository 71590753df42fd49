// Framed windows: drawing. The depth buffer sorts overlapping windows (the
// active one in front, then the newest first); each window draws its tiled
// background, frame, scroll marks, the pulsing highlight of the cursor row and
// its row texts. Skin sizes scale with the line height (24 = natural size).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/text/d3d_font.h"
#include "shell/shell_state.h"
#include "ui/frame_window.h"
#include "ui/frame_window_internal.h"
#include "media/d3d/state_guards.h"
#include "ui/overlay_states.h"
#include "shell/cursor.h"
#include "ui/pointer.h"
#include "ui/view_scale.h"

using namespace frame_window_detail;

namespace {

// The source is given by its edges and the target by position and size. A missing skin image or a
// size that scaled down to nothing is skipped here, so callers need not test for either.
void DrawPart(D3DTexture* t, int sl, int st, int sr, int sb, int x, int y, int w, int h, D3DCOLOR colour) {
    if (!t || w <= 0 || h <= 0) return;
    RECT src{sl, st, sr, sb};
    D3DTexture::Draw(t, RECT{x, y, x + w, y + h}, &src, colour);
}

void SetFilter(IDirect3DDevice9* dev, DWORD filter) {
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
}

void SetAddressing(IDirect3DDevice9* dev, DWORD mode) {
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
}

// Draws a window and, when drawing it made another window active, that one too.
void DrawWithSuccessor(CFrameWindow* w) {
    // Callbacks run inside Draw may delete w, so afterwards the pointer is only compared and not
    // followed. The kDrawn test keeps a successor that was already drawn from being drawn twice.
    w->Draw();
    CFrameWindow* now = CFrameWindow::GetActive();
    if (now && now != w && !(now->flags & CFrameWindow::kDrawn)) now->Draw();
}

}  // namespace

void CFrameWindow::DrawAll() {
    Globals& g = globals();
    if (g.windows.empty()) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    // Only depth is cleared, to the far value. The picture already on the target stays, and the
    // windows sort among themselves by the draw depths set below.
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ui::OverlayDepthAndAlphaTest states(TRUE, 96);
    // Point sampling keeps the skin sharp at exactly natural scale; any other scale needs linear
    // filtering.
    const DWORD filter = ui::view_scale_or_one() == 1.0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    SamplerStateGuard min(0, D3DSAMP_MINFILTER, filter), mag(0, D3DSAMP_MAGFILTER, filter);
    const float saved_depth = D3D_GetDrawDepth();
    float depth = 0.01f;
    D3D_SetDrawDepth(depth);

    bool active_drawn = false;
    // An active window of group 0 goes first at the front depth. One of another group is passed
    // over by the loop and drawn after it, but still at depth 0.01.
    if (CFrameWindow* a = g.active; a && a->draw_group == 0) {
        DrawWithSuccessor(a);
        active_drawn = true;
    }
    // Newest first; a callback may delete windows, so walk a copy.
    std::vector<CFrameWindow*> order(g.windows.rbegin(), g.windows.rend());
    int marker = INT_MIN;
    for (CFrameWindow* w : order) {
        // Exists comes first because an earlier callback may have deleted w, and its flags must
        // not be read then. g.active is read afresh for each window, as callbacks can change it.
        if (!Exists(w) || (w->flags & (kDrawn | kHidden)) || w == g.active) continue;
        // Neighbours in the same group of 1 or more share a depth, while a window of group 0 gets
        // its own step. Groups 0, 0, 3, 3, 0 are drawn at 0.02, 0.03, 0.04, 0.04 and 0.05.
        if (w->draw_group != marker) {
            depth += 0.01f;
            D3D_SetDrawDepth(depth);
            marker = w->draw_group >= 1 ? w->draw_group : INT_MIN;
        }
        w->Draw();
    }
    // This catches an active window of a non-zero group and one that became active during the
    // loop. The depth returns to 0.01 so that it covers the windows drawn before it.
    if (!active_drawn && g.active && !(g.active->flags & kDrawn)) {
        D3D_SetDrawDepth(0.01f);
        DrawWithSuccessor(g.active);
    }

    // Handlers of the last event draw with blending that is not cut by the alpha test, and they
    // leave the depth buffer as the windows made it.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHAREF, 96);
    // The list is copied again because drawing callbacks may have created or deleted windows since
    // the first copy.
    order.assign(g.windows.rbegin(), g.windows.rend());
    for (CFrameWindow* w : order)
        if (Exists(w) && !(w->flags & kHidden)) SendEvent(w, kEvAllDrawn, 0);
    D3D_SetDrawDepth(saved_depth);
}

// Returns 0 only when there are rows but no font can be made. Hidden, suspended and handler-drawn
// windows count as done and return 1.
int CFrameWindow::Draw() {
    if (flags & kHidden) return 1;
    flags |= kDrawn;
    if (flags & kSuspended) {
        // A pending pointer move is dropped while suspended; otherwise it would be carried out
        // late, when the window resumes.
        flags &= ~kCursorMoved;
        return 1;
    }
    // A non-zero result means the handler replaces the whole drawing. The handler may also delete
    // the window, so no member is touched before Exists has confirmed it.
    if (SendEvent(this, kEvBeforeDraw, 0) != 0 || !Exists(this)) return 1;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return 1;

    SetAddressing(dev, D3DTADDRESS_CLAMP);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The font is made on the first draw that has rows, so a window without rows needs none.
    if (!items.empty() && !font && !MakeFont()) return 0;

    const int32_t* m = LayoutRecord();
    // A line height of 36 gives u = 1.5, and a border of 5 becomes 7, since sc cuts 7.5 towards
    // zero.
    const double u = line_height / 24.0;
    auto sc = [u](double v) { return int(v * u); };
    SetFilter(dev, ui::view_scale_or_one() == 1.0 && u == 1.0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    const int BX = sc(border_width), BY = sc(border_height), CW = sc(corner_width), CH = sc(corner_height);
    const int w = inner_width(), h = inner_height();
    const int L = inner.left, T = inner.top;

    // Background, tiled.
    if (!(flags & kNoBackground)) {
        // Wrapping lets a source rectangle larger than the image repeat it. The mode stays on for
        // the frame edges below, which rely on it in the same way.
        SetAddressing(dev, D3DTADDRESS_WRAP);
        if (D3DTexture* bg = skin[0]) {
            // Values 2 to 5 of the record are insets from the outer edge: left, top, right,
            // bottom. The target scales them and the source does not: with w = 200, border 8, both
            // side insets 2 and u = 1.5, 212 texels cover 218 pixels.
            const int dl = sc(m[2]), dt = sc(m[3]);
            const int dr = 2 * BX + w - sc(m[4]), db = 2 * BY + h - sc(m[5]);
            RECT src{m[2], m[3], 2 * border_width + w - m[4], 2 * border_height + h - m[5]};
            if (dr > dl && db > dt)
                D3DTexture::Draw(bg, RECT{L - BX + dl, T - BY + dt, L - BX + dr, T - BY + db}, &src, colour);
        }
    }

    // Frame: corners and edges.
    if (!(flags & kNoFrame)) {
        // One image holds the four corners, each cut from its own corner of the texture. Source
        // sizes stay in texels, and only the target uses the scaled CW and CH.
        if (D3DTexture* c = skin[3]; c && corner_width && corner_height) {
            const int tw = int(c->texture_width), th = int(c->texture_height);
            DrawPart(c, 0, 0, corner_width, corner_height, L - BX, T - BY, CW, CH, colour);
            DrawPart(c, tw - corner_width, 0, tw, corner_height, L + w + BX - CW, T - BY, CW, CH, colour);
            DrawPart(c, 0, th - corner_height, corner_width, th, L - BX, T + h + BY - CH, CW, CH, colour);
            DrawPart(c, tw - corner_width, th - corner_height, tw, th, L + w + BX - CW, T + h + BY - CH, CW, CH,
                     colour);
        }
        if (D3DTexture* v = skin[1]; v && border_width) {
            const int tw = int(v->texture_width);
            // The source length follows the window height, not the image height, so the edge
            // pattern repeats instead of stretching. Without a horizontal border the two corners
            // are taken off that length.
            const int sb = h - (border_height == 0 ? 2 * corner_height : 0);
            DrawPart(v, 0, 0, border_width, sb, L - BX, T + CH - BY, BX, h, colour);
            DrawPart(v, tw - border_width, 0, tw, sb, L + w + CW - BX, T + CH - BY, BX, h, colour);
        }
        if (D3DTexture* e = skin[2]; e && border_height) {
            const int th = int(e->texture_height);
            const int sr = w - (border_width == 0 ? 2 * corner_width : 0);
            DrawPart(e, 0, 0, sr, border_height, L + CW - BX, T - BY, w, BY, colour);
            DrawPart(e, 0, th - border_height, sr, th, L + CW - BX, T + h + CH - BY, w, BY, colour);
        }
    }

    // Scroll marks.
    if (D3DTexture* marks = skin[4]; marks && items.size() >= 2) {
        // The marks image is a sheet of two by two cells: thumb caps and thumb body in the upper
        // row, the more-below and more-above marks in the lower row.
        const int hw = int(marks->texture_width) / 2, hh = int(marks->texture_height) / 2;
        const int HW = sc(hw), HH = sc(hh);
        if (!(flags & (kSuspended | kNoThumb | kPassive)) && h < content_height) {
            const int lh = std::max(1, line_height);
            // The thumb is one cell high at most and shrinks with the visible share of the
            // content. With a page of 30, content of 600, line height 24 and HH = 16, 30 is below
            // 25 + 16, so the height is 900 / 600 = 1.
            int height = h >= content_height / lh + HH ? HH
                                                        : int(std::min<int64_t>(HH, int64_t(h) * h / content_height));
            const int x = L + w + int(m[6] * u + 0.5);
            // The thumb travels h - height pixels while scroll runs from 0 to content_height - h.
            // With h = 96, height 16, content 480 and scroll 192 it sits 80 * 192 / 384 = 40
            // pixels down. The 64-bit product cannot overflow.
            const int y = T + int(m[7] * u + 0.5) +
                          int(int64_t(h - height) * scroll / std::max(1, content_height - h));
            if (height > 0) {
                DrawPart(marks, hw, 1, 2 * hw, hh - 1, x, y, HW, height, 0xFFFFFFFFu);
                DrawPart(marks, 0, 0, hw, hh / 2, x, y - HH / 2, HW, HH / 2, 0xFFFFFFFFu);
                DrawPart(marks, 0, hh / 2, hw, hh, x, y + height, HW, HH / 2, 0xFFFFFFFFu);
                // The stored rectangle includes both caps. UpdateAll and OnMouseMove use it for
                // hit tests, so it must match what was drawn.
                thumb = RECT{x, y - HH / 2, x + HW, y + height + HH / 2};
            }
        }
        if (!(flags & (kSuspended | kNoMarks | kPassive))) {
            if (h + scroll < content_height && cursor < item_count() - 1) {
                const int x = sc(m[10]) + below_offset[0] + L + w / 2 - HW / 2;
                const int y = sc(m[11]) + below_offset[1] + T + h;
                DrawPart(marks, 0, hh, hw, 2 * hh, x, y, HW, HH, 0xFFFFFFFFu);
                mark_below = RECT{x, y, x + HW, y + HH};
            } else {
                // An empty rectangle contains no point, so a mark that is not shown cannot be
                // clicked.
                mark_below = RECT{};
            }
            if (scroll >= 1 && cursor >= 1) {
                const int x = sc(m[8]) + above_offset[0] + L + w / 2 - HW / 2;
                const int y = sc(m[9]) + above_offset[1] + T - HH;
                DrawPart(marks, hw, hh, 2 * hw, 2 * hh, x, y, HW, HH, 0xFFFFFFFFu);
                mark_above = RECT{x, y, x + HW, y + HH};
            } else {
                mark_above = RECT{};
            }
        }
    }

    // Rows.
    DrawRows();
    // A row callback may have deleted the window, so this test must stand before the flags are
    // written.
    if (!Exists(this)) return 1;
    // DrawRows has acted on the move by now; clearing the flag makes one cursor move shift the
    // pointer once.
    flags &= ~kCursorMoved;
    SendEvent(this, kEvAfterDraw, 0);
    return 1;
}

void CFrameWindow::DrawRows() {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    const int w = inner_width(), h = inner_height();
    const int L = inner.left, T = inner.top;
    RenderStateGuard alpha_ref(D3DRS_ALPHAREF, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const int lh = std::max(1, line_height);
    // Without kSmooth the scroll is cut to whole rows: scroll 60 with line height 24 shifts the
    // rows by 48.
    int top = (flags & kSmooth) ? T - scroll : T - line_height * (scroll / lh);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!Exists(this)) return;
        FrameWindowItem* item = items[i];
        const int row_top = top;
        const int row_height = item->text_rect.bottom;
        top += row_height;
        // Rows run downwards, so those above the page are skipped, and the first one below it ends
        // the loop.
        if (row_top + row_height <= T) continue;
        if (row_top >= T + h) break;
        const int vt = std::max(row_top, T), vb = std::min(row_top + row_height, T + h);

        if (this == GetActive() && !(flags & (kPassive | kSuspended)) && int(i) == cursor &&
            !(item->flags & FrameWindowItem::kNoHighlight)) {
            {
                // The clock restarts at 0 when the cursor moves, so the highlight begins at full
                // strength. It then fades and returns about every 1.57 seconds.
                const double pulse = std::fabs(std::cos(2.0 * input_state().hover_clock));
                const DWORD alpha = DWORD(pulse * 255.0);
                // Adding to the target brightens the background instead of covering it. With depth
                // test and depth writes off, the fill cannot hide the row text that follows.
                RenderStateGuard additive(D3DRS_DESTBLEND, D3DBLEND_ONE), z(D3DRS_ZENABLE, FALSE),
                    z_write(D3DRS_ZWRITEENABLE, FALSE), alpha_test(D3DRS_ALPHATESTENABLE, FALSE);
                const float fill[4] = {float(L), float(vt), float(L + w), float(vb)};
                D3D_ColorFill(fill, (alpha << 24) | 0x0000A0u);
            }
            if (flags & kCursorMoved) {
                const int mid = (vt + vb) / 2;
                // During a mouse drag the real pointer must stay under the user's hand, so it is
                // not moved to the row then.
                if ((flags & (kPointerFollows | kMovedByKeys)) && input_state().drag == 0) {
                    POINT p{L + w - 1, mid};
                    HWND main = shell::shell_state().main_window;
                    // SetCursorPos takes screen coordinates, so a windowed program has to convert
                    // the client position first.
                    if (main && shell::shell_state().windowed) ClientToScreen(main, &p);
                    SetCursorPos(p.x, p.y);
                    flags &= ~kMovedByKeys;
                } else {
                    const POINT p = ui::PointerPosition();
                    // The target keeps the pointer's x but stays 8 pixels inside the row. In a
                    // window narrower than 16 pixels hi is raised to lo, because std::clamp
                    // requires lo <= hi.
                    const int lo = L + 8, hi = std::max(lo, L + w - 8);
                    shell::set_cursor_move_target(std::clamp<int>(p.x, lo, hi), mid);
                }
            }
        }

        // The rectangle is not clipped to the page. The record lives on the stack, so a handler
        // may use it only during the call; a non-zero result replaces the row text.
        FrameWindowRowDraw record{int(i), RECT{L, row_top, L + item->text_rect.right, row_top + line_height}, item};
        if (SendEvent(this, kEvDrawRow, reinterpret_cast<intptr_t>(&record)) != 0) continue;
        if (!Exists(this)) return;

        D3DFont* f = font;
        if (auto_fit && f) {
            // item_fonts runs parallel to items. A row with a narrowed font reuses it without
            // measuring the text again.
            if (item_fonts[i]) {
                f = item_fonts[i];
            } else {
                int tw = 0, th = 0;
                f->MeasureString(item->text.c_str(), &tw, &th);
                const int vh = vb - vt;
                if (tw > w || th > vh) {
                    LOGFONTA lf = font_desc;
                    if (tw > w && tw > 0) {
                        // A width of 0 lets GDI choose, so half the height stands in as the base.
                        // Height -20 gives 10, and text 125 wide in a window of 100 gets width 8.
                        const int base = lf.lfWidth ? int(lf.lfWidth) : std::abs(int(lf.lfHeight)) / 2;
                        lf.lfWidth = std::max(1, int(int64_t(base) * w / tw));
                    }
                    if (th > vh && th > 0) lf.lfHeight = std::max(1, int(int64_t(lf.lfHeight) * vh / th));
                    // If the smaller font cannot be made, the row is drawn with the window's font
                    // and tried again on the next draw.
                    if (D3DFont* made = D3D_CreateFontIndirectOrNull(lf)) {
                        item_fonts[i] = made;
                        f = made;
                    }
                }
            }
        }
        if (!f) continue;
        const int text_width = item->text_rect.right;
        int x = L;
        if (item->flags & FrameWindowItem::kCentred) x = L + (w - text_width) / 2;
        else if (item->flags & FrameWindowItem::kRightAligned) x = L + w - text_width;
        // The shift rounds down for negative values too: 7 spare pixels put the text 3 lower, and
        // text 3 pixels too tall starts 2 above the visible part.
        const int y = vt + ((vb - vt - text_lines * D3DFont_NominalHeight(f, 0)) >> 1);
        f->Draw(x, y, nullptr, 0, item->text.data(), item->text.data() + item->text.size(), nullptr, f->draw_flags,
                item->colour, nullptr, nullptr, f->IconSource());
    }
}
