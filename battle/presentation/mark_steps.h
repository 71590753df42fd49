// Steps that put the visible marks of an action on the battle: play_effect_t
// runs a "btEffect" entry from the acting unit onto its targets, play_sign_t
// shows a sign picture over units (following each on screen). Each does its
// work when it opens and finishes in the same call; what it starts runs on
// by itself. A step whose acting unit is gone finishes without doing anything.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/presentation/screen_counters.h"
#include "battle/system/grid.h"
#include "battle/system/unit_steps.h"

namespace ronsel::battle::unit::detail {

class play_effect_t : public unit_drivable_t {
public:
    play_effect_t(const unit_t& unit, int32_t id, const grid_position_t& target, std::vector<grid_position_t> area,
                  std::vector<std::weak_ptr<unit_t>> first, std::vector<std::weak_ptr<unit_t>> second);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    int32_t id;
    grid_position_t target_cell;
    std::vector<grid_position_t> area;
    std::vector<std::weak_ptr<unit_t>> first;   // the units whose result carries its mark
    std::vector<std::weak_ptr<unit_t>> second;  // every unit of the result
};

class play_sign_t : public unit_drivable_t {
public:
    static constexpr int32_t kLowSign = 1037;  // sits at half the unit's height

    play_sign_t(const unit_t& unit, int32_t id, std::vector<std::weak_ptr<unit_t>> units);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    int32_t id;
    std::vector<std::weak_ptr<unit_t>> units;
};

// Where a sign over the world point p stands: p projected with the battle's
// current camera, and 0.05 times the projected length of one unit along x.
sign_position_t sign_position_of(const win::D3DXVECTOR3& p);

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

std::shared_ptr<driver::drivable_t> make_play_effect(const unit::unit_t& unit, int32_t id,
                                                     const grid_position_t& target,
                                                     std::vector<grid_position_t> area,
                                                     std::vector<std::weak_ptr<unit::unit_t>> first,
                                                     std::vector<std::weak_ptr<unit::unit_t>> second);
std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id,
                                                   std::vector<std::weak_ptr<unit::unit_t>> units);
// The sign over the acting unit itself.
std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id);

}  // namespace ronsel::battle
