// What the mode host asks of the subsystems above it. Each service is a hook
// that its subsystem installs at start-up; until then a default answers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ronsel::core {

struct mode_services_t {
    // Copies the back buffer into the scenario layer `name` (source layer,
    // priority, scale); a negative result is a failure. Default: says so in
    // the log once and fails.
    int (*capture_layer)(const char* name, const char* source, int priority, float scale) = nullptr;
    // The system menu is open. Default: a "SystemMenu" process exists.
    bool (*system_menu_active)() = nullptr;
    // Hands a cursor shape number to the cursor. Default: the shell's cursor.
    void (*set_cursor_shape)(int32_t shape) = nullptr;
    // The typed-word buffer ends with `word` (case-insensitive); with
    // `consume` a match empties it. Default: the main window's buffer.
    bool (*typed_word)(const char* word, bool consume) = nullptr;
    // The cursor is being moved automatically. Default: the shell's glide.
    bool (*cursor_moving)() = nullptr;
    // The wheel is switched on and present. Default: the shell's answer.
    bool (*wheel_available)() = nullptr;
    // Sets a scenario system flag. Default: logged once.
    void (*set_system_flag)(int flag, bool on) = nullptr;
    // The scenario's script stack, top first (file names). Default: the
    // script host's stack.
    std::vector<std::string> (*script_stack)() = nullptr;
};

// The installed services; a null member keeps its default.
void install_mode_services(const mode_services_t& services);
const mode_services_t& mode_services();

}  // namespace ronsel::core
