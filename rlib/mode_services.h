// What the mode host asks of the layers below it (the shell's cursor, typed
// words and wheel, the script host's stack), as hooks that tests replace; a
// null member keeps the default. What it asks of the scenario and the menus
// goes through their contracts (contracts/).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ronsel::core {

struct mode_services_t {
    // Hands a cursor shape number to the cursor. Default: the shell's cursor.
    void (*set_cursor_shape)(int32_t shape) = nullptr;
    // The typed-word buffer ends with `word` (case-insensitive); with
    // `consume` a match empties it. Default: the main window's buffer.
    bool (*typed_word)(const char* word, bool consume) = nullptr;
    // The cursor is being moved automatically. Default: the shell's glide.
    bool (*cursor_moving)() = nullptr;
    // The wheel is switched on and present. Default: the shell's answer.
    bool (*wheel_available)() = nullptr;
    // The scenario's script stack, top first (file names). Default: the
    // script host's stack.
    std::vector<std::string> (*script_stack)() = nullptr;
};

// The installed services; a null member keeps its default.
void install_mode_services(const mode_services_t& services);
const mode_services_t& mode_services();

}  // namespace ronsel::core
