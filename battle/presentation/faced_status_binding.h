// The battle unit's faced indicator sees a party member's large status panel
// through the unit's own panel interface; this binds that interface to the
// panel of the battle screen.
#pragma once
#include <cstdint>
#include <memory>

#include "battle/system/unit_peers.h"

namespace ronsel::battle::unit {

// The large status panel on the battle core's drawing container, reading the
// indicator (first mark: the update token, second: the highlight token).
// Null without a core.
std::shared_ptr<faced_panel_t> make_battle_faced_status(core::core_t* battle, int32_t unit_id, int32_t element,
                                                        std::weak_ptr<faced_unit_getter_t> getter);

}  // namespace ronsel::battle::unit
