// The shape drawers of the battle screen and the camp: pictures named by
// btImage id (plain, revealed by a value, stretched between two caps), whole
// image files and plain rectangles. They are the scene framework's drawers
// made from the battle data, with setters that count a change only when the
// value differs, so that the draws rebuild geometry and colours only then.
#pragma once
#include <cstdint>
#include <string>

#include "rlib/image_drawer.h"
#include "rlib/panel_drawer.h"

namespace ronsel::battle::shapes {

// The side from which a gauge fills.
using dir_t = shape::dir_t;
namespace dir {
inline constexpr dir_t up = dir_t::from_bottom;  // the top edge moves, the bottom stays
inline constexpr dir_t right = dir_t::from_left;  // the right edge moves
inline constexpr dir_t down = dir_t::from_top;    // the bottom edge moves
inline constexpr dir_t left = dir_t::from_right;  // the left edge moves
}  // namespace dir

// RGBA floats of one 0xAARRGGBB value: each byte times 1/255.
struct rgba_t {
    float r, g, b, a;
};
rgba_t unpack_argb(uint32_t argb) noexcept;

// A btImage picture. An id the table does not hold gives a drawer of size 0
// without texture, which shows nothing.
class image_drawer_t : public shape::image_drawer_t {
public:
    explicit image_drawer_t(int32_t id, float center_x = 0.0f, float center_y = 0.0f);
    // A record the caller holds (copied); null is no record.
    explicit image_drawer_t(const shape::image_cell_t* record, float center_x = 0.0f, float center_y = 0.0f)
        : shape::image_drawer_t(record, center_x, center_y) {}
};

// A whole image file as the picture (its name at most 63 characters).
using named_image_drawer_t = shape::named_image_drawer_t;

// A btImage picture revealed in proportion to its value between the
// minimum (empty) and the maximum (full), from the side of its direction.
class image_gauge_drawer_t : public shape::image_gauge_drawer_t {
public:
    explicit image_gauge_drawer_t(int32_t id, float center_x = 0.0f, float center_y = 0.0f);

    image_gauge_drawer_t& set_value(double v);
    image_gauge_drawer_t& set_minimum(double v);
    image_gauge_drawer_t& set_maximum(double v);
    // Value and both limits at once; a change of any counts one change.
    image_gauge_drawer_t& set_limitted_value(double v, double minimum, double maximum);
    // A shape change: the cut is laid out again.
    image_gauge_drawer_t& set_direction(dir_t d);
};

// A btImage picture with its caps at natural width and its middle `value`
// units long; first_split and second_split are the fractions of the
// picture's width where the left cap ends and where the right cap begins.
class stretch_image_drawer_t : public shape::stretch_image_drawer_t {
public:
    stretch_image_drawer_t(int32_t id, float first_split, float second_split, float center_x = 0.0f,
                           float center_y = 0.0f);
    // The stretched length of the middle.
    stretch_image_drawer_t& set_value(float length) {
        set_stretch(length);
        return *this;
    }
};

// An untextured rectangle centred on its centre (offset -size / 2).
class panel_drawer_t : public shape::panel_drawer_t {
public:
    // Opaque white at (0, 0).
    panel_drawer_t(float width, float height);
    panel_drawer_t(float width, float height, float r, float g, float b, float a);
    panel_drawer_t(float width, float height, uint32_t argb);
    // Opaque white at the centre.
    panel_drawer_t(float center_x, float center_y, float width, float height);
};

}  // namespace ronsel::battle::shapes
