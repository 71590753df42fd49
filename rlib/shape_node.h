// Shape drawers: drawing nodes put together from small holders of one
// parameter each (centre, offset, size, scale, colour, ...). Every holder has
// a chaining setter class of the same stem (has_center_t / set_center_t) whose
// setters return the drawer itself and raise the version counter the drawers
// compare before they recompute geometry, colours or layouts.
#pragma once
#include <cfloat>
#include <cstdint>

#include "rlib/families.h"

namespace ronsel::shape {

// A drawing-tree node made of shape holders.
class node_t : public drawer::node_t {
protected:
    explicit node_t(int32_t priority = 0) noexcept : drawer::node_t(priority) {}
};

// The position version shared by centre, offset and size: every change of
// one of them raises it.
struct has_locate_t {
    uint32_t locate_version = 1;
    void touch_locate() noexcept { ++locate_version; }
};

struct has_center_t {
    float center_x = 0.0f, center_y = 0.0f;
};
struct has_offset_t {
    float offset_x = 0.0f, offset_y = 0.0f;
};
struct has_size_t {
    float width = 0.0f, height = 0.0f;
};
// Applied around the centre of the drawn rectangle (or the node's origin).
struct has_scale_t {
    float scale_x = 1.0f, scale_y = 1.0f;
};
// Red, green, blue, alpha; 1.0 = full. Every change raises the colour version.
struct has_color_t {
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t color_version = 1;
};
// 0 never rounds drawn corners to whole pixels, 1 only when the node's
// preferred filter is point sampling, 2 and above always.
struct has_round_t {
    int32_t round = 0;
    // Whether drawn corners are rounded under a record whose preferred filter is given.
    bool rounds(int preferred_filter) const noexcept { return round >= 2 || (round == 1 && preferred_filter == 1); }
};
// Alignment of a box to an anchor: horizontal and vertical.
struct has_fit_t {
    int32_t fit_x = 0, fit_y = 0;
};
template <class T>
struct has_value_t {
    T value{};
    uint32_t value_version = 1;
};
template <class T>
struct has_limitted_value_t {
    T minimum{};
    T maximum{};
};
template <class Dir>
struct has_direction_t {
    Dir direction{};
};
// The transformed bounding rectangle of the last draw; FLT_MAX in all four
// fields while the node is not drawn, so no point is inside.
struct has_inside_t {
    float inside_left = FLT_MAX, inside_top = FLT_MAX, inside_right = FLT_MAX, inside_bottom = FLT_MAX;

    void set_not_drawn() noexcept { inside_left = inside_top = inside_right = inside_bottom = FLT_MAX; }
    bool inside(float x, float y) const noexcept {
        return x >= inside_left && x < inside_right && y >= inside_top && y < inside_bottom;
    }
};

// ---- chaining setters (D: the drawer; it holds the matching holders) --------

template <class D>
struct set_center_t {
    D& set_center(float x, float y) {
        D& d = static_cast<D&>(*this);
        if (d.center_x != x || d.center_y != y) {
            d.center_x = x;
            d.center_y = y;
            d.touch_locate();
        }
        return d;
    }
};
template <class D>
struct set_offset_t {
    D& set_offset(float x, float y) {
        D& d = static_cast<D&>(*this);
        if (d.offset_x != x || d.offset_y != y) {
            d.offset_x = x;
            d.offset_y = y;
            d.touch_locate();
        }
        return d;
    }
};
template <class D>
struct set_size_t {
    D& set_size(float w, float h) {
        D& d = static_cast<D&>(*this);
        if (d.width != w || d.height != h) {
            d.width = w;
            d.height = h;
            d.touch_locate();
        }
        return d;
    }
};
template <class D>
struct set_scale_t {
    D& set_scale(float x, float y) {
        D& d = static_cast<D&>(*this);
        if (d.scale_x != x || d.scale_y != y) {
            d.scale_x = x;
            d.scale_y = y;
            d.touch_locate();
        }
        return d;
    }
    D& set_scale(float s) { return set_scale(s, s); }
};
template <class D>
struct set_color_t {
    // The colour held already changes nothing, so vertex colours are not rebuilt.
    D& set_color(float r, float g, float b, float a) {
        D& d = static_cast<D&>(*this);
        if (d.color[0] == r && d.color[1] == g && d.color[2] == b && d.color[3] == a) return d;
        d.color[0] = r;
        d.color[1] = g;
        d.color[2] = b;
        d.color[3] = a;
        ++d.color_version;
        return d;
    }
};
template <class D>
struct set_round_t {
    D& set_round(int32_t round) {
        D& d = static_cast<D&>(*this);
        if (d.round != round) {
            d.round = round;
            d.touch_locate();
        }
        return d;
    }
};
template <class D>
struct set_fit_t {
    D& set_fit(int32_t x, int32_t y) {
        D& d = static_cast<D&>(*this);
        if (d.fit_x != x || d.fit_y != y) {
            d.fit_x = x;
            d.fit_y = y;
            d.touch_locate();
        }
        return d;
    }
};

}  // namespace ronsel::shape
