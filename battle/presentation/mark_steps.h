// Steps that put the visible marks of an action on the battle: play_effect_t
// runs a "btEffect" entry from the acting unit onto its targets, play_sign_t
// shows a sign picture over units (following each on screen). Each does its
// work when it opens and finishes in the same call; what it starts runs on
// by itself. A step whose acting unit is gone finishes without doing anything.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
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

// A hit mark: the mark kind (-1: the hit mark of the acting unit's current
// motion), its parameter, the hit sound ("*": the acting unit's own) and the
// sound's volume factor.
struct hitmark_record_t {
    int32_t kind = 0;
    int32_t parameter = 0;
    std::string sound;
    float volume = 0.0f;
};

// The mark routine of one kind (1 to 55) on one unit, with the parameter, the value and the flag.
using hitmark_routine_t = void (*)(unit_t& unit, int32_t parameter, int32_t value, uint8_t flag);
// Installs the routine of a kind (null removes it); kinds outside 1 to 55 are ignored.
void set_hitmark_routine(int32_t kind, hitmark_routine_t routine);

// Plays the mark on every unit of the list that still exists and, when one
// does, the hit sound once. The longest sound name taken is 63 characters;
// a name that is no bare resource name is refused with a log line.
void play_hitmark(const hitmark_record_t& record, const unit_t& acting, int32_t value, uint8_t flag,
                  const std::vector<std::weak_ptr<unit_t>>& units);

class play_hitmark_t : public unit_drivable_t {
public:
    play_hitmark_t(const unit_t& unit, hitmark_record_t record, int32_t value, uint8_t flag,
                   std::vector<std::weak_ptr<unit_t>> units);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    hitmark_record_t record;
    int32_t value;
    uint8_t flag;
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
std::shared_ptr<driver::drivable_t> make_play_hitmark(const unit::unit_t& unit,
                                                      unit::detail::hitmark_record_t record, int32_t value,
                                                      uint8_t flag, std::vector<std::weak_ptr<unit::unit_t>> units);
// The sign over the acting unit itself.
std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id);

}  // namespace ronsel::battle
