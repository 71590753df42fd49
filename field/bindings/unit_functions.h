// The field units' script functions (UNIT_ and _UNIT_). A unit key below 0
// addresses every unit whose definition id is its absolute value, a key of 0
// or more every unit with that number (no special keys for the player or the
// camera target). Setters act on every addressed unit in list order, getters
// read the first; a key that addresses no unit changes nothing and the
// getters answer 0 (direction: 4). Times are seconds, curves script curve ids.
#pragma once

namespace field {

void ScriptUnitSetEventNo(int key, int number);
int ScriptUnitGetEventNoCount(int number);
void ScriptUnitSetEventEnable(int number, bool on);
int ScriptUnitGetEventEnableCount(int number, bool on);
void ScriptUnitRelease(int key);
void ScriptUnitSetWait(int key, double seconds);
void ScriptUnitSetPos(int key, float x, float y, float z, double time, int curve);
float ScriptUnitGetPosX(int key);
float ScriptUnitGetPosY(int key);
float ScriptUnitGetPosZ(int key);
void ScriptUnitSetOffset(int key, float x, float y, float z, double time, int curve);
void ScriptUnitSetScale(int key, float x, float y, float z, double time, int curve);
void ScriptUnitSetDir(int key, float angle, double time, int curve);
void ScriptUnitSetDirID(int key, int direction, double time);
int ScriptUnitGetDirID(int key);
// The low 8 bits of each channel count.
void ScriptUnitSetColor(int key, int alpha, int red, int green, int blue, double time, int curve);
void ScriptUnitSetAlpha(int key, int alpha, double time, int curve);
// The name is cut to what a queued motion entry holds.
void ScriptUnitSetAnime(int key, const char* name, bool loop, double time);
void ScriptUnitSetMotion(int key, const char* name);

// Hands the family to the script host (field::install_script_bindings calls it).
void install_unit_bindings();

}  // namespace field
