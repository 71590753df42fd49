// List menus: items by id, the highlighted item, label texts, row icons and
// the help balloons (one per menu, one shared by the engine).
#include <climits>
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_texture.h"
#include "media/text/font_desc.h"
#include "media/text/font_presets.h"
#include "shell/shell_state.h"
#include "ui/balloon.h"
#include "ui/list_menu.h"
#include "ui/view_scale.h"

namespace {

// The help balloons' face, "メイリオ" in the game's code page.
constexpr char kHelpFace[] = "\x83\x81\x83\x43\x83\x8A\x83\x49";

}  // namespace

namespace list_menu_detail {

// The cell owns its balloon. The old one is deleted and the cell nulled before the new one is
// built, so a failed creation leaves null, not a stale pointer.
void CreateHelpBalloon(CBalloon** cell, int x, int y, int width, int lines) {
    if (!cell) return;
    // lines - 1 blank lines: "\n " each, however many lines are asked for.
    std::string blank;
    // The blank text gives the balloon its height: three lines make two breaks, and one line or
    // fewer leaves the text empty.
    for (int i = 1; i < lines; ++i) blank += "\n ";
    delete *cell;
    *cell = nullptr;
    const double s = ui::view_scale_or_one();
    D3DFontDesc font = default_font_preset();
    std::memset(font.logfont.lfFaceName, 0, sizeof font.logfont.lfFaceName);
    // The copied size includes the terminating zero.
    std::memcpy(font.logfont.lfFaceName, kHelpFace, sizeof kHelpFace);
    font.logfont.lfCharSet = 128;
    font.shift = 0;
    font.flags = 3;
    // The range is tested before the cast, because converting a double that does not fit an
    // int32_t is undefined. A scale of 1.5 gives 30.
    const double h = std::trunc(20.0 * s);
    font.logfont.lfHeight = (h >= double(INT32_MIN) && h <= double(INT32_MAX)) ? int32_t(h) : INT32_MIN;
    CBalloon* b = CBalloon::CreateText(0, 0, nullptr, blank.c_str(), nullptr, &font, nullptr, nullptr, 0);
    if (!b) return;
    b->no_tail = 1;
    b->slash_is_text = 1;
    const RECT v = shell::shell_state().view_rect;
    // The height made by the blank lines is saved before top moves, then put back below it.
    const int height = b->rect.bottom - b->rect.top;
    b->rect.left = v.left + int(20.0 * s * x);
    // The line height is truncated before it is multiplied, so rows stay evenly spaced: at scale
    // 1.3 a line is 31 pixels and row 10 starts at 310, not 312.
    b->rect.top = v.top + y * int(24.0 * s);
    b->rect.right = b->rect.left + int(20.0 * s * width);
    b->rect.bottom = b->rect.top + height;
    *cell = b;
}

}  // namespace list_menu_detail

// Each call adds exactly one entry, null when there is no picture, so icon positions keep matching
// the order of the calls. A null path is a wanted gap and succeeds; an empty path or a failed load
// returns false.
bool CListMenu::AddIcon(const resource_path_t* path) {
    if (!path) {
        icons.push_back(nullptr);
        return true;
    }
    D3DTexture* t = nullptr;
    const HRESULT hr = path->empty() ? E_FAIL
                                     : D3D_CreateTextureFromFile(*path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, 1);
    if (FAILED(hr) || !t) {
        if (t) t->Release();
        icons.push_back(nullptr);
        return false;
    }
    icons.push_back(t);
    return true;
}

// The first match wins, by column and then by row. Windows that no longer exist are skipped.
FrameWindowItem* CListMenu::FindItemById(int32_t id) {
    for (CFrameWindow* w : column_windows) {
        if (!w || !CFrameWindow::Exists(w)) continue;
        for (FrameWindowItem* item : w->items)
            if (item && item->id == id) return item;
    }
    return nullptr;
}

void CListMenu::ReplaceItemById(int32_t id, const FrameWindowItem& record) {
    for (CFrameWindow* w : column_windows) {
        if (!w || !CFrameWindow::Exists(w)) continue;
        for (size_t r = 0; r < w->items.size(); ++r) {
            if (w->items[r] && w->items[r]->id == id) {
                w->ReplaceItem(int(r), record);
                return;
            }
        }
    }
}

void CListMenu::SetItemTextById(int32_t id, const char* text) {
    if (FrameWindowItem* item = FindItemById(id)) CFrameWindow::SetItemText(item, text);
}

void CListMenu::SetLabelText(const char* text, int column) {
    if (column < 0) column = current;
    // Checked again because current itself may be negative.
    if (column < 0 || size_t(column) >= label_windows.size()) return;
    CFrameWindow* w = label_windows[size_t(column)];
    if (!w || !CFrameWindow::Exists(w) || w->items.empty()) return;
    CFrameWindow::SetItemText(w->items[0], text);
}

void CListMenu::HighlightItem(FrameWindowItem* item) {
    if (item != highlighted) {
        // The colour is saved only when the item changes. Otherwise highlighting the same item
        // twice would save the highlight colour as its own.
        highlighted = item;
        if (item) saved_colour = item->colour;
    }
    if (item) item->colour = 0xFF00FFFFu;
}

void CListMenu::HighlightItemById(int32_t id) {
    // Only one colour is remembered, so the old item must get its colour back before another is
    // highlighted.
    ClearHighlight();
    HighlightItem(FindItemById(id));
}

void CListMenu::ClearHighlight() {
    if (highlighted) highlighted->colour = saved_colour;
    highlighted = nullptr;
}

void CListMenu::ClearHighlightAndActivate() {
    ClearHighlight();
    if (CFrameWindow* w = current_window()) CFrameWindow::Activate(w);
}

bool CListMenu::SetHelpLines(int hx, int hy, int hwidth, int lines) {
    // The unique_ptr frees only the cell that holds the pointer, so the balloon in it has to be
    // deleted first.
    if (help_balloon) delete *help_balloon;
    help_balloon = std::make_unique<CBalloon*>(nullptr);
    list_menu_detail::CreateHelpBalloon(help_balloon.get(), hx, hy, hwidth, lines);
    return *help_balloon != nullptr;
}

void CListMenu::SetHelpText(const char* text) {
    if (help_balloon && *help_balloon) (*help_balloon)->SetText(text ? text : "");
}
