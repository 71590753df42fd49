// The battle effect commands 101 to 170: each reads its parameters once, asks
// for the marker of "to" and calls its spawner (command_spawners.h) once per
// mark. Commands 154 and 155 launch battle flyers instead of a spawner;
// command 153 chooses between two fire spears by drawing from its own chance
// deck. The dispatcher's handler slots 101 to 170 hold them.
#pragma once
#include <cstdint>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "foundation/system/lottery.h"

namespace ronsel::battle::effect {

// The handler of command id (101 to 170), or null for other ids.
command_handler command_101_to_170(int32_t id);

// The chance deck of command 153 (probability one half, freshly seeded),
// made on first use and kept for the whole run: each card picks the first
// fire spear (true) or the second (false).
chance_deck_t& command_153_deck();

}  // namespace ronsel::battle::effect
