// The SDL2 input backend's helpers for other backends (the window layer).
#pragma once
#include <SDL.h>

#include "platform/dinput/rawinput.h"
#include "platform/win32/types.h"

namespace win::backend::sdl {

// The keyboard key code (DIK_*, set-1 scan code, +0x80 extended) of an SDL
// scancode; 0 when the key has none.
BYTE DikFromScancode(SDL_Scancode sc);

// A raw mouse record for a motion, button or wheel event (wheel notches times
// 120, flipped for SDL_MOUSEWHEEL_FLIPPED); false for other events.
bool RawMouseFromEvent(const SDL_Event& e, RAWMOUSE* out);

// Model GUID with its last 4 bytes replaced by a hash of (GUID, ordinal among
// attached pads with that GUID, device path): the instance identity of a pad.
GUID PadInstanceGuid(const SDL_JoystickGUID& model, int ordinal, const char* path);
GUID GuidFromSdl(const SDL_JoystickGUID& g);

}  // namespace win::backend::sdl
