// The battle effect commands 1 to 100: each reads its parameters once, asks
// for the marker of "to" and calls its spawner (command_spawners.h) once per
// mark with the mark's located position and its per-mark scale and
// direction. The dispatcher's handler slots 1 to 100 hold them.
#pragma once
#include <cstdint>

#include "battle/presentation/effect_cmd/effect_commands.h"

namespace ronsel::battle::effect {

// The handler of command id (1 to 100), or null for other ids.
command_handler command_1_to_100(int32_t id);

}  // namespace ronsel::battle::effect
