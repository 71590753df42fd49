// What the spawner family tests share beside the builder fixture: the sounds
// played at once with their device volumes, and the effects of a class in
// the effect table.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "effect/effect_sound.h"
#include "tests/effect/builder_support.h"

namespace spawnertest {

// (name, device volume) of every sound played at once, in order.
inline std::vector<std::pair<std::string, int32_t>>& LoudSounds() {
    static std::vector<std::pair<std::string, int32_t>> sounds;
    return sounds;
}

class FamilyTest : public effecttest::BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        LoudSounds().clear();
        SetEffectSoundPlayer([](const char* name, int32_t volume) {
            effecttest::PlayedSoundNames().emplace_back(name);
            LoudSounds().emplace_back(name, volume);
            return int32_t(1);
        });
    }
    // The device volume of a sound played at `volume` percent, as these tests run.
    static int32_t Volume(int32_t volume) { return EffectSoundDeviceVolume(volume, 100, 10000); }
    // Forgets what was played and made, and empties the table.
    void Reset() {
        placed.clear();
        allocations.clear();
        effecttest::PlayedSoundNames().clear();
        LoudSounds().clear();
        DeleteAllEffects();
        ClearEffectSounds();
    }
    // How often `what` was asked for at the allocation gate.
    size_t Allocated(const std::string& what) const {
        size_t n = 0;
        for (const std::string& a : allocations) n += a == what;
        return n;
    }
};

}  // namespace spawnertest
