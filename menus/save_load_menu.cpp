/*
 * Runs the save screen and the load screen, which share a tab row of pages, one slot grid per
 * page, a save/load switch and a copy, move and delete menu. An opener constructs the screen,
 * calls Build and pushes it on the top-level stack; from then on the tab row's advance callback
 * drives the per-frame keys and drags, and input filters route navigation between the menus. A
 * decision on a grid cell goes to OnSlotChosen in normal mode and to StepSlotOperation in the
 * other modes. The current mode and source slot are shared state: SetSlotMode changes them and
 * rebuilds the grids, so grid pointers don't survive it.
 */
#include "menus/save_load_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/system/version.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/save_slot_services.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "media/text/d3d_font.h"
#include "menus/messagebox.h"
#include "menus/save_load_commands.h"
#include "platform/win32/menu.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "scenario/scenario_services.h"
#include "shell/cursor.h"
#include "shell/shell_state.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"
#include "ui/view_scale.h"

namespace menus {

namespace {

using menu2::CMenu2;
using menu2::CMenu2Item;
using menu2::GridT;

constexpr win::UINT kScreenConfirmType = 4 | MB_NOCANCELSOUND;  // MB_YESNO
// The answer a Win32 message box gives for Yes. StepSlotOperation also passes it on directly when
// an operation needs no question.
constexpr int kScreenIdYes = 6;
// The shortcut keys: 1 ... 9, 0, minus, Delete.
constexpr int kScreenShortcutKeys[12] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 211};
// In client pixels, compared with the straight-line distance from the press point; a shorter
// movement stays an ordinary click.
constexpr int kScreenDragDistance = 16;

std::string ScreenSjis(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

void ScreenSound(const char* name) { ronsel::sound::play_se(name); }

// DirectInput sets the high bit of a key's byte while the key is down. Without an input object
// each key reads as up.
bool ScreenKeyDown(int code) { return g_DIApplication && (g_DIApplication->keys[code] & 0x80) != 0; }

// A title from a 64-byte header field: never more than the field holds.
std::string ScreenBoundedTitle(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Slots count from 0 but are shown from 1 with at least three digits: slot 0 gives "001" and slot
// 41 gives "042".
std::string ScreenSlotNumber(int slot) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", slot + 1);
    return text;
}

// Shortens a comment to the width in the font: at a word's end, with "...".
std::string ScreenFitText(const std::string& text, D3DFont* font, float width) {
    // Nothing can be measured without a font, so the text is returned at full length.
    if (!font) return text;
    return FitComment(text, width, [font](const std::string& t) {
        int w = 0;
        font->MeasureString(t.c_str(), &w, nullptr);
        return w;
    });
}

menu2::TexturePtr ScreenAdoptTexture(D3DTexture* texture) {
    if (!texture) return nullptr;
    // The shared pointer takes over the reference the caller holds and gives it back through
    // Release, so the caller must not release the texture itself after this.
    return menu2::TexturePtr(texture, [](D3DTexture* t) { t->Release(); });
}

// A missing image counts as zero pixels wide, and likewise high, so the layout can be computed
// without checking for the image first.
float ScreenImageWidth(const menu2::TexturePtr& t) { return t ? float(t->image_width) : 0.0f; }
float ScreenImageHeight(const menu2::TexturePtr& t) { return t ? float(t->image_height) : 0.0f; }

// The pointer in client pixels of the main window; false when it cannot be read.
bool ScreenPointerInClient(int* x, int* y) {
    const win::HWND main = shell::shell_state().main_window;
    win::POINT p{};
    // On failure x and y stay as they were. OnFrame relies on this: it fills them with the last
    // known position before the call.
    if (!main || !menu2::input_services().cursor_position || !menu2::input_services().cursor_position(&p)) return false;
    win::ScreenToClient(main, &p);
    *x = int(p.x);
    *y = int(p.y);
    return true;
}

// The right and bottom edges lie outside, so a point on the border of two adjoining cells belongs
// to one of them and not to both.
bool ScreenInside(const menu2::FloatRect& r, float x, float y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

}  // namespace

// ---------------------------------------------------------------- appearances

save_load_menu_t::frame_appearance_t::frame_appearance_t(const SaveLoadLayout& l, uint32_t colour)
    : CStandardFrameAppearance(l.W, l.H + l.t) {
    // Each call appends exactly two vertices. Draw depends on that pairing when it turns the
    // vertex count into a line count.
    auto line = [&](float x0, float y0, float x1, float y1) {
        menu2::ColoredVertex a, b;
        a.x = x0, a.y = y0, a.color = colour;
        b.x = x1, b.y = y1, b.color = colour;
        lines.push_back(a);
        lines.push_back(b);
    };
    // The grid's vertical centre line, a line at the top of every row and one
    // at the left edge of every tab.
    line(l.X + l.W / 2, l.grid_y, l.X + l.W / 2, l.grid_y + l.H);
    for (int row = 0; row < kGridRows; ++row) {
        const float y = l.grid_y + float(row) * l.h;
        line(std::trunc(l.X) + 1, y, l.X + l.W, y);
    }
    const float tab_top = float(l.Y - 4 * l.s);
    // One separator at the left edge of each tab, rounded to whole pixels after the fractional tab
    // widths are summed, so rounding errors do not add up along the row.
    for (int i = 0; i < l.page_count; ++i) {
        const float x = LayoutRound(l.X + l.a + float(i) * l.tab_width);
        line(x, std::trunc(tab_top) + 1, x, tab_top + l.t);
    }
}

void save_load_menu_t::frame_appearance_t::Draw(const menu2::SAppearanceParam& param) {
    CStandardFrameAppearance::Draw(param);
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // The base class has drawn the frame by now, so the lines end up on top of its fill.
    if (!d || lines.empty()) return;
    // Unbinds whatever texture the previous drawing left, since these vertices carry a position
    // and a colour but no texture coordinates.
    d->SetTexture(0, nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The call wants the number of lines, not of vertices: 24 vertices make 12 lines.
    d->DrawPrimitiveUP(D3DPT_LINELIST, UINT(lines.size() / 2), lines.data(), sizeof(menu2::ColoredVertex));
}

void save_load_menu_t::cursor_appearance_t::Rebuild() {
    CStandardCursorAppearance::Rebuild();
    // Nudges the cursor by one pixel right and down. This has to follow the base class's rebuild,
    // because it adds to the positions found there.
    for (auto& p : positions) {
        p[0] += 1;
        p[1] += 1;
    }
}

// ---------------------------------------------------------------- construction

save_load_menu_t::save_load_menu_t(bool closable, int kind, bool force_switch, int initial_page, int last_normal_page)
    : toplevel_menu_t(closable),
      kind_(kind),
      is_save_(kind == 1),
      page_count_(kind == 1 ? kNormalPages : kNormalPages + 1),
      force_switch_(force_switch),
      initial_page_(initial_page),
      last_normal_page_(last_normal_page) {
    const auto& shell = shell::shell_state();
    // Uses page_count_, which the initialiser list has already set: the load screen has one page
    // more than the save screen, and the tab widths depend on it.
    layout_ = ComputeSaveLoadLayout(ui::view_scale_or_one(), double(shell.view_rect.left), double(shell.view_rect.top),
                                    page_count_);
    // Asks about the opposite screen: a save screen needs loading to be allowed before it can
    // offer the switch, and a load screen needs saving.
    const bool other_allowed = is_save_ ? ::IsLoadAllowed() : ::IsSaveAllowed();
    // Forcing wins over both other conditions. Otherwise a screen that the player cannot close
    // gets no switch, even if the other screen is allowed.
    switchable_ = force_switch || (closable && other_allowed);
}

save_load_menu_t::~save_load_menu_t() {
    // The screen can go away in the middle of a drag over the bin, and the pointer would then keep
    // the shape that DragStep gave it.
    if (over_bin_) shell::set_cursor_shape(1);
    // The menus go before the records, because their callbacks hold a plain pointer to this screen
    // and reach its slot data through it.
    grids_.clear();
    operation_.reset();
    switch_.reset();
    container_.reset();
    records_.clear();
}

std::weak_ptr<save_load_menu_t> save_load_menu_t::Self() {
    // For callbacks that may run after the screen has closed: they lock this pointer and do
    // nothing for the screen when the lock fails.
    return std::dynamic_pointer_cast<save_load_menu_t>(weak_from_this().lock());
}

// Makes the menus and shows the first page; initial_cursor is the grid cell to select, with null
// meaning the first one. This is separate from the constructor because building a page calls the
// virtual IsSlotSelectable, which would not reach the derived screen's version while the base is
// still being constructed.
void save_load_menu_t::Build(const GridT* initial_cursor) {
    const SaveLoadLayout& l = layout_;
    CMenu2* tabs = menu();
    if (!tabs) return;
    SaveLayer().update_slot_menu(win::GetMenu(shell::shell_state().main_window), false);
    // Keys held while the screen opens act only after they were released.
    std::fill(std::begin(key_states_), std::end(key_states_), true);

    font_number_ = menu2::MakeFont(l.font_number, 1, false, true);
    font_title_ = menu2::MakeFont(l.font_title, 1, false, true);
    font_comment_ = menu2::MakeFont(l.font_comment, 1, false, true);
    font_time_ = menu2::MakeFont(l.font_time, 1, false, true);
    font_label_ = menu2::MakeFont(l.font_label, 1, false, true);
    font_caption_ = menu2::MakeFont(l.font_caption, 1, false, true);
    image_new_ = menu2::MakeTexture("new");
    image_quick_ = menu2::MakeTexture("quick");
    image_title_ = menu2::MakeTexture(is_save_ ? "save" : "load");
    image_bin_ = menu2::MakeTexture("bin");
    if (image_bin_) {
        // The rectangle is kept as left, top, right, bottom. It is filled in just when the image
        // exists, so the drag code checks image_bin_ before testing the pointer against it.
        const ImagePlace bin = BinPlace(l, ScreenImageWidth(image_bin_), ScreenImageHeight(image_bin_));
        bin_rect_[0] = bin.x, bin_rect_[1] = bin.y, bin_rect_[2] = bin.x + bin.width, bin_rect_[3] = bin.y + bin.height;
    }

    // The screen's menus share one fresh layer above whatever lies below.
    tabs->RaiseToNewLayer();

    // The grid container: the frame, its lines and the overlay.
    container_ = menu2::NewMenu2(menu2::Float2{l.X, l.Y}, menu2::Float2{l.W, l.H + l.t}, nullptr);
    auto frame = std::make_shared<frame_appearance_t>(l, is_save_ ? kSaveLineColour : kLoadLineColour);
    container_->frame_appearance = frame;
    container_->font = menu2::MakeFont(l.font_tabs, 1, false, true);
    container_->show_cursor = 0;
    container_->show_scroll_bars = 0;
    container_->show_arrows = 0;
    container_->OnPostDraw = [this](const CMenu2&) { DrawOverlay(); };
    container_->MoveToLayerOf(tabs, false);
    // The container has no callback and serves as a backdrop that also draws the overlay, so it is
    // taken out of input handling.
    container_->SetEnabled(false);
    // The tab row lies on the container's frame: it is drawn over the frame's
    // fill, not under it (a frame of the skin's opaque fill would hide it).
    menu2::GetWidgetRegistry().BringToFront(tabs, true);

    if (image_title_) {
        int32_t margins[4] = {};
        frame->GetMargin(margins);
        // A frame without its own margin reports a marker value. It is replaced by 0 here, since
        // the marker would otherwise be used as a distance and shift the title.
        const ImagePlace p = TitleImagePlace(l, ScreenImageWidth(image_title_), ScreenImageHeight(image_title_),
                                             margins[0] == menu2::CStandardFrameAppearance::kUnset ? 0.0f
                                                                                                    : float(margins[0]));
        title_place_ = menu2::FloatRect{p.x, p.y, p.x + p.width, p.y + p.height};
    }
    // Without a title image the height passed here is 0, and title_place_ keeps the value it had
    // before Build.
    const float side_y = SwitchTop(l, title_place_.top, ScreenImageHeight(image_title_));
    const menu2::Float2 automatic{menu2::kAutoValue, menu2::kAutoValue};

    // The save/load switch, or the title label when there is no title image.
    if (switchable_ || !image_title_) {
        switch_ = menu2::NewMenu2(menu2::Float2{l.side_x, side_y}, automatic,
                                  [this](CMenu2& m, bool decide, const GridT* cell, bool) {
                                      if (!decide) return Cancel();
                                      const CMenu2Item* item = cell ? m.GetItem(*cell) : nullptr;
                                      if (!item) return ScreenSound("se003");
                                      if (item->owner_value != kind_) {
                                          // Nothing may touch the screen after this call in the
                                          // handler: it can close the screen, and the object may
                                          // be gone when it returns.
                                          SwitchSaveLoadMenu(item->owner_value, true);
                                      } else if (mode_ != kModeNormal) {
                                          // Choosing the kind already shown is useful only while a
                                          // copy, move or delete runs: it ends that operation. In
                                          // normal mode it is refused.
                                          ScreenSound("se001");
                                          EnterMode(kModeNormal, false);
                                      } else {
                                          ScreenSound("se003");
                                      }
                                  });
        switch_->font = menu2::MakeFont(l.font_menus, 1, false, true);
        // The value is the kind of screen the entry stands for, 1 for save and 0 for load; the
        // callback compares it with kind_ to decide between switching and staying.
        auto add = [&](const char* text, int value, uint32_t colour) {
            CMenu2Item item(ScreenSjis(text), {}, 0, value);
            item.colors[0] = item.colors[1] = colour;
            switch_->CurrentGroupItems().insert(switch_->ItemsEndForInsert(), item);
        };
        if (switchable_) {
            add("セーブ", 1, is_save_ ? kHighlightText : 0xFFFFFFFFu);
            add("ロード", 0, is_save_ ? 0xFFFFFFFFu : kHighlightText);
            // The cursor starts on the other screen's entry, row 1 on the save screen and row 0 on
            // the load screen, so a single decision switches.
            switch_->SetCursor(GridT{0, is_save_ ? 1 : 0}, true);
            switch_->InputFilter = [this](CMenu2& m, menu2::Input_ID id, bool repeat, bool by_mouse) {
                return menu2::Input_ID(FilterCommon(m, id, repeat, by_mouse));
            };
        } else {
            // Here the menu is just a label: one entry, no cursor, and disabled further down.
            add(is_save_ ? "セーブ" : "ロード", kind_, kHighlightText);
            switch_->show_cursor = 0;
        }
        switch_->AutoSize(0);
        switch_->MoveToLayerOf(tabs, false);
        if (!switchable_) switch_->SetEnabled(false);
    }

    // The copy, move and delete menu.
    operation_ = menu2::NewMenu2(menu2::Float2{l.side_x, l.operation_y}, automatic,
                                 [this](CMenu2& m, bool decide, const GridT* cell, bool) {
                                     if (!decide) return Cancel();
                                     const CMenu2Item* item = cell ? m.GetItem(*cell) : nullptr;
                                     if (!item) return ScreenSound("se003");
                                     ChooseOperation(item->owner_value);
                                 });
    operation_->font = menu2::MakeFont(l.font_menus, 1, false, true);
    // ChooseOperation hands these numbers on as modes, so each must stay equal to the mode
    // constant of the operation its label names.
    for (const auto& [text, value] : {std::pair{"コピー", 1}, std::pair{"移動", 2}, std::pair{"削除", 3}})
        operation_->CurrentGroupItems().insert(operation_->ItemsEndForInsert(), CMenu2Item(ScreenSjis(text), {}, 0, value));
    operation_->ItemDraw = [this](const CMenu2& m, const CMenu2Item::SDrawParam& p) { DrawOperationItem(m, p); };
    operation_->InputFilter = [this](CMenu2& m, menu2::Input_ID id, bool repeat, bool by_mouse) {
        return menu2::Input_ID(FilterCommon(m, id, repeat, by_mouse));
    };
    operation_->AutoSize(0);
    operation_->MoveToLayerOf(tabs, false);

    // The tab row.
    tabs->x = l.tab_x;
    tabs->y = l.tab_y;
    tabs->size = menu2::Float2{l.tab_w, l.tab_h};
    tabs->fixed_cell = menu2::Float2{l.tab_width, l.t};
    tabs->item_size = menu2::Float2{0, 0};
    tabs->font = menu2::MakeFont(l.font_tabs, 1, false, true);
    tabs->show_frame = 0;
    tabs->show_scroll_bars = 0;
    tabs->show_arrows = 0;
    tabs->SetCursorAppearance(std::make_shared<cursor_appearance_t>());
    // Each tab is a group of its own with a single item, so the x of the tab cursor is the page
    // number.
    tabs->SetColumnCount(unsigned(page_count_));
    static const char* const kTabNames[kNormalPages] = {"１", "２", "３", "４", "５", "６", "７", "８", "９", "１０"};
    for (int page = 0; page < page_count_; ++page) {
        tabs->SetCurrentGroup(page);
        // The page after the normal ones exists on the load screen alone. It has no entry in
        // kTabNames, so the test also keeps the index inside the array.
        const std::string name = page < kNormalPages ? ScreenSjis(kTabNames[page]) : std::string("Auto");
        CMenu2Item item(name, {}, 0x10000u, page);
        tabs->CurrentGroupItems().insert(tabs->ItemsEndForInsert(), item);
    }
    tabs->SetCurrentGroup(0);
    tabs->dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_POSITION;
    tabs->OnCursorMoved = [this](CMenu2&, const GridT& at) {
        // Lets a dragged slot be carried to another page: while a drag runs, moving the cursor to
        // a tab turns the page. Without a drag the cursor callback changes nothing.
        if (dragged_slot_ >= 0 && at.x != current_page_) {
            CMenu2* g = current_grid();
            ShowPage(at.x, g ? g->Validate() : GridT{}, false);
        }
    };
    // The tab row lends the screen its clock; shortcut keys and dragging are both polled from
    // here.
    tabs->OnAdvance = [this](CMenu2&, double) { OnFrame(); };
    tabs->ItemDraw = [this](const CMenu2& m, const CMenu2Item::SDrawParam& p) { DrawTab(m, p); };
    tabs->InputFilter = [this](CMenu2&, menu2::Input_ID id, bool repeat, bool by_mouse) {
        return menu2::Input_ID(FilterTabs(id, repeat, by_mouse));
    };

    // Grids are created when their page is first shown. The vector needs its full size before
    // that, because ShowPage indexes it directly.
    grids_.assign(size_t(page_count_), nullptr);

    // Has to run before the first ShowPage: the cells take their kind, such as new or quick, from
    // newest_ while they are built.
    newest_ = FindNewestSlots([this](int slot) { return SaveLayer().get_slot_header(slot); });
    const int first = FirstPage(initial_page_, newest_.page, page_count_);
    const GridT at = initial_cursor ? *initial_cursor : GridT{0, 0};
    // A negative initial page means that the caller named none. Then the page is picked with the
    // help of the newest slot, and the grid takes the focus.
    ShowPage(first, at, initial_page_ < 0);
    if (initial_page_ < 0) tabs->SetCursor(GridT{first, 0}, true);

    caption_ = GetDefaultCaption();
    // A named page comes from switching screens. The focus stays on the switch, so the player can
    // go straight back, and the pointer is not moved.
    if (initial_page_ >= 0 && switch_ && switchable_) Focus(switch_.get(), true);
}

// ---------------------------------------------------------------- slot items

bool save_load_menu_t::GetSlotHeader(int slot, save_slot_info_t* header) {
    auto& layer = SaveLayer();
    const save_slot_info_t* info = is_valid_slot(slot) ? layer.get_slot_header(slot) : nullptr;
    // The header is filled in on this path too, so callers may read it whatever the result. A slot
    // number out of range is treated like one without data.
    if (!info) {
        init_empty_slot_header(header);
        return false;
    }
    *header = *info;
    return info->used;
}

void save_load_menu_t::BuildSlotItem(CMenu2& grid, int slot, int kind) {
    const SaveLoadLayout& l = layout_;
    SlotRecord& r = records_[slot];
    // A rebuild meets the record of the previous build. Resetting it drops the old thumbnail and
    // label, which a slot that is now empty would otherwise keep.
    r = SlotRecord{};
    r.slot = slot;
    r.kind = kind;
    save_slot_info_t header;
    r.used = GetSlotHeader(slot, &header);
    const bool normal_rule = IsSlotSelectable(slot, header);
    if (r.used) {
        D3DTexture* texture = nullptr;
        bool point = false;
        std::string comment;
        // Zero means success, and the texture then belongs to the record. On failure a texture may
        // still have been handed out, and it is released below.
        if (SaveLayer().read_slot_thumbnail(slot, &texture, &point, &comment) == 0) {
            r.thumbnail = ScreenAdoptTexture(texture);
            r.point_sampling = point;
            // The comment gets what the thumbnail and the margins leave of the cell. With w 400, s
            // 1, tw 100 and m 4 that is 400 - 12 - 100 - 8 = 280 pixels.
            r.comment = ScreenFitText(comment, font_comment_.get(), l.w - LayoutRound(12 * l.s) - l.tw - 2 * l.m);
        } else if (texture) {
            texture->Release();
        }
        r.time = SlotTimeText(header.time);
        r.title = ScreenBoundedTitle(header.header.description, sizeof header.header.description);
    } else {
        r.title = ScreenSjis("データ無し");
    }
    // The result depends on the mode, which is why a change of mode has to rebuild the cells
    // rather than just redraw them.
    r.selectable = SlotSelectableInMode(mode_, slot, r.used, normal_rule);
    r.number = ScreenSlotNumber(slot);
    if (kind == kSlotQuick) r.label_image = image_quick_;
    if (kind == kSlotNew) r.label_image = image_new_;
    // The text label stands in for kinds without an image and for images that could not be made.
    if (!r.label_image) r.label = SlotLabelText(kind);
    if (!r.thumbnail) {
        if (!empty_loaded_) {
            image_empty_ = menu2::MakeTexture("thumbnail_empty");
            // Set even when the image could not be made, so a missing file is tried once and not
            // again for each empty slot.
            empty_loaded_ = true;
        }
        r.thumbnail = image_empty_;
    }
    // A slot that can't be chosen keeps its cell and refuses the decision. Leaving it out would
    // shift the slots below it to wrong rows.
    CMenu2Item item(r.title, {}, r.selectable ? 0u : CMenu2Item::kRefusesDecide, slot);
    const uint32_t colour = r.selectable ? 0xFFFFFFFFu : kDisabledItem;
    item.colors[0] = item.colors[1] = item.colors[2] = colour;
    grid.CurrentGroupItems().insert(grid.ItemsEndForInsert(), item);
}

// Records are written as pages are built, so the result is null for a slot whose page has not been
// shown yet.
const save_load_menu_t::SlotRecord* save_load_menu_t::record(int slot) const {
    auto it = records_.find(slot);
    return it == records_.end() ? nullptr : &it->second;
}

// Null for a page out of range, including the -1 that means no page, and for a page whose grid has
// not been built.
CMenu2* save_load_menu_t::grid(int page) const {
    return page >= 0 && page < int(grids_.size()) ? grids_[size_t(page)].get() : nullptr;
}

// Gives null when the focus lies on a widget that is not one of this screen's four menus, for
// example on another screen. The comparison with m also skips menus that do not exist.
CMenu2* save_load_menu_t::focused_menu() const {
    menu2::CWidget* focus = menu2::GetWidgetRegistry().focus_widget;
    for (CMenu2* m : {menu(), switch_.get(), operation_.get(), current_grid()})
        if (m && m == focus) return m;
    return nullptr;
}

// ---------------------------------------------------------------- pages

void save_load_menu_t::ShowPage(int page) {
    // Turning the page this way keeps the same cell selected and leaves the focus where it is.
    CMenu2* g = current_grid();
    ShowPage(page, g ? g->Validate() : GridT{}, false);
}

// Makes a page current, building its grid on the first visit. If the page is already shown, only
// the cell cursor and, on request, the focus change. A page out of range is ignored.
void save_load_menu_t::ShowPage(int page, GridT at, bool focus_grid) {
    const SaveLoadLayout& l = layout_;
    CMenu2* tabs = menu();
    if (page < 0 || page >= page_count_ || !tabs) return;
    if (page != current_page_) {
        if (CMenu2* old = current_grid()) {
            old->visible = 0;
            old->SetEnabled(false);
        }
        // After RebuildPages the current page is -1, so there may be no old tab to set back to
        // white.
        if (CMenu2Item* tab = tabs->get_item_marked(GridT{current_page_, 0})) tab->colors[0] = tab->colors[1] = 0xFFFFFFFFu;
        // Changed before the tab cursor is moved below: a cursor callback then finds the page
        // already current and does not show it a second time.
        current_page_ = page;
        // The Auto page is not remembered, because the save screen has no such page to return to.
        if (page < kNormalPages) last_normal_page_ = page;
        menu2::Menu2Ptr& slot = grids_[size_t(page)];
        if (!slot) {
            slot = menu2::NewMenu2(menu2::Float2{l.grid_x, l.grid_y}, menu2::Float2{l.W, l.H},
                                   [this](CMenu2& m, bool decide, const GridT* cell, bool) {
                                       if (!decide) return Cancel();
                                       const CMenu2Item* item = cell ? m.GetItem(*cell) : nullptr;
                                       if (!item) return ScreenSound("se003");
                                       if (mode_ == kModeNormal) OnSlotChosen(item->owner_value);
                                       else StepSlotOperation(item->owner_value, -1);
                                   });
            CMenu2& g = *slot;
            g.SetColumnCount(kGridColumns);
            g.fixed_cell = menu2::Float2{l.w, l.h};
            g.item_size = menu2::Float2{0, 0};
            g.font = menu2::MakeFont(l.font_number, 1, false, true);
            g.show_frame = 0;
            g.show_scroll_bars = 0;
            g.show_arrows = 0;
            g.SetCursorAppearance(std::make_shared<cursor_appearance_t>());
            g.InputFilter = [this](CMenu2&, menu2::Input_ID id, bool repeat, bool by_mouse) {
                return menu2::Input_ID(FilterGrid(id, repeat, by_mouse));
            };
            g.ItemDraw = [this](const CMenu2&, const CMenu2Item::SDrawParam& p) { DrawSlotCell(p); };
            g.OnPostDraw = [this](const CMenu2&) { DrawDragged(); };
            g.MoveToLayerOf(tabs, false);
            for (int c = 0; c < kGridColumns; ++c) {
                g.SetCurrentGroup(c);
                for (int r = 0; r < kGridRows; ++r) {
                    // Slots run down one column before the next begins: the top cell of column 1
                    // is kGridRows slots after the top cell of column 0. The next page continues
                    // kSlotsPerPage further on.
                    const int n = kSlotsPerPage * page + kGridRows * c + r;
                    BuildSlotItem(g, n, SlotKindOf(n, newest_));
                }
            }
            g.SetCurrentGroup(0);
        }
        slot->visible = 1;
        slot->SetEnabled(true);
        if (CMenu2Item* tab = tabs->get_item_marked(GridT{page, 0})) tab->colors[0] = tab->colors[1] = kHighlightText;
        tabs->SetCursor(GridT{page, 0}, true);
    }
    CMenu2* g = current_grid();
    // The grid exists at this point, either from before or just built. The wanted cell is forced
    // into range, so a row of -1 becomes row 0 and a column past the end becomes the last one.
    g->SetCursor(GridT{std::clamp(at.x, 0, kGridColumns - 1), std::clamp(at.y, 0, kGridRows - 1)}, true);
    if (focus_grid) Focus(g, true);
}

// Throws away the grids of all pages, since each was built for the old mode or the old slots, and
// builds the current page again with the same cell. Other pages follow when they are next shown.
// Pointers to a grid taken before this call must not be used after it.
void save_load_menu_t::RebuildPages() {
    CMenu2* old = current_grid();
    // The new grid takes the focus if the old one had it, or if none of the screen's menus did. A
    // focus on the tabs, the switch or the operation menu is left there.
    const bool had_focus = !old || focused_menu() == old || focused_menu() == nullptr;
    const GridT at = old ? old->Validate() : GridT{};
    const int page = current_page_ < 0 ? 0 : current_page_;
    // Drop every grid; a grid inside its own callback stays alive until it returns.
    for (auto& g : grids_) {
        if (g) {
            // Hidden and disabled before the reset, because a grid that is still held elsewhere
            // would otherwise go on being drawn and taking input.
            g->visible = 0;
            g->SetEnabled(false);
        }
        g.reset();
    }
    // Without this ShowPage would take the page for the one already shown and skip building its
    // grid.
    current_page_ = -1;
    ShowPage(page, at, had_focus);
}

void save_load_menu_t::Focus(CMenu2* target, bool by_mouse) {
    if (!target) return;
    target->BringToFront();
    menu2::GetWidgetRegistry().RefreshOrder();
    // After a key press the pointer follows to the menu's cursor. After mouse input it stays where
    // the player put it.
    if (!by_mouse) target->MovePointerToCursorImpl(false, false);
}

// ---------------------------------------------------------------- navigation

int save_load_menu_t::FilterGrid(int id, bool repeat, bool by_mouse) {
    // The filters return 0 to let the menu handle the input itself and -1 when the input has been
    // dealt with here.
    CMenu2* g = current_grid();
    if (!g) return 0;
    const GridT at = g->Validate();
    switch (id) {
        case menu2::INPUT_UP:
        case menu2::INPUT_DOWN: {
            const bool edge = id == menu2::INPUT_UP ? at.y == 0 : at.y == kGridRows - 1;
            if (!edge) return 0;
            // A held key stops at the edge row; a fresh press is needed to go on to the tabs. The
            // input is used up in both cases, so the grid does not act on it as well.
            if (!repeat) {
                menu()->SetCursor(GridT{current_page_, 0}, true);
                Focus(menu(), by_mouse);
            }
            return -1;
        }
        case menu2::INPUT_LEFT:
        case menu2::INPUT_RIGHT: {
            const bool left = id == menu2::INPUT_LEFT;
            if (left ? at.x != 0 : at.x != kGridColumns - 1) return 0;
            const int page = StepPage(current_page_, left ? -1 : 1, page_count_, repeat);
            // Leaving through a side enters the next page from the opposite side in the same row:
            // left from column 0 lands in the last column of the page before. If StepPage stays on
            // the page, nothing moves.
            if (page != current_page_) ShowPage(page, GridT{left ? kGridColumns - 1 : 0, at.y}, true);
            return -1;
        }
        default: return FilterCommon(*g, id, repeat, by_mouse);
    }
}

int save_load_menu_t::FilterTabs(int id, bool repeat, bool by_mouse) {
    CMenu2* g = current_grid();
    if (!g) return 0;
    const GridT at = g->Validate();
    switch (id) {
        case menu2::INPUT_UP:
        case menu2::INPUT_DOWN:
            // The tabs behave like a row between the grid's bottom and top: Up enters at the last
            // row, Down at the first, both in the column selected before.
            g->SetCursor(GridT{at.x, id == menu2::INPUT_UP ? kGridRows - 1 : 0}, true);
            Focus(g, by_mouse);
            return -1;
        case menu2::INPUT_LEFT:
        case menu2::INPUT_RIGHT: {
            const int page = StepPage(current_page_, id == menu2::INPUT_LEFT ? -1 : 1, page_count_, repeat);
            ShowPage(page, at, false);
            return -1;
        }
        default: return FilterCommon(*menu(), id, repeat, by_mouse);
    }
}

// Handles the input that the screen's menus share: turning pages and changing between menus. All
// page keys end in the ShowPage call at the bottom, which also moves the focus to the grid.
int save_load_menu_t::FilterCommon(CMenu2& from, int id, bool repeat, bool by_mouse) {
    CMenu2* g = current_grid();
    const GridT at = g ? g->Validate() : GridT{};
    int page = -1;
    switch (id) {
        case menu2::INPUT_PAGE_UP:
        case menu2::INPUT_PAGE_LEFT: page = StepPage(current_page_, -1, page_count_, repeat); break;
        case menu2::INPUT_PAGE_DOWN:
        case menu2::INPUT_PAGE_RIGHT: page = StepPage(current_page_, 1, page_count_, repeat); break;
        // A wheel step is passed to StepPage as a repeat whatever the flag says, so it obeys the
        // same rule as a held key.
        case menu2::INPUT_WHEEL_UP: page = StepPage(current_page_, -1, page_count_, true); break;
        case menu2::INPUT_WHEEL_DOWN: page = StepPage(current_page_, 1, page_count_, true); break;
        case menu2::INPUT_HOME:
        case menu2::INPUT_GROUP_FIRST: page = 0; break;
        case menu2::INPUT_END:
        case menu2::INPUT_GROUP_LAST: page = page_count_ - 1; break;
        case menu2::INPUT_NEXT_MENU: {
            CMenu2* target;
            if (&from == switch_.get()) target = operation_ ? operation_.get() : g;
            else target = operation_ ? operation_.get() : (switchable_ && switch_ ? switch_.get() : g);
            Focus(target, by_mouse);
            return -1;
        }
        case menu2::INPUT_PREV_MENU: {
            CMenu2* sw = switchable_ ? switch_.get() : nullptr;
            CMenu2* target;
            if (&from == operation_.get()) target = sw ? sw : g;
            else target = sw ? sw : (operation_ ? operation_.get() : g);
            Focus(target, by_mouse);
            return -1;
        }
        default: return 0;
    }
    ShowPage(page, at, true);
    return -1;
}

// ---------------------------------------------------------------- modes and operations

bool save_load_menu_t::SetSlotMode(int mode, bool refresh, int source) {
    // Nothing is rebuilt when nothing would change. Naming a source slot or asking for a refresh
    // gets past this test even if the mode stays the same.
    if (mode == mode_ && !refresh && source == -1) return false;
    mode_ = mode;
    source_ = source;
    pending_target_ = chosen_load_slot_ = -1;
    caption_ = mode == kModeNormal ? GetDefaultCaption() : std::string(ModeCaption(mode));
    RecolourOperations();
    if (refresh) {
        // A refresh is meant for when the slots themselves have changed. The newest slots must be
        // found again before the pages are rebuilt, as the cells take their labels from them.
        records_.clear();
        newest_ = FindNewestSlots([](int slot) { return SaveLayer().get_slot_header(slot); });
    }
    RebuildPages();
    return true;
}

// Also forgets the source slot. A caller that needs to keep it, as after a failed copy, sets
// source_ again afterwards.
void save_load_menu_t::EnterMode(int mode, bool refresh) {
    mode_ = -1;  // always enters, also the mode that runs
    SetSlotMode(mode, refresh, -1);
}

void save_load_menu_t::RecolourOperations() {
    if (!operation_) return;
    const int lit = HighlightedOperation(mode_);
    for (CMenu2Item& item : operation_->groups[0].children) {
        item.colors[0] = item.colors[1] = item.owner_value == lit ? kHighlightText : 0xFFFFFFFFu;
        ++item.text_version;
    }
}

void save_load_menu_t::ChooseOperation(int value) {
    if (value < 1 || value > 3) return ScreenSound("se003");
    // Choosing the operation that runs ends it. In the destination step of a copy or move the mode
    // differs from the value, so the same choice goes back to picking a source.
    EnterMode(value == mode_ ? kModeNormal : value, false);
    ScreenSound("se001");
}

// Goes back one step: from a destination to the choice of the source, from a source or from
// deleting to normal mode, and from there out of the screen through OnSlotChosen(-1). It is
// refused during a drag, which has its own mode and source until the button is released.
void save_load_menu_t::Cancel() {
    if (dragged_slot_ >= 0) return ScreenSound("se003");
    ScreenSound("se002");
    switch (mode_) {
        case kModeCopySource:
        case kModeMoveSource:
        case kModeDelete: EnterMode(kModeNormal, false); break;
        case kModeCopyDestination: EnterMode(kModeCopySource, false); break;
        case kModeMoveDestination: EnterMode(kModeMoveSource, false); break;
        default: OnSlotChosen(-1); break;
    }
}

// Carries out the current mode's step for slot n. A back of 0 or more is the mode to return to
// when a drag or the Delete key started the step; -1 means that the player works through the
// operation menu and stays in the operation.
void save_load_menu_t::StepSlotOperation(int n, int back) {
    if (dragged_slot_ >= 0) return ScreenSound("se003");
    const bool keep = back >= 0;
    const SlotRecord* target = record(n);
    save_slot_info_t header;
    const bool used = GetSlotHeader(n, &header);
    const std::string title = used ? ScreenBoundedTitle(header.header.description, sizeof header.header.description)
                                   : (target ? target->title : std::string());
    auto weak = Self();
    switch (mode_) {
        case kModeCopySource:
        case kModeMoveSource:
            SetSlotMode(mode_ == kModeCopySource ? kModeCopyDestination : kModeMoveDestination, false, n);
            source_ = n;
            ScreenSound("se001");
            return;
        case kModeDelete: {
            if (!used) return ScreenSound("se003");
            ScreenSound("se001");
            pending_target_ = n;
            const std::string text = ScreenSlotNumber(n) + ScreenSjis("『") + title + ScreenSjis("』を\r\n削除します。よろしいですか？");
            OpenMessageBox(text.c_str(), get_product_description().c_str(), kScreenConfirmType,
                           [weak, n, keep, back](int answer) {
                               // The answer may arrive after the screen has closed, so the screen
                               // is held weakly and the answer is dropped if it is gone.
                               if (auto self = weak.lock()) self->DeleteAnswer(answer, n, keep, back);
                           },
                           closable());
            return;
        }
        case kModeCopyDestination:
        case kModeMoveDestination: {
            const bool move = mode_ == kModeMoveDestination;
            save_slot_info_t source_header;
            // The source is read again, because it has to hold data at the moment of the copy and
            // not just when it was picked.
            if (!GetSlotHeader(source_, &source_header)) return ScreenSound("se003");
            // Dropping a slot on itself, or on one that is not a normal slot, writes nothing and
            // ends in normal mode. With source 4 and n 4, for example, no copy is made.
            if (!is_normal_slot(n) || n == source_) {
                EnterMode(kModeNormal, true);
                return ScreenSound("se001");
            }
            // No question is needed: a move swaps the two slots, so the target's data is not lost,
            // and a copy to an empty slot overwrites nothing. Both go on as if Yes had been
            // answered.
            if (move || !used) return CopyOrMoveAnswer(kScreenIdYes, n, source_, keep, back, move);
            ScreenSound("se001");
            pending_target_ = n;
            const std::string text =
                ScreenSlotNumber(source_) + ScreenSjis("『") +
                ScreenBoundedTitle(source_header.header.description, sizeof source_header.header.description) +
                ScreenSjis("』を\r\n") + ScreenSlotNumber(n) + ScreenSjis("『") + title + ScreenSjis("』に\r\n上書きコピーします。よろしいですか？");
            // Copied for the callback, because source_ can change while the question is open.
            const int source = source_;
            OpenMessageBox(text.c_str(), get_product_description().c_str(), kScreenConfirmType,
                           [weak, n, source, keep, back](int answer) {
                               if (auto self = weak.lock()) self->CopyOrMoveAnswer(answer, n, source, keep, back, false);
                           },
                           closable());
            return;
        }
        default: return ScreenSound("se003");
    }
}

void save_load_menu_t::DeleteAnswer(int answer, int slot, bool keep, int back) {
    if (answer == kScreenIdYes) {
        const bool done = SaveLayer().DeleteSlot(slot);
        // The refresh is done after a failure too, so the grid shows what the slots hold now.
        // Without a mode to return to, the screen stays in delete mode for the next slot.
        EnterMode(keep ? back : kModeDelete, true);
        return ScreenSound(done ? "se001" : "se003");
    }
    // Answering No in the operation menu's own delete mode keeps that mode; a delete begun by key
    // or drag goes back to where it started.
    if (keep) EnterMode(back, false);
    pending_target_ = -1;
    ScreenSound("se002");
}

// Finishes a copy or move, either after the question or directly when none was needed. Success
// without a return mode goes back to the source step, ready for the next pair of slots.
void save_load_menu_t::CopyOrMoveAnswer(int answer, int destination, int source, bool keep, int back, bool move) {
    if (answer == kScreenIdYes) {
        auto& layer = SaveLayer();
        // A move exchanges both slots, so the target's old data ends up in the source slot.
        const bool done = move ? layer.SwapSlots(destination, source) : layer.CopySlot(destination, source);
        if (done) {
            EnterMode(keep ? back : (move ? kModeMoveSource : kModeCopySource), true);
            return ScreenSound("se001");
        }
        if (keep) {
            EnterMode(back, false);
        } else {
            EnterMode(move ? kModeMoveDestination : kModeCopyDestination, false);
            // After a failure the player can pick another target at once. EnterMode has just
            // cleared the source, so it must be put back after that call and not before.
            source_ = source;
        }
        return ScreenSound("se003");
    }
    if (keep) EnterMode(back, false);
    pending_target_ = -1;
    ScreenSound("se002");
}

void save_load_menu_t::DeleteUnderCursor() {
    CMenu2* g = current_grid();
    const GridT at = g ? g->Validate() : GridT{};
    const CMenu2Item* item = g ? g->GetItem(at) : nullptr;
    const SlotRecord* r = item ? record(item->owner_value) : nullptr;
    // The key acts just when the visible grid has the focus, no drag runs, and the cursor is on a
    // normal slot with data. Anything else gives the refusal sound.
    const bool ready = dragged_slot_ < 0 && g && g->visible && g->enabled && focused_menu() == g && r && r->used &&
                       is_normal_slot(r->slot);
    if (!ready) return ScreenSound("se003");
    // Has to be worked out before the next line overwrites the mode.
    const int back = DeleteKeyReturnMode(mode_);
    // Set directly instead of through SetSlotMode, so the grids are not rebuilt merely to ask the
    // question. The mode is put right when the answer comes.
    mode_ = kModeDelete;
    source_ = -1;
    caption_.clear();
    StepSlotOperation(r->slot, back);
}

// ---------------------------------------------------------------- per frame

void save_load_menu_t::OnFrame() {
    // Only the newest top-level menu takes keys and drags.
    const auto& stack = toplevel_menu_stack();
    if (stack.empty() || stack.back().get() != static_cast<toplevel_menu_t*>(this)) return;
    // Holds the screen for the rest of the frame, because a shortcut may take it off the stack.
    auto keep = std::dynamic_pointer_cast<save_load_menu_t>(stack.back());
    ShortcutKeys();
    // Checked again after the shortcuts: one of them may have opened a message box or closed the
    // screen, and the drag must not go on in that case.
    if (!IsSaveLoadMenuOpen() || toplevel_menu_stack().empty() || toplevel_menu_stack().back() != keep) return;
    int x = pointer_x_, y = pointer_y_;
    ScreenPointerInClient(&x, &y);
    const bool button = g_DIApplication && (g_DIApplication->mouseState.rgbButtons[0] & 0x80) != 0;
    // Either Shift key and either Control key counts.
    DragStep(button, x, y, ScreenKeyDown(42) || ScreenKeyDown(54), ScreenKeyDown(29) || ScreenKeyDown(157));
}

// Acts on the change from up to down, so a held key works once. Build marks each key as held,
// which means that a key must be seen up before its first press counts.
void save_load_menu_t::ShortcutKeys() {
    for (int i = 0; i < 12; ++i) {
        const bool down = ScreenKeyDown(kScreenShortcutKeys[i]);
        const bool pressed = down && !key_states_[i];
        key_states_[i] = down;
        if (!pressed) continue;
        if (i == 11) {
            DeleteUnderCursor();
            continue;
        }
        CMenu2* tabs = menu();
        const int page = i;  // keys 1..0 pages 0..9, minus the Auto page
        // The minus key asks for page 10, which lies past the end on the save screen and is
        // skipped there.
        if (!tabs || !tabs->visible || !tabs->enabled || page >= page_count_) continue;
        CMenu2* g = current_grid();
        if (page != current_page_) ShowPage(page, g ? g->Validate() : GridT{}, false);
        Focus(current_grid(), false);
        ScreenSound("se001");
    }
}

// One step of the drag per frame. A press on a cell is recorded first, then the pointer must
// travel far enough, then the slot is dragged until the button comes up. The release drops it on a
// cell, on the bin or nowhere.
void save_load_menu_t::DragStep(bool button_down, int px, int py, bool shift, bool ctrl) {
    pointer_x_ = px, pointer_y_ = py;
    if (button_down && dragged_slot_ >= 0) {
        // Worked out from the mode the drag began with and not from the current one, so letting go
        // of Shift or Control goes back to the first choice.
        const int live = DragLiveMode(drag_base_, shift, ctrl);
        if (live != mode_) {
            SetSlotMode(live, false, dragged_slot_);
            source_ = dragged_slot_;
        }
        if (image_bin_) {
            // Only normal slots can be thrown away, so the pointer keeps its usual shape when
            // another slot is held over the bin.
            if (is_normal_slot(dragged_slot_) && BinHit(bin_rect_, float(px), float(py))) {
                over_bin_ = true;
                shell::set_cursor_shape(2);
                return;
            }
            if (over_bin_) {
                over_bin_ = false;
                shell::set_cursor_shape(1);
            }
        }
        return;
    }
    if (button_down) {
        // One attempt per press: once the distance has been reached, a start that fails is not
        // tried again until the button has been released.
        if (dragged_slot_ >= 0 || drag_lock_) return;
        CMenu2* g = current_grid();
        if (!g || !g->press || !g->press->on_item) return;
        if (!press_recorded_) {
            press_x_ = px, press_y_ = py;
            pressed_item_ = g->press->item_cell;
            press_recorded_ = true;
            return;
        }
        const double dx = px - press_x_, dy = py - press_y_;
        // Moving 12 across and 10 down gives about 15.6 and is still a click; 12 and 12 gives
        // about 17 and starts the drag.
        if (std::sqrt(dx * dx + dy * dy) < kScreenDragDistance) return;
        drag_lock_ = true;
        const menu2::FloatRect cell = g->GetCellRect(pressed_item_);
        const CMenu2Item* item = g->GetItem(pressed_item_);
        const SlotRecord* r = item ? record(item->owner_value) : nullptr;
        // The pointer must still be in the cell that was pressed. A quick movement that has
        // already left it starts nothing, and neither does an empty slot.
        if (!(g->press->item_cell == pressed_item_) || !ScreenInside(cell, float(px), float(py)) || !r || !r->used) return;
        const DragModes modes = DragStartModes(mode_, r->slot);
        drag_base_ = modes.base;
        drag_back_ = modes.back;
        // The offset from the press point to the cell's corner: a cell at 100 pressed at 130 gives
        // -30. It records where in the cell the slot was taken hold of.
        grab_x_ = cell.left - float(press_x_);
        grab_y_ = cell.top - float(press_y_);
        // Copied out because r points into records_, which SetSlotMode rewrites while it rebuilds
        // the page.
        const int slot = r->slot;
        dragged_slot_ = slot;
        // Drops the grid's pending press, so releasing the button does not also count as a click
        // on the cell. It must come before SetSlotMode, which throws this grid away.
        g->press.reset();
        SetSlotMode(modes.base, false, slot);
        source_ = slot;
        // The side menus could change the mode in the middle of the drag, so both are off until
        // the button is released.
        if (switch_) switch_->SetEnabled(false);
        if (operation_) operation_->SetEnabled(false);
        return;
    }
    drag_lock_ = false;
    press_recorded_ = false;
    if (dragged_slot_ < 0) return;
    const int slot = dragged_slot_;
    // Cleared before the drop is handled, since StepSlotOperation refuses to work while a slot is
    // being dragged.
    dragged_slot_ = -1;
    const int back = drag_back_;
    drag_back_ = kModeNormal;
    if (over_bin_) {
        over_bin_ = false;
        shell::set_cursor_shape(1);
    }
    // The switch comes back just when it was usable in the first place; as a plain label it stays
    // disabled.
    if (switch_) switch_->SetEnabled(switchable_);
    if (operation_) operation_->SetEnabled(true);
    CMenu2* g = current_grid();
    // A cell takes the drop if the grid has the focus, and is then treated as the chosen
    // destination. Otherwise the bin is tried next.
    if (g && focused_menu() == g) {
        const GridT hit = g->HitTest(menu2::Float2{float(px), float(py)}, true, false);
        const CMenu2Item* item = hit.x >= 0 ? g->GetItem(hit) : nullptr;
        if (item) {
            source_ = slot;
            StepSlotOperation(item->owner_value, back);
            return;
        }
    }
    bool refused = false;
    if (image_bin_ && BinHit(bin_rect_, float(px), float(py))) {
        if (is_normal_slot(slot)) {
            // Enters delete mode without a rebuild, as the Delete key does; back tells the answer
            // which mode to return to.
            mode_ = kModeDelete;
            caption_.clear();
            StepSlotOperation(slot, back);
            return;
        }
        refused = true;
    }
    ScreenSound(refused ? "se003" : "se002");
    // The drop came to nothing, so the mode the drag had put in place is undone.
    if (back != mode_) EnterMode(back, false);
}

// ---------------------------------------------------------------- choosing and switching

void save_load_menu_t::OnInput(CMenu2& m, bool confirmed, const GridT* position) {
    if (!confirmed) return Cancel();
    if (position && position->x >= 0 && position->x < page_count_) {
        ScreenSound("se001");
        CMenu2* g = current_grid();
        ShowPage(position->x, g ? g->Validate() : GridT{}, false);
        // A click on a tab shows the page but leaves the focus on the tab row, so left and right
        // go on turning pages.
        Focus(&m, true);
        return;
    }
    ScreenSound("se003");
}

// Hands the slot to the save or load service and leaves the closing of menus to the callback. The
// slot is stored first, in a field of its own for each direction, so a failure can clear the right
// one.
void save_load_menu_t::ChooseSlot(int slot, bool save) {
    // The save or load may close this screen: it stays alive until the call returns.
    auto keep = weak_from_this().lock();
    if (save) pending_target_ = slot;
    else chosen_load_slot_ = slot;
    const bool is_closable = closable();
    // The screen is held weakly: a load that failed after resetting the game
    // has already closed every top-level menu, this screen included.
    auto weak = Self();
    SaveLoadCallback callback = [weak, save, is_closable](SAVELOAD_RESULT result) {
        auto self = weak.lock();
        if (result != 0) {
            // Any result but 0 is a failure: the mark on the slot is removed and the screen stays
            // open for another try.
            if (self) (save ? self->pending_target_ : self->chosen_load_slot_) = -1;
            return;
        }
        // A save screen that the player cannot close shuts by itself and leaves other menus alone.
        // In the other cases all top-level menus close, even if this screen is already gone.
        if (save && !is_closable) {
            if (self) self->Close(0);
            return;
        }
        CloseTopLevelMenus(1);
    };
    if (save) SaveAndNotify(slot, 0, is_closable, 0, 0, std::move(callback));
    else LoadAndNotify(slot, 0, is_closable, 0, 0, std::move(callback));
}

// Replaces this screen by the one for the other kind, at the same cell. It returns false and
// leaves the screen as it is when the target is not allowed; the message is shown just for a
// player's own request.
bool save_load_menu_t::SwitchSaveLoadMenu(int target, bool play_sound) {
    const bool allowed = target == 1 ? ::IsSaveAllowed() : ::IsLoadAllowed();
    if (!allowed) {
        if (play_sound) {
            OpenMessageBox(ScreenSjis(target == 1 ? "セーブ禁止です。" : "ロード禁止です。").c_str(), ScreenSjis("お知らせ").c_str(), 0,
                           nullptr, closable());
            ScreenSound("se001");
        }
        return false;
    }
    // Closing takes the screen off the stack, so this reference keeps it alive for the rest of the
    // function.
    auto keep = weak_from_this().lock();
    CMenu2* g = current_grid();
    const GridT at = g ? g->Validate() : GridT{};
    const int page = current_page_, last = last_normal_page_;
    const bool is_closable = closable(), force = force_switch_;
    Close(0);
    // The load screen opens on the same page. The save screen gets the last normal page, since it
    // lacks the Auto page: coming from Auto after page 3, it opens on page 3.
    OpenSaveLoadScreen(target, is_closable, force, target == 0 ? page : last, last, &at);
    // The new menus appear under a pointer that has not moved, so its position is asked for again.
    menu2::GetWidgetRegistry().RequestPointerResend();
    if (play_sound) ScreenSound("se001");
    return true;
}

void save_menu_t::OnSlotChosen(int slot) {
    // Cancel passes -1 in normal mode to say that the player is leaving without a choice.
    if (slot < 0) {
        Close(0);
        return;
    }
    ChooseSlot(slot, true);
}

// Whether the slot holds data plays no part here, unlike on the load screen.
bool save_menu_t::IsSlotSelectable(int slot, const save_slot_info_t&) { return SaveScreenSelectable(slot); }

void load_menu_t::OnSlotChosen(int slot) {
    if (slot < 0) {
        Close(0);
        return;
    }
    ChooseSlot(slot, false);
}

bool load_menu_t::IsSlotSelectable(int slot, const save_slot_info_t& header) {
    return LoadScreenSelectable(slot, header.used);
}

// ---------------------------------------------------------------- openers

std::shared_ptr<save_load_menu_t> OpenSaveLoadScreen(int kind, bool closable, bool force_switch, int initial_page,
                                                     int last_normal_page, const GridT* cursor) {
    std::shared_ptr<save_load_menu_t> screen;
    if (kind == 1) screen = std::make_shared<save_menu_t>(closable, force_switch, initial_page, last_normal_page);
    else screen = std::make_shared<load_menu_t>(closable, force_switch, initial_page, last_normal_page);
    // Build needs the finished derived object, and it comes before the push so that the stack
    // receives a screen with all its menus in place.
    screen->Build(cursor);
    PushTopLevelMenu(screen);
    return screen;
}

namespace {
// A screen that cannot be closed by the player counts as opened by a script, as the openers below
// set closable to the opposite of from_script.
bool AnyScriptScreenOpen() {
    for (const auto& entry : toplevel_menu_stack())
        if (auto screen = std::dynamic_pointer_cast<save_load_menu_t>(entry); screen && !screen->closable()) return true;
    return false;
}
bool CloseScriptScreenOf(int kind, uint8_t result) {
    for (const auto& entry : toplevel_menu_stack()) {
        auto screen = std::dynamic_pointer_cast<save_load_menu_t>(entry);
        if (screen && screen->kind() == kind && !screen->closable()) {
            // Returns at once, because closing can change the stack that the loop is walking
            // through. The local pointer keeps the screen alive during the call.
            screen->Close(result);
            return true;
        }
    }
    return false;
}
}  // namespace

// Returns false without opening anything while a script's save or load screen is up. The -1 names
// no page, so Build chooses one from the newest slot.
bool OpenLoadMenu(bool from_script) {
    if (AnyScriptScreenOpen()) return false;
    OpenSaveLoadScreen(0, !from_script, false, -1, 0);
    return true;
}

// Follows the same rule as OpenLoadMenu. With force_switch even a script's screen, which normally
// has no switch, offers the way to the load screen.
bool OpenSaveMenu(bool from_script, bool force_switch) {
    if (AnyScriptScreenOpen()) return false;
    OpenSaveLoadScreen(1, !from_script, force_switch, -1, 0);
    return true;
}

// The result is passed on to Close. False means that no script screen of this kind was open; one
// opened by the player is left alone.
bool CloseScriptSaveMenu(uint8_t result) { return CloseScriptScreenOf(1, result); }
bool CloseScriptLoadMenu(uint8_t result) { return CloseScriptScreenOf(0, result); }

}  // namespace menus
