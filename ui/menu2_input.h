// What the widget input pump reads of the world: the logical menu inputs made
// from the input object, where the 1024x576 virtual screen lies in the main
// window, and the few shell services it calls through hooks. Menus are laid
// out, drawn and hit-tested in client pixels of the main window (the pixels
// of the back buffer): one space for the pointer, the menus and the screens
// built on them.
#pragma once
#include <cstdint>

#include "platform/win32/types.h"

class DIApplication;

namespace menu2 {

// Bits 1..18 (bit n = Input_ID n) of the inputs active in the input object's
// current state, with opposite pairs cancelled.
uint32_t ComputeLogicalInputs(const DIApplication& in);
// Shift, Ctrl, Alt and the three mouse buttons as MOD_* bits.
uint32_t ModifierBits(const DIApplication& in);

// The virtual screen inside the client area: its rectangle in client pixels
// and its scale (client pixels per virtual pixel).
struct ViewMapping {
    double scale = 1.0;
    int left = 0, top = 0, width = 1024, height = 576;
};
// From the shell's view rectangle and scale (1024x576 at scale 1 before they are known).
ViewMapping CurrentViewMapping();

// Services of the shell's pointer that the pump uses. A null member keeps
// its default.
struct input_services_t {
    // The pointer in screen pixels; false when it cannot be read.
    // Default: the window layer's cursor position.
    bool (*cursor_position)(win::POINT* screen) = nullptr;
    // The software pointer's shape (1 normal, 2 over a live part). Default:
    // the shell's cursor.
    void (*set_cursor_shape)(int shape) = nullptr;
    int (*get_cursor_shape)() = nullptr;
    // Default: shell::is_wheel_available.
    bool (*wheel_available)() = nullptr;
};
void install_input_services(const input_services_t& services);
const input_services_t& input_services();

}  // namespace menu2
