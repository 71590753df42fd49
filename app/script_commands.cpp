#include "app/script_commands.h"

#include "contracts/dialogs.h"
#include "contracts/menus.h"
#include "script/bindings/registration.h"

// The generated bindings of bindings/*.pkg.
int tolua_window_commands_open(lua_State* L);

namespace app {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kWindowCommandsUnit, tolua_window_commands_open);
}

void script_open_config() { contracts::dialogs().OpenConfigFromScript(); }
void script_load_game_file(int slot, int mode) { contracts::menus().LoadGameFromScript(slot, mode); }
void script_save_game_file(int slot, int mode) { contracts::menus().SaveGameFromScript(slot, mode); }

}  // namespace app
