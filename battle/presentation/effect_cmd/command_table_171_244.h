// The battle effect commands 171 to 244, the last rows of the command table:
// each reads its parameters once, asks for the marker of "to" and calls its
// spawner (command_spawners.h) once per mark. Command 241 launches the
// stampede instead of a spawner. The dispatcher's handler slots 171 to 244
// hold them.
#pragma once
#include <cstdint>

#include "battle/presentation/effect_cmd/effect_commands.h"

namespace ronsel::battle::effect {

// The handler of command id (171 to 244), or null for other ids.
command_handler command_171_to_244(int32_t id);

}  // namespace ronsel::battle::effect
