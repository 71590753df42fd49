// The script interface is registered in one pass, in a fixed order: each step
// below is one unit. A later registration of a name replaces an earlier one,
// so the order decides which of two registrations of one name stays (the two
// overloaded BTL_ counters rely on it).
//
// Adding a family of script functions: write its bindings/<unit>.pkg (the
// build generates <unit>_bind.cpp with `tolua_<unit>_open`), declare the open
// function below and put it into kUnits at its step. A family is added
// together with the subsystem that implements it.
#include "script/bindings/registration.h"

#include <iterator>

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

int tolua_registry_version_open(lua_State* L);
int tolua_usericoninf_open(lua_State* L);
int tolua_web_site_open(lua_State* L);
int tolua_quiet_nan_open(lua_State* L);
int tolua_id_constants_open(lua_State* L);
int tolua_dungeon_constants_open(lua_State* L);
int tolua_mlua_nan_open(lua_State* L);
int tolua_curve_direction_constants_open(lua_State* L);
int tolua_efftest_tag_constants_open(lua_State* L);

namespace script_binding {
namespace {

// The binding runtime, the usertypes (each with its const form) and the
// variable support of the global table.
int OpenRuntime(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, "USERICONINF");
    tolua_usertype(L, "ITEMSTOCK");
    tolua_usertype(L, "BOOL");
    tolua_module(L, nullptr, 1);
    return 1;
}

const BindingUnit kUnits[] = {
    {"runtime and usertypes", OpenRuntime},
    // step 1: script variables, scenario commands, system functions, GetTimer
    {"_getregistry, _setregistry, _GetVersion", tolua_registry_version_open},
    {"USERICONINF", tolua_usericoninf_open},  // step 2
    // step 3: user icons, title screen, scene functions, battle and camp port, data queries
    {"_ShowWebSite", tolua_web_site_open},
    {"QuietNaN", tolua_quiet_nan_open},  // step 4
    // step 5: class ITEMSTOCK (with the battle data)
    {"identifier, quest and voice constants", tolua_id_constants_open},  // step 6
    // step 7: BTL_, FLD_, UNIT_
    {"dungeon result constants", tolua_dungeon_constants_open},  // step 8
    // step 9: DUN_, GM_, MENU_
    {"MLUA_H and NaN", tolua_mlua_nan_open},  // step 10
    {"easing curve and direction constants", tolua_curve_direction_constants_open},  // step 11
    // step 12: OBJ_, SCD_
    {"effect test and tag constants", tolua_efftest_tag_constants_open},  // step 13
    // step 14: EFFTEST_
};

}  // namespace

int RegisterScriptInterface(lua_State* L) {
    for (const BindingUnit& unit : kUnits) unit.open(L);
    return 1;
}

const BindingUnit* BindingUnits(int* count) {
    if (count) *count = int(std::size(kUnits));
    return kUnits;
}

}  // namespace script_binding
