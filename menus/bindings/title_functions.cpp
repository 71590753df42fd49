#include "menus/bindings/title_functions.h"

#include "foundation/system/log.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/title_data.h"
#include "menus/title_screen.h"
#include "scenario/script_stack.h"
#include "script/bindings/registration.h"

int tolua_title_functions_open(lua_State* L);
int tolua_game_menu_functions_open(lua_State* L);

namespace script_binding {

namespace {
menus::STitleData& data() { return menus::title_data(); }
}  // namespace

bool ScriptLoadTitleScranbleData(const char* file) {
    if (data().LoadScrambleCode(file)) return true;
    log_printf("Title: LoadScranbleCode error.");
    return false;
}
bool ScriptLoadTitleNameData(const char* file) {
    if (data().LoadName(file)) return true;
    log_printf("Title: LoadName error.");
    return false;
}
bool ScriptLoadTitleBalloonData(const char* file) {
    if (data().LoadBalloon(file)) return true;
    log_printf("Title: LoadBalloon error.");
    return false;
}
bool ScriptLoadTitlePageData(const char* file) {
    if (data().LoadPage(file)) return true;
    log_printf("Title: LoadPage error.");
    return false;
}
bool ScriptLoadTitleFlagData(int32_t number) {
    if (data().LoadFlag(number)) return true;
    log_printf("Title: LoadFlag error.");
    return false;
}
void ScriptExitTitle() { menus::ScriptExitTitle(); }
void ScriptInitTitle() { menus::ScriptInitTitle(); }
void ScriptCaptureTitle() { menus::ScriptCaptureTitle(); }
void ScriptInitMouse() { menus::ScriptInitMouse(); }
void ScriptBeginAddTitleItem() { menus::ScriptBeginAddTitleItem(); }
void ScriptEndAddTitleItem() { menus::ScriptEndAddTitleItem(); }
void ScriptCaptureVisual(int32_t) {}
int32_t ScriptGetSave99Flag(int32_t index) { return data().GetSave99Flag(index); }
bool ScriptCheckFlag(const char* name) { return data().FindFlag(name); }
void ScriptBackTitlePage() { data().StepPage(-1); }
void ScriptNextTitlePage() { data().StepPage(+1); }
int32_t ScriptGetTitleMode() { return data().mode; }
int32_t ScriptGetTitlePage() { return data().GetPage(); }
void ScriptInterruptSkip() { ::InterruptSkip(); }
bool ScriptCheckTypeName(const char* name) { return ::CheckTypeName(name); }
bool ScriptAlwaysFalse() { return false; }
void ScriptExecTitle() { menus::ScriptExecTitle(); }
void ScriptAddTitleItem(const char* text1, int32_t number, const char* text2) {
    menus::ScriptAddTitleItem(text1, number, text2);
}
void ScriptCallVisual(int32_t number, const char*, const char*, const char*) { menus::ScriptCallVisual(number); }
void ScriptMeMenu(int32_t entry, const char* text1, const char* text2, const char* text3, const char* text4,
                  const char* text5, const char* text6, const char* text7, const char* text8) {
    const char* const texts[8] = {text1, text2, text3, text4, text5, text6, text7, text8};
    menus::ScriptMeMenu(entry, texts);
}
void ScriptMeCall(int32_t entry, const char* name) { menus::ScriptMeCall(entry, name); }
void ScriptSetSave99Flag(int32_t index, int32_t value) { data().SetSave99Flag(index, value); }
void ScriptSetTitleMode(int32_t mode) { data().mode = mode; }
void ScriptSetTitlePageMax(int32_t count) { data().SetPageMax(count); }
void ScriptSetTitlePage(int32_t page) { data().SetPage(page); }

}  // namespace script_binding

namespace menus {

void install_title_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kTitleFunctionsUnit, tolua_title_functions_open);
    script_binding::ProvideBindingUnit(script_binding::kGameMenuFunctionsUnit, tolua_game_menu_functions_open);
}

}  // namespace menus
