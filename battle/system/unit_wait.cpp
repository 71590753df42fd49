/*
 * Decides frame by frame whether a phase keeps waiting for a unit's steps. wait_trouble, with the
 * help of stands_on_field, names what is wrong with the unit, and goes_on weighs that against the
 * troubled time summed in stalled_. A unit that is no longer busy ends the wait whatever its
 * trouble.
 */
#include "battle/system/unit_wait.h"

#include <algorithm>
#include <cmath>

#include "battle/system/battle_system.h"
#include "battle/system/calc/target_area.h"
#include "battle/system/unit_body.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle {

bool stands_on_field(const system_t& battle, const unit::unit_t& unit) {
    if (std::none_of(battle.units.begin(), battle.units.end(), [&](const auto& u) { return u.get() == &unit; }))
        return false;
    // Keeps the index below at 0 or 1.
    if (unit.side != 1 && unit.side != 2) return false;
    return battle_field_rects()[size_t(unit.side - 1)].contains(unit.grid_x, unit.grid_y);
}

std::optional<std::string> wait_trouble(const unit::unit_t& unit) {
    std::shared_ptr<core::core_t> core = unit.core.lock();
    const auto* battle = dynamic_cast<const system_t*>(core.get());
    if (!battle) return std::nullopt;
    const std::string who = "unit " + std::to_string(unit.unit_id);
    if (!unit.is_alive()) return who + ", which is dead";
    if (!stands_on_field(*battle, unit)) return who + ", which is not on the field";
    return std::nullopt;
}

bool unit_wait_t::goes_on(bool busy, const std::optional<std::string>& trouble, double elapsed) {
    if (!busy) return false;
    if (!trouble) {
        // The grace time must pass unbroken: 6 troubled seconds, one sound frame and 6 more do not
        // reach 10.
        stalled_ = 0.0;
        return true;
    }
    // A NaN, infinite or negative elapsed adds nothing, so it cannot spoil the sum.
    if (std::isfinite(elapsed) && elapsed > 0.0) stalled_ += elapsed;
    if (stalled_ < kGraceSeconds) return true;
    log_warning_line("battle\\phase", __LINE__,
                     "the " + waiter_ + " stops waiting for " + *trouble + " and still runs steps.");
    return false;
}

}  // namespace ronsel::battle
