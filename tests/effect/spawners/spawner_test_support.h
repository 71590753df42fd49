// What the spawner family tests share: the builder fixture with the sounds
// played at once recorded with their device volumes, and the reset between
// the rounds of a sweep over extreme values.
#pragma once
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "effect/effect_sound.h"
#include "effect/spawners/spawn_conventions.h"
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
        allocations.clear();
        DeleteAllEffects();
        PlayedSoundNames().clear();
        PlayedSoundVolumes().clear();
        ClearEffectSounds();
    }
    // How often `what` was asked for at the allocation gate.
    size_t Allocated(const std::string& what) const {
        size_t n = 0;
        for (const std::string& a : allocations) n += a == what;
        return n;
    }
    // Calls round(s, at, request) for every extreme value s (0, -1, 1e30, +inf,
    // NaN) at an ordinary point and at a point of infinities and NaN; the
    // request carries the point as position and target and s in its start
    // time, scale, direction and both float parameters. NextRound follows
    // each call.
    template <class Round>
    void SweepExtremes(Round round) {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (const float s : {0.0f, -1.0f, 1e30f, inf, nan}) {
            for (const D3DXVECTOR3& at : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(nan, inf, -inf)}) {
                SpawnRequest r;
                r.position = r.target = at;
                r.start_time = double(s);
                r.scale = r.direction = r.value_a = r.value_b = s;
                round(s, at, r);
                NextRound();
            }
        }
    }
};

}  // namespace effecttest
