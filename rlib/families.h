// The node families of a mode: advancers (per-frame logic), input nodes and
// the two drawing families, each with its global change counter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "rlib/node_list.h"

namespace ronsel::inputter {
class container_t;
class node_t;

// The frame record that the mode host builds and hands to every input node
// and advancer. A node that acts on input clears input_available, so no other
// node acts on the same press.
struct state_t {
    double frame_elapsed = 0.0;  // seconds, after the speed factors
    double elapsed = 0.0;        // frame_elapsed while running, else 0
    bool window_active = false;
    bool running = false;
    bool on_top = false;
    container_t* root = nullptr;
    bool input_available = false;
    std::weak_ptr<node_t> current;  // the node being visited
};

inline uint32_t master_counter = 0;

class node_t : public tree::simplex::node_t<node_t, &master_counter> {
public:
    virtual ~node_t() = default;
    // The result is not looked at: every live node is visited.
    virtual bool input(state_t& state) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : tree::simplex::node_t<node_t, &master_counter>(priority) {}
};

}  // namespace ronsel::inputter

namespace ronsel::advancer {

inline uint32_t master_counter = 0;

class node_t : public linear::simplex::node_t<node_t, &master_counter> {
public:
    virtual ~node_t() = default;
    virtual void advance(inputter::state_t& state) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : linear::simplex::node_t<node_t, &master_counter>(priority) {}
};

using container_t = linear::simplex::container_t<node_t, &master_counter>;

}  // namespace ronsel::advancer

namespace ronsel::drawer {

// The drawing attributes of a node: an offset and scale in virtual-screen
// pixels, colour factors and blend presets.
struct attributes_t {
    double x = 0.0;
    double y = 0.0;
    double scale_x = 1.0;
    double scale_y = 1.0;
    double alpha = 1.0;  // drawers draw nothing at 0 or less
    double brightness = 1.0;
    double third_factor = 1.0;
    int32_t blend_index = -1;     // raw blend preset while the node draws; -1 none
    int32_t blend_ex_index = -1;  // extended preset; -1 none; wins over blend_index
    bool absolute = false;        // used as it stands, ancestors ignored

    // Offset 0 and all five factors exactly 1.
    bool neutral() const noexcept;
    // This record holds the parent's values; `own` is the child's record.
    void combine(const attributes_t& own) noexcept;
    // The offset-and-scale half of combine.
    void combine_position(const attributes_t& own) noexcept;

    // (scale_x * x + x0, scale_y * y + y0) in double, stored as float.
    void transform_points(float* out, const float* in, std::size_t count, std::size_t out_stride,
                          std::size_t in_stride) const noexcept;
    void transform_point(float* out, const float* in) const noexcept;
    // RGBA: colour times brightness, alpha times alpha.
    void scale_color(float rgba[4]) const noexcept;
    static uint32_t scale_argb(uint32_t argb, double alpha, double brightness) noexcept;
    // The colour scaled as scale_color does, packed into each vertex.
    void write_colors(void* vertices, const float rgba[4], std::size_t count, std::size_t stride) const noexcept;
    // 1 (point sampling) for a pixel-exact placement, else 2 (linear).
    int preferred_filter() const noexcept;
};

// Packs an RGBA colour as ARGB into count vertices, stride bytes apart.
void write_argb(void* vertices, std::size_t count, std::size_t stride, const float rgba[4]) noexcept;
// x and y of each point rounded to whole pixels.
void snap_points(float* points, std::size_t count, std::size_t stride) noexcept;
// x and y of each point moved half a pixel up and left.
void half_pixel_points(float* points, std::size_t count, std::size_t stride) noexcept;

// One node's attributes during one draw: until resolved, the node's own record
// and its parent's frame; afterwards the combined record.
struct attribute_frame_t {
    attribute_frame_t* parent = nullptr;
    const attributes_t* effective = nullptr;
    attributes_t own_copy;
};

// What a drawing node's visit receives.
struct draw_context_t {
    int32_t frame_number = 0;  // the drawing root's draw counter
    std::unique_ptr<attribute_frame_t> frame;

    // The node's resolved attributes (resolving them on first use); neutral
    // attributes for a context without a frame.
    const attributes_t& attributes();
};

// Virtual base of both drawing families (one set of drawing attributes for an
// object that is both kinds of node).
class base_node_t {
public:
    virtual ~base_node_t() = default;

    // Makes the frame's effective record final, resolving ancestors first.
    static void resolve(attribute_frame_t& frame);
    // The node's context under a parent context.
    draw_context_t make_frame(const draw_context_t& parent) const;

    attributes_t attributes;
};

inline uint32_t master_counter = 0;

class node_t : public virtual base_node_t, public tree::simplex::node_t<node_t, &master_counter> {
public:
    virtual void draw(draw_context_t& context) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : tree::simplex::node_t<node_t, &master_counter>(priority) {}
};

namespace pre {

inline uint32_t master_counter = 0;

class node_t : public virtual base_node_t, public tree::simplex::node_t<node_t, &master_counter> {
public:
    virtual void pre_draw(draw_context_t& context) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : tree::simplex::node_t<node_t, &master_counter>(priority) {}
};

}  // namespace pre
}  // namespace ronsel::drawer

struct SFieldMapInfo;

namespace ronsel::environment_modifier {

inline uint32_t master_counter = 0;

// Changes the scene settings of the frame before the field renderer builds its view.
class node_t : public linear::simplex::node_t<node_t, &master_counter> {
public:
    virtual ~node_t() = default;
    virtual void modify_environment(SFieldMapInfo* settings) = 0;

protected:
    explicit node_t(int32_t priority = 0) noexcept : linear::simplex::node_t<node_t, &master_counter>(priority) {}
};

using container_t = linear::simplex::container_t<node_t, &master_counter>;

}  // namespace ronsel::environment_modifier
