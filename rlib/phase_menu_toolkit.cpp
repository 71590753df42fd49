/*
 * Puts the toolkit's grid menu behind the menu_widget_t interface. Each item is kept twice: as a
 * toolkit item, which the grid lays out, and as the caller's own menu_item_t, which item_at() and
 * the row drawer hand back. Setters that write the toolkit's fields directly also add dirty bits,
 * and setup() or update_layout() later brings the layout in line. In the other direction, the
 * constructor hooks the toolkit's callbacks, which translate their arguments and call whatever
 * callable the owner has set at that moment.
 */
#include "rlib/phase_menu_toolkit.h"

#include <deque>
#include <string>
#include <utility>

#include "media/text/d3d_font.h"
#include "rlib/phase_menu_widget.h"
#include "ui/menu2_menu.h"

namespace ronsel::common::phase {

namespace {

// Text, help, kind and the three colours cross over; user and enabled do not, so they can be read
// back only from the adapter's own copy of the item.
menu2::CMenu2Item to_toolkit(const menu_item_t& item) {
    menu2::CMenu2Item out(std::string(item.text.c_str(), item.text.size()),
                          std::string(item.help.c_str(), item.help.size()), uint32_t(item.kind));
    for (int k = 0; k < 3; ++k) out.colors[k] = item.colours[k];
    return out;
}

// Group numbers start at -1, the row labels, so a group's rows lie in rows_ at slot group + 1,
// while headers_ is indexed by the group itself.
class toolkit_menu_t final : public menu_widget_t {
public:
    toolkit_menu_t() : menu_(menu2::NewMenu2(nullptr)) {
        menu2::CMenu2& m = *menu_;
        m.ItemBalloon = nullptr;
        m.visible = 0;
        headers_.resize(1);
        rows_.resize(2);  // the row labels, then group 0
        // The callbacks are copied before they run: a callback may replace
        // them or drop this widget, so nothing of `this` is read afterwards.
        m.InputFilter = [this](menu2::CMenu2&, menu2::Input_ID id, bool repeat, bool by_mouse) {
            auto filter = input_filter;
            return filter ? menu2::Input_ID(filter(int32_t(id), repeat, by_mouse)) : menu2::INPUT_NONE;
        };
        m.OnCursorMoved = [this](menu2::CMenu2&, const menu2::GridT& c) {
            // Set by set_cursor() for the length of its SetCursor call, so a move made without
            // `fire` is not reported.
            if (quiet_) return;
            auto moved = cursor_moved;
            if (moved) moved(menu_position_t{c.x, c.y});
        };
        m.OnSelect = [this](menu2::CMenu2&, bool decide, const menu2::GridT* c, bool by_mouse) {
            auto report = decide_cancel;
            if (!report) return;
            // Stays empty for a null position, so the receiver can tell "no item" from the item at
            // (0, 0).
            std::optional<menu_position_t> at;
            if (c) at = menu_position_t{c->x, c->y};
            report(decide, at, by_mouse);
        };
        m.ItemDraw = [this](const menu2::CMenu2&, const menu2::CMenu2Item::SDrawParam& p) {
            auto drawer = item_drawer;
            if (!drawer) return;
            menu_row_draw_t row;
            row.font = p.font;
            // A negative row stands for the column's header. The item is null when the adapter
            // holds none for that place, so a drawer has to check it.
            row.item = p.row < 0 ? header_at(p.column) : item_at(menu_position_t{p.column, p.row});
            row.x = p.x, row.y = p.y, row.width = p.width, row.height = p.height;
            // draw_text holds a bare font pointer without a share in its ownership; whoever keeps
            // the callable beyond the draw call must keep the font alive too.
            D3DFont* font = p.font;
            row.draw_text = [font](int32_t x, int32_t y, const basic_string_t<char>& text, uint32_t colour) {
                if (!font) return;
                font->color = colour;
                font->pending_color = 0;
                font->DrawString(x, y, text.c_str(), nullptr);
            };
            drawer(row);
        };
    }

    void set_scroll_option(bool on) override {
        // Dirty bits are added with |=, so requests of earlier setters still stand when the menu
        // is next validated.
        menu_->show_scroll_bars = on;
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_DECORATIONS;
    }
    void set_wrap(bool on) override {
        menu_->SetWrap(on, on);
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT;
    }
    void set_cancel_without_item(bool on) override {
        menu_->cancel_anywhere = on;
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT;
    }
    bool decide_without_item() const override { return menu_->decide_anywhere != 0; }

    bool set_header(int32_t group, const menu_item_t& item) override {
        // Group -1 is refused: the row labels have no header in this store.
        if (group < 0 || group >= menu_->ColumnCount()) return false;
        if (headers_.size() < size_t(menu_->ColumnCount())) headers_.resize(size_t(menu_->ColumnCount()));
        headers_[size_t(group)] = item;
        return menu_->SetColumnHeader(to_toolkit(item), unsigned(group));
    }
    bool set_group_count(int32_t count) override {
        // The toolkit is asked first, so a refused count leaves both stores as they were.
        if (count < 1 || !menu_->SetColumnCount(unsigned(count))) return false;
        headers_.resize(size_t(count));
        // One slot more than there are groups, because slot 0 holds the row labels: 3 groups need
        // slots 0 to 3.
        if (rows_.size() < size_t(count) + 1) rows_.resize(size_t(count) + 1);
        return true;
    }
    void append_item(const menu_item_t& item) override {
        // Both stores get the item at their end, so one row number names the same item in each.
        rows_of(menu_->current_group).push_back(item);
        menu_->CurrentGroupItems().insert(menu_->ItemsEndForInsert(), to_toolkit(item));
    }
    int32_t row_count() const override { return int32_t(menu_->CurrentGroupItems().size()); }
    const menu_item_t* item_at(menu_position_t p) const override {
        // Group -1, row 2 reads the third entry of slot 0; group 1, row 0 reads the first of slot
        // 2. Nothing is created for an unknown group, unlike in rows_of().
        const size_t slot = size_t(p.group + 1);
        if (p.group < -1 || slot >= rows_.size() || p.row < 0 || size_t(p.row) >= rows_[slot].size()) return nullptr;
        return &rows_[slot][size_t(p.row)];
    }
    bool has_active_item() const override { return menu_->HasColumnTitles(); }

    void set_scroll_value(float value) override {
        for (menu2::SDecorationSlot& slot : menu_->scroll_bars) {
            auto* bar = dynamic_cast<menu2::CStandardScrollBarAppearance*>(slot.appearance.get());
            // Bars with another appearance class are passed over, and an unchanged offset marks
            // nothing dirty.
            if (!bar || bar->offset_y == value) continue;
            bar->offset_y = value;
            bar->dirty = 1;
            menu_->dirty |= menu2::MENU_DIRTY_DECORATIONS;
        }
    }
    void set_font(std::shared_ptr<D3DFont> font) override {
        menu_->font = std::move(font);
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT;
    }
    D3DFont* font() const override { return menu_->font.get(); }
    void set_item_width(float width) override {
        menu_->fixed_cell.x = width;
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT;
    }
    void set_view_width(float width) override {
        // The frame is marked as well as the layout because its outer size changes;
        // set_item_width() touches the cells alone.
        menu_->size.x = width;
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_FRAME;
    }
    void set_view_height(float height) override {
        menu_->size.y = height;
        menu_->dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_FRAME;
    }
    std::pair<float, float> item_size() override {
        const menu2::Float2 c = menu_->GetCellSize();
        return {c.x, c.y};
    }
    void setup() override {
        // Sizes are computed before Validate() lays the menu out with them. update_layout() leaves
        // this step out and works with the sizes already there.
        menu_->AutoSize(0);
        menu_->Validate();
    }
    void update_layout() override { menu_->Validate(); }
    std::pair<float, float> frame_size() const override { return {menu_->size.x, menu_->size.y}; }
    void set_position(float x, float y) override {
        // An unmoved frame is not marked dirty, so repeating the same position costs no update.
        if (menu_->x == x && menu_->y == y) return;
        menu_->x = x;
        menu_->y = y;
        menu_->dirty |= menu2::MENU_DIRTY_POSITION;
    }

    std::pair<float, float> scroll_position() const override {
        return {menu_->target_scroll.x, menu_->target_scroll.y};
    }
    bool set_scroll_position(float x, float y) override { return menu_->UpdateScroll(menu2::Float2{x, y}); }
    menu_position_t cursor() const override { return menu_position_t{menu_->cursor.x, menu_->cursor.y}; }
    void set_cursor(menu_position_t p, bool fire) override {
        // The previous value is put back rather than false, so a nested call from a cursor
        // callback leaves the outer call's setting intact.
        const bool was = quiet_;
        quiet_ = !fire;
        menu_->SetCursor(menu2::GridT{p.group, p.row}, true);
        quiet_ = was;
    }
    int32_t current_group() const override { return menu_->current_group; }
    int32_t group_count() const override { return menu_->ColumnCount(); }
    bool select_group(int32_t index) override {
        // The toolkit checks the range before rows_of() sees the index and makes its slot if it is
        // absent.
        if (!menu_->SetCurrentGroup(index)) return false;
        (void)rows_of(index);
        return true;
    }

    void open(bool jump, bool force) override {
        menu_->visible = 1;
        menu_->SetEnabled(true);
        menu_->BringToFront();
        menu_->RequestActivation(jump, force);
    }

private:
    std::deque<menu_item_t>& rows_of(int32_t group) {
        // `group` must be at least -1; anything lower would wrap to a huge slot number.
        const size_t slot = size_t(group + 1);
        if (rows_.size() <= slot) rows_.resize(slot + 1);
        return rows_[slot];
    }
    const menu_item_t* header_at(int32_t group) const {
        return group >= 0 && size_t(group) < headers_.size() ? &headers_[size_t(group)] : nullptr;
    }

    menu2::Menu2Ptr menu_;
    // Deques, because growth at the end leaves existing elements in place: pointers given out by
    // item_at() survive append_item().
    std::deque<menu_item_t> headers_;            // per column group
    std::deque<std::deque<menu_item_t>> rows_;   // the row labels, then each group
    bool quiet_ = false;                         // a cursor move that reports nothing
};

}  // namespace

std::shared_ptr<menu_widget_t> new_toolkit_menu() { return std::make_shared<toolkit_menu_t>(); }

}  // namespace ronsel::common::phase
