// Registration of the script interface into a new Lua state.
#pragma once

struct lua_State;

namespace script_binding {

// One registration unit: a generated binding package (its tolua++ open
// function) or a hand-written one.
struct BindingUnit {
    const char* name;
    int (*open)(lua_State* L);
};

// The units that modules above the script host hand in (ProvideBindingUnit):
// the scenario commands, the shell's settings and version functions and its
// web-site opener, the application's commands of the main window (settings
// dialog, load, save),
// the battle and camp port, the battle's ITEMSTOCK class, ActiveMouse and
// set_btl_difficulty, the BTL_ functions of the game-data store, and the
// title, GM_ and MENU_ functions of the menus.
inline constexpr char kScriptVariablesUnit[] = "script variables";
inline constexpr char kScenarioCommandsUnit[] = "scenario commands";
// The scenario's system functions (metrics, system flags, game flow, message
// boxes, the log, the inline text icon).
inline constexpr char kSystemFunctionsUnit[] = "system functions";
inline constexpr char kRegistryVersionUnit[] = "_getregistry, _setregistry, _GetVersion";
inline constexpr char kWebSiteUnit[] = "_ShowWebSite";
inline constexpr char kWindowCommandsUnit[] = "_OpenConfig, _LoadGameFile, _SaveGameFile";
inline constexpr char kBattlePortUnit[] = "battle and camp port";
inline constexpr char kItemStockUnit[] = "ITEMSTOCK";
inline constexpr char kPartyFunctionsUnit[] = "ActiveMouse, set_btl_difficulty";
inline constexpr char kQuestFunctionsUnit[] = "BTL_ functions";
// The title screen's functions with InterruptSkip, CheckTypeName and the
// fixed switches; the in-game list menus' GM_ and MENU_ functions.
inline constexpr char kTitleFunctionsUnit[] = "title screen functions";
inline constexpr char kGameMenuFunctionsUnit[] = "GM_ and MENU_ functions";
// The particle scene's _Scene functions.
inline constexpr char kParticleSceneFunctionsUnit[] = "_Scene functions";
// The field's camera, fog and blur functions with its wait, shake,
// camera-target and fog switches.
inline constexpr char kFieldFunctionsUnit[] = "_FLD_ and FLD_ functions";
// The field units' UNIT_ and _UNIT_ functions.
inline constexpr char kUnitFunctionsUnit[] = "UNIT_ and _UNIT_ functions";
// The dungeon's DUN_ functions and the effect test's EFFTEST_ functions.
inline constexpr char kDungeonFunctionsUnit[] = "DUN_ functions";
inline constexpr char kEffectTestFunctionsUnit[] = "EFFTEST_ functions";
// The scene-object OBJ_ and scene-direction SCD_ functions of the field.
inline constexpr char kSceneFunctionsUnit[] = "OBJ_ and SCD_ functions";

// A module above the script host hands in the open function of a unit named
// above; the host registers it at that unit's place in the order. Call it
// before the first script state is opened.
void ProvideBindingUnit(const char* name, int (*open)(lua_State* L));

// Registers every unit of the interface, in the fixed order (units not handed
// in yet are left out). Returns 1.
int RegisterScriptInterface(lua_State* L);

// The units in registration order (for tests and diagnostics).
const BindingUnit* BindingUnits(int* count);

}  // namespace script_binding
