/*
 * Passes the mode host's questions on to the shell and the script host through one replaceable
 * object. Callers reach it by mode_services(), which reads the switch that install_mode_services()
 * sets.
 */
#include "rlib/mode_services.h"

#include "contracts/contract.h"
#include "script/lua_script.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/window_services.h"

namespace ronsel::core {

namespace {

// Built on the first call, so it does not depend on the start-up order of other source files.
mode_services_t& layers() {
    static mode_services_t s;
    return s;
}
contracts::ContractSwitch<mode_services_t, layers> g_services;

}  // namespace

void mode_services_t::set_cursor_shape(int32_t shape) { shell::set_cursor_shape(int(shape)); }
bool mode_services_t::typed_word(const char* word, bool consume) { return shell::typed_word_ends_with(word, consume); }
bool mode_services_t::cursor_moving() { return shell::is_cursor_auto_move_active(); }
bool mode_services_t::wheel_available() { return shell::is_wheel_available(); }

std::vector<std::string> mode_services_t::script_stack() {
    std::vector<std::string> names;
    // Without a script host the result is empty. A depth without a name is left out, so positions
    // in the result can differ from depths.
    if (const LuaScript* host = LuaScript::Instance())
        for (int depth = 0; depth < host->GetDepth(); ++depth)
            if (const char* name = host->GetScriptName(depth)) names.emplace_back(name);
    return names;
}

mode_services_t& mode_services() { return g_services.get(); }
void install_mode_services(mode_services_t* services) { g_services.set(services); }

}  // namespace ronsel::core
