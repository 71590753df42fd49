/*
 * Creates, places and draws speech balloons that report to their owners through a callback. The
 * constructor enters each balloon in a shared list and the destructor takes it out, and that list
 * is how the code tells whether a balloon survived its own callback. Init or InitText loads the
 * frame picture, computes the size and lets UpdateRect place the rectangle from the anchor; then
 * the callback may refuse the balloon. In each frame ResetBalloonFlags has to run before
 * DrawBalloons, which passes over balloons already marked as drawn. Names of pictures that failed
 * to load are remembered in a second shared set until a state reset.
 */
#include "ui/balloon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/logstream.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "shell/shell_state.h"
#include "media/d3d/state_guards.h"
#include "ui/overlay_states.h"

namespace {

// The list holds plain pointers and owns nothing. Being a function-local static, it is constructed
// on first use, so a balloon created during static initialisation still finds it ready.
CBalloon::List& balloon_list() {
    static CBalloon::List list;
    return list;
}

// The balloon pictures that could not be loaded, by name.
std::set<std::string>& failed_balloon_images() {
    static std::set<std::string> names;
    return names;
}
// Emptying the set lets TakeImage try each failed name again after a reset.
const foundation::StateReset kFailedImagesReset("ui.balloon_images", foundation::kSubsystemLayer,
                                                [] { failed_balloon_images().clear(); });

// Walks one character: two bytes for a Shift-JIS lead byte followed by a byte.
const char* NextChar(const char* p, const char* end) {
    // A lead byte that is the last one before end, or is followed by a NUL, counts as a single
    // byte, so the walk cannot step past end.
    if (IsDBCSLeadByte(BYTE(*p)) && p + 1 < end && p[1] != '\0') return p + 2;
    return p + 1;
}

// Draws a block of cols by rows cells, starting at (col, row) of the 4 x 4 grid, stretched over
// the given screen rectangle. With a 64 x 64 picture, column 3, row 0, 1 x 2 cells reads the
// source from (48, 0) to (64, 32).
void DrawCell(D3DTexture* image, float l, float t, float r, float b, int col, int row, int cols, int rows,
              bool flip = false) {
    // The size of the picture file is preferred over that of the texture, which serves when the
    // file size is 0.
    const float sw = float(image->file_width ? image->file_width : image->texture_width) / 4.0f;
    const float sh = float(image->file_height ? image->file_height : image->texture_height) / 4.0f;
    D3DRectF src{sw * float(col), sh * float(row), sw * float(col + cols), sh * float(row + rows)};
    // Swapping top and bottom mirrors the source vertically; the tail uses this to point up.
    if (flip) std::swap(src.top, src.bottom);
    D3DTexture::DrawRect(image, D3DRectF{l, t, r, b}, &src, 0xFFFFFFFFu);
}

}  // namespace

namespace balloon_text {

// The lines point into text and are valid while it lives. Null gives no lines, an empty string
// gives one empty line, and "a/" gives "a" and an empty line.
std::vector<Line> SplitLines(const char* text, bool slash_is_text) {
    std::vector<Line> lines;
    if (!text) return lines;
    const char* end = text + std::strlen(text);
    const char* start = text;
    for (const char* p = text; p < end;) {
        if (*p == '\n' || (*p == '/' && !slash_is_text)) {
            lines.push_back({start, p});
            start = ++p;
            continue;
        }
        p = NextChar(p, end);
    }
    lines.push_back({start, end});
    return lines;
}

// Turns "a[b]c" into "ac". Spans do not nest: the first ']' closes the span, a ']' outside one is
// kept, and an unclosed '[' drops the rest of the line.
std::string WithoutMarkup(const char* begin, const char* end) {
    std::string out;
    bool in_markup = false;
    for (const char* p = begin; p < end;) {
        const char* next = NextChar(p, end);
        // Only single bytes are compared with the brackets, because the second byte of a Shift-JIS
        // character can equal '[': 0x83 0x5B is one katakana letter.
        if (next - p == 1) {
            if (*p == '[') in_markup = true;
            else if (*p == ']' && in_markup) in_markup = false;
            else if (!in_markup) out += *p;
        } else if (!in_markup) {
            out.append(p, next);
        }
        p = next;
    }
    return out;
}

}  // namespace balloon_text

CBalloon::CBalloon() {
    balloon_list().push_back(this);
    // std::list iterators stay valid while other elements come and go, so the destructor can erase
    // its own entry directly.
    self_ = std::prev(balloon_list().end());
}

// The balloon leaves the list before event 3 is sent, so IsListed is already false in that
// callback. The pictures, font and strings are gone by then too; the callback must not use them.
CBalloon::~CBalloon() {
    if (icon) icon->Release();
    if (image) image->Release();
    delete font;
    delete[] title;
    delete[] text;
    balloon_list().erase(self_);
    Send(3, 0);
}

// Compares addresses and never follows the pointer, so it may be asked about a balloon that has
// been deleted.
bool CBalloon::IsListed(const CBalloon* balloon) {
    return std::find(balloon_list().begin(), balloon_list().end(), balloon) != balloon_list().end();
}

// A balloon without a callback answers 0, which accepts creation and allows drawing.
int CBalloon::Send(int event, intptr_t argument) { return callback ? callback(this, event, argument, user) : 0; }

CBalloon::List::iterator CBalloon::GetListBegin() { return balloon_list().begin(); }
CBalloon::List::iterator CBalloon::GetListEnd() { return balloon_list().end(); }

int CBalloon::cell_width() const { return image ? int(image->texture_width / 4) : 0; }
int CBalloon::cell_height() const { return image ? int(image->texture_height / 4) : 0; }

// Writes to *slot only on success, and the reference then belongs to the balloon, whose destructor
// releases it. A failure is logged once per name; later attempts return false silently until the
// set is cleared.
bool CBalloon::TakeImage(D3DTexture** slot, const char* name) {
    // A picture that could not be loaded is not tried again: a balloon made
    // anew every frame (a drawer whose balloon could not be made tries again
    // at its next draw) would otherwise read and log the missing file every
    // frame.
    std::set<std::string>& failed = failed_balloon_images();
    if (failed.count(name)) return false;
    resource_path_t path = resource_path_t::from_key(22, name);
    D3DTexture* t = nullptr;
    HRESULT hr = path.empty() ? E_FAIL
                              : D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, 1);
    if (FAILED(hr) || !t) {
        if (t) t->Release();
        failed.insert(name);
        log_printf("CBalloon: the picture \"%s\" could not be loaded; balloons that need it are not shown.",
                   ronsel::printable_log_text(name).c_str());
        return false;
    }
    *slot = t;
    return true;
}

// Returns null when the picture is missing or the callback refuses event 0. A refusing callback
// also receives event 3, from the delete; after a missing picture no event is sent, because the
// callback is not stored yet.
CBalloon* CBalloon::Create(int x, int y, int width, int height, BalloonCallback cb, void* user_value,
                           unsigned balloon_flags) {
    auto* b = new CBalloon();
    if (!b->Init(x, y, width, height, cb, user_value, balloon_flags)) {
        delete b;
        return nullptr;
    }
    return b;
}

CBalloon* CBalloon::CreateText(int x, int y, const char* title_text, const char* body, const char* icon_name,
                               const D3DFontDesc* font_desc, BalloonCallback cb, void* user_value,
                               unsigned balloon_flags) {
    auto* b = new CBalloon();
    if (!b->InitText(x, y, title_text, body, icon_name, font_desc, cb, user_value, balloon_flags)) {
        delete b;
        return nullptr;
    }
    return b;
}

bool CBalloon::Init(int x, int y, int width, int height, BalloonCallback cb, void* user_value,
                    unsigned balloon_flags) {
    // A picture already held is kept, so a repeated Init neither loads it again nor loses a
    // reference.
    if (!image && !TakeImage(&image, "balloon")) return false;
    anchor_x = x;
    anchor_y = y;
    inner_width = width;
    inner_height = height;
    line_step = 1;
    flags = balloon_flags;
    const int qw = cell_width(), qh = cell_height();
    // Only the size matters here, since UpdateRect moves the rectangle to the anchor. With
    // 16-pixel cells an inner size of 100 x 40 gives 132 x 88, or 132 x 72 when compact.
    rect = RECT{0, 0, width + 2 * qw, height + ((flags & kCompact) ? 2 : 3) * qh};
    UpdateRect();
    text_delay = 0;
    callback = cb;
    user = user_value;
    // Event 0 comes last so that the callback sees the finished position, size and flags.
    return Send(0, 0) == 0;
}

// Unlike Init, the size comes from the measured text. The pictures and the font are obtained
// first, so a failure there returns before the old title and text are replaced and before any
// event is sent.
bool CBalloon::InitText(int x, int y, const char* title_text, const char* body, const char* icon_name,
                        const D3DFontDesc* font_desc, BalloonCallback cb, void* user_value, unsigned balloon_flags) {
    if (!image && !TakeImage(&image, "balloon")) return false;
    if (icon_name && *icon_name && !TakeImage(&icon, icon_name)) return false;

    if (!font) {
        D3DFontDesc desc;
        if (font_desc) {
            desc = *font_desc;
        } else {
            desc = default_font_group[0];
            // A base font size that is zero or negative is replaced by 20.
            int h = shell::shell_state().base_font_size;
            desc.logfont.lfHeight = h > 0 ? h : 20;
            desc.logfont.lfWeight = 700;
        }
        font = D3D_CreateFontOrNull(desc);
        if (!font) return false;
    }

    // Lines: the longest in bytes without its mark-up, and their count.
    const auto lines = balloon_text::SplitLines(body, slash_is_text != 0);
    int longest = 0;
    for (const auto& l : lines) longest = std::max(longest, int(balloon_text::WithoutMarkup(l.begin, l.end).size()));
    // These two count bytes and lines; the pixel size is worked out separately below.
    inner_width = longest;
    inner_height = int(lines.size());
    if (icon_name) inner_height = std::max(inner_height, 2);  // an empty name too

    delete[] title;
    // An empty title is stored as null, so it neither adds a row to the height nor gets drawn.
    title = (title_text && *title_text) ? D3D_CopyText(title_text) : nullptr;
    delete[] text;
    text = D3D_CopyText(body);
    anchor_x = x;
    anchor_y = y;
    flags = balloon_flags;

    // Width: each line measured on its own, the widest taken (a double-byte
    // character is never cut in two).
    int width = 0, measured_height = 0;
    for (const auto& l : lines) {
        std::string bare = balloon_text::WithoutMarkup(l.begin, l.end);
        int w = 0, h = 0;
        font->Measure(bare.data(), bare.data() + bare.size(), font->draw_flags, font->IconSource(), &w, &h);
        width = std::max(width, w);
        measured_height = std::max(measured_height, h);
    }
    int line_height = measured_height;
    // The measured height counts only for a font that is not proportional and only when it is not
    // 0; otherwise the font's nominal height is used.
    if (font->shared) {
        const int nominal = D3DFont_NominalHeight(font, 0);
        if ((font->shared->description.flags & D3DFONT_PROPORTIONAL) || line_height == 0) line_height = nominal;
    }
    // Adds a fifth as spacing and cuts off the fraction: a line height of 24 gives 28.8, stored as
    // 28.
    line_step = int(line_height * 1.2);

    const int qw = cell_width(), qh = cell_height();
    const int rows = inner_height + (title ? 1 : 0);
    // Room for the icon image beside the text, as drawn.
    rect = RECT{0, 0, width + (icon ? 6 : 2) * qw, rows * line_step + 2 * qh};
    UpdateRect();
    text_delay = 0;
    callback = cb;
    user = user_value;
    return Send(0, 0) == 0;
}

// The old text is freed before the copy is made, so body must not point into it.
void CBalloon::SetText(const char* body) {
    delete[] text;
    text = D3D_CopyText(body);
}

void CBalloon::MoveTo(int x, int y) {
    anchor_x = x;
    anchor_y = y;
    OffsetRect(&rect, -rect.left, -rect.top);
    UpdateRect();
}

// Takes pixels and uses Init's size rule, even for a text balloon, whose inner sizes otherwise
// count bytes and lines.
void CBalloon::Resize(int width, int height) {
    inner_width = width;
    inner_height = height;
    const int qw = cell_width(), qh = cell_height();
    rect = RECT{0, 0, width + 2 * qw, height + ((flags & kCompact) ? 2 : 3) * qh};
    UpdateRect();
}

// Keeps the size of rect and centres it horizontally on the anchor. The top depends on the height,
// so the size must be set before this is called.
void CBalloon::UpdateRect() {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int qh = cell_height();
    const int left = anchor_x - w / 2;
    int top;
    if (flags & kCompact) {
        // The balloon goes below the anchor when the space above is less than its height. With a
        // tail, height 88 and step 1, an anchor at 50 puts the top at 51.
        top = anchor_y - h / 2;
    } else if (anchor_y < h) {
        top = anchor_y + line_step + qh + (no_tail ? qh : -qh);
    } else {
        // With a tail the bottom edge stays one cell above the anchor: for height 88, 16-pixel
        // cells and an anchor at 200, the frame spans 96 to 184.
        top = anchor_y - h + (no_tail ? qh : -qh);
    }
    rect = RECT{left, top, left + w, top + h};
}

// Draws up to three passes: a black shadow one pixel right and down, the text, and the text again
// at a quarter of its alpha. Opaque black text gets no shadow.
void CBalloon::DrawTextShadowed(int x, int y, const char* line, D3DCOLOR colour) {
    if (!font || !line) return;
    const char* end = line + std::strlen(line);
    auto draw = [&](int dx, int dy, D3DCOLOR c) {
        font->Draw(x + dx, y + dy, nullptr, 0, line, end, nullptr, font->draw_flags, c, nullptr, nullptr,
                   font->IconSource());
    };
    if (colour != 0xFF000000u) draw(1, 1, 0xFF000000u);
    draw(0, 0, colour);
    const DWORD alpha = colour >> 24;
    // An alpha of 255 gives 63 for the extra pass; below 4 the quarter would round down to 0, so
    // the pass is left out.
    if (alpha >= 4) draw(0, 0, ((alpha / 4) << 24) | (colour & 0x00FFFFFFu));
}

// The result is 1 on each path, drawn or not. Event 1 comes before drawing and event 2 after it,
// and either callback may delete the balloon.
int CBalloon::Draw() {
    // Set before the callback runs, so a balloon whose callback declines to draw still counts as
    // handled in this frame.
    flags |= kDrawn;
    // The callback may delete its own balloon: nothing of it is touched after that.
    const int answer = Send(1, 0);
    if (!IsListed(this) || answer != 0) return 1;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev || !image) return 1;
    // Taken after event 1, so a move made in that callback is kept; the clamping below changes
    // rect for this draw alone.
    const RECT stored = rect;
    {
        // The guards live in this inner block, so they are destroyed before event 2 is sent. Point
        // filtering keeps neighbouring cells of the picture from blending at the seams.
        SamplerStateGuard wrap_u(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP), wrap_v(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        SamplerStateGuard min(0, D3DSAMP_MINFILTER, D3DTEXF_POINT), mag(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        RenderStateGuard blend(D3DRS_ALPHABLENDENABLE, TRUE), src(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
            dest(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

        // Inside the virtual screen for this draw.
        const RECT& screen = shell::shell_state().view_rect;
        // An empty view rectangle turns the clamping off. Otherwise a right edge at 660 on a
        // screen ending at 640 shifts the balloon by -20.
        if (!(flags & kNoClamp) && screen.right > screen.left && screen.bottom > screen.top) {
            int dx = 0, dy = 0;
            if (rect.left < screen.left) dx = screen.left - rect.left;
            else if (rect.right > screen.right) dx = screen.right - rect.right;
            if (rect.top < screen.top) dy = screen.top - rect.top;
            else if (rect.bottom > screen.bottom) dy = screen.bottom - rect.bottom;
            OffsetRect(&rect, dx, dy);
        }

        const float qw = float(cell_width()), qh = float(cell_height());
        const float l = float(rect.left), t = float(rect.top), r = float(rect.right), b = float(rect.bottom);
        // Corners, edges, fill.
        DrawCell(image, l, t, l + qw, t + qh, 0, 0, 1, 1);
        DrawCell(image, r - qw, t, r, t + qh, 2, 0, 1, 1);
        DrawCell(image, l, b - qh, l + qw, b, 0, 2, 1, 1);
        DrawCell(image, r - qw, b - qh, r, b, 2, 2, 1, 1);
        DrawCell(image, l + qw, t, r - qw, t + qh, 1, 0, 1, 1);
        DrawCell(image, l + qw, b - qh, r - qw, b, 1, 2, 1, 1);
        DrawCell(image, l, t + qh, l + qw, b - qh, 0, 1, 1, 1);
        DrawCell(image, r - qw, t + qh, r, b - qh, 2, 1, 1, 1);
        DrawCell(image, l + qw, t + qh, r - qw, b - qh, 1, 1, 1, 1);
        // Tail: one cell wide, two tall, centred on the anchor.
        if (!no_tail) {
            // The tail follows the anchor, not the clamped frame, so it still points at the anchor
            // after the frame was pushed sideways.
            const float tx = float(anchor_x) - qw / 2;
            // kTailTop wins over kTailBottom. With neither set, the tail goes on top when the
            // anchor lies above the frame's top edge.
            const bool on_top = (flags & kTailTop) || (!(flags & (kTailTop | kTailBottom)) && anchor_y < rect.top);
            if (on_top) {
                const float top = t - qh - 1;
                DrawCell(image, tx, top, tx + qw, top + 2 * qh, 3, 0, 1, 2, true);
            } else {
                // The tail's upper cell overlaps the frame and its lower one hangs out. For an
                // unshifted frame ending at 184 with 16-pixel cells it spans 168 to 200, ending
                // exactly at an anchor of 200.
                const float top = b - qh;
                DrawCell(image, tx, top, tx + qw, top + 2 * qh, 3, 0, 1, 2);
            }
        }

        RenderStateGuard z(D3DRS_ZENABLE, FALSE), z_write(D3DRS_ZWRITEENABLE, FALSE),
            alpha_test(D3DRS_ALPHATESTENABLE, TRUE), alpha_func(D3DRS_ALPHAFUNC, D3DCMP_GREATER),
            alpha_ref(D3DRS_ALPHAREF, 0);
        // These guards cover the same states as the WRAP guards above. They are declared later and
        // so destroyed first, which the nesting relies on.
        SamplerStateGuard clamp_u(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), clamp_v(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // With an icon, one margin cell and four icon cells come before the text; InitText's six
        // extra cells are these five plus the right margin.
        const int icon_cells = icon ? 5 : 1;
        if (text_delay >= 0) {
            int x = rect.left + icon_cells * cell_width();
            int y = rect.top + cell_height();
            if (title) {
                DrawTextShadowed(x, y, title, 0xFF40C0FFu);
                y += line_step;
            }
            for (const auto& line : balloon_text::SplitLines(text, slash_is_text != 0)) {
                // An empty line takes no height: with the lines a, empty and b, b is drawn one
                // step below a.
                if (line.begin == line.end) continue;
                // The copy supplies the terminating NUL that DrawTextShadowed needs, as a line is
                // just a range inside text.
                std::string one(line.begin, line.end);
                DrawTextShadowed(x, y, one.c_str(), 0xFF000000u);
                y += line_step;
            }
            if (icon) {
                const int cw = cell_width(), ch = cell_height();
                // The icon is 4 x 4 cells, and its lower edge sits 1.4 cells above the frame's: 22
                // pixels with 16-pixel cells.
                const int ix = rect.left + cw, iy = rect.bottom - int(ch * 1.4) - 4 * ch;
                D3DTexture::Draw(icon, RECT{ix, iy, ix + 4 * cw, iy + 4 * ch}, nullptr, 0xFFFFFFFFu);
            }
        }
    }
    // This is the point where the title, or the first line without one, starts. It lives on the
    // stack, so the callback must not keep the pointer.
    POINT origin{rect.left + (icon ? 5 : 1) * cell_width(), rect.top + cell_height()};
    Send(2, reinterpret_cast<intptr_t>(&origin));
    if (IsListed(this)) rect = stored;
    return 1;
}

// Has to run once per frame; a balloon whose flag stays set is skipped by DrawBalloons from then
// on.
void ResetBalloonFlags() {
    for (CBalloon* b : balloon_list()) b->flags &= ~CBalloon::kDrawn;
}

void DrawBalloons() {
    if (balloon_list().empty()) return;
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    ui::OverlayDepthAndAlphaTest states(FALSE, 1);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // A callback may destroy balloons while they are drawn: walk a copy and
    // draw only those still listed.
    std::vector<CBalloon*> snapshot(balloon_list().begin(), balloon_list().end());
    for (CBalloon* b : snapshot) {
        // The address is looked up before b is followed, because a callback run earlier in this
        // loop may have deleted it. Balloons created during the loop are not in the copy and wait
        // for the next call.
        if (std::find(balloon_list().begin(), balloon_list().end(), b) == balloon_list().end()) continue;
        if (b->flags & (CBalloon::kDrawn | CBalloon::kOwnerDraws)) continue;
        b->Draw();
    }
}
