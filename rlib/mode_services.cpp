#include "rlib/mode_services.h"

#include "script/lua_script.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/window_services.h"

namespace ronsel::core {

namespace {

void shell_cursor(int32_t shape) { shell::set_cursor_shape(int(shape)); }
bool shell_cursor_moving() { return shell::is_cursor_auto_move_active(); }
std::vector<std::string> host_script_stack() {
    std::vector<std::string> names;
    if (const LuaScript* host = LuaScript::Instance())
        for (int depth = 0; depth < host->GetDepth(); ++depth)
            if (const char* name = host->GetScriptName(depth)) names.emplace_back(name);
    return names;
}

mode_services_t with_defaults(mode_services_t s) {
    if (!s.set_cursor_shape) s.set_cursor_shape = shell_cursor;
    if (!s.typed_word) s.typed_word = shell::typed_word_ends_with;
    if (!s.cursor_moving) s.cursor_moving = shell_cursor_moving;
    if (!s.wheel_available) s.wheel_available = shell::is_wheel_available;
    if (!s.script_stack) s.script_stack = host_script_stack;
    return s;
}

mode_services_t& installed() {
    static mode_services_t s = with_defaults({});
    return s;
}

}  // namespace

void install_mode_services(const mode_services_t& services) { installed() = with_defaults(services); }
const mode_services_t& mode_services() { return installed(); }

}  // namespace ronsel::core
