/*
 * Runs a camp list window from row objects. Opening the phase asks the derived class for its rows,
 * measures their text columns, mirrors the rows as toolkit menu items and connects the toolkit's
 * callbacks back to the phase. A menu item carries a row number rather than a pointer, so drawing,
 * cursor moves and decisions share one lookup from item to row. The measured widths are shared by
 * the row drawer and the window placement, and must exist before the menu is laid out. The
 * remove-all question reuses this with two plain rows and its own title.
 */
#include "camp/camp_menu_phase.h"

#include <algorithm>
#include <cmath>

#include "battle/data/bt_text.h"
#include "battle/presentation/text_format.h"
#include "battle/data/unit_data.h"
#include "camp/camp_equip_viewers.h"
#include "foundation/files/path_keys.h"
#include "media/d3d/d3d_application.h"
#include "media/text/d3d_font.h"
#include "rlib/image_cells.h"
#include "ui/menu2_font.h"
#include "ui/view_scale.h"

namespace ronsel::camp {

namespace {

constexpr int32_t kMenuFontFace = 2;
constexpr int32_t kTitleRowValue = -1;

// The mask drops the bit that each channel's shift pushes into the top of the channel below it,
// and alpha is kept whole. For example 0xFF40FF9E becomes 0xFF207F4F.
uint32_t halved(uint32_t argb) { return (argb & 0xFF000000u) | ((argb >> 1) & 0x007F7F7Fu); }

// Slots 0 and 1 get the full colour and slot 2 the halved one; draw_item picks among them by the
// item's state. The value is what row_of later reads to find the row.
menu2::CMenu2Item menu_record(const std::string& text, uint32_t colour, uint32_t flags, int32_t value) {
    menu2::CMenu2Item record(text, {}, flags, value);
    record.colors[0] = colour;
    record.colors[1] = colour;
    record.colors[2] = halved(colour);
    return record;
}

}  // namespace

// The font of every camp list: 20 units high at the window scale (at least
// one pixel), the toolkit's third face, with the inline icon sheet. It has no
// vertical shift: a row's text is placed by the row's drawer, and a shift of
// a third of the height would push it past the row's bottom.
std::shared_ptr<D3DFont> make_camp_menu_font() {
    // The cast truncates, so a scale under 0.05 would give a height of 0 without the lower bound.
    const int height = std::max(1, int(20.0 * camp_window_scale()));
    menu2::FontPtr font = menu2::MakeFont(height, kMenuFontFace, false, true, 0, 0.0f, 0);
    if (!font) return nullptr;
    // The icon loader takes a name below the program folder, not a full path.
    font->SetUserIcon(ronsel::shape::system_image_name("battle\\icons").c_str(), menu_phase_t::kIconSize);
    font->draw_flags = (font->draw_flags & ~menu_phase_t::kFontFlagsCleared) | menu_phase_t::kFontFlagsSet;
    return font;
}

double camp_window_scale() { return ui::view_scale_or_one(); }
double camp_client_width() {
    const D3DApplication* app = D3DApplication::Get();
    return app && app->params.BackBufferWidth > 0 ? double(app->params.BackBufferWidth) : 1024.0;
}
double camp_client_height() {
    const D3DApplication* app = D3DApplication::Get();
    return app && app->params.BackBufferHeight > 0 ? double(app->params.BackBufferHeight) : 576.0;
}

// ---- the list phase ---------------------------------------------------------------------

menu_phase_t::menu_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system)
    : phase_t(system), enable_pre_shared_from_this(self) {
    attach_self(self);
}

menu_phase_t::~menu_phase_t() { close_menu(); }

// Also run at the start of activate and from the destructor, so it must work with no menu open.
// Clearing the rows ends every pointer that row_of gave into them.
void menu_phase_t::close_menu() {
    if (menu) {
        // The toolkit may still hold the menu for a moment: it calls nothing of this phase.
        menu->OnSelect = nullptr;
        menu->OnCursorMoved = nullptr;
        menu->InputFilter = nullptr;
        menu->ItemDraw = nullptr;
        menu->OnScrolled = nullptr;
    }
    menu.reset();
    left_widths.clear();
    right_widths.clear();
    items.clear();
    detail.reset();
}

int32_t menu_phase_t::text_width(D3DFont* font, const std::string& text) {
    if (!font || text.empty()) return 0;
    int w = 0, h = 0;
    font->Measure(text.data(), text.data() + text.size(), font->draw_flags, font->IconSource(), &w, &h);
    return w;
}

// Widths only grow, so repeated calls leave each column as wide as its widest text. For example
// widths {40, 10} with texts of 30 and 25 become {40, 25}.
void menu_phase_t::measure_columns(D3DFont* font, std::vector<int32_t>& widths, const std::vector<std::string>& texts,
                                   bool exclude_last) {
    const size_t n = exclude_last && !texts.empty() ? texts.size() - 1 : texts.size();
    if (widths.size() < n) widths.resize(n, 0);
    for (size_t i = 0; i < n; ++i) widths[i] = std::max(widths[i], text_width(font, texts[i]));
}

// Title records with the value 0 match no row and give null, which makes draw_item leave them to
// the toolkit.
const menu_phase_t::item_t* menu_phase_t::row_of(const menu2::CMenu2Item* item) const {
    if (!item) return nullptr;
    if (item->owner_value == kTitleRowValue) return has_header ? &header : nullptr;
    if (item->owner_value < 1 || size_t(item->owner_value) > items.size()) return nullptr;
    return items[size_t(item->owner_value - 1)].get();
}

// Starts from a closed state because measure_columns only widens: widths left from an earlier
// opening would otherwise carry over into the new list.
void menu_phase_t::activate(const std::shared_ptr<virtual_t>&) {
    close_menu();
    std::shared_ptr<D3DFont> font = make_camp_menu_font();
    D3DFont* f = font.get();

    list_t list = make_list();
    items = std::move(list.items);
    for (const std::unique_ptr<item_t>& row : items) {
        if (!row) continue;
        measure_columns(f, left_widths, row->left, false);
        measure_columns(f, right_widths, row->right, false);
    }
    int32_t header_width = 0;
    has_header = list.has_header();
    if (has_header) {
        // The title's left texts shape the columns only when there are no rows; otherwise the rows
        // alone decide the left widths.
        if (items.empty()) measure_columns(f, left_widths, list.header.left, false);
        // The last right text of the title is the leftmost one. It is left out of the column
        // widths so that a long one does not spread the rows, but it still counts in header_width
        // below.
        measure_columns(f, right_widths, list.header.right, true);
        for (const std::string& t : list.header.left) header_width += text_width(f, t);
        for (const std::string& t : list.header.right) header_width += text_width(f, t);
    }
    int32_t columns = 0;
    for (int32_t w : left_widths) columns += w;
    for (int32_t w : right_widths) columns += w;
    // The title is summed by its own texts and the rows by their columns, and the larger wins: a
    // title of 120 over columns of 80 and 30 needs 120.
    const int32_t needed = std::max(header_width, columns);

    menu = menu2::NewMenu2(nullptr);
    if (!menu) return;
    menu2::CMenu2& m = *menu;
    if (!m.wrap[0] || !m.wrap[1]) {
        m.SetWrap(true, true);
        m.dirty |= menu2::MENU_DIRTY_GEOMETRY;
    }
    m.font = font;
    // The callbacks hold the phase weakly: a menu outliving its phase calls nothing.
    std::weak_ptr<menu_phase_t> weak = weak_from_this();
    m.ItemDraw = [weak](const menu2::CMenu2& menu_, const menu2::CMenu2Item::SDrawParam& p) {
        if (auto self = weak.lock()) self->draw_item(menu_, p);
    };
    // Answers -1 for an input that accepts() refuses, and INPUT_NONE for an accepted one or when
    // the phase is gone.
    m.InputFilter = [weak](menu2::CMenu2&, menu2::Input_ID id, bool, bool) {
        auto self = weak.lock();
        return self && !self->accepts(id) ? menu2::Input_ID(-1) : menu2::INPUT_NONE;
    };
    m.OnSelect = [weak](menu2::CMenu2& menu_, bool decided, const menu2::GridT* cell, bool by_pointer) {
        if (auto self = weak.lock()) self->on_decided(menu_, decided, cell, by_pointer);
    };

    if (has_header) {
        // The title is copied into the member because row_of hands out its address, while the
        // local list ends with this function.
        header = list.header;
        std::string title = header.left.empty() ? std::string() : header.left.front();
        if (title.empty()) title = " ";
        m.SetColumnHeader(menu_record(title, kTitleColour, kTitleFlags | (header.plain ? kPlainFlag : 0u),
                                      kTitleRowValue),
                          0);
    }
    // The value is the index in items plus one, so a skipped null row does not shift the others:
    // of {A, null, C}, A gets 1 and C gets 3 although C is the second menu item.
    for (size_t i = 0; i < items.size(); ++i) {
        const item_t* row = items[i].get();
        if (!row) continue;
        const std::string text = row->left.empty() ? std::string() : row->left.front();
        m.dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_GEOMETRY | menu2::MENU_DIRTY_CURSOR;
        m.CurrentGroupItems().insert(m.ItemsEndForInsert(), menu_record(text, uint32_t(row->colour),
                                                                        row->plain ? kPlainFlag : 0u, int32_t(i + 1)));
    }

    // The derived phase may still change the menu here, such as its title, so this comes before
    // the sizing. place() follows the sizing because it works from the position the menu then has.
    configure(m);
    m.dirty |= menu2::MENU_DIRTY_CURSOR;
    m.AutoSize(0);
    m.Validate();
    place(m, needed);

    // Menu positions can differ from indices in items, so each row is found through row_of. The
    // first row that is_initial accepts takes the cursor.
    menu2::ItemList& rows = m.CurrentGroupItems();
    for (size_t i = 0; i < rows.size(); ++i) {
        const item_t* row = row_of(&rows[i]);
        if (row && row != &header && is_initial(*row)) {
            m.SetCursor(menu2::GridT{m.current_group, int32_t(i)}, true);
            break;
        }
    }
    m.visible = 1;
    m.SetEnabled(true);
    m.BringToFront();
    m.RequestActivation(false, false);
    // Connected only after the starting cursor is set, so that step reports nothing; the direct
    // call at the end then makes the detail for the cell the cursor ends on.
    m.OnCursorMoved = [weak](menu2::CMenu2& menu_, const menu2::GridT& cell) {
        if (auto self = weak.lock()) self->on_cursor_moved(menu_, cell);
    };
    const menu2::GridT at = m.Validate();
    on_cursor_moved(m, at);
}

void menu_phase_t::on_decided(menu2::CMenu2& m, bool decided, const menu2::GridT* cell, bool by_pointer) {
    if (!decided || !cell) return;
    m.dirty |= menu2::MENU_DIRTY_CURSOR;
    const menu2::CMenu2Item* item = m.GetItem(*cell);
    if (!item) return;
    // Keeps the phase alive through its decision (it may close itself).
    std::shared_ptr<menu_phase_t> keep = std::static_pointer_cast<menu_phase_t>(shared_from_this());
    // Nothing may touch the menu after this call, since the decision can close it.
    decide(row_of(item), by_pointer ? inputter::device::mouse : inputter::device::keyboard);
}

// The detail always belongs to the row under the cursor: a new one replaces the old, and a cell
// without an item leaves none.
void menu_phase_t::on_cursor_moved(menu2::CMenu2& m, const menu2::GridT& cell) {
    m.dirty |= menu2::MENU_DIRTY_CURSOR;
    const menu2::CMenu2Item* item = m.GetItem(cell);
    if (item)
        detail = make_detail(row_of(item));
    else
        detail.reset();
}

// The title passes through here too, so its texts line up with the same column widths as the rows.
void menu_phase_t::draw_item(const menu2::CMenu2& m, const menu2::CMenu2Item::SDrawParam& p) const {
    const item_t* row = row_of(p.item);
    if (!row || row->plain || !p.font) {
        menu2::CMenu2Item::CDefaultDraw(m, p);
        return;
    }
    const uint32_t colour = p.state == 2 ? p.item->colors[2] : (p.state == 0 ? p.item->colors[1] : p.item->colors[0]);
    D3DFont* font = p.font;
    font->color = colour;
    font->pending_color = 0;
    const int line = m.LineHeight();
    // Bits 20 and 21 of the flags choose the vertical place: 1 is top, 2 is bottom, the rest
    // centre. For a row at y 100 with height 30 and line height 20 that gives 100, 110 or 105.
    const uint32_t vertical = (p.item->flags >> 20) & 3;
    const float y = vertical == 1 ? p.y : (vertical == 2 ? p.y + p.height - float(line) : p.y + (p.height - float(line)) / 2);
    float x = p.x;
    for (size_t i = 0; i < row->left.size(); ++i) {
        font->DrawString(int(x), int(y), row->left[i].c_str(), nullptr);
        if (i < left_widths.size()) x += float(left_widths[i]);
    }
    // Right columns run inwards from the right edge. With an edge at 300 and widths {40, 60}, text
    // 0 ends at 300 and text 1 ends at 260.
    x = p.x + p.width;
    for (size_t i = 0; i < row->right.size(); ++i) {
        font->DrawString(int(x) - text_width(font, row->right[i]), int(y), row->right[i].c_str(), nullptr);
        if (i < right_widths.size()) x -= float(right_widths[i]);
    }
}

// ---- the remove-all question ------------------------------------------------------------------

void remove_all_gems(unit_dat_t& unit) {
    for (int32_t slot = 1; slot <= 3; ++slot) {
        // The socket count is read before the loop, so taking gems out cannot change its bounds.
        const size_t sockets = unit.gem_row(slot).size();
        for (size_t j = 0; j < sockets; ++j) (void)unit.unequip_gem(slot, int32_t(j));
    }
}

all_remove_phase_t::all_remove_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                       std::weak_ptr<unit_dat_t> unit)
    : has_system_t(system), menu_phase_t(self, system), unit(std::move(unit)) {}

// Only a question that was activated restores the brightness; one destroyed before that leaves the
// viewer as it was.
all_remove_phase_t::~all_remove_phase_t() {
    if (dimmed && system->equip_viewer) system->equip_viewer->attributes.brightness = 1.0;
}

void all_remove_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    dimmed = true;
    if (system->equip_viewer) system->equip_viewer->attributes.brightness = kDimmed;
    menu_phase_t::activate(hold);
}

std::shared_ptr<virtual_t> all_remove_phase_t::deactivate() {
    close_menu();
    return nullptr;
}

menu_phase_t::list_t all_remove_phase_t::make_list() {
    list_t list;
    // Yes comes first and No second. Both are plain, so the toolkit draws them and the column
    // widths play no part.
    for (bool yes : {true, false}) {
        auto row = std::make_unique<item_t>();
        row->left.push_back(text_value_to_string(find_bt_text(0, yes ? 79 : 80)));
        row->plain = true;
        row->yes = yes;
        list.items.push_back(std::move(row));
    }
    return list;
}

// The title is set here and not through list_t's header, so has_header stays false and the title's
// value 0 finds no row.
void all_remove_phase_t::configure(menu2::CMenu2& m) {
    std::string title = text_value_to_string(find_bt_text(0, 106));
    if (title.empty()) title = " ";
    m.SetColumnHeader(menu_record(title, kTitleColour, kTitleFlags | kPlainFlag, 0), 0);
}

void all_remove_phase_t::place(menu2::CMenu2& m, int32_t) {
    // Moves the window up by 123 units at the window scale and rounds down to a whole pixel: from
    // y 300 at scale 1 it goes to 177.
    const float y = std::floor(m.y - float(123.0 * camp_window_scale()));
    if (y != m.y) {
        m.y = y;
        m.dirty |= menu2::MENU_DIRTY_POSITION;
    }
}

// The cursor starts on No, so confirming straight after opening removes nothing.
bool all_remove_phase_t::is_initial(const menu_phase_t::item_t& row) {
    const auto* r = dynamic_cast<const item_t*>(&row);
    return r && !r->yes;
}

// A null row or one of another type fails the cast and closes the question like a refusal, with a
// different sound.
void all_remove_phase_t::decide(const menu_phase_t::item_t* row, inputter::device) {
    const auto* r = dynamic_cast<const item_t*>(row);
    if (!r) {
        play_camp_sound("se003");
        suicide();  // may end this phase: nothing after it
        return;
    }
    if (!r->yes) {
        play_camp_sound("se002");
        suicide();
        return;
    }
    // The lock keeps the unit alive until the end of the function; a unit that is already gone
    // just closes the question.
    std::shared_ptr<unit_dat_t> u = unit.lock();
    if (!u) {
        play_camp_sound("se003");
        suicide();
        return;
    }
    play_camp_sound("se001");
    // The gems come out before the unit is set as current again, so whatever that call reads from
    // the unit is already without them.
    remove_all_gems(*u);
    system->set_current_unit(*u, 0);
    suicide();
}

}  // namespace ronsel::camp
