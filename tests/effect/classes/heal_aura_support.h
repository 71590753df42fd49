// Driving the healing, aura and ailment effects frame by frame as its holder or the table would:
// the clock first, then Update with the step.
#pragma once
#include "effect/effect_table.h"
#include "tests/effect/builder_support.h"

namespace heal_aura_test {

// The frame used by the class tests: 1/64 s, exact in binary, so the clock
// lands on the same times however many frames are summed.
inline constexpr double kFrame = 1.0 / 64.0;

// One frame of dt for an effect: its clock, then its Update.
inline bool Advance(CEffect* e, double dt) {
    e->time += dt;
    return e->Update(dt);
}

// The first update (dt 0), then frames of kFrame until Update returns false
// or the clock passes `limit`; the clock at the end (the frame that ended it).
inline double RunToEnd(CEffect* e, double limit = 10.0) {
    if (!e->Update(0)) return e->time;
    while (e->time <= limit)
        if (!Advance(e, kFrame)) return e->time;
    return -1;
}

}  // namespace heal_aura_test
