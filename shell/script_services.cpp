#include "shell/script_services.h"

#include <cmath>
#include <cstring>

#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/win32/windows.h"
#include "script/bindings/registration.h"
#include "shell/shell_state.h"

// The generated bindings of bindings/*.pkg.
int tolua_registry_version_open(lua_State* L);
int tolua_web_site_open(lua_State* L);
int tolua_window_commands_open(lua_State* L);

namespace shell {

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kRegistryVersionUnit, tolua_registry_version_open);
    script_binding::ProvideBindingUnit(script_binding::kWebSiteUnit, tolua_web_site_open);
    script_binding::ProvideBindingUnit(script_binding::kWindowCommandsUnit, tolua_window_commands_open);
}

void script_open_config() { foundation::seam_called("_OpenConfig"); }
namespace {
// The main window decodes the high word: 0x7F01 for a negative mode, 0x7F00 for a positive one.
void PostSlotCommand(int command, int mode) {
    const win::WORD high = mode < 0 ? 0x7F01 : mode > 0 ? 0x7F00 : 0;
    win::PostMessageA(shell_state().main_window, win::WM_COMMAND, win::MAKEWPARAM(win::WORD(command), high), 0);
}
}  // namespace

void script_load_game_file(int slot, int mode) {
    PostSlotCommand(load_command_of_slot(slot == -1 ? latest_auto_slot() : slot), mode);
}
void script_save_game_file(int slot, int mode) { PostSlotCommand(save_command_of_slot(slot), mode); }

int32_t script_get_registry(const char* name) {
    if (!name) return 0;
    return int32_t(read_setting_dword(kScriptSection, name));
}

int32_t script_number_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

int script_set_registry(const char* name, double value) {
    if (!name) return 0;
    return write_setting_dword(kScriptSection, name, DWORD(script_number_to_int(value)));
}

uint16_t script_get_version() { return get_script_version(); }

}  // namespace shell
