// Numbers drawn as a row of digit images: the digit d of the first glyph is
// the "btImage" cell (first base + d), of every later glyph (next base + d);
// an optional prefix and suffix cell frame the digits. The row is laid out
// from the cells' offsets and advances, aligned to its anchor by a two-axis
// fit and scaled as a whole around the node's origin.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "media/d3d/drawer_measure.h"
#include "rlib/image_drawer.h"
#include "rlib/shape_node.h"

namespace ronsel::shape {

// Makes the image drawer of one glyph (centre (0, 0)). The battle
// presentation may install its own maker; by default a plain image drawer.
using glyph_maker_t = std::shared_ptr<image_drawer_t> (*)(const image_cell_t& cell);
void set_glyph_maker(glyph_maker_t maker);
std::shared_ptr<image_drawer_t> make_glyph(const image_cell_t& cell);

// The drawing node of an image number. Its digits come from the value
// through the measuring part's relayout, which hands them to layout().
class image_number_node_t : public shape::node_t,
                            public image_number_drawer_t,
                            public has_center_t,
                            public has_offset_t,
                            public has_locate_t,
                            public has_fit_t,
                            public has_scale_t,
                            public has_color_t,
                            public has_round_t,
                            public has_inside_t,
                            public set_center_t<image_number_node_t>,
                            public set_offset_t<image_number_node_t>,
                            public set_fit_t<image_number_node_t>,
                            public set_scale_t<image_number_node_t>,
                            public set_color_t<image_number_node_t>,
                            public set_round_t<image_number_node_t> {
public:
    image_number_node_t(int32_t first_base, int32_t next_base, float center_x = 0.0f, float center_y = 0.0f);

    image_number_node_t& set_value(uint32_t n);
    // An id of 0 (or one the table does not hold) means none.
    image_number_node_t& set_prefix(int32_t id);
    image_number_node_t& set_suffix(int32_t id);
    image_number_node_t& set_bases(int32_t first_base, int32_t next_base);

    void draw(drawer::draw_context_t& context) override;

    // The row's width: the sum over its glyphs of advance less x origin, plus
    // the first glyph's x origin (0 without glyphs),
    // the glyphs rebuilt first when the value, prefix or suffix changed since
    // the last layout.
    float row_width();

    struct glyph_t {
        std::shared_ptr<image_drawer_t> drawer;
        float x_origin, advance, y_origin, height;  // from its cell
    };
    const std::vector<glyph_t>& glyphs() const noexcept { return glyphs_; }

    // The layout extent: the first glyph's x origin, that origin plus the
    // sum over the glyphs of advance less x origin, the smallest glyph top
    // and the largest bottom.
    struct extent_t {
        float x0 = 0, total = 0, top = 0, bottom = 0;
    };
    const extent_t& extent() const noexcept { return extent_; }
    uint32_t layout_version() const noexcept { return layout_version_; }
    uint32_t change_count() const noexcept { return change_counter_; }
    // The row's scale record; none while the scale is (1, 1).
    const std::optional<drawer::attributes_t>& group() const noexcept { return group_; }

    int32_t first_base = 0;
    int32_t next_base = 0;
    int32_t prefix_id = 0;
    int32_t suffix_id = 0;

protected:
    void layout(std::span<const image_record_t* const> leading, std::span<const uint32_t> digits,
                std::span<const image_record_t* const> trailing) override;

private:
    // The cell of digit d under a base, from the cache or the table.
    const image_cell_t* digit_cell(int32_t base, uint32_t d);
    void append(const image_cell_t& cell);
    void position();
    // Drops every cell pointer taken from a table that was freed since.
    void check_generation();
    // Rebuilds the glyphs when the change counter moved since the last layout.
    void refresh_glyphs();
    float width_of_glyphs() const noexcept;

    uint32_t change_counter_ = 1;
    uint32_t laid_out_counter_ = 0;
    uint32_t cell_generation_ = 0;
    std::unordered_map<int32_t, std::array<const image_cell_t*, 16>> cells_;
    std::vector<glyph_t> glyphs_;
    extent_t extent_;
    uint32_t layout_version_ = 0;
    std::optional<drawer::attributes_t> group_;
    uint32_t cached_locate_ = 0;
    uint32_t cached_color_version_ = 0;
};

}  // namespace ronsel::shape
