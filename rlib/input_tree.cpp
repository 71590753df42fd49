#include "rlib/input_tree.h"

#include "rlib/screen.h"

namespace ronsel::inputter {

namespace {

bool no_pointer(int*, int*) { return false; }
pointer_source_t g_pointer_source = no_pointer;

}  // namespace

void set_pointer_source(pointer_source_t source) { g_pointer_source = source ? source : no_pointer; }

void container_t::update(state_t& state) {
    if (++input_stamp == 0) input_stamp = 1;
    if (++cursor_.source_stamp == 0) cursor_.source_stamp = 1;

    std::shared_ptr<node_t> captured = capture.lock();
    if (captured) {
        state.current = captured;
        captured->input(state);
    }
    for_each_tree_reverse([&](const std::shared_ptr<node_t>& node) {
        if (node == captured) return;
        state.current = node;
        node->input(state);
    });
    state.current.reset();
}

const container_t::cursor_t& container_t::cursor() {
    if (cursor_.seen_stamp != cursor_.source_stamp) {
        cursor_.seen_stamp = cursor_.source_stamp;
        int px = 0, py = 0;
        if (g_pointer_source(&px, &py)) {
            float x = float(px) + 0.5f, y = float(py) + 0.5f;
            if (x != cursor_.x || y != cursor_.y) {
                cursor_.x = x;
                cursor_.y = y;
                win::RECT v = current_screen_layout().viewport;
                cursor_.inside = v.left <= px && px < v.right && v.top <= py && py < v.bottom;
                ++picture_stamp;
            }
        }
    }
    return cursor_;
}

void container_t::clear_tree() {
    capture.reset();
    clear();
}

}  // namespace ronsel::inputter
