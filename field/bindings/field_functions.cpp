/*
 * Script calls become commands for the current field here: most pack their values into a float
 * array and pass it to CBaseField::Issue with a command kind, a length and a curve looked up by
 * id, and the rest call a named method of the field. The field is looked up on each call and not
 * kept. The camera target and the fog switch are global state instead, so those two setters take
 * effect even with no current field.
 */
#include "field/bindings/field_functions.h"

#include "field/bindings/scene_functions.h"
#include "field/bindings/unit_functions.h"
#include "field/base_field.h"
#include "field/base_unit.h"
#include "field/field_map.h"
#include "script/bindings/registration.h"

// Has to stay outside namespace field: declared inside, it would name a different function and the
// link would fail.
int tolua_field_functions_open(lua_State* L);

namespace field {
namespace {

// Suits only kinds that read one float, since Issue gets the address of this single parameter.
// That address ends with the call, so Issue must not keep it.
void Issue1(int32_t kind, float value, double time, int curve) {
    if (CBaseField* f = CurrentField()) f->Issue(kind, &value, time, FieldCurveById(curve));
}

}  // namespace

void ScriptFldSetCameraMoveSpeed(float speed, double time, int curve) {
    Issue1(kFieldCameraMoveSpeed, speed, time, curve);
}
void ScriptFldSetCameraRotateSpeed(float speed, double time, int curve) {
    Issue1(kFieldCameraRotateSpeed, speed, time, curve);
}
void ScriptFldSetCameraZoomSpeed(float speed, double time, int curve) {
    Issue1(kFieldCameraZoomSpeed, speed, time, curve);
}
void ScriptFldSetCameraEye(float x, float y, float z, double time, int curve) {
    if (CBaseField* f = CurrentField()) f->SetCameraEye(x, y, z, time, FieldCurveById(curve));
}
void ScriptFldSetCameraAt(float x, float y, float z, double time, int curve) {
    const float v[3] = {x, y, z};
    if (CBaseField* f = CurrentField()) f->Issue(kFieldCameraTarget, v, time, FieldCurveById(curve));
}
void ScriptFldSetCameraAxis(float angle, double time, int curve) { Issue1(kFieldCameraYaw, angle, time, curve); }
void ScriptFldSetCameraAngle(float angle, double time, int curve) { Issue1(kFieldCameraPitch, angle, time, curve); }
void ScriptFldSetCameraDis(float distance, double time, int curve) {
    Issue1(kFieldCameraDistance, distance, time, curve);
}
void ScriptFldMoveCameraAt(float dx, float dy, float dz, double time, int curve) {
    if (CBaseField* f = CurrentField()) f->MoveCameraAt(dx, dy, dz, time, FieldCurveById(curve));
}
void ScriptFldRestoreCamera(double time, int curve) {
    if (CBaseField* f = CurrentField()) f->RestoreCamera(time, FieldCurveById(curve));
}
void ScriptFldSetFogColor(int red, int green, int blue, double time, int curve) {
    // The mask wraps and does not clamp: 128 gives about 0.502, 256 gives 0 and -1 gives 1. The
    // fourth component is fixed at 1.
    const float v[4] = {float(red & 0xFF) / 255.0f, float(green & 0xFF) / 255.0f, float(blue & 0xFF) / 255.0f, 1.0f};
    if (CBaseField* f = CurrentField()) f->Issue(kFieldFogColor, v, time, FieldCurveById(curve));
}
void ScriptFldSetFogNear(float distance, double time, int curve) { Issue1(kFieldFogStart, distance, time, curve); }
void ScriptFldSetFogFar(float distance, double time, int curve) { Issue1(kFieldFogEnd, distance, time, curve); }
void ScriptFldSetBlurScale(float scale, double time, int curve) { Issue1(kFieldBlurScale, scale, time, curve); }
void ScriptFldSetBlurAlpha(float alpha, double time, int curve) { Issue1(kFieldBlurAlpha, alpha, time, curve); }
void ScriptFldSetBlurCenter(float x, float y, double time, int curve) {
    const float v[2] = {x, y};
    if (CBaseField* f = CurrentField()) f->Issue(kFieldBlurCenter, v, time, FieldCurveById(curve));
}
bool ScriptFldIsWait() {
    CBaseField* f = CurrentField();
    return f && f->IsWaiting();
}
void ScriptFldSetWait(double time) {
    if (CBaseField* f = CurrentField()) f->SetWait(time);
}
void ScriptFldKeepCamera() {
    if (CBaseField* f = CurrentField()) f->KeepCamera();
}
void ScriptFldSetCameraShake(float amplitude, double time) {
    if (CBaseField* f = CurrentField()) f->SetCameraShake(amplitude, time);
}
// Key 0 is tested before the search because FindUnit would take it as unit number 0. A key that
// matches no unit also clears the target, as FindUnit then answers null.
void ScriptFldSetCameraTarget(int key) {
    if (key == -2) return;
    if (key == 0) CameraTargetUnit() = nullptr;
    else CameraTargetUnit() = FindUnit(key);
}
void ScriptFldSetFogEnable(bool on) { GlobalFieldMapInfo().fogEnable = on ? 1 : 0; }

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kFieldFunctionsUnit, tolua_field_functions_open);
    install_unit_bindings();
    tovash::install_scene_bindings();
}

}  // namespace field
