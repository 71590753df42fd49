// What the spawner family tests share: the builder fixture with the sounds
// played at once recorded with their device volumes, and the reset between
// the rounds of a sweep.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "effect/effect_sound.h"
#include "tests/effect/builder_support.h"

namespace effecttest {

inline std::vector<std::pair<std::string, int32_t>>& PlayedSoundVolumes() {
    static std::vector<std::pair<std::string, int32_t>> v;
    return v;
}

class SpawnerFamilyTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        PlayedSoundVolumes().clear();
        SetEffectSoundPlayer([](const char* name, int32_t volume) {
            PlayedSoundNames().emplace_back(name);
            PlayedSoundVolumes().emplace_back(name, volume);
            return int32_t(1);
        });
    }
    // The device volume of a sound played at `volume` percent (effect volume 100, full level).
    static int32_t DeviceVolume(int32_t volume) { return EffectSoundDeviceVolume(volume, 100, 10000); }
    // Empties the table, the billboards recorded and the sounds between two rounds.
    void NextRound() {
        placed.clear();
        DeleteAllEffects();
        PlayedSoundNames().clear();
        PlayedSoundVolumes().clear();
        ClearEffectSounds();
    }
};

}  // namespace effecttest
