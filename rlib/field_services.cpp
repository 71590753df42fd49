/*
 * Eases a six-part camera toward its target, closing a larger share of the gap the more time has
 * passed.
 */
#include "rlib/field_services.h"

#include <cmath>

namespace ronsel::field {

bool step_camera(view_t& view, const camera_t& target, double elapsed, double step) {
    bool moving = false;
    for (int i = 0; i < 6; ++i) {
        float& current = view.camera[i];
        const float speed = view.speed[i];
        if (speed <= 1.0f) {
            current = target[i];
        } else if (elapsed > 0.0) {
            // With speed 9 and one step elapsed the divisor is 10, so a tenth of the gap closes.
            current = float(current + (target[i] - current) / (speed / (elapsed / step) + 1.0));
        }
        if (std::fabs(target[i] - current) > 0.01f) moving = true;
    }
    return moving;
}

}  // namespace ronsel::field
