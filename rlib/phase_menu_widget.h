// The widget menu as the choice menu phase uses it: the toolkit's menu
// widget behind one small interface, which the toolkit implements over its
// widget and hands out through phase_services().new_menu.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/values/shared_string.h"

class D3DFont;

namespace ronsel::common::phase {

// A (column group, row) position of the widget.
struct menu_position_t {
    int32_t group = 0;
    int32_t row = 0;
    friend bool operator==(const menu_position_t&, const menu_position_t&) = default;
};

// One widget item: a row, or the header of a column group.
struct menu_item_t {
    static constexpr int32_t kOrdinary = 0;
    static constexpr int32_t kMessageLine = 2;  // a lone message row
    static constexpr int32_t kHeader = 0x132;   // a title row

    basic_string_t<char> text;
    basic_string_t<char> help;
    uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF7F7F7Fu};  // the three item states
    int32_t kind = kOrdinary;
    const void* user = nullptr;
    bool enabled = true;
};

// What the item drawer receives for one row.
struct menu_row_draw_t {
    D3DFont* font = nullptr;                 // the widget's font
    const menu_item_t* item = nullptr;
    float x = 0, y = 0, width = 0, height = 0;  // the row rectangle
    // Draws a text with the widget's font at (x, y) in a colour.
    std::function<void(int32_t x, int32_t y, const basic_string_t<char>& text, uint32_t colour)> draw_text;
};

class menu_widget_t {
public:
    virtual ~menu_widget_t() = default;

    // ---- options (a change marks the layout dirty)
    // The scrolling option that is on in a new widget and that the widget's
    // per-frame update consults with its scroll bars.
    virtual void set_scroll_option(bool on) = 0;
    // Cursor moves wrap at the ends (not on key repeat).
    virtual void set_wrap(bool on) = 0;
    // A cancel is reported without an item (on in a new widget).
    virtual void set_cancel_without_item(bool on) = 0;
    // Every decide is reported, also without an item (off in a new widget).
    virtual bool decide_without_item() const = 0;

    // ---- items
    // Replaces the header of column group `group`; false without that group.
    virtual bool set_header(int32_t group, const menu_item_t& item) = 0;
    // Appends to the current column group.
    virtual void append_item(const menu_item_t& item) = 0;
    // Makes the widget count column groups side by side; false when it cannot.
    virtual bool set_group_count(int32_t count) { return count == 1; }
    // Rows of the current column group.
    virtual int32_t row_count() const = 0;
    // The item at a position; null out of range.
    virtual const menu_item_t* item_at(menu_position_t position) const = 0;
    // Some column group has a header with non-empty text.
    virtual bool has_active_item() const = 0;

    // ---- look and layout
    virtual void set_scroll_value(float value) = 0;
    virtual void set_font(std::shared_ptr<D3DFont> font) = 0;
    virtual D3DFont* font() const = 0;
    virtual void set_item_width(float width) = 0;
    virtual void set_view_width(float width) = 0;
    virtual void set_view_height(float height) = 0;
    // The laid-out size of one item (laying out first when dirty).
    virtual std::pair<float, float> item_size() = 0;
    // Lays the widget out; sizes not given are computed.
    virtual void setup() = 0;
    // Brings layout, geometry and cursor up to date when dirty.
    virtual void update_layout() = 0;
    // The frame's size (W, H) as laid out, pixels of the 1024 x 576 virtual screen.
    virtual std::pair<float, float> frame_size() const = 0;
    // Puts the frame's top-left corner at a point of the virtual screen
    // (where setup would otherwise centre it).
    virtual void set_position(float x, float y) = 0;

    // ---- scroll and cursor
    virtual std::pair<float, float> scroll_position() const = 0;
    // Clamped to the scroll range of each scrolling axis; false when nothing changed.
    virtual bool set_scroll_position(float x, float y) = 0;
    virtual menu_position_t cursor() const = 0;
    // With `fire` the cursor-moved callback runs.
    virtual void set_cursor(menu_position_t position, bool fire) = 0;
    virtual int32_t current_group() const = 0;
    virtual int32_t group_count() const = 0;
    // -1 to count - 1; false out of range.
    virtual bool select_group(int32_t index) = 0;

    // Shown and taking input from now on.
    virtual void open(bool first, bool second) = 0;

    // ---- callbacks (replaceable; the widget calls them)
    // (input code, repeat, by mouse) -> replacement code, 0 = keep.
    std::function<int32_t(int32_t code, bool repeat, bool by_mouse)> input_filter;
    std::function<void(menu_position_t position)> cursor_moved;
    // (decided, position or none, by mouse).
    std::function<void(bool decided, std::optional<menu_position_t> position, bool by_mouse)> decide_cancel;
    std::function<void(const menu_row_draw_t& row)> item_drawer;
};

}  // namespace ronsel::common::phase
