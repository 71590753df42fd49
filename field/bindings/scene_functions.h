// The scene-object (OBJ_) and scene-direction (SCD_) script functions. An
// object id selects the object through the list's one-entry cache; with no
// such object setters do nothing and getters answer 0 (OBJ_GetDirID -1). The
// SCD_ key functions append to the director's open recording and do nothing
// while none is open. Curve texts name a curve ("t_lerp" ...) or a global
// script function; an empty text is linear.
#pragma once

namespace tovash {

void ScriptObjSetActive(int id, bool on);
void ScriptObjSetVisible(int id, bool on);
// Indices below 0 or at or above kMaxObjectParams change nothing.
void ScriptObjSetParam(int id, int index, int value);
void ScriptObjSetPos(int id, float x, float y, float z);
void ScriptObjSetOffset(int id, float x, float y, float z);
void ScriptObjSetScale(int id, float x, float y, float z);
void ScriptObjSetCenter(int id, float x, float y, float z);
void ScriptObjSetAngle(int id, float pitch, float yaw, float roll);
void ScriptObjSetColor(int id, float red, float green, float blue, float alpha);
void ScriptObjSetDirID(int id, int dir);
void ScriptObjSetAnime(int id, const char* name, bool loop);
void ScriptObjSetTimeRate(int id, double rate);
void ScriptObjBackup(int id);
void ScriptObjRestore(int id);
int ScriptObjGetParam(int id, int index);
float ScriptObjGetPosX(int id);
float ScriptObjGetPosY(int id);
float ScriptObjGetPosZ(int id);
float ScriptObjGetOffsetX(int id);
float ScriptObjGetOffsetY(int id);
float ScriptObjGetOffsetZ(int id);
float ScriptObjGetScaleX(int id);
float ScriptObjGetScaleY(int id);
float ScriptObjGetScaleZ(int id);
float ScriptObjGetCenterX(int id);
float ScriptObjGetCenterY(int id);
float ScriptObjGetCenterZ(int id);
float ScriptObjGetYaw(int id);
float ScriptObjGetPitch(int id);
float ScriptObjGetRoll(int id);
float ScriptObjGetColorR(int id);
float ScriptObjGetColorG(int id);
float ScriptObjGetColorB(int id);
float ScriptObjGetColorA(int id);
int ScriptObjGetDirID(int id);
// name null or empty: the current motion of a sprite, the default animation of a model.
double ScriptObjGetAnimeTime(int id, const char* name);
double ScriptObjGetTimeRate(int id);

void ScriptScdBegin(int tag);
void ScriptScdEnd(double time);
int ScriptScdGetTag();
// The duration and curve are kept with the key; the rate is set when the clock crosses the time.
void ScriptScdSetTimeRate(double time, double duration, const char* curve, double rate);
void ScriptScdSetActive(double time, bool on);
void ScriptScdSetVisible(double time, bool on);
void ScriptScdSetRemove(double time, bool on);
void ScriptScdSetParam(double time, int index, int value);
// Position (the camera's eye).
void ScriptScdSetCameraEye(double time, double duration, const char* curve, float x, float y, float z);
void ScriptScdSetOffset(double time, double duration, const char* curve, float x, float y, float z);
void ScriptScdSetScale(double time, double duration, const char* curve, float x, float y, float z);
// Centre (the camera's look-at point).
void ScriptScdSetCameraAt(double time, double duration, const char* curve, float x, float y, float z);
void ScriptScdSetAngle(double time, double duration, const char* curve, float x, float y, float z);
// Colour (the camera's follow speeds).
void ScriptScdSetCameraSpeed(double time, double duration, const char* curve, float r, float g, float b, float a);
// A motion name longer than a key holds is cut at a character boundary.
void ScriptScdSetAnime(double time, double duration, const char* name, bool loop);
void ScriptScdSetBackup(double time);
void ScriptScdSetRestore(double time);
// Scale (1, 1, zoom).
void ScriptScdSetCameraZoom(double time, double duration, const char* curve, float zoom);
// Parameter 0 = the id of the object the camera follows.
void ScriptScdSetCameraLock(double time, int lock);

// Hands the family to the script host (the field's install_script_bindings calls it).
void install_scene_bindings();

}  // namespace tovash
