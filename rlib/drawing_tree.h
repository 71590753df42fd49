// The drawing root of a mode: a pre-draw tree called first, then the main
// tree drawn in ascending priority.
#pragma once
#include <cstdint>
#include <memory>

#include "rlib/families.h"

namespace ronsel::drawer {

class container_t {
public:
    container_t() = default;
    container_t(const container_t&) = delete;
    container_t& operator=(const container_t&) = delete;
    virtual ~container_t() = default;

    // Forgets the nodes of both trees.
    virtual void clear();
    // A null node is ignored; the node leaves the tree (or both) of its kinds.
    virtual void remove(const base_node_t* node);
    // Raises the frame number, visits the pre-draw tree, then draws the main tree.
    virtual void draw();
    // An empty pointer is ignored; the node joins the tree (or both) of its kinds.
    virtual void add(const std::shared_ptr<base_node_t>& node);

    int32_t frame_number = 0;
    tree::simplex::container_t<pre::node_t, &pre::master_counter> pre_tree;
    tree::simplex::container_t<node_t, &master_counter> main_tree;
};

}  // namespace ronsel::drawer
