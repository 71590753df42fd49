// The title script functions, answered by the title screen and its data;
// InterruptSkip and CheckTypeName (registered among them) by the scenario's
// script stack, and the fixed switches IsDebug, IsSkipBattle and IsSkipTrain.
#pragma once
#include <cstdint>

namespace script_binding {

bool ScriptLoadTitleScranbleData(const char* file);
bool ScriptLoadTitleNameData(const char* file);
bool ScriptLoadTitleBalloonData(const char* file);
bool ScriptLoadTitlePageData(const char* file);
bool ScriptLoadTitleFlagData(int32_t number);
void ScriptExitTitle();
void ScriptInitTitle();
void ScriptCaptureTitle();
void ScriptInitMouse();
void ScriptBeginAddTitleItem();
void ScriptEndAddTitleItem();
void ScriptCaptureVisual(int32_t number);
int32_t ScriptGetSave99Flag(int32_t index);
bool ScriptCheckFlag(const char* name);
void ScriptBackTitlePage();
void ScriptNextTitlePage();
int32_t ScriptGetTitleMode();
int32_t ScriptGetTitlePage();
void ScriptInterruptSkip();
bool ScriptCheckTypeName(const char* name);
bool ScriptAlwaysFalse();
void ScriptExecTitle();
void ScriptAddTitleItem(const char* text1, int32_t number, const char* text2);
void ScriptCallVisual(int32_t number, const char* text1, const char* text2, const char* text3);
void ScriptMeMenu(int32_t entry, const char* text1, const char* text2, const char* text3, const char* text4,
                  const char* text5, const char* text6, const char* text7, const char* text8);
void ScriptMeCall(int32_t entry, const char* name);
void ScriptSetSave99Flag(int32_t index, int32_t value);
void ScriptSetTitleMode(int32_t mode);
void ScriptSetTitlePageMax(int32_t count);
void ScriptSetTitlePage(int32_t page);

}  // namespace script_binding

namespace menus {
// Hands the title functions and the GM_ and MENU_ functions to the script
// host (at start-up, from the wiring).
void install_title_script_bindings();
}  // namespace menus
