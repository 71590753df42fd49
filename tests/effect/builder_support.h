// A fixture for the builders that make sounds, models and effect objects
// besides billboards: the sounds played at once (recorded by name), the
// delayed ones waiting in the effect table and the models in the table; the
// application camera can be set.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "effect/effect_model.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "media/sound/sound_names.h"
#include "tests/effect/spawn_support.h"

namespace effecttest {

inline std::vector<std::string>& PlayedSoundNames() {
    static std::vector<std::string> names;
    return names;
}

class BuilderTest : public SpawnTest {
protected:
    void SetUp() override {
        SpawnTest::SetUp();
        PlayedSoundNames().clear();
        saved_volume_ = ronsel::sound::effective_sound_volume();
        ronsel::sound::set_effective_volumes(10000, ronsel::sound::effective_voice_volume());
        SetEffectSoundPlayer([](const char* name, int32_t) {
            PlayedSoundNames().emplace_back(name);
            return int32_t(1);
        });
        ClearEffectSounds();
    }
    void TearDown() override {
        SetApplicationCameraForTest(nullptr);
        SetEffectSoundPlayer(nullptr);
        ClearEffectSounds();
        ronsel::sound::set_effective_volumes(saved_volume_, ronsel::sound::effective_voice_volume());
        SpawnTest::TearDown();
    }
    static void SetCamera(const D3DXVECTOR3& view, const D3DXVECTOR3& up = D3DXVECTOR3(0, 1, 0)) {
        ApplicationCamera camera;
        camera.view_direction = view;
        camera.up = up;
        SetApplicationCameraForTest(&camera);
    }
    // Sounds played at once, in order.
    static std::vector<std::string> Sounds() { return PlayedSoundNames(); }
    // Sounds waiting in the effect table with their delays, in table order.
    static std::vector<std::pair<std::string, double>> DelayedSounds() {
        std::vector<std::pair<std::string, double>> out;
        for (int32_t i = 0; i < EffectTableSize(); ++i)
            if (auto* s = dynamic_cast<CSoundEffect*>(EffectAt(i))) out.emplace_back(s->name, -s->time);
        return out;
    }
    // Effects of a class in the effect table, in table order.
    template <class T>
    static std::vector<T*> InTable() {
        std::vector<T*> out;
        for (int32_t i = 0; i < EffectTableSize(); ++i)
            if (auto* e = dynamic_cast<T*>(EffectAt(i))) out.push_back(e);
        return out;
    }
    static std::vector<CEffectModel*> Models() { return InTable<CEffectModel>(); }
    size_t Count(const std::string& texture) const {
        size_t n = 0;
        for (const PlacedBillboard& p : placed) n += p.texture == texture;
        return n;
    }

private:
    int saved_volume_ = 0;
};

}  // namespace effecttest
