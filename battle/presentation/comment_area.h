// The comment area and the modeless messages of the battle screen, shared
// with the camp. Comments form a process-wide stack: the newest live comment
// is shown by the one comment area; dropping it shows the one below again.
// Modeless messages are one-line notices on a plate in three lists (upper,
// centre, lower); each shows while its holder keeps it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "foundation/values/shared_string.h"
#include "rlib/pre_shared.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel {

// One comment: texts in two columns by row, and the rows preceded by extra space.
class comment_item_t {
public:
    enum column_t { kLeft = 0, kRight = 1 };
    using pieces_t = std::vector<std::pair<basic_string_t<char>, int32_t>>;
    using rows_t = std::map<int32_t, pieces_t>;

    comment_item_t() = default;
    // Starts with `gap_row` among the gap rows.
    explicit comment_item_t(int32_t gap_row) { gaps.insert(gap_row); }
    comment_item_t(comment_item_t&&) = default;
    comment_item_t& operator=(comment_item_t&&) = default;
    // A shown comment lets the area show the next live one before it goes.
    ~comment_item_t();

    // Appends (text, 0) to the row of the column.
    void add_comment_text(column_t column, int32_t row, basic_string_t<char> text);
    // Appends (text, index * 14 / 2).
    void add_comment_text(column_t column, int32_t row, int32_t index, basic_string_t<char> text);

    rows_t left;
    rows_t right;
    std::set<int32_t> gaps;

private:
    bool shared_ = false;  // pushed on the stack (a plain maker copy refreshes nothing)
    friend std::shared_ptr<comment_item_t> push_comment(comment_item_t&& item);
};

// Moves the item's content onto the comment stack and shows it; the comment
// lasts while the caller keeps the result.
std::shared_ptr<comment_item_t> push_comment(comment_item_t&& item);

// The pieces of a comment text: cut at each '/' and line break, stepping over
// double-byte characters; an empty piece after the first ends the cutting.
// Never reads past the text's length (a lone lead byte at the end is one byte).
std::vector<std::string_view> cut_comment_text(std::string_view text);

class comment_area_t : public drawer::node_t, public pre_shared::enable_pre_shared_from_this<comment_area_t> {
public:
    static constexpr int32_t kBackground = 2005;
    static constexpr int32_t kRowHeight = 16;
    static constexpr double kGapSpace = 7.0;

    comment_area_t(const std::shared_ptr<comment_area_t>& self, core::core_t& core);
    ~comment_area_t() override = default;
    void draw(drawer::draw_context_t&) override {}

    // Shows the newest live comment of the stack (nothing when it is shown already).
    void refresh();

    std::shared_ptr<battle::shapes::font_t> font;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    int32_t left = -260, top = -46, right = 260, bottom = 74;
    std::weak_ptr<comment_item_t> current;
    std::vector<std::shared_ptr<battle::shapes::text_drawer_t>> texts;
};

// The live comment area, or a new one on the core's drawing container.
std::shared_ptr<comment_area_t> get_shared_singleton(core::core_t& core);

// The comment area of the battle's input: the shared area drawn at priority
// 98316 (over the white flash) with its y offset 146 - (view scale - 1) x 8.
// The input keeps it while it runs.
inline constexpr int32_t kInputCommentPriority = 0x1800C;
std::shared_ptr<comment_area_t> show_input_comment_area(core::core_t& core);

class modeless_message_t;

// One placement's messages: -1 upper, 0 centre, 1 lower.
class modeless_messages_t : public std::enable_shared_from_this<modeless_messages_t> {
public:
    modeless_messages_t(core::core_t& core, int32_t placement);

    std::shared_ptr<modeless_message_t> add(core::core_t& core, const basic_string_t<char>& text);
    // Places the live messages: upper and lower show only the newest, the
    // centre stacks all of them 32 units apart around the middle.
    void layout();

    int32_t placement;
    std::shared_ptr<battle::shapes::font_t> font;
    std::vector<std::weak_ptr<modeless_message_t>> messages;
};

class modeless_message_t {
public:
    static constexpr int32_t kPlatePriority = 0x7FFFFFF1, kTextPriority = 0x7FFFFFF2;

    modeless_message_t(core::core_t& core, std::shared_ptr<battle::shapes::font_t> font,
                       const basic_string_t<char>& text, std::shared_ptr<modeless_messages_t> owner);
    // The list lays out the others first.
    ~modeless_message_t();

    std::shared_ptr<modeless_messages_t> owner;
    std::shared_ptr<battle::shapes::named_image_drawer_t> plate;
    std::shared_ptr<battle::shapes::bordering_text_drawer_t> text;
};

// A new message of the list of that placement (clamped to -1..1).
std::shared_ptr<modeless_message_t> get_sized_cache_entry(core::core_t& core, const basic_string_t<char>& text,
                                                          int32_t placement);

}  // namespace ronsel
