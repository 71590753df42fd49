/*
 * Counts a pop's remaining share down at three units per second and writes the matching scale and
 * alpha into the node.
 */
#include "rlib/animators.h"

#include "rlib/families.h"

namespace ronsel {

bool pop_fade_t::step(double dt, double alpha_gain, double scale_base) {
    if (remaining <= 0.0) return false;
    remaining -= dt * 3.0;
    if (remaining > 0.0) {
        if (node) {
            // With both factors 1, remaining 0.5 gives scale 1.5 and alpha 0.25.
            const double scale = ((1.0 - remaining) * 0.5 + 1.25) * scale_base;
            node->attributes.scale_x = scale;
            node->attributes.scale_y = scale;
            node->attributes.alpha = remaining * alpha_gain * 0.5;
        }
        return false;
    }
    remaining = 0.0;
    if (node) node->attributes.alpha = 0.0;
    return true;
}

}  // namespace ronsel
