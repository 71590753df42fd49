// The dungeon's script functions (DUN_) and the effect test's (EFFTEST_).
#pragma once
#include <cstdint>

namespace dungeon {

void ScriptDunInit();
void ScriptDunAreaChangeInit();
bool ScriptDunLoad(const char* name, int entry, bool keep);
void ScriptDunBegin();
void ScriptDunRelease();
bool ScriptDunIsValid();
void ScriptDunSetEnable(bool on);
void ScriptDunCapture();
int ScriptDunGetResult();
int ScriptDunGetParam(int index);
void ScriptDunSetResult(int value);
void ScriptDunSetParam(int index, int value);
const char* ScriptDunGetFullName();
void ScriptDunSetInputWait(bool on);
bool ScriptDunIsEncountDisable();
void ScriptDunSetEncountDisable(bool on);
void ScriptDunSetEncountEnable(bool on);
void ScriptDunResetEncount();
void ScriptDunReleaseUnit(int number);
// The order is five ints, two bools and two ints, and C++ converts silently between the two types,
// so a swapped pair still compiles. Check each call against this order: position as x, y, then
// direction and key, the two bools, and the size as width, depth at the end.
void ScriptDunSetUnit(int kind, int x, int y, int direction, int key, bool passable, bool on_map, int width,
                      int depth);
void ScriptDunSetPoint(int unit, int x, int y);
// Takes dx, dy where ScriptDunSetPoint takes x, y. Both signatures are three ints, so the compiler
// cannot notice a position passed where an offset is wanted.
void ScriptDunMovePoint(int unit, int dx, int dy);
void ScriptDunSetPassing(int unit, bool on);
void ScriptDunSetBoxFlag(int number);
bool ScriptDunIsBoxFlag(int number);
void ScriptDunCheckBox(const char* motion);
void ScriptDunSetDoorFlag(int number);
bool ScriptDunIsDoorFlag(int number);
void ScriptDunCheckDoor(const char* motion);
void ScriptDunCloseSpecialDoor();
void ScriptDunCheckMover();
void ScriptDunSetGlobalTimeSpeed(double speed);
double ScriptDunGetGlobalTimeSpeed();
void ScriptDunCheckSwitch(int id, const char* first, const char* second);
void ScriptDunSetUserParam(int index, int value);
int ScriptDunGetUserParam(int index);

void ScriptEffTestSetEnable(bool on);
void ScriptEffTestRelease();
bool ScriptEffTestCreate(const char* a, const char* b);
void ScriptEffTestCapture();
// Returns a bool where ScriptDunBegin returns nothing, so code modelled on one family has an
// outcome to check in the other.
bool ScriptEffTestBegin();

// Hands the two families to the script host (app/wiring.cpp calls it).
void install_script_bindings();

}  // namespace dungeon
