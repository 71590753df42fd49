#include "app/script_commands.h"

#include "contracts/dialogs.h"
#include "contracts/menus.h"
#include "foundation/files/save_slots.h"
#include "platform/win32/windows.h"
#include "shell/shell_state.h"
#include "script/bindings/registration.h"

// The generated bindings of bindings/*.pkg.
int tolua_window_commands_open(lua_State* L);

namespace app {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kWindowCommandsUnit, tolua_window_commands_open);
}

void script_open_config() { contracts::dialogs().OpenConfigFromScript(); }
namespace {
// Asks the main window to load or save a slot. The window decodes the high
// word: 0x7F01 for a negative mode, 0x7F00 for a positive one. A slot outside
// 0-109 has no command (0) and posts nothing, so no other window command can
// be reached through a slot number.
void PostSlotCommand(int command, int mode) {
    if (command == 0) return;
    const win::WORD high = mode < 0 ? 0x7F01 : mode > 0 ? 0x7F00 : 0;
    win::PostMessageA(shell::shell_state().main_window, win::WM_COMMAND, win::MAKEWPARAM(win::WORD(command), high),
                      0);
}
}  // namespace

// -1 loads the newest automatic slot.
void script_load_game_file(int slot, int mode) {
    PostSlotCommand(load_command_of_slot(slot == -1 ? latest_auto_slot() : slot), mode);
}
void script_save_game_file(int slot, int mode) { PostSlotCommand(save_command_of_slot(slot), mode); }

bool script_save_menu(bool force_switch) { return contracts::menus().OpenSaveScreen(true, force_switch); }
bool script_load_menu() { return contracts::menus().OpenLoadScreen(true); }

}  // namespace app
