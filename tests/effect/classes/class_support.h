// A fixture for the effect classes: the builder fixture (fake device, seeded
// generator, placed billboards and sounds recorded) with the effect table run
// frame by frame at a fixed step.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "effect/effect_lightning.h"
#include "effect/effect_table.h"
#include "tests/effect/builder_support.h"

namespace effecttest {

class EffectClassTest : public BuilderTest {
protected:
    // Runs UpdateEffects(dt) until the effect the handle names has left the
    // table; the number of calls it took (max + 1 when it never left).
    static int UpdatesUntilGone(EffectHandle effect, double dt, int max = 2000) {
        for (int n = 1; n <= max; ++n) {
            UpdateEffects(dt);
            if (!FindEffect(effect)) return n;
        }
        return max + 1;
    }
    // Runs `frames` calls of UpdateEffects(dt).
    static void Run(int frames, double dt) {
        for (int i = 0; i < frames; ++i) UpdateEffects(dt);
    }
    template <class T>
    static size_t CountOf() {
        return InTable<T>().size();
    }
    // Every sound played at once so far named `name`.
    static size_t Played(const std::string& name) {
        size_t n = 0;
        for (const std::string& s : Sounds()) n += s == name;
        return n;
    }
};

}  // namespace effecttest
