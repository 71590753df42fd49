// A cosine fade: the output (cos(pi x value) + 1) / 2 moves from its current
// level to the end that toward_one names, or pulses without end while cycling.
#pragma once

namespace ronsel {

struct cosine_fade_t {
    double value = 0;   // phase; output 1 at 0, 0 at 1, period 2
    double target = 0;  // where the fade stops; +infinity while cycling
    bool running = false;
    bool cycling = false;
    bool toward_one = false;

    // A retargeted value this close to its new end (exclusive) snaps to it and stops.
    static constexpr double settle_tolerance = 0.0001;

    // Advances by t (the owner scales it by its own speed) and returns the output.
    double step(double t);
    // Points the fade at its (new) end without a jump in the output; the owner
    // calls it after changing cycling or toward_one.
    void retarget();
};

}  // namespace ronsel
