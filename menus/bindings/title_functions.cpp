/*
 * Connects the title script functions to the title data, the title screen and the scenario's
 * script stack. Loaders, flags, mode and page work on the one shared title data object, so what a
 * script sets here is what later calls read. Failed loads are logged and also returned to the
 * script. The installer at the end covers the game menu and particle scene functions too.
 */
#include "menus/bindings/title_functions.h"

#include <string>

#include "foundation/system/log.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/bindings/particle_scene_functions.h"
#include "menus/title_data.h"
#include "menus/title_screen.h"
#include "scenario/script_stack.h"
#include "script/bindings/registration.h"

int tolua_title_functions_open(lua_State* L);
// The game menu functions have no installer of their own; install_title_script_bindings hands over
// their open function.
int tolua_game_menu_functions_open(lua_State* L);

namespace script_binding {

namespace {
// Returns a reference, so writes such as the one in ScriptSetTitleMode reach the shared data and
// not a copy.
menus::STitleData& title_tables() { return menus::title_data(); }
// A loader's answer, with its line in the log when it failed.
bool Reported(bool ok, const char* line) {
    // The line is passed as an argument to "%s", so a percent sign in it would be printed as it
    // is.
    if (!ok) log_printf("%s", line);
    return ok;
}
}  // namespace

bool ScriptLoadTitleScranbleData(const char* file) {
    return Reported(title_tables().LoadScrambleCode(file), "Title: LoadScranbleCode error.");
}
bool ScriptLoadTitleNameData(const char* file) { return Reported(title_tables().LoadName(file), "Title: LoadName error."); }
bool ScriptLoadTitleBalloonData(const char* file) {
    return Reported(title_tables().LoadBalloon(file), "Title: LoadBalloon error.");
}
bool ScriptLoadTitlePageData(const char* file) { return Reported(title_tables().LoadPage(file), "Title: LoadPage error."); }
bool ScriptLoadTitleFlagData(int32_t number) { return Reported(title_tables().LoadFlag(number), "Title: LoadFlag error."); }
// Here and in the wrappers of the same name below, menus:: selects the title screen's function;
// unqualified, the call would recurse.
void ScriptExitTitle() { menus::ScriptExitTitle(); }
void ScriptInitTitle() { menus::ScriptInitTitle(); }
void ScriptCaptureTitle() { menus::ScriptCaptureTitle(); }
void ScriptInitMouse() { menus::ScriptInitMouse(); }
void ScriptBeginAddTitleItem() { menus::ScriptBeginAddTitleItem(); }
void ScriptEndAddTitleItem() { menus::ScriptEndAddTitleItem(); }
// Accepts the number and does nothing.
void ScriptCaptureVisual(int32_t) {}
int32_t ScriptGetSave99Flag(int32_t index) { return title_tables().GetSave99Flag(index); }
bool ScriptCheckFlag(const char* name) { return title_tables().FindFlag(name); }
// Moves relative to the current page, whereas ScriptSetTitlePage sets it outright. Any limit at
// the first or last page is left to StepPage.
void ScriptBackTitlePage() { title_tables().StepPage(-1); }
void ScriptNextTitlePage() { title_tables().StepPage(+1); }
int32_t ScriptGetTitleMode() { return title_tables().mode; }
int32_t ScriptGetTitlePage() { return title_tables().GetPage(); }
void ScriptInterruptSkip() { ::InterruptSkip(); }
bool ScriptCheckTypeName(const char* name) { return ::CheckTypeName(name); }
bool ScriptAlwaysFalse() { return false; }
void ScriptExecTitle() { menus::ScriptExecTitle(); }
void ScriptAddTitleItem(const char* text1, int32_t number, const char* text2) {
    menus::ScriptAddTitleItem(text1, number, text2);
}
// Only the number is passed on; the three texts are ignored.
void ScriptCallVisual(int32_t number, const char*, const char*, const char*) { menus::ScriptCallVisual(number); }
void ScriptMeMenu(int32_t entry, const char* text1, const char* text2, const char* text3, const char* text4,
                  const char* text5, const char* text6, const char* text7, const char* text8) {
    // Packs the texts in order, text1 at index 0 and text8 at index 7. The array exists only
    // during this call, so its address must not be kept.
    const char* const texts[8] = {text1, text2, text3, text4, text5, text6, text7, text8};
    menus::ScriptMeMenu(entry, texts);
}
void ScriptMeCall(int32_t entry, const char* name) { menus::ScriptMeCall(entry, name); }
void ScriptSetSave99Flag(int32_t index, int32_t value) { title_tables().SetSave99Flag(index, value); }
// Mode is written straight to the field, while the page goes through SetPage.
void ScriptSetTitleMode(int32_t mode) { title_tables().mode = mode; }
void ScriptSetTitlePageMax(int32_t count) { title_tables().SetPageMax(count); }
void ScriptSetTitlePage(int32_t page) { title_tables().SetPage(page); }

}  // namespace script_binding

namespace menus {

void install_title_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kTitleFunctionsUnit, tolua_title_functions_open);
    script_binding::ProvideBindingUnit(script_binding::kGameMenuFunctionsUnit, tolua_game_menu_functions_open);
    // Chained last, so one start-up call provides all three units, with the particle scene after
    // the title functions.
    install_particle_scene_script_bindings();
}

}  // namespace menus
