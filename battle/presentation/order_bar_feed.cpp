/*
 * Converts the calculator's predicted order into the faces and spans the order bar takes, and
 * separately places the bar itself. The conversion first copies the entries in order, then scans
 * the same list twice with one run finder, using a different link test for each kind of span.
 * Faces and spans get their unit ids from the same helper, so a span's ends match the faces they
 * refer to.
 */
#include "battle/presentation/order_bar_feed.h"

#include <algorithm>

#include "battle/system/unit_body.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel::battle::phase {

namespace {

bool feed_targets_overlap(const calculator::order_entry_t& a, const calculator::order_entry_t& b) {
    // Null targets are skipped, so two entries that both hold an empty target do not count as
    // overlapping.
    for (const auto& t : a.targets)
        if (t && std::find(b.targets.begin(), b.targets.end(), t) != b.targets.end()) return true;
    return false;
}

int32_t feed_unit_id(const calculator::order_entry_t& e) { return e.unit ? e.unit->unit_id : 0; }

// Adds (last, first) for every run of two or more consecutive entries that
// `joins` links.
template <class Joins, class Add>
void feed_runs(const std::vector<calculator::order_entry_t>& order, Joins joins, Add add) {
    size_t first = 0;
    // The index goes one past the end so that a run reaching the last entry is closed too. With
    // four entries of which the first three link, i = 3 reports entries 0 and 2, and i = 4 leaves
    // a run of one, which is dropped.
    for (size_t i = 1; i <= order.size(); ++i) {
        if (i < order.size() && joins(order[i - 1], order[i])) continue;
        if (i - first >= 2) add(order[first], order[i - 1]);
        first = i;
    }
}

}  // namespace

orders_t predicted_orders(const calculator::ordering_t& ordering) {
    orders_t out;
    const std::vector<calculator::order_entry_t>& order = ordering.order;
    for (const calculator::order_entry_t& e : order) {
        order_bar_t::order_entry_t shown;
        shown.element = e.point_type;
        shown.unit_id = feed_unit_id(e);
        shown.face = e.unit && e.unit->body ? e.unit->picture_number() : 0;
        out.order.push_back(shown);
    }
    const auto in_cycle = [](int32_t e) { return e >= 1 && e <= 5; };
    feed_runs(
        order,
        [&](const calculator::order_entry_t& a, const calculator::order_entry_t& b) {
            // The modulo closes the cycle: 4 % 5 + 1 is 5 and 5 % 5 + 1 is 1. Checking a alone is
            // enough, since the successor then lies in 1..5 as well.
            return a.side == b.side && in_cycle(a.point_type) && b.point_type == a.point_type % 5 + 1 &&
                   feed_targets_overlap(a, b);
        },
        [&](const calculator::order_entry_t& first, const calculator::order_entry_t& last) {
            (first.side == 1 ? out.upper_blink_spans : out.upper_spans)
                .push_back({feed_unit_id(last), feed_unit_id(first)});
        });
    feed_runs(
        order,
        [&](const calculator::order_entry_t& a, const calculator::order_entry_t& b) {
            return a.side == 1 && b.side == 1 && a.point_type == b.point_type && feed_targets_overlap(a, b);
        },
        [&](const calculator::order_entry_t& first, const calculator::order_entry_t& last) {
            // The run finder passes first then last; the span stores them the other way round.
            out.lower_spans.push_back({feed_unit_id(last), feed_unit_id(first)});
        });
    return out;
}

std::shared_ptr<order_bar_t> show_order_bar(core::core_t& core) {
    std::shared_ptr<order_bar_t> bar = make_order_bar(core);
    const win::RECT v = current_screen_layout().viewport;
    drawer::attributes_t& a = bar->drawer::node_t::attributes;
    a.x = double(v.right);
    a.y = double(v.top);
    a.scale_x = a.scale_y = double(float(shell::shell_state().view_scale));
    a.absolute = true;
    return bar;
}

}  // namespace ronsel::battle::phase
