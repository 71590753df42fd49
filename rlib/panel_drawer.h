// A plain coloured rectangle without texture: pre-transformed vertices with a
// diffuse colour, drawn from memory.
#pragma once
#include <cfloat>
#include <cstdint>

#include "rlib/image_drawer.h"
#include "rlib/shape_node.h"

namespace ronsel::shape {

namespace detail {

// The panel core: centre, offset, size, colour, round and four vertices.
class panel_drawer_t : public shape::node_t,
                       public has_center_t,
                       public has_offset_t,
                       public has_size_t,
                       public has_locate_t,
                       public has_color_t,
                       public has_round_t,
                       public has_inside_t {
public:
    panel_drawer_t(float center_x, float center_y, float width, float height);

    const colored_vertex_t* vertices() const noexcept { return vertices_; }
    // Top-left at centre + offset, the size without scale.
    rect_t corner_rect() const noexcept;

protected:
    colored_vertex_t vertices_[4] = {};
    float corners_[4][2] = {};
    uint32_t cached_locate_ = 0;
    double cached_alpha_ = -DBL_MAX;
    double cached_brightness_ = -DBL_MAX;
    uint32_t cached_color_version_ = 0;
};

}  // namespace detail

class panel_drawer_t : public detail::panel_drawer_t,
                       public set_center_t<panel_drawer_t>,
                       public set_offset_t<panel_drawer_t>,
                       public set_size_t<panel_drawer_t>,
                       public set_color_t<panel_drawer_t>,
                       public set_round_t<panel_drawer_t> {
public:
    explicit panel_drawer_t(float center_x = 0.0f, float center_y = 0.0f, float width = 0.0f, float height = 0.0f)
        : detail::panel_drawer_t(center_x, center_y, width, height) {}
    void draw(drawer::draw_context_t& context) override;
};

}  // namespace ronsel::shape
