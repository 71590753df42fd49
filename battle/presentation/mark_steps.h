// Steps that put the visible marks of an action on the battle: play_effect_t
// runs a "btEffect" entry from the acting unit onto its targets, play_sign_t
// shows a sign picture over units (following each on screen), play_hitmark_t
// marks the units a blow hits and play_singly_t plays a singly effect on the
// unit. Each does its
// work when it opens and finishes in the same call; what it starts runs on
// by itself. A step whose acting unit is gone finishes without doing anything.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/singly_effects.h"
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

// A hit mark step: the hit record, the action's element and whether every
// mark gets the element burst, on the units of the list that still exist.
using hitmark_record_t = battle::hit_record_t;

class play_hitmark_t : public unit_drivable_t {
public:
    play_hitmark_t(const unit_t& unit, hitmark_record_t record, int32_t element, bool force_burst,
                   std::vector<std::weak_ptr<unit_t>> units);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    hitmark_record_t record;
    int32_t element;
    bool force_burst;
    std::vector<std::weak_ptr<unit_t>> units;
};

// Plays the singly effect on the unit.
class play_singly_t : public unit_drivable_t {
public:
    play_singly_t(const unit_t& unit, singly_request_t request);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    singly_request_t request;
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
std::shared_ptr<driver::drivable_t> make_play_hitmark(const unit::unit_t& unit,
                                                      unit::detail::hitmark_record_t record, int32_t element,
                                                      bool force_burst, std::vector<std::weak_ptr<unit::unit_t>> units);
std::shared_ptr<driver::drivable_t> make_play_singly(const unit::unit_t& unit, singly_request_t request);
// The request {id, 0}.
std::shared_ptr<driver::drivable_t> make_play_singly(const unit::unit_t& unit, int32_t id);
// The sign over the acting unit itself.
std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id);

}  // namespace ronsel::battle
