// A drawing node that draws nothing itself: it only carries children and the
// drawing attributes (offset, scale, alpha, brightness, blend) they inherit.
#pragma once
#include "rlib/families.h"

namespace ronsel::drawer {

class group_t : public node_t {
public:
    explicit group_t(int32_t priority = 0) noexcept : node_t(priority) {}
    void draw(draw_context_t&) override {}
};

}  // namespace ronsel::drawer
