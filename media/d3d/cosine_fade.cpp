/*
 * Moves a phase towards its target and turns it into a cosine level; retarget folds the phase so
 * that a change of direction carries on from the current level.
 */
#include "media/d3d/cosine_fade.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/values/numeric.h"

namespace ronsel {

double cosine_fade_t::step(double t) {
    if (running) {
        value += t;
        running = value < target;
        if (running) return (std::cos(std::numbers::pi * value) + 1.0) / 2.0;
        value = target;
    }
    return toward_one ? 1.0 : 0.0;
}

void cosine_fade_t::retarget() {
    if (cycling) {
        target = std::numeric_limits<double>::infinity();
        running = true;
        return;
    }
    // The same output within one half period: cos(pi x w) = cos(pi x value).
    double w = std::fabs(fmod_positive(value + 1.0, 2.0) - 1.0);
    if (toward_one) {
        // Only the side differs: value 1.7 gives w 0.3, and the phase climbs from -0.3 to 0.
        value = -w;
        target = 0.0;
    } else {
        value = w;
        target = 1.0;
    }
    if (target - settle_tolerance < value && value < target + settle_tolerance) {
        value = target;
        running = false;
    } else {
        running = true;
    }
}

}  // namespace ronsel
