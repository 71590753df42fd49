// SDL events as Windows input records: keyboard key codes of SDL scancodes and
// raw mouse records, for the window layer and the input backend.
#pragma once
#include <SDL.h>

#include "platform/win32/rawinput.h"
#include "platform/win32/types.h"

namespace win::backend::sdl {

// The keyboard key code (DIK_*, set-1 scan code, +0x80 extended) of an SDL
// scancode; 0 when the key has none.
BYTE DikFromScancode(SDL_Scancode sc);

// A raw mouse record for a motion, button or wheel event (wheel notches times
// 120, flipped for SDL_MOUSEWHEEL_FLIPPED); false for other events.
bool RawMouseFromEvent(const SDL_Event& e, RAWMOUSE* out);

}  // namespace win::backend::sdl
