// Helpers for the effect-class tests: run the effect table at a fixed frame
// time until one effect has finished, and count what was placed or made.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/effect_table.h"
#include "tests/effect/builder_support.h"
#include "tests/effect/classes/class_test_support.h"

namespace effecttest {

struct ClassRun {
    int frames = 0;          // UpdateEffects calls until the effect was gone
    double end_time = -1;    // the effect's time on its last update
};

// Runs UpdateEffects(dt) until the effect the handle names has left the
// table (at most max_frames calls).
inline ClassRun RunUntilGone(EffectHandle handle, double dt, int max_frames = 2000) {
    ClassRun run;
    while (run.frames < max_frames) {
        CEffect* e = FindEffect(handle);
        if (!e) break;
        const double before = e->time;
        const bool started = e->started();
        UpdateEffects(dt);
        ++run.frames;
        if (!FindEffect(handle)) {
            run.end_time = started ? before + dt : std::max(0.0, before);
            break;
        }
    }
    return run;
}

// Steps the effect by hand as the table would (first update with dt 0)
// until its Update returns false, without running the billboard managers,
// so every billboard it placed stays alive for inspection. The effect
// stays where it is (the table deletes it at the end of the test). Returns
// its time on the last update, or -1 when it did not end in max_frames.
inline double StepByHand(CEffect* e, double dt, int max_frames = 2000) {
    if (!e->Update(0)) return e->time;
    for (int i = 0; i < max_frames; ++i) {
        e->time += dt;
        if (!e->Update(dt)) return e->time;
    }
    return -1;
}

class ClassTest : public EffectClassTest {
protected:
    size_t Allocated(const std::string& what) const {
        return size_t(std::count(allocations.begin(), allocations.end(), what));
    }
};

}  // namespace effecttest
