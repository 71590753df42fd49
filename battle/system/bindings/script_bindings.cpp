/*
 * Gives the script host the generated open functions of three binding units, each under its unit
 * constant. The functions are declared here by hand, so names and signatures must match the
 * generated bindings.
 */
#include "battle/system/bindings/script_bindings.h"

#include "script/bindings/registration.h"

// The generated bindings of bindings/*.pkg.
int tolua_item_stock_open(lua_State* L);
int tolua_party_functions_open(lua_State* L);
int tolua_port_functions_open(lua_State* L);

namespace ronsel::battle {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kBattlePortUnit, tolua_port_functions_open);
    script_binding::ProvideBindingUnit(script_binding::kItemStockUnit, tolua_item_stock_open);
    script_binding::ProvideBindingUnit(script_binding::kPartyFunctionsUnit, tolua_party_functions_open);
}

}  // namespace ronsel::battle
