// What the effect-class tests share: the builder fixture, a model's vertex
// colours read back from its buffer, and one update of an effect at a time.
#pragma once
#include <gtest/gtest.h>

#include "effect/effect_model.h"
#include "effect/effect_table.h"
#include "tests/effect/builder_support.h"

namespace effecttest {

class EffectClassTest : public BuilderTest {
protected:
    // The colour of vertex k (negative: counted from the last).
    static D3DCOLOR VertexColour(CEffectModel* m, int k) {
        auto* v = static_cast<EffectModelVertex*>(m->model.buffers->vertices.Lock());
        const int n = int(m->model.buffers->vertices.count);
        const D3DCOLOR c = v[k < 0 ? n + k : k].color;
        m->model.buffers->vertices.Unlock();
        return c;
    }
    // Advances the effect's clock to t and updates it with the step t - from.
    static bool Step(CEffect* e, double from, double t) {
        e->time = t;
        return e->Update(t - from);
    }
    // Forgets the sounds played so far, and the guard that holds back a sound
    // played again at once.
    static void ForgetSounds() {
        PlayedSoundNames().clear();
        ClearEffectSounds();
    }
    // Counts of the sounds played at once with the name.
    static int Played(const std::string& name) {
        int n = 0;
        for (const std::string& s : Sounds()) n += s == name;
        return n;
    }
};

}  // namespace effecttest
