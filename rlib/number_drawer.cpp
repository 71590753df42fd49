/*
 * Keeps a row of digit pictures in step with a number and draws it. Setters store their value and
 * raise a change counter; the next visible draw or width query compares it with the counter of the
 * last layout and rebuilds the glyphs through relayout and layout(). A draw then positions,
 * recolours and draws the glyphs in that order, so a new place or colour alone costs no layout.
 * Cell pointers are borrowed from the image table and hold for one table generation.
 */
#include "rlib/number_drawer.h"

#include <algorithm>
#include <cfloat>

#include "rlib/drawing_tree.h"

namespace ronsel::shape {

namespace {

std::shared_ptr<image_drawer_t> plain_glyph(const image_cell_t& cell) {
    return std::make_shared<image_drawer_t>(&cell, 0.0f, 0.0f);
}
glyph_maker_t& glyph_maker() {
    static glyph_maker_t maker = plain_glyph;
    return maker;
}

}  // namespace

// Affects glyphs made from now on; existing rows keep their drawers until their next layout. Null
// brings back plain_glyph, so the stored pointer is never null.
void set_glyph_maker(glyph_maker_t maker) { glyph_maker() = maker ? maker : plain_glyph; }
std::shared_ptr<image_drawer_t> make_glyph(const image_cell_t& cell) { return glyph_maker()(cell); }

// The change counter starts at 1 and the laid-out one at 0, so the first refresh lays the row out
// even if no setter was called.
image_number_node_t::image_number_node_t(int32_t first, int32_t next, float cx, float cy)
    : first_base(first), next_base(next) {
    center_x = cx;
    center_y = cy;
    cell_generation_ = image_cell_generation();
}

image_number_node_t& image_number_node_t::set_value(uint32_t n) {
    value = n;
    // Raised even for an equal value, unlike in the other setters, so setting the same number
    // again still rebuilds the row.
    ++change_counter_;
    return *this;
}

image_number_node_t& image_number_node_t::set_prefix(int32_t id) {
    if (id != prefix_id) {
        prefix_id = id;
        // An id that is not found leaves null here, and setting the same id again does not repeat
        // the lookup; a new table generation does.
        leading_image = id ? find_image_cell(id) : nullptr;
        ++change_counter_;
    }
    return *this;
}

image_number_node_t& image_number_node_t::set_suffix(int32_t id) {
    if (id != suffix_id) {
        suffix_id = id;
        trailing_image = id ? find_image_cell(id) : nullptr;
        ++change_counter_;
    }
    return *this;
}

image_number_node_t& image_number_node_t::set_bases(int32_t first, int32_t next) {
    if (first != first_base || next != next_base) {
        first_base = first;
        next_base = next;
        ++change_counter_;
    }
    return *this;
}

void image_number_node_t::check_generation() {
    const uint32_t now = image_cell_generation();
    if (now == cell_generation_) return;
    // The table was freed (and maybe read again): every pointer into it is
    // stale. Look the cells up anew and lay the row out again.
    cell_generation_ = now;
    cells_.clear();
    leading_image = prefix_id ? find_image_cell(prefix_id) : nullptr;
    trailing_image = suffix_id ? find_image_cell(suffix_id) : nullptr;
    ++change_counter_;
}

const image_cell_t* image_number_node_t::digit_cell(int32_t base, uint32_t d) {
    auto& slots = cells_.try_emplace(base).first->second;  // value-initialised: all empty
    const image_cell_t*& slot = slots[d];
    // Found cells are cached; misses stay null and are looked up again on the next request. Base
    // 100 and digit 7 give cell 107, and the unsigned sum avoids signed overflow.
    if (!slot) slot = find_image_cell(int32_t(uint32_t(base) + d));
    return slot;
}

void image_number_node_t::append(const image_cell_t& cell) {
    std::shared_ptr<image_drawer_t> g = make_glyph(cell);
    if (!g) return;
    g->set_offset(0.0f, 0.0f);
    glyphs_.push_back({std::move(g), cell.x_origin(), cell.glyph_advance(), cell.y_origin(), cell.cell_height()});
}

void image_number_node_t::layout(std::span<const image_record_t* const> leading, std::span<const uint32_t> digits,
                                 std::span<const image_record_t* const> trailing) {
    touch_locate();  // positioned in the same draw
    std::vector<glyph_t> old = std::move(glyphs_);
    glyphs_.clear();
    glyphs_.reserve(leading.size() + digits.size() + trailing.size());
    for (const image_record_t* cell : leading)
        if (cell) append(*cell);
    int32_t base = first_base;
    for (uint32_t d : digits) {
        // Each base has 16 slots, and a larger digit would index past them.
        if (d >= 16) continue;
        const image_cell_t* cell = digit_cell(base, d);
        if (!cell) continue;  // the base stays for the next digit
        append(*cell);
        // Bases 100 and 200 with digits 4 and 2 pick cells 104 and 202; were 104 missing, the 2
        // would come from 102.
        base = next_base;
    }
    for (const image_record_t* cell : trailing)
        if (cell) append(*cell);
    extent_ = {};
    if (!glyphs_.empty()) {
        extent_.x0 = glyphs_.front().x_origin;
        extent_.total = extent_.x0;
        extent_.top = FLT_MAX;
        extent_.bottom = -FLT_MAX;
        for (const glyph_t& g : glyphs_) {
            // Two glyphs of x origin 2 and advance 12 give a total of 2 + 10 + 10 = 22.
            extent_.total += g.advance - g.x_origin;
            extent_.top = std::min(extent_.top, g.y_origin);
            extent_.bottom = std::max(extent_.bottom, g.height + g.y_origin);
        }
    }
    ++layout_version_;
    cached_color_version_ = 0;  // new glyphs take the drawer's colour
}

float image_number_node_t::width_of_glyphs() const noexcept {
    return glyphs_.empty() ? 0.0f : extent_.total - extent_.x0 + glyphs_.front().x_origin;
}

void image_number_node_t::refresh_glyphs() {
    // Must come first: a new generation raises the counter that the comparison below reads.
    check_generation();
    if (laid_out_counter_ != change_counter_) {
        laid_out_counter_ = change_counter_;
        relayout();
    }
}

float image_number_node_t::row_width() {
    refresh_glyphs();
    return width_of_glyphs();
}

void image_number_node_t::position() {
    const float w = width_of_glyphs();
    const float h = glyphs_.empty() ? 0.0f : extent_.bottom - extent_.top;
    float dx;
    // The fit picks how much of the width lies left of the anchor: for w = 40, fits -2, -1, 1 and
    // 2 shift by 0, -10, -30 and -40, any other by -20.
    switch (fit_x) {
        case 1: dx = -0.75f * w; break;
        case 2: dx = -w; break;
        case -2: dx = 0.0f; break;
        case -1: dx = -0.25f * w; break;
        default: dx = -0.5f * w; break;
    }
    float dy;
    switch (fit_y) {
        case 0: dy = -0.5f * h; break;
        case 1: dy = -0.75f * h; break;
        case 2: dy = -h; break;
        case -2: dy = 0.0f; break;
        case -1: dy = -0.25f * h; break;
        // Any other fit starts the row at the smallest y origin of its glyphs instead of a share
        // of the height.
        default: dy = extent_.top; break;
    }
    // The glyphs' drawers keep no offset of their own: a picture's left edge
    // is its centre. The row starts at the first glyph's x origin past the
    // anchor, and each glyph moves the next one on by its advance less its
    // x origin (number cells give an x origin of 0: the advance is then the
    // step from one picture's left edge to the next).
    float x = center_x + offset_x + extent_.x0 + dx;
    float y = center_y + offset_y + dy;
    float drop = 0.0f;
    // With two different bases the glyphs after the first are shifted vertically: heights 30 and
    // 20 give 30 - 20 - 1 = 9. The row's end glyphs supply the heights, even when they are a
    // prefix or suffix.
    if (first_base != next_base && glyphs_.size() >= 2)
        drop = glyphs_.front().height - glyphs_.back().height - 1.0f;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        glyph_t& g = glyphs_[i];
        g.drawer->set_center(x, i == 0 ? y : y + drop);
        g.drawer->set_round(round);
        x += g.advance - g.x_origin;
    }
    if (scale_x == 1.0f && scale_y == 1.0f) {
        group_.reset();
    } else {
        if (!group_) group_.emplace();
        group_->scale_x = scale_x;
        group_->scale_y = scale_y;
    }
}

void image_number_node_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0) return;
    refresh_glyphs();
    if (cached_locate_ != locate_version) {
        cached_locate_ = locate_version;
        position();
    }
    if (cached_color_version_ != color_version) {
        cached_color_version_ = color_version;
        for (glyph_t& g : glyphs_) {
            // A glyph already in this colour keeps its version and its cached colours.
            if (std::equal(color, color + 4, g.drawer->color)) continue;
            std::copy(color, color + 4, g.drawer->color);
            ++g.drawer->color_version;
            g.drawer->forget_colors();
        }
    }
    drawer::draw_context_t group_context;
    drawer::draw_context_t* glyph_context = &context;
    if (group_) {
        group_context.frame_number = context.frame_number;
        group_context.frame = std::make_unique<drawer::attribute_frame_t>();
        // The row's scale becomes a frame of its own, below the caller's frame unless it is
        // absolute. The frame borrows both group_ and the parent, so it lives only for this draw.
        group_context.frame->parent = group_->absolute ? nullptr : context.frame.get();
        group_context.frame->effective = &*group_;
        glyph_context = &group_context;
    }
    set_not_drawn();
    bool any = false;
    for (glyph_t& g : glyphs_) {
        g.drawer->draw(*glyph_context);
        // FLT_MAX marks a glyph that drew nothing; it must not enter the row's box.
        if (g.drawer->inside_left == FLT_MAX) continue;
        if (!any) {
            inside_left = g.drawer->inside_left;
            inside_top = g.drawer->inside_top;
            inside_right = g.drawer->inside_right;
            inside_bottom = g.drawer->inside_bottom;
            any = true;
            continue;
        }
        inside_left = std::min(inside_left, g.drawer->inside_left);
        inside_top = std::min(inside_top, g.drawer->inside_top);
        inside_right = std::max(inside_right, g.drawer->inside_right);
        inside_bottom = std::max(inside_bottom, g.drawer->inside_bottom);
    }
}

}  // namespace ronsel::shape
