// Script functions of the title and battle families whose bodies belong to
// subsystems not built yet (they answer through seams, which log once).
#pragma once
#include <cstdint>

namespace script_binding {

// ActiveMouse: makes the mouse active on the title screen.
void ScriptActiveMouse();
// set_btl_difficulty: stores the difficulty in the script variable
// "Difficulty"; always true.
bool ScriptSetBtlDifficulty(int32_t difficulty);

}  // namespace script_binding
