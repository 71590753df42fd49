// What the mode host asks of the layers below it (the shell's cursor, typed
// words and wheel, the script host's stack). The class answers from those
// layers; a test installs a derived one in its place that overrides what it
// records, and nullptr puts the layers' answers back. What the mode host asks
// of the scenario and the menus goes through their contracts (contracts/).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ronsel::core {

class mode_services_t {
public:
    virtual ~mode_services_t() = default;
    // Hands a cursor shape number to the shell's cursor.
    virtual void set_cursor_shape(int32_t shape);
    // The main window's typed-word buffer ends with `word`
    // (case-insensitive); with `consume` a match empties it.
    virtual bool typed_word(const char* word, bool consume);
    // The shell's cursor is being moved automatically.
    virtual bool cursor_moving();
    // The wheel is switched on and present.
    virtual bool wheel_available();
    // The script host's stack, top first (file names).
    virtual std::vector<std::string> script_stack();
};

// The installed services (the layers' answers while none is installed).
mode_services_t& mode_services();
// nullptr puts the layers' answers back.
void install_mode_services(mode_services_t* services);

}  // namespace ronsel::core
