// The input root of a mode: the mouse pointer as the mode's nodes read it,
// and the walk that hands the frame's state to every input node, last first.
#pragma once
#include <cstdint>
#include <memory>

#include "rlib/families.h"

namespace ronsel::inputter {

class container_t : public tree::simplex::container_t<node_t, &master_counter> {
public:
    // The mouse pointer: client pixels + 0.5 and whether it lies inside the
    // game viewport; read again on the first use after each update.
    struct cursor_t {
        float x = -1.0f, y = -1.0f;
        bool inside = false;
        uint32_t source_stamp = 1;
        uint32_t seen_stamp = 0;
    };

    container_t() = default;
    virtual ~container_t() = default;

    // One frame: raises the stamps, visits the captured node, then every live
    // node of the tree from the last to the first (children before their
    // node), with state.current naming the node being visited.
    void update(state_t& state);
    const cursor_t& cursor();
    // Forgets every node and the capture.
    void clear_tree();

    std::weak_ptr<node_t> capture;
    uint32_t input_stamp = 0;
    uint32_t picture_stamp = 0;  // raised by each draw of the mode and each pointer movement

private:
    cursor_t cursor_;
};

// Reads the pointer position in the main window's client pixels; false when
// it cannot be read. The window layer installs it; the default answers false.
using pointer_source_t = bool (*)(int* x, int* y);
void set_pointer_source(pointer_source_t source);

}  // namespace ronsel::inputter
