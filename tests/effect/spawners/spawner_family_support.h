// The fixture of the spawner family tests: the builder fixture with a
// Reset() that empties the effect table, the recent-sound guard, the sounds
// heard and the billboards placed between the rows of a case table.
#pragma once
#include "tests/effect/builder_support.h"

namespace effecttest {

class SpawnerFamilyTest : public BuilderTest {
protected:
    void Reset() {
        DeleteAllEffects();
        ClearEffectSounds();
        PlayedSoundNames().clear();
        placed.clear();
    }
};

}  // namespace effecttest
