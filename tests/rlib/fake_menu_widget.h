// A recording stand-in for the toolkit's widget menu: column groups of items,
// a scroll position clamped to the content, a cursor, and the callbacks the
// test fires as the widget would.
#pragma once
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rlib/phase_menu_widget.h"

namespace phase_test {

class fake_menu_t : public ronsel::common::phase::menu_widget_t {
public:
    using menu_item_t = ronsel::common::phase::menu_item_t;
    using menu_position_t = ronsel::common::phase::menu_position_t;

    void set_scroll_option(bool on) override { scroll_option = on; }
    void set_wrap(bool on) override { wrap = on; }
    void set_cancel_without_item(bool on) override { cancel_without_item = on; }
    bool decide_without_item() const override { return decide_without; }

    // Sizing the list to the number of groups leaves default items for groups without a header:
    // with three groups and a header for group 1, entries 0 and 2 are blanks. An index outside the
    // groups is refused and changes nothing.
    bool set_header(int32_t group, const menu_item_t& item) override {
        if (group < 0 || group >= int32_t(groups.size())) return false;
        headers.resize(groups.size());
        headers[group] = item;
        return true;
    }
    // select_group accepts -1, and this treats it as group 0, as row_count does, so the index
    // stays valid.
    void append_item(const menu_item_t& item) override { groups[std::max(current, 0)].push_back(item); }
    int32_t row_count() const override { return int32_t(groups[std::max(current, 0)].size()); }
    // Looks in the group named by the position, not the current one, and gives null outside the
    // rows. The pointer leads into a vector, so a later append to that group may invalidate it.
    const menu_item_t* item_at(menu_position_t p) const override {
        if (p.group < 0 || p.group >= int32_t(groups.size())) return nullptr;
        if (p.row < 0 || p.row >= int32_t(groups[p.group].size())) return nullptr;
        return &groups[p.group][p.row];
    }
    // A header with text in any group counts, not just one in the current group.
    bool has_active_item() const override {
        return std::any_of(headers.begin(), headers.end(), [](const menu_item_t& h) { return !h.text.empty(); });
    }

    void set_scroll_value(float value) override { scroll_value = value; }
    void set_font(std::shared_ptr<D3DFont> f) override { font_ = std::move(f); }
    D3DFont* font() const override { return font_.get(); }
    void set_item_width(float w) override { item_width = w; }
    void set_view_width(float w) override { view_width = w; }
    void set_view_height(float h) override { view_height = h; }
    std::pair<float, float> item_size() override { return {item_width, row_height}; }
    void setup() override { ++setups; }
    void update_layout() override { ++layouts; }
    std::pair<float, float> frame_size() const override { return {view_width, view_height}; }
    void set_position(float x, float y) override { position = {x, y}; }

    std::pair<float, float> scroll_position() const override { return scroll; }
    // Ten rows of 30 and a header make 330; in a view of 100 the furthest scroll is 230, so asking
    // for 500 gives 230. False means that the clamped position equals the present one. The x
    // argument is ignored and x stays 0.
    bool set_scroll_position(float x, float y) override {
        float content = row_count() * row_height + (has_active_item() ? row_height : 0.0f);
        // Two rows in a view of 100 would give -40; raising that to 0 keeps the bounds of
        // std::clamp in order, which it requires.
        float top = std::max(0.0f, content - view_height);
        std::pair<float, float> next{0.0f, std::clamp(y, 0.0f, top)};
        (void)x;
        if (next == scroll) return false;
        scroll = next;
        return true;
    }
    menu_position_t cursor() const override { return cursor_; }
    // The cursor is stored before the callback runs, so a callback that asks for cursor() gets the
    // new position. The position is not checked against the items.
    void set_cursor(menu_position_t p, bool fire) override {
        cursor_ = p;
        if (fire && cursor_moved) cursor_moved(p);
    }
    int32_t current_group() const override { return current; }
    int32_t group_count() const override { return int32_t(groups.size()); }
    bool select_group(int32_t index) override {
        if (index < -1 || index >= group_count()) return false;
        current = index;
        return true;
    }
    void open(bool a, bool b) override { opened = !a && !b; }

    // What the widget does on a key, a click, a move.
    void decide(std::optional<menu_position_t> at, bool by_mouse) { decide_cancel(true, at, by_mouse); }
    // Unlike cursor_moved, decide_cancel is called without a check, so it has to be set before a
    // test decides or cancels. A cancel carries no position.
    void cancel(bool by_mouse) { decide_cancel(false, std::nullopt, by_mouse); }
    // The input filter is told the source of the input before the cursor changes, so code reacting
    // to the move already knows whether the mouse caused it.
    void move_to(int32_t row, bool by_mouse) {
        input_filter(by_mouse ? 13 : 3, false, by_mouse);
        set_cursor({current, row}, true);
    }

    bool scroll_option = true, wrap = false, cancel_without_item = true, decide_without = false;
    // Starts with one empty group, so appending and counting rows work before any group has been
    // set up.
    std::vector<std::vector<menu_item_t>> groups = std::vector<std::vector<menu_item_t>>(1);
    std::vector<menu_item_t> headers;
    int32_t current = 0;
    // NaN marks a value that was never set, and it differs from every number a test could pass;
    // check it with isnan, since NaN does not even equal itself.
    float scroll_value = std::numeric_limits<float>::quiet_NaN();
    std::shared_ptr<D3DFont> font_;
    float item_width = 0, view_width = 0, view_height = 0, row_height = 30;
    std::pair<float, float> scroll{0.0f, 0.0f};
    std::optional<std::pair<float, float>> position;  // none: where setup puts it
    menu_position_t cursor_{0, 0};
    int setups = 0, layouts = 0;
    bool opened = false;
};

}  // namespace phase_test
