// The grid menu: construction, callbacks and lifetime, and its items,
// column groups and grid.
#include "ui/menu2_menu.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace menu2 {

// ---------------------------------------------------------------- items

CMenu2Item::CMenu2Item(const CMenu2Item& o)
    : text(o.text),
      help(o.help),
      flags(o.flags),
      owner_value(o.owner_value),
      text_version(o.text_version),
      measure(o.measure ? std::make_unique<SMeasureCache>(*o.measure) : nullptr),
      children(o.children) {
    // The members are copied by hand because the unique_ptr rules out a generated copy; a new
    // field left out here would start at its default in the copy.
    std::copy(std::begin(o.colors), std::end(o.colors), colors);
}

CMenu2Item& CMenu2Item::operator=(const CMenu2Item& o) {
    if (this != &o) {
        // Copying first and moving after leaves the item unchanged if the copy throws, and lets o
        // be one of this item's own children, which the move destroys.
        CMenu2Item copy(o);
        *this = std::move(copy);
    }
    return *this;
}

void CMenu2Item::AssignHeader(const CMenu2Item& o) {
    if (this == &o) return;
    text = o.text;
    help = o.help;
    std::copy(std::begin(o.colors), std::end(o.colors), colors);
    flags = o.flags;
    owner_value = o.owner_value;
    text_version = 1;
    // With the version back at 1, a kept measurement could match it and place the new text by the
    // old text's offsets.
    measure.reset();
}

// ---------------------------------------------------------------- lifetime

CMenu2::CMenu2(Float2 position, Float2 size_, OnSelectFn on_select)
    : CWidget(position.x, position.y), size(size_) {
    groups.emplace_back();
    OnSelect = std::move(on_select);
    ItemDraw = &CMenu2Item::CDefaultDraw;
    ItemBalloon = &CMenu2Item::CDefaultBalloon;
    for (win::RECT* stack : {clip_items, clip_labels, clip_header})
        for (int k = 0; k < 4; ++k) stack[k] = win::RECT{0, 0, 1024, 576};
    frame_appearance = MakeStandardFrame();
    cursor_appearance = MakeStandardCursor();
    for (int axis = 0; axis < 2; ++axis) scroll_bars[axis].appearance = MakeStandardScrollBar(axis, 0);
    for (int kind = 0; kind < 4; ++kind) arrows[kind].appearance = MakeStandardButton(kind);
}

CMenu2::~CMenu2() {
    // The callback still sees the items and the font, but Hold already gives an empty pointer
    // inside it.
    if (OnDestroy) OnDestroy(*this);
    ClearItems(true);
    for (SDecorationSlot& slot : arrows) slot.appearance.reset();
    for (SDecorationSlot& slot : scroll_bars) slot.appearance.reset();
    frame_appearance.reset();
    cursor_appearance.reset();
    font.reset();
    press.reset();
    groups.clear();
    default_items.clear();
    close_item_balloon(hover_balloon);
    hovered = GridT{-1, 0};
    // The advancable and widget bases unregister themselves next.
}

// The lock gives an empty pointer where shared_from_this would throw, so callers must be ready for
// an empty result.
std::shared_ptr<CMenu2> CMenu2::Hold() { return std::static_pointer_cast<CMenu2>(weak_from_this().lock()); }

void CMenu2::Advance(double seconds) {
    if (OnAdvance) OnAdvance(*this, seconds);
}

Menu2Ptr NewMenu2(CMenu2::OnSelectFn on_select) {
    // The four markers stay in place until AutoSize replaces them with pixels.
    return std::make_shared<CMenu2>(Float2{kAutoValue, kAutoValue}, Float2{kAutoValue, kAutoValue},
                                    std::move(on_select));
}

Menu2Ptr NewMenu2(Float2 position, Float2 size, CMenu2::OnSelectFn on_select) {
    return std::make_shared<CMenu2>(position, size, std::move(on_select));
}

// ---------------------------------------------------------------- settings

void CMenu2::SetWrap(bool horizontal, bool vertical) {
    if (wrap[0] == uint8_t(horizontal) && wrap[1] == uint8_t(vertical)) return;
    wrap[0] = horizontal;
    wrap[1] = vertical;
    dirty |= MENU_DIRTY_DECORATIONS;
}

void CMenu2::SetCursorAppearance(std::shared_ptr<CStandardCursorAppearance> appearance) {
    if (appearance == cursor_appearance) return;
    cursor_appearance = std::move(appearance);
    dirty |= MENU_DIRTY_CURSOR;
    CStandardCursorAppearance* c = cursor_appearance.get();
    // This method does not ask for a layout, and Layout is the other place that sets this size, so
    // the new appearance takes the cell size here. Before the first layout the cell is still 0 and
    // Layout corrects it.
    if (c && (c->dirty || c->width != cell.x || c->height != cell.y)) {
        c->width = cell.x;
        c->height = cell.y;
        c->dirty = 1;
    }
}

void CMenu2::SetFrameScale(float scale) {
    if (!frame_appearance || frame_appearance->scale == scale) return;
    frame_appearance->scale = scale;
    frame_appearance->dirty = 1;
    dirty |= MENU_DIRTY_DECORATIONS | MENU_DIRTY_FRAME;
}

const FontPtr& CMenu2::GetFont() {
    if (!font) font = MakeFont(20, 1, false, true);
    return font;
}

// ---------------------------------------------------------------- the grid

const CMenu2Item* CMenu2::GetItem(GridT c) const {
    if (c.x < -1 || c.x >= int(groups.size())) return nullptr;
    const ItemList& list = c.x == -1 ? default_items : groups[size_t(c.x)].children;
    // As unsigned, a negative row becomes a huge number, so one comparison covers both ends. The
    // bound is this column's own length, which can be less than RowCount.
    if (uint32_t(c.y) >= list.size()) return nullptr;
    return &list[size_t(c.y)];
}

CMenu2Item* CMenu2::GetItem(GridT c) { return const_cast<CMenu2Item*>(std::as_const(*this).GetItem(c)); }

// A caller that changes the text also has to change text_version, or DrawItemText goes on using
// the offsets measured for the old text.
CMenu2Item* CMenu2::get_item_marked(GridT c) {
    dirty |= MENU_DIRTY_CURSOR;
    return GetItem(c);
}

ItemList& CMenu2::CurrentGroupItems() {
    if (current_group < 0 || current_group >= int(groups.size())) return default_items;
    return groups[size_t(current_group)].children;
}

ItemList::iterator CMenu2::ItemsEndForInsert() {
    // The bit is raised before the insertion, since the menu gets no call when the iterator is
    // used. Inserting into a deque invalidates its iterators, so take a new one for the next
    // insertion.
    dirty |= MENU_DIRTY_CURSOR;
    return CurrentGroupItems().end();
}

bool CMenu2::SetCurrentGroup(int g) {
    if (g < -1 || g >= int(groups.size())) return false;
    current_group = g;
    return true;
}

bool CMenu2::SetColumnCount(unsigned n) {
    if (n == 0) n = 1;
    // The selected group may not be cut off: with current_group 2, a count of 2 is refused and 3
    // is accepted. Shrinking destroys the items of the removed columns.
    if (current_group >= 0 && unsigned(current_group) >= n) return false;
    if (n != groups.size()) {
        dirty |= MENU_DIRTY_LAYOUT;
        groups.resize(n);
    }
    return true;
}

bool CMenu2::SetColumn(const CMenu2Item& record, unsigned index) {
    if (index >= groups.size()) return false;
    CMenu2Item& stored = groups[index];
    // A record that is the stored group itself changes nothing and marks nothing. Unlike
    // SetColumnHeader, this replaces the column's items too.
    if (&record != &stored) {
        stored = record;
        dirty |= MENU_DIRTY_LAYOUT;
    }
    return true;
}

bool CMenu2::SetColumnHeader(const CMenu2Item& record, unsigned index) {
    if (index >= groups.size()) return false;
    CMenu2Item& stored = groups[index];
    if (&record != &stored) {
        stored.AssignHeader(record);
        dirty |= MENU_DIRTY_LAYOUT;
    }
    return true;
}

bool CMenu2::HasColumnTitles() const {
    for (const CMenu2Item& g : groups)
        if (!g.text.empty()) return true;
    return false;
}

unsigned CMenu2::RowCount() const {
    size_t rows = default_items.size();
    for (const CMenu2Item& g : groups) rows = std::max(rows, g.children.size());
    return unsigned(rows);
}

void CMenu2::ClearItems(bool all) {
    // The value joins the layout, geometry, cursor and frame bits: 0x1000000 + 0x2010000 +
    // 0x4000000 + 0x1.
    dirty |= 0x7010001u;
    close_item_balloon(hover_balloon);
    hovered = GridT{-1, 0};
    // The loop steers CurrentGroupItems through the columns by changing current_group, which is
    // put back afterwards so that the owner's selection survives.
    const int kept = current_group;
    for (size_t g = 0; g < groups.size(); ++g) {
        current_group = int(g);
        CurrentGroupItems().clear();
    }
    if (all) {
        current_group = -1;
        CurrentGroupItems().clear();
    }
    current_group = kept;
    if (!all) return;
    for (CMenu2Item& g : groups) {
        // Groups already at their defaults are skipped; the others lose title, help, colours and
        // flags, but the number of columns stays.
        const bool plain = g.text.empty() && g.help.empty() && g.flags == 0 && g.owner_value == 0 &&
                           g.colors[0] == 0xFFFFFFFFu && g.colors[1] == 0xFFFFFFFFu && g.colors[2] == 0xFF7F7F7Fu &&
                           g.text_version == 1 && !g.measure;
        if (plain) continue;
        g = CMenu2Item{};
        dirty |= MENU_DIRTY_LAYOUT;
    }
}

}  // namespace menu2
