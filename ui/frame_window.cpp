// Framed windows: the object, its items, the list, activation, skin and layout.
#include "ui/frame_window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/input/di_application.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/little_endian.h"
#include "shell/game_settings.h"
#include "ui/balloon.h"
#include "ui/frame_window_internal.h"
#include "ui/menu2_appearance.h"
#include "shell/cursor.h"
#include "ui/pointer.h"

namespace frame_window_detail {

// The state shared by all framed windows. The default font is copied from the preset on first use;
// later changes to the preset do not reach it.
Globals& globals() {
    static Globals g = [] {
        Globals made;
        made.default_font = default_font_group[0].logfont;
        return made;
    }();
    return g;
}

InputState& input_state() { return globals().input; }

// Gives sixteen 32-bit values, read from the file once and then kept. The record stays all zero
// when the file is absent or is not exactly 64 bytes, and Layout then takes its borders from the
// skin pictures.
const int32_t* LayoutRecord() {
    Globals& g = globals();
    if (!g.record_read) {
        // Set before the attempt, so a missing or unsuitable file is not looked for again until a
        // reset.
        g.record_read = true;
        std::fill(std::begin(g.record), std::end(g.record), 0);
        resource_path_t path = resource_path_t::from_key(10, "mainFrame.dat");
        if (menu2::MainFrameFileExists(path)) {
            owned_file_buffer_t data = load_file_owned(path, 65);
            if (data && data.size() == 64) {
                const auto* p = static_cast<const unsigned char*>(data.data());
                for (int i = 0; i < 16; ++i) g.record[i] = int32_t(le::read32(p + 4 * i));
            }
        }
    }
    return g.record;
}

namespace {
// The layout record is read again at the next window construction.
void reset_frame_window_state() {
    // Only the record and the input state are reset; the window list, the active window, the
    // shared skin and the default font stay.
    Globals& g = globals();
    g.record_read = false;
    g.input = InputState{};
}
const foundation::StateReset kFrameWindowReset("ui.frame_window", foundation::kSubsystemLayer,
                                               reset_frame_window_state);
}  // namespace

int WheelRest() { return g_DIApplication ? g_DIApplication->wheelRestart : 0; }

// Releases the five old pictures, then loads up to five new ones. An empty path therefore just
// clears the slots. The result is true in each case; a picture that is missing or fails to load
// shows as a null slot.
bool LoadSkinImages(D3DTexture* (&slots)[5], const resource_path_t& base_path) {
    for (D3DTexture*& t : slots) {
        if (t) t->Release();
        t = nullptr;
    }
    if (base_path.empty()) return true;
    // "<folder>\<name><n><extension>": the number goes in front of the extension.
    std::string base = base_path.str();
    // A dot counts as the start of the extension only inside the file name. "frame.png" gives
    // "frame0.png" to "frame4.png", while a dot in a folder name is ignored and the number goes at
    // the end.
    const size_t name_at = base.find_last_of("\\/") == std::string::npos ? 0 : base.find_last_of("\\/") + 1;
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot < name_at) dot = base.size();
    const std::string stem = base.substr(0, dot), ext = base.substr(dot);
    for (int i = 0; i < 5; ++i) {
        resource_path_t path = resource_path_t::program_built(stem + std::to_string(i) + ext);
        if (!locate_file(path)) continue;
        D3DTexture* t = nullptr;
        HRESULT hr = D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, 1);
        if (FAILED(hr)) {
            if (t) t->Release();
            t = nullptr;
        }
        slots[i] = t;
    }
    return true;
}

// A null or empty name gives an empty path, which LoadSkinImages takes as a request to clear the
// skin.
resource_path_t SkinBasePath(const char* base_name) {
    constexpr int kSkinPathKey = 22;
    if (!base_name || !*base_name) return {};
    return resource_path_t::from_key(kSkinPathKey, base_name);
}

}  // namespace frame_window_detail

using namespace frame_window_detail;

// ---- the list

CFrameWindow::CFrameWindow() {
    font_desc = default_font_group[0].logfont;
    wheel_mark = WheelRest();
    // Called for its side effect: it reads the record now if a reset has marked it unread.
    LayoutRecord();
    globals().windows.push_back(this);
    self_ = std::prev(globals().windows.end());
    listed_ = true;
}

// The window leaves the list first, so Exists is false during kEvDestroy and a Delete from that
// callback does nothing instead of destroying it twice. Deactivate comes last and cannot pick this
// window again.
CFrameWindow::~CFrameWindow() {
    if (listed_) {
        globals().windows.erase(self_);
        listed_ = false;
        SendEvent(this, kEvDestroy, 0);
        for (D3DTexture*& t : skin) {
            if (t) t->Release();
            // The slot must be null, because ReleaseContents below ends in Layout, which reads the
            // sizes of the skin pictures.
            t = nullptr;
        }
        ReleaseContents();
        Deactivate(this);
    }
}

CFrameWindow* CFrameWindow::Create(int x, int y, int width, int height, int line_h, FrameWindowCallback cb,
                                   void* user_value, unsigned window_flags) {
    auto* w = new CFrameWindow();
    if (!w->Init(x, y, width, height, line_h, cb, user_value, window_flags)) {
        // Delete looks the window up first, which matters when the creation callback both refused
        // the window and deleted it.
        Delete(w);
        return nullptr;
    }
    if (!Exists(w)) return nullptr;  // its creation callback deleted it
    Globals& g = globals();
    // The shared skin is taken over only if its first picture exists; a missing later picture
    // leaves the window's own slot as it is.
    if (g.frame_skin[0]) {
        for (int i = 0; i < 5; ++i) {
            if (!g.frame_skin[i]) continue;
            // The window needs its own reference, since its destructor releases each slot.
            g.frame_skin[i]->AddRef();
            w->skin[i] = g.frame_skin[i];
        }
    }
    w->font_desc = g.default_font;
    // Does nothing if the creation callback has already added items, because AddItem then made the
    // font from the earlier description.
    w->MakeFont();
    // Repeated because Init laid the window out before it had this skin, and the borders depend on
    // it.
    w->Layout();
    return w;
}

// The window is laid out before kEvCreate, so the callback sees its position. A non-zero answer
// refuses the window, and Create then deletes it.
bool CFrameWindow::Init(int x, int y, int width, int height, int line_h, FrameWindowCallback cb, void* user_value,
                        unsigned window_flags) {
    flags = window_flags | kCursorMoved;
    req_x = x;
    req_y = y;
    req_width = width;
    req_height = height;
    line_height = line_h;
    callback = cb;
    user = user_value;
    // Any one of the three flags is enough to leave the input lock alone.
    if (!(window_flags & kNoInputLock) && !(window_flags & (kSuspended | kPassive))) input_state().lock = 1;
    Layout();
    return SendEvent(this, kEvCreate, 0) == 0;
}

// Returns false for null and for a window already gone, so a stale pointer is harmless here unless
// a new window has the same address.
bool CFrameWindow::Delete(CFrameWindow* window) {
    if (!Exists(window)) return false;
    delete window;
    return true;
}

// The front is fetched anew each time, because a destroy callback may delete other windows and an
// iterator could then dangle.
void CFrameWindow::DestroyAll() {
    while (!globals().windows.empty()) delete globals().windows.front();
}

// Compares addresses without following the pointer, so a deleted window may be asked about.
bool CFrameWindow::Exists(const CFrameWindow* window) {
    if (!window) return false;
    const List& l = globals().windows;
    return std::find(l.begin(), l.end(), window) != l.end();
}

CFrameWindow* CFrameWindow::GetActive() { return globals().active; }
void CFrameWindow::ClearActive() { globals().active = nullptr; }

// The old window gets kEvLoseActive, then the new one kEvGainActive; a 0 answer to either is
// followed by kEvCursor. The old window is still the active one while it is being told. Each
// callback may delete windows, hence the repeated Exists tests.
void CFrameWindow::Activate(CFrameWindow* w) {
    Globals& g = globals();
    if (!w || g.active == w) return;
    if (CFrameWindow* a = g.active) {
        if (SendEvent(a, kEvLoseActive, reinterpret_cast<intptr_t>(w)) == 0 && Exists(a)) SendEvent(a, kEvCursor, -1);
    }
    if (!Exists(w)) return;
    g.active = w;
    if (SendEvent(w, kEvGainActive, w->cursor) == 0 && Exists(w)) SendEvent(w, kEvCursor, w->cursor);
    ResetHelpBalloon();
    if (!Exists(w)) return;
    w->flags |= kCursorMoved;
    w->wheel_mark = WheelRest();
}

// True means the window existed at the call; a callback run by Activate may have deleted it since.
bool CFrameWindow::ActivateIfLive(CFrameWindow* w) {
    if (!Exists(w)) return false;
    Activate(w);
    // Activate returns early for the window that is already active, so the help balloon is reset
    // here for that case.
    ResetHelpBalloon();
    return true;
}

// Hands activity to the most recently created window that has items and is not suspended, hidden
// or passive; with none, no window is active. The window given up gets no kEvLoseActive, because
// active is cleared before Activate runs.
void CFrameWindow::Deactivate(CFrameWindow* w) {
    Globals& g = globals();
    if (!w || g.active != w) return;
    w->wheel_mark = WheelRest();
    g.active = nullptr;
    for (auto it = g.windows.rbegin(); it != g.windows.rend(); ++it) {
        CFrameWindow* c = *it;
        if (c == w || c->items.empty() || (c->flags & (kSuspended | kHidden | kPassive))) continue;
        Activate(c);
        // The loop must stop here: callbacks run by Activate may have changed the list under the
        // iterator.
        break;
    }
    ResetHelpBalloon();
}

// One matching bit of mask is enough for each window, not all of them. Without windows the answer
// is true.
bool CFrameWindow::AllHaveFlags(unsigned mask) {
    for (const CFrameWindow* w : globals().windows)
        if (!(w->flags & mask)) return false;
    return true;
}

CFrameWindow::List::iterator CFrameWindow::GetListBegin() { return globals().windows.begin(); }
CFrameWindow::List::iterator CFrameWindow::GetListEnd() { return globals().windows.end(); }

// Answers 0 when there is no callback, which accepts creation. The window may no longer exist when
// this returns.
int CFrameWindow::SendEvent(CFrameWindow* window, int event, intptr_t argument) {
    if (!window || !window->callback) return 0;
    return window->callback(window, event, argument, window->user);
}

// ---- items

bool CFrameWindow::MakeFont() {
    // While a font exists, a changed font_desc has no effect.
    if (font) return true;
    D3DFont* f = D3D_CreateFontIndirectOrNull(font_desc);
    if (!f) return false;
    font = f;
    return true;
}

// Stores a copy owned by the window and returns its row. items and item_fonts grow together so
// that one row number serves both.
int CFrameWindow::AddItem(const FrameWindowItem& record) {
    auto* item = new FrameWindowItem(record);
    items.push_back(item);
    item_fonts.push_back(nullptr);
    MakeFont();
    if (font) {
        int w = 0, h = 0;
        font->Measure(item->text.data(), item->text.data() + item->text.size(), font->draw_flags,
                      font->IconSource(), &w, &h);
        const int lines = 1 + int(std::count(item->text.begin(), item->text.end(), '\n'));
        item->text_rect = RECT{0, 0, w, h};
        if (h != 0 && lines >= 2) {
            // The height of one line of the font.
            const int per_line = font->shared ? font->shared->line_height() : h / lines;
            // One height serves all rows, so text with several lines changes it for the whole
            // window: 2 lines of 24 pixels give 2.8 * 24, cut to 67.
            line_height = int((lines + 0.8) * per_line);
            text_lines = std::max(text_lines, lines);
        }
        item->text_rect.bottom = line_height;
        content_width = std::max(content_width, w);
    }
    content_height += line_height;
    // With an automatic size the window grows with its content, so it is placed again.
    Layout();
    return int(items.size()) - 1;
}

// A negative row means the cursor's row; a row out of range is ignored.
void CFrameWindow::ReplaceItem(int row, const FrameWindowItem& record) {
    if (row < 0) row = cursor;
    if (row < 0 || row >= int(items.size())) return;
    FrameWindowItem* item = items[size_t(row)];
    // The measured rectangle is carried over, since the record brings its own and the new text is
    // not measured here.
    const RECT keep = item->text_rect;
    *item = record;
    item->text_rect = keep;
}

// Null text empties the item. The text is not measured again, so the rectangle and the content
// width stay.
void CFrameWindow::SetItemText(FrameWindowItem* item, const char* text) {
    if (item) item->text = text ? text : "";
}

void CFrameWindow::ClearItems() {
    for (FrameWindowItem* item : items) delete item;
    items.clear();
    // Row fonts belong to their rows.
    for (D3DFont* f : item_fonts) delete f;
    item_fonts.clear();
    content_width = 0;
    content_height = 0;
    Layout();
}

void CFrameWindow::ReleaseContents() {
    delete font;
    // Cleared so that MakeFont can build a new font later.
    font = nullptr;
    ClearItems();
}

// The item stays the window's property and is gone after ClearItems. A negative row means the
// cursor's row.
FrameWindowItem* GetPopupWindowItem(CFrameWindow* window, int row) {
    if (window && row < 0) row = window->cursor;
    if (!window || row < 0 || size_t(row) >= window->items.size()) return nullptr;
    return window->items[size_t(row)];
}

bool CFrameWindow::GetItemRect(const CFrameWindow* w, RECT* out, int row) {
    if (!w) return false;
    if (row < 0) row = w->cursor;
    // Tested after the cursor is put in, because ClearItems does not move the cursor and it may
    // lie past the last row.
    if (row < 0 || row >= int(w->items.size())) return false;
    const int top = w->inner.top + row * w->line_height - w->scroll;
    RECT r{w->inner.left, top, w->inner.right, top + w->line_height};
    // Cuts the row to the visible area: inner top 100, row height 20, scroll 30 and row 1 give 90
    // to 110, returned as 100 to 110. A row scrolled out of view gets zero height but still
    // returns true. The inner max keeps clamp's bounds in order.
    r.top = std::clamp(r.top, w->inner.top, std::max(w->inner.top, w->inner.bottom));
    r.bottom = std::clamp(r.bottom, w->inner.top, std::max(w->inner.top, w->inner.bottom));
    if (out) *out = r;
    return true;
}

// ---- layout

void CFrameWindow::Layout() {
    const int32_t* m = LayoutRecord();
    auto half_w = [](D3DTexture* t) { return t ? int(t->texture_width / 2) : 0; };
    auto half_h = [](D3DTexture* t) { return t ? int(t->texture_height / 2) : 0; };
    // A border needs its picture: without it the width is 0 whatever the record says. With it, a
    // non-zero record value wins over half the picture's width.
    border_width = m[0] ? (skin[1] ? m[0] : 0) : half_w(skin[1]);
    border_height = m[1] ? (skin[2] ? m[1] : 0) : half_h(skin[2]);
    // Corners prefer the record, then the border, then half their own picture, so they normally
    // match the edges they join.
    corner_width = !skin[3] ? 0 : m[0] ? m[0] : border_width ? border_width : half_w(skin[3]);
    corner_height = !skin[3] ? 0 : m[1] ? m[1] : border_height ? border_height : half_h(skin[3]);

    const int w = req_width == kAuto ? content_width : req_width;
    const int h = req_height == kAuto ? content_height : req_height;
    int back_w = 0, back_h = 0;
    if (D3DApplication* app = D3DApplication::Get()) {
        back_w = int(app->params.BackBufferWidth);
        back_h = int(app->params.BackBufferHeight);
    }
    int x = req_x == kAuto ? (back_w - w) / 2 : req_x;
    int y = req_y == kAuto ? (back_h - h) / 2 : req_y;

    // Inside the window.
    const shell::GameSettings& s = shell::game_settings();
    // The sum is made in 64 bits so that large requests cannot overflow. On a 640-wide screen, x
    // 600, width 100 and border 8 overshoot by 68, so x becomes 532.
    if (int64_t(x) + w + border_width > s.ScreenWidth) x -= int(int64_t(x) + w + border_width - s.ScreenWidth);
    // Checked after the right side, so a window wider than the screen keeps its left edge visible.
    if (x - border_width < 0) x = border_width;
    if (int64_t(y) + h + border_height > s.ScreenHeight) y -= int(int64_t(y) + h + border_height - s.ScreenHeight);
    if (y - border_height < 0) y = border_height;

    inner = RECT{x, y, x + w, y + h};
    outer = RECT{x - border_width, y - border_height, x + w + border_width, y + h + border_height};
}

// ---- skin and style

int CFrameWindow::LoadSkin(const char* base_name) { return LoadSkin(SkinBasePath(base_name)); }

// Replaces the shared skin, which Create hands to later windows; existing windows keep the
// pictures they hold.
int CFrameWindow::LoadSkin(const resource_path_t& base_path) {
    LoadSkinImages(globals().frame_skin, base_path);
    return 1;
}

int CFrameWindow::SetSkin(const char* base_name) { return SetSkin(SkinBasePath(base_name)); }

int CFrameWindow::SetSkin(const resource_path_t& base_path) {
    LoadSkinImages(skin, base_path);
    // The border sizes come from the skin, so the rectangles must be worked out again.
    Layout();
    return 1;
}

// Create applies this to later windows; fonts already made are unchanged.
void CFrameWindow::SetDefaultStyle(const win::LOGFONTA& style) { globals().default_font = style; }

win::LRESULT CFrameWindow::OnWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
    if (msg == WM_DESTROY) {
        // Drops just the shared references; a window's own skin is released by its destructor.
        for (D3DTexture*& t : globals().frame_skin) {
            if (t) t->Release();
            t = nullptr;
        }
    } else if (msg == WM_MOUSEMOVE && !globals().windows.empty()) {
        shell::set_cursor_shape(1);
        OnMouseMove();
    }
    return 0;
}
