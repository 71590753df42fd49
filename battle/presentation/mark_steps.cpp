#include "battle/presentation/mark_steps.h"

#include <cmath>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/system/unit_body.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "media/sound/sound_names.h"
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
    finish();
}

play_sign_t::play_sign_t(const unit_t& unit, int32_t id, std::vector<std::weak_ptr<unit_t>> units)
    : unit_drivable_t(unit), id(id), units(std::move(units)) {}

namespace {

constexpr int32_t kHitmarkKinds = 55;
constexpr size_t kHitSoundNameLimit = 63;

hitmark_routine_t g_hitmark_routines[kHitmarkKinds + 1] = {};

}  // namespace

void set_hitmark_routine(int32_t kind, hitmark_routine_t routine) {
    if (kind >= 1 && kind <= kHitmarkKinds) g_hitmark_routines[kind] = routine;
}

void play_hitmark(const hitmark_record_t& record, const unit_t& acting, int32_t value, uint8_t flag,
                  const std::vector<std::weak_ptr<unit_t>>& units) {
    std::vector<std::shared_ptr<unit_t>> live;
    for (const std::weak_ptr<unit_t>& weak : units)
        if (std::shared_ptr<unit_t> u = weak.lock()) live.push_back(std::move(u));
    // The acting unit's own hit mark: that of its current motion.
    const puppet::hm_entry_t* own = nullptr;
    if (acting.body && acting.body->body().puppet) own = acting.body->body().puppet->current_hm();
    int32_t kind = record.kind, parameter = record.parameter;
    if (kind == -1) {
        kind = own ? own->number : 0;
        parameter = own ? int32_t(own->first) : 0;
    }
    if (kind >= 1 && kind <= kHitmarkKinds) {
        if (hitmark_routine_t routine = g_hitmark_routines[kind]) {
            for (const std::shared_ptr<unit_t>& u : live) routine(*u, parameter, value, flag);
        } else if (!live.empty()) {
            foundation::seam_called("hit mark routine");
        }
    }
    if (live.empty()) return;  // nobody was hit: no sound either
    std::string name = record.sound;
    double volume = record.volume;
    if (name == "*") {
        name = own ? std::string(own->text.c_str()) : std::string();
        volume *= own ? own->second : 0.0;
    }
    if (name.empty() || !(volume > 0.0)) return;
    if (name.size() > kHitSoundNameLimit) name.resize(kHitSoundNameLimit);
    if (const char* problem = resource_name_problem(name)) {
        log_printf("%s", resource_name_refusal("hit sound", name, problem).c_str());
        return;
    }
    sound::play_se(name.c_str(), volume, 0.0);
}

play_hitmark_t::play_hitmark_t(const unit_t& unit, hitmark_record_t record, int32_t value, uint8_t flag,
                               std::vector<std::weak_ptr<unit_t>> units)
    : unit_drivable_t(unit), record(std::move(record)), value(value), flag(flag), units(std::move(units)) {}

void play_hitmark_t::on_open(const std::shared_ptr<unit_t>& unit) {
    play_hitmark(record, *unit, value, flag, units);
    finish();
}

sign_position_t sign_position_of(const win::D3DXVECTOR3& p) {
    return [p] {
        const win::D3DXVECTOR3 a = renderer::project(p);
        const win::D3DXVECTOR3 b = renderer::project(win::D3DXVECTOR3(p.x + 1.0f, p.y, p.z));
        const float dx = b.x - a.x, dy = b.y - a.y;
        return std::make_pair(std::make_pair(a.x, a.y), std::sqrt(dx * dx + dy * dy) * 0.05f);
    };
}

void play_sign_t::on_open(const std::shared_ptr<unit_t>& unit) {
    std::shared_ptr<core::core_t> battle = unit->core.lock();
    if (battle) {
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
                                                      unit::detail::hitmark_record_t record, int32_t value,
                                                      uint8_t flag, std::vector<std::weak_ptr<unit::unit_t>> units) {
    return std::make_shared<unit::detail::play_hitmark_t>(unit, std::move(record), value, flag, std::move(units));
}

std::shared_ptr<driver::drivable_t> make_play_sign(const unit::unit_t& unit, int32_t id) {
    return make_play_sign(unit, id, {unit.self});
}

}  // namespace ronsel::battle
