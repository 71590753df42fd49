// The _Scene script functions: each hands its arguments to the effect
// framework's particle scene, which checks their ranges; and _BeginStaffroll.
#pragma once
#include <cstdint>

namespace script_binding {

void ScriptSceneRelease();
void ScriptSceneExec(bool prewarm);
void ScriptSceneSetInfo(int32_t type, double speed, double size, double density, const char* texture);
void ScriptSceneSetArea(double width, double top, double bottom);
void ScriptSceneSetCamera(double mode, double yaw, double pitch, double roll);
void ScriptSceneSetFov(double degrees);
// Starts the staff roll of the data file; false when it cannot be loaded.
bool ScriptBeginStaffroll(const char* name, bool dark);

}  // namespace script_binding

namespace menus {

// Hands the _Scene functions and _BeginStaffroll to the script host (registered after the title functions).
void install_particle_scene_script_bindings();

}  // namespace menus
