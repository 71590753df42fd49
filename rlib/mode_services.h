// What the mode host asks of the subsystems above it. Each service is a hook
// that its subsystem installs at start-up; until then a default answers.
#pragma once
#include <cstdint>

namespace ronsel::core {

struct mode_services_t {
    // Copies the back buffer into the scenario layer `name` (source layer,
    // priority, scale); a negative result is a failure. Default: says so in
    // the log once and fails.
    int (*capture_layer)(const char* name, const char* source, int priority, float scale) = nullptr;
    // The system menu is open. Default: a "SystemMenu" process exists.
    bool (*system_menu_active)() = nullptr;
    // Hands a cursor shape number to the shell's cursor. Default: logged once.
    void (*set_cursor_shape)(int32_t shape) = nullptr;
};

// The installed services; a null member keeps its default.
void install_mode_services(const mode_services_t& services);
const mode_services_t& mode_services();

}  // namespace ronsel::core
