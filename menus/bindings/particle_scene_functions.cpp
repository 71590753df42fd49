/*
 * Passes the particle scene calls on to the shared effects object and the staff roll call to the
 * menus, keeping no state and changing no argument. The installer hands the unit's open function
 * to the script host.
 */
#include "menus/bindings/particle_scene_functions.h"

#include "contracts/effects.h"
#include "menus/staff_roll.h"
#include "script/bindings/registration.h"

// Declared outside both namespaces: inside one it would name a different function.
int tolua_particle_scene_functions_open(lua_State* L);

namespace script_binding {

void ScriptSceneRelease() { contracts::effects().SceneRelease(); }
void ScriptSceneExec(bool prewarm) { contracts::effects().SceneExec(prewarm); }
void ScriptSceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) {
    contracts::effects().SceneSetInfo(type, speed, size, density, texture);
}
void ScriptSceneSetArea(double width, double top, double bottom) {
    contracts::effects().SceneSetArea(width, top, bottom);
}
void ScriptSceneSetCamera(double mode, double yaw, double pitch, double roll) {
    contracts::effects().SceneSetCamera(mode, yaw, pitch, roll);
}
void ScriptSceneSetFov(double degrees) { contracts::effects().SceneSetFov(degrees); }
// The menus:: qualifier is needed; without it the wrapper would call itself.
bool ScriptBeginStaffroll(const char* name, bool dark) { return menus::ScriptBeginStaffroll(name, dark); }

}  // namespace script_binding

namespace menus {

void install_particle_scene_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kParticleSceneFunctionsUnit,
                                       tolua_particle_scene_functions_open);
}

}  // namespace menus
