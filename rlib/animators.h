// Small value animators for drawing nodes: a pulse that eases between 0 and 1
// along a half cosine, and a pop-and-fade that grows a node while fading it
// out and then says it is done.
#pragma once
#include "media/d3d/cosine_fade.h"

namespace ronsel::drawer {
class base_node_t;
}

namespace ronsel {

// A half-cosine pulse: the cosine fade of the media layer, sampled by the
// owner once a frame with its own time factor.
class pulse_t {
public:
    // Advances by dt and samples: (cos(pi x time) + 1) / 2 while running;
    // once stopped, 1 when reversed (toward one), else 0.
    double value(double dt) { return fade.step(dt); }
    // Starts the pulse toward 1 (reversed), toward 0, or endlessly, without a
    // jump in the value.
    void retarget() { fade.retarget(); }
    // Sets the direction and the endless switch, then retargets.
    void start(bool reversed, bool endless) {
        fade.toward_one = reversed;
        fade.cycling = endless;
        fade.retarget();
    }

    double& time() { return fade.value; }
    double& target() { return fade.target; }
    bool running() const { return fade.running; }
    bool endless() const { return fade.cycling; }
    bool reversed() const { return fade.toward_one; }

    cosine_fade_t fade;
};

// Grows the decorated node from 1.25 to 1.75 times the scale base while its
// alpha falls from half the gain to 0; a full pop (remaining 1) lasts a third
// of a second.
struct pop_fade_t {
    double remaining = 0.0;
    drawer::base_node_t* node = nullptr;  // not owned: the decoration that owns the pop

    // Advances by dt; true once, at the step that ends the pop.
    bool step(double dt, double alpha_gain, double scale_base);
};

}  // namespace ronsel
