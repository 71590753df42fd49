/*
 * Builds the framework's drawers from btImage ids and adds setters that compare before they write.
 * A setter with an unchanged value does not reach the base class, so no change is counted. Where a
 * field is written directly, a base call must follow to count the change.
 */
#include "battle/presentation/battle_shapes.h"

#include "battle/presentation/image_cell_source.h"

namespace ronsel::battle::shapes {

// Alpha is the top byte: 0x80FF0000 gives r 1, g 0, b 0 and a 128/255, about 0.502.
rgba_t unpack_argb(uint32_t argb) noexcept {
    const float k = 1.0f / 255.0f;
    return {float((argb >> 16) & 0xFFu) * k, float((argb >> 8) & 0xFFu) * k, float(argb & 0xFFu) * k,
            float(argb >> 24) * k};
}

image_drawer_t::image_drawer_t(int32_t id, float cx, float cy)
    : shape::image_drawer_t(find_bt_image_cell(id), cx, cy) {}

// ---- gauge --------------------------------------------------------------------

image_gauge_drawer_t::image_gauge_drawer_t(int32_t id, float cx, float cy)
    : shape::image_gauge_drawer_t(find_bt_image_cell(id), dir::up, 0.0, 0.0, cx, cy) {}

image_gauge_drawer_t& image_gauge_drawer_t::set_value(double v) {
    if (v != value) shape::image_gauge_drawer_t::set_value(v);
    return *this;
}

// The base takes both limits together, so the maximum is passed on as it stands.
image_gauge_drawer_t& image_gauge_drawer_t::set_minimum(double v) {
    if (v != minimum) set_limits(v, maximum);
    return *this;
}

image_gauge_drawer_t& image_gauge_drawer_t::set_maximum(double v) {
    if (v != maximum) set_limits(minimum, v);
    return *this;
}

// The value is stored before set_limits, so the limits are applied with the new value in place.
// Going from 5 in 0..10 to 8 in 0..20 is one change, not three.
image_gauge_drawer_t& image_gauge_drawer_t::set_limitted_value(double v, double lo, double hi) {
    if (v == value && lo == minimum && hi == maximum) return *this;
    value = v;
    set_limits(lo, hi);  // counts the value's change once
    return *this;
}

image_gauge_drawer_t& image_gauge_drawer_t::set_direction(dir_t d) {
    if (d != direction) {
        direction = d;
        // The direction is written straight to the field, so without this call the cut would keep
        // its old side.
        touch_locate();
    }
    return *this;
}

// ---- stretch ------------------------------------------------------------------

stretch_image_drawer_t::stretch_image_drawer_t(int32_t id, float first_split, float second_split, float cx, float cy)
    : shape::stretch_image_drawer_t(find_bt_image_cell(id), first_split, second_split, cx, cy) {}

// ---- panel --------------------------------------------------------------------

panel_drawer_t::panel_drawer_t(float w, float h) : shape::panel_drawer_t(0.0f, 0.0f, w, h) {
    // Half the size is taken off each way, so a 100 by 40 panel starts at (-50, -20) from its
    // centre. The other constructors delegate here and keep this offset.
    offset_x = -w / 2;
    offset_y = -h / 2;
}

panel_drawer_t::panel_drawer_t(float w, float h, float r, float g, float b, float a) : panel_drawer_t(w, h) {
    set_color(r, g, b, a);
}

panel_drawer_t::panel_drawer_t(float w, float h, uint32_t argb) : panel_drawer_t(w, h) {
    const rgba_t c = unpack_argb(argb);
    set_color(c.r, c.g, c.b, c.a);
}

panel_drawer_t::panel_drawer_t(float cx, float cy, float w, float h) : panel_drawer_t(w, h) {
    center_x = cx;
    center_y = cy;
}

}  // namespace ronsel::battle::shapes
