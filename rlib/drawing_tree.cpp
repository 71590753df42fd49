#include "rlib/drawing_tree.h"

namespace ronsel::drawer {

void container_t::clear() {
    pre_tree.clear();
    main_tree.clear();
}

void container_t::remove(const base_node_t* node) {
    if (!node) return;
    if (auto* p = dynamic_cast<const pre::node_t*>(node)) pre_tree.remove(p);
    if (auto* d = dynamic_cast<const node_t*>(node)) main_tree.remove(d);
}

void container_t::draw() {
    ++frame_number;
    draw_context_t context{frame_number};
    pre_tree.for_each_tree([&](pre::node_t& node) { node.pre_draw(context); });
    main_tree.for_each_tree([&](node_t& node) { node.draw(context); });
}

void container_t::add(const std::shared_ptr<base_node_t>& node) {
    if (!node) return;
    if (auto p = std::dynamic_pointer_cast<pre::node_t>(node)) pre_tree.add_weak(p);
    if (auto d = std::dynamic_pointer_cast<node_t>(node)) main_tree.add_weak(d);
}

}  // namespace ronsel::drawer
