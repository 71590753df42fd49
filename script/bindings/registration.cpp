// The script interface is registered in one pass, in a fixed order: each entry
// of kUnits below is one unit. A later registration of a name replaces an
// earlier one, so the order decides which of two registrations of one name
// stays (the two overloaded BTL_ counters rely on it).
//
// Adding a family of script functions: write its <unit>.pkg beside the code it
// binds, in the module that owns it (the build generates <unit>_bind.cpp with
// `tolua_<unit>_open`; see orven4_generate_bindings in script/CMakeLists.txt).
// A family of the script host itself is declared below and put into kUnits; a
// family of a module above the host gets a named place in kUnits
// (registration.h), and that module hands its open function in with
// ProvideBindingUnit from its install_script_bindings, which the
// application's wiring (app/wiring.cpp) calls at start-up.
#include "script/bindings/registration.h"

#include <cstring>
#include <iterator>

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

int tolua_usericoninf_open(lua_State* L);
int tolua_quiet_nan_open(lua_State* L);
int tolua_id_constants_open(lua_State* L);
int tolua_dungeon_constants_open(lua_State* L);
int tolua_mlua_nan_open(lua_State* L);
int tolua_curve_direction_constants_open(lua_State* L);
int tolua_efftest_tag_constants_open(lua_State* L);
int tolua_system_timer_open(lua_State* L);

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

// The order of registration. Comments mark the places of families that come
// with subsystems not built yet.
BindingUnit kUnits[] = {
    {"runtime and usertypes", OpenRuntime},
    {kScriptVariablesUnit, nullptr},
    {kScenarioCommandsUnit, nullptr},
    {kSystemFunctionsUnit, nullptr},
    {"GetTimer", tolua_system_timer_open},
    {kRegistryVersionUnit, nullptr},
    {kWindowCommandsUnit, nullptr},
    {"USERICONINF", tolua_usericoninf_open},
    // user icons
    {kTitleFunctionsUnit, nullptr},
    {kParticleSceneFunctionsUnit, nullptr},
    // the staff roll
    {kBattlePortUnit, nullptr},
    // data queries
    {kWebSiteUnit, nullptr},
    {"QuietNaN", tolua_quiet_nan_open},
    {kItemStockUnit, nullptr},
    {"identifier, quest and voice constants", tolua_id_constants_open},
    // BTL_, FLD_, UNIT_
    {kPartyFunctionsUnit, nullptr},
    {kQuestFunctionsUnit, nullptr},
    {kFieldFunctionsUnit, nullptr},
    {kUnitFunctionsUnit, nullptr},
    {"dungeon result constants", tolua_dungeon_constants_open},
    {kDungeonFunctionsUnit, nullptr},
    {kGameMenuFunctionsUnit, nullptr},
    {"MLUA_H and NaN", tolua_mlua_nan_open},
    {"easing curve and direction constants", tolua_curve_direction_constants_open},
    {kSceneFunctionsUnit, nullptr},
    {"effect test and tag constants", tolua_efftest_tag_constants_open},
    {kEffectTestFunctionsUnit, nullptr},
};

}  // namespace

void ProvideBindingUnit(const char* name, int (*open)(lua_State* L)) {
    for (BindingUnit& unit : kUnits)
        if (std::strcmp(unit.name, name) == 0) unit.open = open;
}

int RegisterScriptInterface(lua_State* L) {
    for (const BindingUnit& unit : kUnits)
        if (unit.open) unit.open(L);
    return 1;
}

const BindingUnit* BindingUnits(int* count) {
    if (count) *count = int(std::size(kUnits));
    return kUnits;
}

}  // namespace script_binding
