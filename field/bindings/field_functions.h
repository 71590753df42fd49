// The field's script functions: each forwards to the current field (none:
// nothing happens, and FLD_IsWait answers false). Curves are script curve
// ids; lengths are seconds.
#pragma once

namespace field {

void ScriptFldSetCameraMoveSpeed(float speed, double time, int curve);
void ScriptFldSetCameraRotateSpeed(float speed, double time, int curve);
void ScriptFldSetCameraZoomSpeed(float speed, double time, int curve);
void ScriptFldSetCameraEye(float x, float y, float z, double time, int curve);
void ScriptFldSetCameraAt(float x, float y, float z, double time, int curve);
void ScriptFldSetCameraAxis(float angle, double time, int curve);
void ScriptFldSetCameraAngle(float angle, double time, int curve);
void ScriptFldSetCameraDis(float distance, double time, int curve);
void ScriptFldMoveCameraAt(float dx, float dy, float dz, double time, int curve);
void ScriptFldRestoreCamera(double time, int curve);
// The low byte of each channel counts (0..255).
void ScriptFldSetFogColor(int red, int green, int blue, double time, int curve);
void ScriptFldSetFogNear(float distance, double time, int curve);
void ScriptFldSetFogFar(float distance, double time, int curve);
void ScriptFldSetBlurScale(float scale, double time, int curve);
void ScriptFldSetBlurAlpha(float alpha, double time, int curve);
void ScriptFldSetBlurCenter(float x, float y, double time, int curve);
bool ScriptFldIsWait();
void ScriptFldSetWait(double time);
void ScriptFldKeepCamera();
void ScriptFldSetCameraShake(float amplitude, double time);
// -2 leaves the camera target, -1 the player, 0 none, other keys the unit found.
void ScriptFldSetCameraTarget(int key);
void ScriptFldSetFogEnable(bool on);

// Hands the family, and the scene-object and scene-direction functions, to
// the script host (the application's wiring calls it).
void install_script_bindings();

}  // namespace field
