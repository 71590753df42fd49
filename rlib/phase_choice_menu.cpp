/*
 * Offers rows in a menu widget and turns the widget's events into calls to the creator's
 * callables. Each activation builds the widget from the stored records, restores scroll and cursor
 * and installs callbacks; deactivation saves both and drops the widget. The callbacks only queue
 * decide and cancel events, and input delivers them in the mode's input pass. Widget items point
 * straight into title_ and items_, so those records have to stay in place while a widget exists.
 */
#include "rlib/phase_choice_menu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/files/path_keys.h"
#include "media/text/d3d_font.h"
#include "rlib/core.h"
#include "rlib/image_cells.h"
#include "rlib/phase_input.h"
#include "rlib/phase_services.h"
#include "rlib/screen.h"

namespace ronsel::common::phase {

namespace {

constexpr float kNoScroll = std::numeric_limits<float>::quiet_NaN();
constexpr int kIconSize = 24;
constexpr uint32_t kFontFlagsSet = 0x10400, kFontFlagsCleared = 0x7;
constexpr int32_t kFirstInputCode = 1, kLastInputCode = 14;

// The screen scale: the back buffer against the 1024 x 576 virtual screen.
double screen_scale() {
    // The smaller ratio makes the virtual screen fit both ways: 1600 x 720 gives min(1.5625, 1.25)
    // = 1.25.
    screen_layout_t s = current_screen_layout();
    return std::min(s.width / 1024.0, s.height / 576.0);
}

std::pair<int32_t, int32_t> measure(D3DFont* font, const basic_string_t<char>& text) {
    return phase_services().measure_shared_text(font, text);
}

menu_item_t widget_item(const choice_menu_t::title_t& record, int32_t kind) {
    menu_item_t item;
    item.text = record.text;
    item.kind = kind;
    // Stored as a title_t pointer for title and rows alike, so readers cast to title_t first and
    // step down to item_t only after ruling out title_.
    item.user = &record;
    std::fill(std::begin(item.colours), std::end(item.colours), record.colour);
    return item;
}

}  // namespace

choice_menu_t::choice_menu_t(const std::shared_ptr<choice_menu_t>& self, const std::shared_ptr<top_level_t>& owner,
                             device by, const char* name, settings_t settings, bool return_point)
    : phase_t(self, owner, by, name, return_point),
      title_(settings.title),
      items_(std::move(settings.items)),
      selected_(std::move(settings.selected)),
      scroll_(kNoScroll, kNoScroll),
      device_(by),
      last_device_(by),
      min_rows_(settings.min_rows),
      columns_(std::max<int32_t>(1, settings.columns)),
      on_choice_(std::move(settings.on_choice)),
      on_cursor_(std::move(settings.on_cursor)),
      on_cancel_(std::move(settings.on_cancel)),
      on_menu_(std::move(settings.on_menu)),
      is_initial_(std::move(settings.is_initial)) {
    if (!on_cancel_) {
        on_cancel_ = [close = make_default_cancel()](phase_t& p, const menu_ptr_t&, device d, inputter::state_t& s) {
            close(p, d, s);
        };
    }
    if (mode() && mode()->input_root) mode()->input_root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
    // Comes last because on_activate runs at once and reads the members and callables set above.
    activate(by);
}

// In the base destructor the override of on_deactivate would no longer be reached, so the close
// happens here.
choice_menu_t::~choice_menu_t() { close(device_); }

const choice_menu_t::item_t* choice_menu_t::record_at(menu_position_t position) const {
    if (!menu_) return nullptr;
    const menu_item_t* item = menu_->item_at(position);
    if (!item || !item->user || item->user == &title_) return nullptr;
    return static_cast<const item_t*>(static_cast<const title_t*>(item->user));
}

void choice_menu_t::on_activate(device by) {
    last_device_ = by;
    column_layout_.clear();
    const double s = screen_scale();
    // Text grows half as fast as the screen: s = 1.5 gives k = 1.25, a font size of 25 and a
    // scroll value of 1.2.
    const double k = (s - 1.0) * 0.5 + 1.0;
    menu_ = phase_services().new_menu();
    if (menu_) {
        menu_widget_t& w = *menu_;
        w.set_scroll_option(false);
        w.set_wrap(true);
        w.set_cancel_without_item(true);

        const bool titled = title_.colour != 0;
        if (titled) w.set_header(0, widget_item(title_, menu_item_t::kHeader));
        if (items_.size() == 1 && !items_[0].value) {
            w.append_item(widget_item(items_[0], menu_item_t::kMessageLine));
        } else if (columns_ > 1 && w.set_group_count(columns_)) {
            // Items are dealt across: 7 over 3 columns put 0, 3, 6 in group 0, then 1, 4 in group
            // 1 and 2, 5 in group 2. If set_group_count answers false, the last branch makes a
            // single list instead.
            for (int32_t group = 0; group < columns_; ++group) {
                w.select_group(group);
                for (std::size_t i = std::size_t(group); i < items_.size(); i += std::size_t(columns_))
                    w.append_item(widget_item(items_[i], menu_item_t::kOrdinary));
            }
            w.select_group(0);
        } else {
            for (const item_t& record : items_) w.append_item(widget_item(record, menu_item_t::kOrdinary));
        }

        w.set_scroll_value(float(s / k));
        w.set_font(phase_services().make_menu_font(int32_t(std::trunc(20.0 * k))));
        if (D3DFont* font = w.font()) {
            // The icon loader takes a name below the program folder, not a full path.
            font->SetUserIcon(ronsel::shape::system_image_name("battle\\icons").c_str(), kIconSize);
            font->draw_flags = (font->draw_flags | kFontFlagsSet) & ~kFontFlagsCleared;
            measure_columns(font);
        }

        const double r0 = std::nearbyint(14.0 + 5.0 * (s - 1.0) / 0.8);
        const double h = w.item_size().second;
        const int32_t t = w.has_active_item() ? 1 : 0;
        const int32_t n = w.row_count();
        // At s = 1, r0 is 14, so 20 rows with t = 0 show 14, while 3 rows with min_rows_ 5 and t =
        // 1 get max(4, 6) = 6. The minimum wins even over r0.
        const double rows = std::max(std::min(r0, double(n + t)), double(min_rows_ + t));
        w.set_view_height(float(std::floor(rows * h + 0.9)));
        w.setup();

        if (!std::isnan(scroll_.first) && !std::isnan(scroll_.second)) w.set_scroll_position(scroll_.first, scroll_.second);
        if (std::shared_ptr<virtual_t> chosen = selected_.lock()) {
            const int32_t group = w.current_group();
            for (int32_t row = 0; row < w.row_count(); ++row) {
                const item_t* record = record_at({group, row});
                // Compared by pointer identity; when rows share one value, the first gets the
                // cursor.
                if (record && record->value == chosen) {
                    w.set_cursor({group, row}, true);
                    break;
                }
            }
        }
        // Installed after the cursor is restored, so that move does not reach cursor_moved;
        // report_cursor below tells the creator once the menu stands.
        install_callbacks();
        // The creator's callables may change or close the menu: each step
        // below looks at the widget again.
        if (on_menu_) on_menu_(*this, menu_);
        if (is_initial_ && menu_) {
            // is_initial_ may close the phase and so empty menu_; the copy keeps the widget alive
            // until the loops end.
            const menu_ptr_t keep = menu_;
            const int32_t previous = keep->current_group();
            bool found = false;
            for (int32_t group = 0; group < keep->group_count() && !found; ++group) {
                keep->select_group(group);
                for (int32_t row = 0; row < keep->row_count(); ++row) {
                    const menu_item_t* item = keep->item_at({group, row});
                    const item_t* record = item && item->user && item->user != &title_
                                               ? static_cast<const item_t*>(static_cast<const title_t*>(item->user))
                                               : nullptr;
                    if (record && record->value && is_initial_(*this, record->value)) {
                        keep->set_cursor({group, row}, true);
                        found = true;
                        break;
                    }
                }
                keep->select_group(previous);
            }
        }
        if (menu_) menu_->open(false, false);
    }
    device_ = by;
    report_cursor();
    if (core::core_t* m = mode()) {
        if (by == device::mouse)
            m->drop_cursor_requests(true);
        else
            m->prune_cursor_requests(true);
        m->first_update = true;
    }
}

void choice_menu_t::measure_columns(D3DFont* font) {
    const bool titled = title_.colour != 0;
    std::vector<const title_t*> records;
    if (titled) records.push_back(&title_);
    for (const item_t& record : items_) records.push_back(&record);

    int32_t w0 = 0;
    std::vector<int32_t> widths;
    for (const title_t* record : records) {
        w0 = std::max(w0, measure(font, record->text).first);
        // Records may differ in their number of columns: the layout grows to the longest, and each
        // width is the maximum over the records that have that column.
        if (record->columns.size() > widths.size()) widths.resize(record->columns.size(), 0);
        for (std::size_t i = 0; i < record->columns.size(); ++i)
            widths[i] = std::max(widths[i], measure(font, record->columns[i]).first);
    }
    const double k = (screen_scale() - 1.0) * 0.5 + 1.0;
    const int32_t gap = int32_t(std::trunc(8.0 * k));
    int32_t x = w0;
    for (int32_t wi : widths) {
        // The gap falls on the left of the column, since its text is right-aligned. With w0 100,
        // widths 30 and 20 and gap 8, the entries are (100, 38) and (138, 28) and the item is 166
        // wide.
        column_layout_.emplace_back(x, wi + gap);
        x += wi + gap;
    }
    menu_->set_item_width(float(x));
    menu_->set_view_width(float(x));
}

void choice_menu_t::install_callbacks() {
    // The phase owns the widget and the widget owns these callables, so a strong capture would be
    // a cycle. The weak pointer is tested before any member is touched, because someone else may
    // keep the widget longer than the phase.
    std::weak_ptr<phase_t> weak = weak_from_this();
    menu_widget_t* widget = menu_.get();
    // Only notes the device, which cursor_moved then copies to device_; codes outside 1 to 14
    // leave it as it was.
    widget->input_filter = [this, weak](int32_t code, bool, bool by_mouse) -> int32_t {
        if (weak.expired()) return 0;
        if (code >= kFirstInputCode && code <= kLastInputCode) last_device_ = by_mouse ? device::mouse : device::keyboard;
        return 0;
    };
    widget->cursor_moved = [this, weak](menu_position_t) {
        std::shared_ptr<phase_t> keep = weak.lock();
        if (!keep) return;
        device_ = last_device_;
        report_cursor();
    };
    widget->decide_cancel = [this, weak, widget](bool decided, std::optional<menu_position_t> position, bool by_mouse) {
        std::shared_ptr<phase_t> keep = weak.lock();
        if (!keep) return;
        if (!decided) {
            pending_.push_back({nullptr, by_mouse});
            return;
        }
        // A decision on the title, on no item or on a row without a value becomes a cancel when
        // decide_without_item allows it, and is otherwise dropped.
        const menu_item_t* item = position ? widget->item_at(*position) : nullptr;
        const item_t* record = item && item->user && item->user != &title_
                                   ? static_cast<const item_t*>(static_cast<const title_t*>(item->user))
                                   : nullptr;
        if (record && record->value)
            pending_.push_back({record->value, by_mouse});
        else if (widget->decide_without_item())
            pending_.push_back({nullptr, by_mouse});  // acts as a cancel
    };
    widget->item_drawer = [this, weak](const menu_row_draw_t& row) {
        if (weak.expired()) return;
        draw_row(row);
    };
}

void choice_menu_t::draw_row(const menu_row_draw_t& row) const {
    if (!row.item || !row.item->user || !row.draw_text) return;
    const title_t& record = *static_cast<const title_t*>(row.item->user);
    const uint32_t colour = row.item->colours[0];
    const auto [tw, th] = measure(row.font, record.text);
    const double y = std::trunc((double(row.height) - th) * 0.5 + row.y + 0.5);
    if (record.centered) {
        const double x = std::trunc((double(row.width) - tw) * 0.5 + row.x + 0.5);
        row.draw_text(int32_t(x), int32_t(y), record.text, colour);
        return;
    }
    row.draw_text(int32_t(std::trunc(double(row.x) + 0.5)), int32_t(y), record.text, colour);
    const std::size_t columns = std::min(record.columns.size(), column_layout_.size());
    for (std::size_t i = 0; i < columns; ++i) {
        const auto [start, width] = column_layout_[i];
        const int32_t w = measure(row.font, record.columns[i]).first;
        // Aligns the right edges: with row.x 10, the column (100, 38) and a text 30 wide, x is 10
        // + 100 + 38 - 30 = 118, 8 past the end of the main column.
        const double x = std::trunc(double(row.x) + start + width - w + 0.5);
        row.draw_text(int32_t(x), int32_t(y), record.columns[i], colour);
    }
}

void choice_menu_t::report_cursor() {
    {
        // The old objects die at the end of this block, before on_cursor_ adds new ones; the
        // member is already empty if a destructor looks at it.
        keep_list_t previous = std::move(cursor_keep_);
        cursor_keep_.clear();
    }
    if (!on_cursor_ || !menu_) return;
    if (const item_t* record = record_at(menu_->cursor()); record && record->value)
        on_cursor_(*this, device_, record->value, cursor_keep_);
}

bool choice_menu_t::input(inputter::state_t& state) {
    if (!is_active()) return true;
    std::shared_ptr<phase_t> keep = shared_from_this();
    while (!pending_.empty()) {
        event_t event = std::move(pending_.front());
        // Taken off before the call, so an event is not delivered twice if input is entered again.
        // A callable that clears input_available makes the remaining events of this pass drop.
        pending_.pop_front();
        if (!state.input_available) continue;  // dropped, not delayed
        if (event.value ? !on_choice_ : !on_cancel_) continue;
        device_ = event.by_mouse ? device::mouse : device::keyboard;
        // A key hides the mouse cursor until the mouse moves.
        if (device_ != device::mouse && mode()) mode()->prune_cursor_requests(true);
        if (event.value) {
            // menu_ goes in by reference and turns null when the callable closes the phase, so a
            // callable that uses the widget after that has to copy the pointer first.
            on_choice_t call = on_choice_;
            call(*this, menu_, device_, state, event.value);
        } else {
            on_cancel_t call = on_cancel_;
            call(*this, menu_, device_, state);
        }
        if (!is_active()) break;  // the rest stays queued
    }
    return true;
}

void choice_menu_t::on_deactivate(device) {
    if (menu_) {
        menu_->update_layout();
        scroll_ = menu_->scroll_position();
        // Read before the reset below, as record_at needs the widget. A row without a value leaves
        // selected_ empty, and the next activation then restores no cursor row.
        const item_t* record = record_at(menu_->cursor());
        selected_ = record ? std::weak_ptr<virtual_t>(record->value) : std::weak_ptr<virtual_t>();
        menu_.reset();
    }
    // With menu_ gone this only releases what on_cursor_ kept.
    report_cursor();
}

}  // namespace ronsel::common::phase
