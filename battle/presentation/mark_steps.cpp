/*
 * Starts the visible marks of an action. Each step keeps its request from the make_play_* call
 * until it opens, then launches the effect, the signs or the hit marks and finishes. Target units
 * are held as weak pointers, so a queued step keeps none of them alive. Signs receive a function
 * instead of a fixed place, so their screen position and size can be worked out anew whenever it
 * is called.
 */
#include "battle/presentation/mark_steps.h"

#include <cmath>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/system/unit_body.h"
#include "rlib/puppet.h"
#include "rlib/renderer.h"

namespace ronsel::battle::unit::detail {

play_effect_t::play_effect_t(const unit_t& unit, int32_t id, const grid_position_t& target,
                             std::vector<grid_position_t> area, std::vector<std::weak_ptr<unit_t>> first,
                             std::vector<std::weak_ptr<unit_t>> second)
    : unit_drivable_t(unit),
      id(id),
      target_cell(target),
      area(std::move(area)),
      first(std::move(first)),
      second(std::move(second)) {}

void play_effect_t::on_open(const std::shared_ptr<unit_t>& unit) {
    // An id without an entry plays nothing.
    if (const effect::command_entry* entry = effect::find_entry(id))
        effect::play(*entry, unit, target_cell, area, first, second);
    // Reached for an unknown id too, so a missing entry cannot stall the chain.
    finish();
}

play_sign_t::play_sign_t(const unit_t& unit, int32_t id, std::vector<std::weak_ptr<unit_t>> units)
    : unit_drivable_t(unit), id(id), units(std::move(units)) {}

play_hitmark_t::play_hitmark_t(const unit_t& unit, hitmark_record_t record, int32_t element, bool force_burst,
                               std::vector<std::weak_ptr<unit_t>> units)
    : unit_drivable_t(unit),
      record(std::move(record)),
      element(element),
      force_burst(force_burst),
      units(std::move(units)) {}

void play_hitmark_t::on_open(const std::shared_ptr<unit_t>& unit) {
    // The acting unit is locked for this call, while the hit units are passed on still as weak
    // pointers.
    play_hit_mark_on_units(record, *unit, element, force_burst, units);
    finish();
}

play_singly_t::play_singly_t(const unit_t& unit, singly_request_t request)
    : unit_drivable_t(unit), request(request) {}

void play_singly_t::on_open(const std::shared_ptr<unit_t>& unit) {
    play_effect_on(request, *unit);
    finish();
}

// p is captured by value, so the returned function stays valid after the caller's vector is gone.
// Each call projects again and so follows the camera, while the world point stays as it was.
sign_position_t sign_position_of(const win::D3DXVECTOR3& p) {
    return [p] {
        const win::D3DXVECTOR3 a = renderer::project(p);
        // The size comes from the screen distance to a point one unit further along x. If p lands
        // on (100, 50) and this neighbour on (140, 80), dx is 40 and dy 30, the length is 50 and
        // the size 2.5. Both components count, since a turned camera shows the x axis aslant.
        const win::D3DXVECTOR3 b = renderer::project(win::D3DXVECTOR3(p.x + 1.0f, p.y, p.z));
        const float dx = b.x - a.x, dy = b.y - a.y;
        return std::make_pair(std::make_pair(a.x, a.y), std::sqrt(dx * dx + dy * dy) * 0.05f);
    };
}

void play_sign_t::on_open(const std::shared_ptr<unit_t>& unit) {
    // Without a battle no sign is made, yet the step still finishes.
    std::shared_ptr<core::core_t> battle = unit->core.lock();
    if (battle) {
        // Id 1037 gives 0.5 and other ids give 1.0; the id belongs to the step, so one value
        // serves the whole list.
        const float height = id == kLowSign ? 0.5f : 1.0f;
        for (const std::weak_ptr<unit_t>& weak : units) {
            std::shared_ptr<unit_t> u = weak.lock();
            if (!u || !u->body) continue;  // gone, or nothing to stand over
            make_critical(*battle, id, sign_position_of(u->grid_point(height)));
        }
    }
    finish();
}

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

std::shared_ptr<driver::drivable_t> make_play_effect(const unit::unit_t& unit, int32_t id,
                                                     const grid_position_t& target,
                                                     std::vector<grid_position_t> area,
                                                     std::vector<std::weak_ptr<unit::unit_t>> first,
                                                     std::vector<std::weak_ptr<unit::unit_t>> second) {
    return std::make_shared<unit::detail::play_effect_t>(unit, id, target, std::move(area), std::move(first),
                                                         std::move(second));
}

std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id,
                                                   std::vector<std::weak_ptr<unit::unit_t>> units) {
    return std::make_shared<unit::detail::play_sign_t>(unit, id, std::move(units));
}

std::shared_ptr<driver::drivable_t> make_play_hitmark(const unit::unit_t& unit,
                                                      unit::detail::hitmark_record_t record, int32_t element,
                                                      bool force_burst, std::vector<std::weak_ptr<unit::unit_t>> units) {
    return std::make_shared<unit::detail::play_hitmark_t>(unit, std::move(record), element, force_burst,
                                                          std::move(units));
}

std::shared_ptr<driver::drivable_t> make_play_singly(const unit::unit_t& unit, singly_request_t request) {
    return std::make_shared<unit::detail::play_singly_t>(unit, request);
}

std::shared_ptr<driver::drivable_t> make_play_singly(const unit::unit_t& unit, int32_t id) {
    return make_play_singly(unit, singly_request_t{id, 0});
}

std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id) {
    // The braces make a one-element list, which selects the three-argument overload; the unit is
    // then checked at opening like those of a longer list.
    return make_play_sign(unit, id, {unit.self});
}

}  // namespace ronsel::battle
