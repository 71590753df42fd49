// Recording fakes of the effect-spawner and screen-shade adapters of the unit steps:
// each keeps every request in order and is installed for the life of the
// object.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/presentation/presentation_effects.h"
#include "battle/system/presentation_inputs.h"

namespace presentationeffectstest {

using namespace ronsel;
// Stands in for the effect spawner and the screen shade: a fake installs itself when built, turns
// the calls it gets into plain records in call order, and uninstalls when destroyed. A test makes
// the fake, runs the unit steps and then reads the vectors. Uninstalling sets the port to null,
// not back to an earlier fake, so only one of each kind should live at a time.
struct dust_t {
    win::D3DXVECTOR3 point;
    float size = 0.0f;
    bool drift = false;
};
struct popup_t {
    int32_t style = -1;  // -1: the miss popup
    win::D3DXVECTOR3 point;
    int32_t value = 0;
    bool emphasis = false;
};

class recording_spawner_t : public battle::presentation::effect_spawner_port {
public:
    recording_spawner_t() { battle::presentation::install_effect_spawner(this); }
    ~recording_spawner_t() override { battle::presentation::install_effect_spawner(nullptr); }
    void dust_puff(const win::D3DXVECTOR3& point, float size, const win::D3DXVECTOR3* drift) override {
        // Only whether a drift was given is kept, so the pointer need not outlive the call.
        dust.push_back({point, size, drift != nullptr});
    }
    void popup_miss(const win::D3DXVECTOR3& point) override { popups.push_back({-1, point, 0, false}); }
    void popup_number(int32_t style, const win::D3DXVECTOR3& point, int32_t value, bool emphasis) override {
        popups.push_back({style, point, value, emphasis});
    }
    std::vector<dust_t> dust;
    std::vector<popup_t> popups;
};

struct quake_t {
    float amplitude = 0.0f;
    double duration = 0.0;
};

class recording_shade_t : public battle::presentation::screen_shade_port {
public:
    recording_shade_t() { battle::presentation::install_screen_shade(this); }
    ~recording_shade_t() override { battle::presentation::install_screen_shade(nullptr); }
    // Kept weak, so the recording doesn't prolong a hold and a test can see when it ends.
    void add_hold(core::core_t&, const std::shared_ptr<void>& hold) override { holds.push_back(hold); }
    void add_quake(core::core_t&, float amplitude, double duration) override {
        quakes.push_back({amplitude, duration});
    }
    void fix_unit_display(std::unique_ptr<battle::calculator::units_fix_t> record) override {
        // The fake takes ownership, so the record stays readable until the fake is gone.
        fixes.push_back(std::move(record));
    }
    std::vector<std::weak_ptr<void>> holds;
    std::vector<std::unique_ptr<battle::calculator::units_fix_t>> fixes;
    std::vector<quake_t> quakes;
};

}  // namespace presentationeffectstest
