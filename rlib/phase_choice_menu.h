// A sub-phase that offers a list of choices in a widget menu while it is the
// active top of its stack. The widget exists only while the phase is active:
// it is built from the phase's description at each activation and dropped
// when the phase is covered or closed; the scroll position and the row under
// the cursor are remembered across. The widget's decide and cancel events are
// queued and delivered to the creator's callables in the mode's input pass,
// only while the frame's input is still available.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/values/shared_string.h"
#include "rlib/phase.h"
#include "rlib/phase_menu_widget.h"
#include "rlib/virtual.h"

namespace ronsel::common::phase {

class choice_menu_t : public phase_t, public inputter::node_t {
public:
    // The title row: shown only when its colour is not 0.
    struct title_t {
        basic_string_t<char> text;
        std::vector<basic_string_t<char>> columns;  // right-aligned in extra columns
        uint32_t colour = 0;                        // ARGB, for all three item states
        bool centered = false;                      // centred main text, no extra columns
    };
    // One row; a row without a value cannot be chosen.
    struct item_t : title_t {
        std::shared_ptr<virtual_t> value;
    };

    using menu_ptr_t = std::shared_ptr<menu_widget_t>;
    using value_ptr_t = std::shared_ptr<virtual_t>;
    using on_choice_t = std::function<void(phase_t&, const menu_ptr_t&, device, inputter::state_t&, const value_ptr_t&)>;
    using on_cursor_t = std::function<void(phase_t&, device, const value_ptr_t&, keep_list_t&)>;
    using on_cancel_t = std::function<void(phase_t&, const menu_ptr_t&, device, inputter::state_t&)>;
    using on_menu_t = std::function<void(phase_t&, const menu_ptr_t&)>;
    using is_initial_t = std::function<bool(phase_t&, const value_ptr_t&)>;

    struct settings_t {
        std::vector<item_t> items;
        title_t title;
        std::weak_ptr<virtual_t> selected;  // the row with this value gets the cursor
        on_choice_t on_choice;
        on_cursor_t on_cursor;
        on_cancel_t on_cancel;  // empty: close the menu with "se002"
        on_menu_t on_menu;
        is_initial_t is_initial;
        int32_t min_rows = 5;
        // The items dealt row by row (left to right) over this many columns.
        int32_t columns = 1;
    };

    // Pushed on top of the owner's stack, joins the mode's input root and is
    // active (its widget built) when made.
    choice_menu_t(const std::shared_ptr<choice_menu_t>& self, const std::shared_ptr<top_level_t>& owner, device by,
                  const char* name, settings_t settings, bool return_point);
    ~choice_menu_t() override;

    // Delivers the queued widget events while the input is available.
    bool input(inputter::state_t& state) override;

    // ---- what tests and the creator may look at
    const menu_ptr_t& menu() const noexcept { return menu_; }
    const std::vector<std::pair<int32_t, int32_t>>& column_layout() const noexcept { return column_layout_; }
    std::pair<float, float> saved_scroll() const noexcept { return scroll_; }
    device current_device() const noexcept { return device_; }
    std::size_t pending_events() const noexcept { return pending_.size(); }
    const std::vector<item_t>& items() const noexcept { return items_; }
    int32_t columns() const noexcept { return columns_; }
    // What on_cursor keeps for the row under the cursor.
    const keep_list_t& cursor_keep() const noexcept { return cursor_keep_; }

protected:
    void on_activate(device by) override;
    void on_deactivate(device by) override;

private:
    struct event_t {
        value_ptr_t value;  // empty: a cancel
        bool by_mouse;
    };

    // The row record at a position of the widget; null for none or the title.
    const item_t* record_at(menu_position_t position) const;
    // Lays out the widget's columns and sizes with its font.
    void measure_columns(D3DFont* font);
    void install_callbacks();
    // Drops what on_cursor kept for the previous row, then reports the row
    // under the cursor.
    void report_cursor();
    void draw_row(const menu_row_draw_t& row) const;

    title_t title_;
    std::vector<item_t> items_;
    std::vector<std::pair<int32_t, int32_t>> column_layout_;  // (start x, width) of each extra column
    std::weak_ptr<virtual_t> selected_;
    std::pair<float, float> scroll_;
    menu_ptr_t menu_;
    device device_;
    device last_device_;
    keep_list_t cursor_keep_;
    std::deque<event_t> pending_;
    int32_t min_rows_;
    int32_t columns_;
    on_choice_t on_choice_;
    on_cursor_t on_cursor_;
    on_cancel_t on_cancel_;
    on_menu_t on_menu_;
    is_initial_t is_initial_;
};

}  // namespace ronsel::common::phase
