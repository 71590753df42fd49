// The node families of a mode: advancers (per-frame logic), input nodes and
// the two drawing families, each with its global change counter.
#pragma once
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

// What a drawing node's visit receives.
struct draw_context_t {
    int32_t frame_number = 0;  // the drawing root's draw counter
};

// Virtual base of both drawing families (one set of drawing attributes for an
// object that is both kinds of node).
class base_node_t {
public:
    virtual ~base_node_t() = default;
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
