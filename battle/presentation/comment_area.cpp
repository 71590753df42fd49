/*
 * Turns comment texts and one-line notices into positioned drawers, with lifetime ruled by the
 * pointers handed to callers. The file-level state holds only weak references, so dropping a
 * comment or message is what takes it off the screen: its destructor calls back into refresh() or
 * layout(), which discard the expired entry and arrange what is left. A pushed comment reaches the
 * screen through refresh(), which reads the top of the stack, cuts its texts into lines and makes
 * one drawer per line. Messages go through a per-placement list that they own jointly, while the
 * list refers back to them weakly.
 */
#include "battle/presentation/comment_area.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/system/state_reset.h"
#include "platform/win32/text.h"
#include "rlib/core.h"
#include "rlib/phase_services.h"
#include "shell/shell_state.h"

namespace ronsel {

namespace {

// refresh() pops expired entries only from the end, so one below a live comment stays until it
// surfaces or the next push sweeps the whole stack.
std::vector<std::weak_ptr<comment_item_t>> g_comments;  // oldest first
std::weak_ptr<comment_area_t> g_area;
std::weak_ptr<modeless_messages_t> g_lists[3];  // by placement + 1

// Only the references are forgotten here. Comments and messages still held live on, but a later
// push or message starts from an empty stack or a new list.
const foundation::StateReset kReset("battle.comment_area", foundation::kSubsystemLayer, [] {
    g_comments.clear();
    g_area.reset();
    for (auto& l : g_lists) l.reset();
});

void drop_expired(std::vector<std::weak_ptr<comment_item_t>>& stack) {
    stack.erase(std::remove_if(stack.begin(), stack.end(), [](const auto& w) { return w.expired(); }), stack.end());
}

// Halves to even, as the default rounding mode does.
double round_even(double v) { return std::nearbyint(v); }

}  // namespace

// ---- comment items ------------------------------------------------------------

comment_item_t::~comment_item_t() {
    // The weak reference in the stack has already expired when this runs, so refresh() pops it and
    // uncovers the comment below.
    if (!shared_) return;
    if (auto area = g_area.lock()) area->refresh();
}

void comment_item_t::add_comment_text(column_t column, int32_t row, basic_string_t<char> text) {
    (column == kRight ? right : left)[row].emplace_back(std::move(text), 0);
}

// Each index step is 7 units, half the size of the area's 14 font: index 3 gives x = 3 * 14 / 2 =
// 21.
void comment_item_t::add_comment_text(column_t column, int32_t row, int32_t index, basic_string_t<char> text) {
    (column == kRight ? right : left)[row].emplace_back(std::move(text), index * 14 / 2);
}

std::shared_ptr<comment_item_t> push_comment(comment_item_t&& item) {
    auto shared = std::make_shared<comment_item_t>(std::move(item));
    // Set after the move, so the caller's emptied item does not trigger a refresh when it is
    // destroyed.
    shared->shared_ = true;
    drop_expired(g_comments);
    g_comments.push_back(shared);
    if (auto area = g_area.lock()) area->refresh();
    return shared;
}

std::vector<std::string_view> cut_comment_text(std::string_view text) {
    std::vector<std::string_view> pieces;
    const size_t n = text.size();
    size_t start = 0;
    for (;;) {
        size_t i = start;
        // Step characters: a lead byte takes its trail with it only when one follows.
        while (i < n && text[i] != '/' && text[i] != '\n')
            i += (win::text::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n) ? 2 : 1;
        // The pieces are views into the caller's text, which must outlive them.
        const std::string_view piece = text.substr(start, i - start);
        // "a//b" gives only "a", and a trailing '/' adds no piece. A leading '/' does give an
        // empty first piece, so "/a" yields "" and "a" and its text starts one line lower.
        if (piece.empty() && !pieces.empty()) break;
        pieces.push_back(piece);
        if (i >= n) break;
        start = i + 1;
    }
    return pieces;
}

// ---- comment area ---------------------------------------------------------------

comment_area_t::comment_area_t(const std::shared_ptr<comment_area_t>& self, core::core_t& core)
    : enable_pre_shared_from_this(self),
      font(std::make_shared<battle::shapes::font_t>(14, 2, basic_string_t<char>("battle\\icons"), 24)),
      background(std::make_shared<battle::shapes::image_drawer_t>(kBackground)) {
    // The child list holds drawers weakly; the area's own members keep them alive, so clearing
    // texts is enough to remove the old lines.
    children().add_weak(background);
    if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(self));
}

void comment_area_t::refresh() {
    while (!g_comments.empty() && g_comments.back().expired()) g_comments.pop_back();
    if (g_comments.empty()) {
        texts.clear();
        current.reset();
        return;
    }
    std::shared_ptr<comment_item_t> item = g_comments.back().lock();
    // Dropping a comment below the top changes nothing on screen. Text added to a comment already
    // shown is not picked up either, so an item has to be filled before it is pushed.
    if (item == current.lock()) return;
    const comment_item_t::rows_t left_rows = item->left, right_rows = item->right;
    const std::set<int32_t> gaps = item->gaps;
    texts.clear();
    current = item;

    // The 7 units of gap space are shared among the gap rows in whole units: one gap gets 7, two
    // get 3.5 rounded to 4, three get 2.
    const double n = gaps.empty() ? 1.0 : double(gaps.size());
    const double g = round_even(kGapSpace / n);
    // y(i) = 16 i + top + g * (gap rows among 0..i), rounded; counted per row
    // shown, so the time does not depend on how large the row numbers are.
    auto row_y = [&](int32_t row) {
        // With gaps {2, 5}, g is 4 and row 5 lies at 16 * 5 - 46 + 8 = 42. Negative rows skip the
        // count because their upper bound could come before lower_bound(0), and the distance would
        // be invalid.
        const double extra =
            row >= 0 ? g * double(std::distance(gaps.lower_bound(0), gaps.upper_bound(row))) : 0.0;
        return round_even(double(kRowHeight) * row + top + extra);
    };
    auto place = [&](const comment_item_t::rows_t& rows, int32_t fit_x) {
        for (const auto& [row, pieces] : rows) {
            const double y0 = row_y(row);
            for (const auto& [text, x] : pieces) {
                // Further pieces run down from the row's own height without moving later rows, so
                // a text of two pieces in row 0 reaches into row 1.
                double y = y0;
                for (std::string_view piece : cut_comment_text(text.view())) {
                    auto d = std::make_shared<battle::shapes::text_drawer_t>(font, float(left + x), float(y));
                    d->set_fit(fit_x, battle::shapes::kTextFitY);
                    d->set_color(0.0f, 0.0f, 0.0f, 1.0f);
                    d->set_value(basic_string_t<char>(piece));
                    children().add_weak(d);
                    texts.push_back(std::move(d));
                    y += kRowHeight;
                }
            }
        }
    };
    place(left_rows, -2);
    place(right_rows, 2);
}

std::shared_ptr<comment_area_t> get_shared_singleton(core::core_t& core) {
    if (auto live = g_area.lock()) return live;
    auto area = pre_shared::pre_shared_make<comment_area_t>(core);
    g_area = area;
    // Comments pushed while no area existed were only stacked; this shows the newest of them.
    area->refresh();
    return area;
}

std::shared_ptr<comment_area_t> show_input_comment_area(core::core_t& core) {
    std::shared_ptr<comment_area_t> area = get_shared_singleton(core);
    // The area is shared, so the priority and offset set here apply for its other holders too.
    area->set_priority(kInputCommentPriority);
    const float scale = float(shell::shell_state().view_scale);
    area->attributes.y = double(146.0f - (scale - 1.0f) * 8.0f);
    return area;
}

// ---- modeless messages ------------------------------------------------------------

modeless_messages_t::modeless_messages_t(core::core_t&, int32_t placement)
    : placement(placement),
      font(std::make_shared<battle::shapes::font_t>(20, 2, basic_string_t<char>("battle\\icons"), 24)) {}

std::shared_ptr<modeless_message_t> modeless_messages_t::add(core::core_t& core, const basic_string_t<char>& text) {
    // The message keeps its list alive through this pointer; the list must already be owned by a
    // shared_ptr.
    auto message = std::make_shared<modeless_message_t>(core, font, text, shared_from_this());
    messages.push_back(message);
    layout();
    return message;
}

void modeless_messages_t::layout() {
    // Expired entries go first because the centre placement is computed from the number of
    // messages.
    messages.erase(std::remove_if(messages.begin(), messages.end(), [](const auto& w) { return w.expired(); }),
                   messages.end());
    if (messages.empty()) return;
    auto place = [](modeless_message_t& m, double y, double alpha) {
        for (drawer::base_node_t* node : {static_cast<drawer::base_node_t*>(m.text.get()),
                                          static_cast<drawer::base_node_t*>(m.plate.get())}) {
            node->attributes.y = y;
            node->attributes.alpha = alpha;
        }
    };
    if (placement != 0) {
        // Messages here share one height. Older ones stay in the list at alpha 0, so the next
        // newest appears again when the top one is dropped.
        const double y = placement < 0 ? -248.0 : 176.0;
        bool newest = true;
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (auto m = it->lock()) {
                place(*m, y, newest ? 1.0 : 0.0);
                newest = false;
            }
        }
        return;
    }
    // Oldest at the top: three messages stand at -48, -16 and 16.
    double y = std::nearbyint(-16.0 * double(messages.size()));
    for (const auto& w : messages) {
        if (auto m = w.lock()) {
            place(*m, y, 1.0);
            y += 32.0;
        }
    }
}

modeless_message_t::modeless_message_t(core::core_t& core, std::shared_ptr<battle::shapes::font_t> font,
                                       const basic_string_t<char>& value, std::shared_ptr<modeless_messages_t> list)
    : owner(std::move(list)),
      plate(std::make_shared<battle::shapes::named_image_drawer_t>("battle\\bt_skill")),
      text(std::make_shared<battle::shapes::bordering_text_drawer_t>(std::move(font))) {
    text->set_value(value);
    text->set_fit(0, 0);
    plate->set_priority(kPlatePriority);
    text->set_priority(kTextPriority);
    if (core.drawer_root) {
        core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(text));
        core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(plate));
    }
}

modeless_message_t::~modeless_message_t() {
    if (owner) owner->layout();
}

std::shared_ptr<modeless_message_t> get_sized_cache_entry(core::core_t& core, const basic_string_t<char>& text,
                                                          int32_t placement) {
    // Placements beyond the range share the outer slots, so 5 uses slot 2. The list keeps the
    // unclamped value, of which layout() reads only the sign.
    const int32_t slot = std::clamp(placement, -1, 1) + 1;
    std::shared_ptr<modeless_messages_t> list = g_lists[slot].lock();
    if (!list) {
        list = std::make_shared<modeless_messages_t>(core, placement);
        g_lists[slot] = list;
    }
    return list->add(core, text);
}

}  // namespace ronsel
