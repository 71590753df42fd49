/*
 * Draws one untextured rectangle from four vertices in memory, refreshing only what changed.
 * Corners are recomputed when the locate version moves, and colours when alpha, brightness or the
 * colour version does. The transform runs at every visible draw, because the context's attributes
 * can differ each time.
 */
#include "rlib/panel_drawer.h"

#include <algorithm>
#include <cstring>

#include "media/d3d/d3d_application.h"
#include "rlib/drawing_tree.h"

namespace ronsel::shape {

detail::panel_drawer_t::panel_drawer_t(float cx, float cy, float w, float h) {
    center_x = cx;
    center_y = cy;
    width = w;
    height = h;
    round = 2;
    for (colored_vertex_t& v : vertices_) v = {0, 0, 0, 1, 0xFFFFFFFFu};
}

detail::rect_t detail::panel_drawer_t::corner_rect() const noexcept {
    const float left = center_x + offset_x, top = center_y + offset_y;
    return {left, top, left + width, top + height};
}

void panel_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0) {
        set_not_drawn();
        return;
    }
    if (cached_locate_ != locate_version) {
        detail::fan_corners(corner_rect(), corners_);
        cached_locate_ = locate_version;
    }
    const size_t stride = sizeof(detail::colored_vertex_t);
    a.transform_points(&vertices_[0].x, &corners_[0][0], 4, stride, sizeof corners_[0]);
    // Snapping follows the transform because it has to act on the final positions.
    if (rounds(a.preferred_filter())) drawer::snap_points(&vertices_[0].x, 4, stride);
    // The cached alpha and brightness start at -DBL_MAX, so the first visible draw writes the
    // colours.
    if (a.alpha != cached_alpha_ || a.brightness != cached_brightness_ || color_version != cached_color_version_) {
        cached_alpha_ = a.alpha;
        cached_brightness_ = a.brightness;
        cached_color_version_ = color_version;
        a.write_colors(&vertices_[0].color, color, 4, stride);
    }
    {
        drawer::texture_scope_t stage_texture(0);
        drawer::bind_texture(0, nullptr);
        drawer::fvf_scope_t fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, true);
        // A fan of two triangles uses all four vertices. Without a device nothing is drawn, yet
        // the box below is still set.
        if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices_, UINT(stride));
    }
    // A negative width or height reverses the corners, so min and max keep the box ordered.
    inside_left = std::min(vertices_[0].x, vertices_[1].x);
    inside_right = std::max(vertices_[0].x, vertices_[1].x);
    inside_top = std::min(vertices_[0].y, vertices_[2].y);
    inside_bottom = std::max(vertices_[0].y, vertices_[2].y);
}

}  // namespace ronsel::shape
